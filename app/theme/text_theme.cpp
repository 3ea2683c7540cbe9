/*
 * Turns text styles into fonts and holds the type scale. TextStyle::font asks requestedFamilies
 * for the families that are installed, then sets a fractional size through the screen's DPI.
 * Finding the families means querying the font database, so a few answers are kept per thread,
 * keyed by the names and their substitutes. TextTheme maps roles to styles and blends two themes
 * during a switch.
 */
#include "text_theme.h"

#include "app_colors.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

namespace velka::theme {

namespace {

// Point sizes are resolved against the screen's logical DPI; 96 where there is no screen yet.
qreal logicalDpi() {
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

QFont::Weight qtWeight(int weight) {
    // QFont takes weights from 1 to 1000; values outside are clamped, so 0 becomes 1.
    return static_cast<QFont::Weight>(qBound(1, weight, 1000));
}

} // namespace

void setLogicalPixelSize(QFont &font, qreal pixels) {
    // At 96 DPI, 14 pixels become 14 * 72 / 96 = 10.5 points. Sizes below one pixel are raised to
    // one, as QFont does not accept a point size of zero or less.
    font.setPointSizeF(qMax<qreal>(1.0, pixels) * 72.0 / logicalDpi());
}

qreal logicalPixelSize(const QFont &font) {
    // pixelSize() is -1 for a font sized in points; such a font is converted back below, 10.5
    // points at 96 DPI giving 14 pixels.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpi() / 72.0;
}

namespace {

// A family that is not installed has no styles and gives an empty set, which resolveFamilies takes
// as absent.
QSet<int> weightsOf(const QString &family) {
    QSet<int> weights;
    for (const QString &style : QFontDatabase::styles(family))
        weights.insert(QFontDatabase::weight(family, style));
    return weights;
}

QStringList resolveFamilies(const QStringList &families) {
    // Family by family: listing them all would read every font of the system.
    QStringList present;
    QSet<int> weights; // of the families present
    for (const QString &named : families) {
        QStringList candidates = QFont::substitutes(named);
        // The name itself comes first, so index 0 is the family asked for and higher indexes are
        // its substitutes; the weight test below spares index 0.
        candidates.prepend(named);
        for (qsizetype at = 0; at < candidates.size(); ++at) {
            const QString &family = candidates.at(at);
            const QSet<int> own = weightsOf(family);
            if (own.isEmpty() || present.contains(family, Qt::CaseInsensitive))
                continue;
            // A substitute that is a file's legacy family ("... Medium") stands beside the
            // family already holding its weight: only one adding a weight is worth asking for.
            if (at > 0 && !present.isEmpty() && weights.contains(own))
                continue;
            // Weights add up over all the names, so substitutes of a later name are measured
            // against earlier families too. With 400 and 700 present, a substitute holding only
            // 700 is skipped, while one holding 500 is added.
            weights.unite(own);
            present << family;
        }
    }
    return present.isEmpty() ? families : present;
}

} // namespace

QStringList requestedFamilies(const QStringList &families) {
    // Fonts are made at every paint: the answer is kept for the names and what they stand for
    // (the font loader sets the substitutes whenever it registers files or gives up on them).
    struct Kept {
        QStringList named;
        QList<QStringList> substitutes;
        QStringList requested;
    };
    // Each thread has its own list, so no lock is needed.
    static thread_local QList<Kept> kept;
    // Read on every call, even when an answer is kept, because the substitutes are part of the
    // key: changing them is what makes the families be resolved again.
    QList<QStringList> substitutes;
    substitutes.reserve(families.size());
    for (const QString &named : families)
        substitutes << QFont::substitutes(named);
    for (const Kept &each : std::as_const(kept))
        if (each.named == families && each.substitutes == substitutes)
            return each.requested;
    // At most four answers are kept; the one added first goes first, however recently it was used.
    if (kept.size() >= 4)
        kept.removeFirst();
    kept.append(Kept{families, substitutes, resolveFamilies(families)});
    return kept.constLast().requested;
}

QFont TextStyle::font(const QStringList &families, qreal scale) const {
    QFont result;
    result.setFamilies(requestedFamilies(families));
    setLogicalPixelSize(result, size * scale);
    result.setWeight(qtWeight(weight));
    // Spacing grows with the size to keep its proportion: 0.5 at scale 1.5 gives 0.75 pixels.
    result.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * scale);
    return result;
}

TextTheme TextTheme::material2021(const QColor &ink) {
    // Each entry lists size, weight, letter spacing and colour in the field order of TextStyle, so
    // that order must not change without these rows.
    return TextTheme{
        .displayLarge = {57, 400, -0.25, ink},
        .displayMedium = {45, 400, 0, ink},
        .displaySmall = {36, 400, 0, ink},
        .headlineLarge = {32, 400, 0, ink},
        .headlineMedium = {28, 400, 0, ink},
        .headlineSmall = {24, 400, 0, ink},
        .titleLarge = {22, 400, 0, ink},
        .titleMedium = {16, 500, 0.15, ink},
        .titleSmall = {14, 500, 0.1, ink},
        .bodyLarge = {16, 400, 0.5, ink},
        .bodyMedium = {14, 400, 0.25, ink},
        .bodySmall = {12, 400, 0.4, ink},
        .labelLarge = {14, 500, 0.1, ink},
        .labelMedium = {12, 500, 0.5, ink},
        .labelSmall = {11, 500, 0.5, ink},
    };
}

const TextStyle &TextTheme::style(TextRole role) const {
    switch (role) {
    case TextRole::DisplayLarge:
        return displayLarge;
    case TextRole::DisplayMedium:
        return displayMedium;
    case TextRole::DisplaySmall:
        return displaySmall;
    case TextRole::HeadlineLarge:
        return headlineLarge;
    case TextRole::HeadlineMedium:
        return headlineMedium;
    case TextRole::HeadlineSmall:
        return headlineSmall;
    case TextRole::TitleLarge:
        return titleLarge;
    case TextRole::TitleMedium:
        return titleMedium;
    case TextRole::TitleSmall:
        return titleSmall;
    case TextRole::BodyLarge:
        return bodyLarge;
    case TextRole::BodyMedium:
        return bodyMedium;
    case TextRole::BodySmall:
        return bodySmall;
    case TextRole::LabelLarge:
        return labelLarge;
    case TextRole::LabelMedium:
        return labelMedium;
    case TextRole::LabelSmall:
        return labelSmall;
    }
    // Reached only by a value outside the enumeration, since every named role returns above.
    // Without a default case, the compiler can warn about a role added but not handled.
    return bodyMedium;
}

TextTheme TextTheme::lerp(const TextTheme &a, const TextTheme &b, double t) {
    // Only the colours differ between the two themes; sizes snap like the toolkit's do.
    const auto mix = [t](const TextStyle &x, const TextStyle &y) {
        // Size, weight and spacing change over whole at t = 0.5: at 0.49 they are still x's, at
        // 0.5 already y's. The colour is blended over the full range.
        TextStyle s = t < 0.5 ? x : y;
        s.color = lerpColor(x.color, y.color, t);
        return s;
    };
    return TextTheme{
        .displayLarge = mix(a.displayLarge, b.displayLarge),
        .displayMedium = mix(a.displayMedium, b.displayMedium),
        .displaySmall = mix(a.displaySmall, b.displaySmall),
        .headlineLarge = mix(a.headlineLarge, b.headlineLarge),
        .headlineMedium = mix(a.headlineMedium, b.headlineMedium),
        .headlineSmall = mix(a.headlineSmall, b.headlineSmall),
        .titleLarge = mix(a.titleLarge, b.titleLarge),
        .titleMedium = mix(a.titleMedium, b.titleMedium),
        .titleSmall = mix(a.titleSmall, b.titleSmall),
        .bodyLarge = mix(a.bodyLarge, b.bodyLarge),
        .bodyMedium = mix(a.bodyMedium, b.bodyMedium),
        .bodySmall = mix(a.bodySmall, b.bodySmall),
        .labelLarge = mix(a.labelLarge, b.labelLarge),
        .labelMedium = mix(a.labelMedium, b.labelMedium),
        .labelSmall = mix(a.labelSmall, b.labelSmall),
    };
}

} // namespace velka::theme
