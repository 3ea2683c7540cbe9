#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

namespace velka::theme {

// The families a font asks for: each family named, as the font database knows it (the name the
// code knows the bundled files by stands for theirs), leaving out the ones not installed; the
// list as named when none is. Glyphs the first lacks are still found among the system's
// fonts, and the pixels stay the same: a family that is not there costs a search of the
// system's fonts for each font made (more than one family makes Qt ask for fallbacks at once).
[[nodiscard]] QStringList requestedFamilies(const QStringList &families);

// One text style: size in logical pixels before the text scale, weight 100..900, letter spacing
// in logical pixels, colour.
struct TextStyle {
    qreal size = 14;
    int weight = 400;
    qreal letterSpacing = 0;
    QColor color;

    // The font for this style at the given text scale.
    [[nodiscard]] QFont font(const QStringList &families, qreal scale = 1.0) const;

    bool operator==(const TextStyle &other) const = default;
};

// The named styles of the third material generation.
enum class TextRole {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    // The material 2021 type scale with every style drawn in `ink`.
    static TextTheme material2021(const QColor &ink);

    [[nodiscard]] const TextStyle &style(TextRole role) const;

    static TextTheme lerp(const TextTheme &a, const TextTheme &b, double t);

    bool operator==(const TextTheme &other) const = default;
};

// Sets a fractional logical pixel size (QFont::setPixelSize only takes whole pixels).
void setLogicalPixelSize(QFont &font, qreal pixels);
// The logical pixel size of a font set by either route.
qreal logicalPixelSize(const QFont &font);

} // namespace velka::theme
