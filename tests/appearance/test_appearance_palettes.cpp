/*
 * Pins the app's colours in light and dark and checks how they move from one to the other. Member
 * pointers stand for single colours, so one table row or loop can check the same field on several
 * palettes. The tests go from the constant palettes through copyWith() and buildTheme() to
 * ThemeTransition, whose steps must equal a lerp done by hand, and end with what a widget under a
 * ThemeScope gets from DesktopPalette::of() and PaintContext::of(). Running animations are paused
 * and set to a time, so the checks don't depend on real time.
 */
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/desktop_palette.h"
#include "theme/desktop_text_scale.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "theme/theme_transition.h"

#include <QApplication>
#include <QTest>
#include <QVariantAnimation>

using velka::theme::AppColors;
using velka::theme::AppTheme;
using velka::theme::Brightness;
using velka::theme::buildTheme;
using velka::theme::DesktopPalette;
using velka::theme::lerpColor;

namespace {

// Turns a field name from a table into a member pointer. An unknown name gives a null one, as
// QHash::value() returns a default value for a missing key; appColorsColumns() checks for that.
QColor AppColors::*appColorsField(const QByteArray &name) {
    static const QHash<QByteArray, QColor AppColors::*> fields{
        {"accent", &AppColors::accent},
        {"accentSoft", &AppColors::accentSoft},
        {"surfaceVariant", &AppColors::surfaceVariant},
        {"border", &AppColors::border},
        {"divider", &AppColors::divider},
        {"textSecondary", &AppColors::textSecondary},
        {"textTertiary", &AppColors::textTertiary},
        {"rise", &AppColors::rise},
        {"fall", &AppColors::fall},
        {"neutral", &AppColors::neutral},
        {"warning", &AppColors::warning},
    };
    return fields.value(name);
}

// The order matters: desktopPaletteColumns() picks a colour by its index here, so entry 2 must be
// ink, as row 2 of its table is. mixed() in the transition test blends only the colours listed, so
// a new colour belongs here as well.
const QList<QColor DesktopPalette::*> &allDesktopColors() {
    static const QList<QColor DesktopPalette::*> fields{
        &DesktopPalette::rise,        &DesktopPalette::fall,
        &DesktopPalette::ink,         &DesktopPalette::inkAlt,
        &DesktopPalette::onInk,       &DesktopPalette::softBackground,
        &DesktopPalette::textPrimary, &DesktopPalette::textSecondary,
        &DesktopPalette::border,      &DesktopPalette::track,
        &DesktopPalette::muted};
    return fields;
}

// Holds the same eleven colours as appColorsField(). A colour left out here would be skipped by
// the copyWith and lerp loops without a failure.
const QList<QColor AppColors::*> &allAppColors() {
    static const QList<QColor AppColors::*> fields{
        &AppColors::accent,       &AppColors::accentSoft, &AppColors::surfaceVariant,
        &AppColors::border,       &AppColors::divider,    &AppColors::textSecondary,
        &AppColors::textTertiary, &AppColors::rise,       &AppColors::fall,
        &AppColors::neutral,      &AppColors::warning};
    return fields;
}

} // namespace

class AppearancePalettesTest : public QObject {
    Q_OBJECT

private slots:
    // Base palettes are constants; the theme's palettes are derived from them with copyWith.
    void appColorsColumns_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("baseLight");
        QTest::addColumn<QString>("desktopLight");
        QTest::addColumn<QString>("baseDark");
        QTest::addColumn<QString>("desktopDark");
        const auto row = [](const char *field, const char *bl, const char *dl, const char *bd,
                            const char *dd) {
            QTest::newRow(field) << QByteArray(field) << QString::fromLatin1(bl)
                                 << QString::fromLatin1(dl) << QString::fromLatin1(bd)
                                 << QString::fromLatin1(dd);
        };
        // Accent differs from its base in both themes, border only in the dark one, and rise is
        // taken over unchanged in both.
        row("accent", "#315bff", "#3182f6", "#eef2f6", "#e8eaed");
        row("accentSoft", "#eef4ff", "#ebf4ff", "#283b59", "#33363a");
        row("surfaceVariant", "#eef1f6", "#eef1f6", "#232e40", "#33363a");
        row("border", "#dde3ee", "#dde3ee", "#3b4658", "#3f4347");
        row("divider", "#edf0f4", "#edf0f4", "#3b4658", "#383b3f");
        row("textSecondary", "#4f5b6d", "#4f5b6d", "#aab4c4", "#b0b5bb");
        row("textTertiary", "#748094", "#748094", "#aab4c4", "#8e9399");
        row("rise", "#ff4052", "#ff4052", "#fb7185", "#fb7185");
        row("fall", "#315bff", "#315bff", "#60a5fa", "#60a5fa");
        row("neutral", "#8c95a3", "#8c95a3", "#aab4c4", "#9aa0a6");
        row("warning", "#f5b800", "#f5b800", "#fbbf24", "#fbbf24");
    }
    void appColorsColumns() {
        QFETCH(QByteArray, field);
        const auto member = appColorsField(field);
        QVERIFY(member != nullptr);
        // A failed comparison returns from the lambda only, so the other palettes are still
        // checked.
        const auto check = [&](const AppColors &colors, const QString &expected) {
            const QColor color = colors.*member;
            // name() gives #rrggbb without the alpha, so opacity needs a check of its own.
            QCOMPARE(color.alpha(), 255);
            QCOMPARE(color.name(), expected);
        };
        QFETCH(QString, baseLight);
        QFETCH(QString, desktopLight);
        QFETCH(QString, baseDark);
        QFETCH(QString, desktopDark);
        check(AppColors::baseLight(), baseLight);
        check(buildTheme(Brightness::Light).colors, desktopLight);
        check(AppColors::baseDark(), baseDark);
        check(buildTheme(Brightness::Dark).colors, desktopDark);
    }

    void desktopPaletteColumns_data() {
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<int>("index");
        // In the order of allDesktopColors(): the running index finds the field, while the name
        // only labels the row.
        const char *rows[][3] = {
            {"rise", "#e5323f", "#ff6b74"},        {"fall", "#1b6fe0", "#5b9dff"},
            {"ink", "#273449", "#3a3f46"},         {"inkAlt", "#5b3f8c", "#4f4470"},
            {"onInk", "#ffffff", "#f1f3f5"},       {"softBackground", "#f4f6f9", "#2c2f33"},
            {"textPrimary", "#191f28", "#e8eaed"}, {"textSecondary", "#6b7684", "#9aa0a6"},
            {"border", "#eef0f3", "#34373b"},      {"track", "#eef1f4", "#383c41"},
            {"muted", "#a9b2bd", "#6b7178"},
        };
        int index = 0;
        for (const auto &row : rows)
            QTest::newRow(row[0]) << QString::fromLatin1(row[1]) << QString::fromLatin1(row[2])
                                  << index++;
    }
    void desktopPaletteColumns() {
        QFETCH(QString, light);
        QFETCH(QString, dark);
        QFETCH(int, index);
        const auto field = allDesktopColors().at(index);
        QCOMPARE((DesktopPalette::light().*field).name(), light);
        QCOMPARE((DesktopPalette::dark().*field).name(), dark);
        QCOMPARE((DesktopPalette::light().*field).alpha(), 255);
    }

    // Fields not named in the braces stay unset and keep the base colour, so empty braces give
    // back an equal palette.
    void copyWithReplacesOnlyWhatIsGiven() {
        const AppColors &base = AppColors::baseLight();
        const AppColors copy = base.copyWith({.rise = QColor(0x123456)});
        QCOMPARE(copy.rise, QColor(0x123456));
        for (const auto field : allAppColors())
            if (field != &AppColors::rise)
                QCOMPARE(copy.*field, base.*field);
        QCOMPARE(base.copyWith({}), base);
    }

    void lerpColor_data() {
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::addColumn<double>("t");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("start") << QColor(0, 0, 0) << QColor(0xFFFFFF) << 0.0 << QColor(0, 0, 0);
        QTest::newRow("end") << QColor(0, 0, 0) << QColor(0xFFFFFF) << 1.0 << QColor(0xFFFFFF);
        // 255 * 0.5 = 127.5 in each channel, which rounds up to 128, or 0x80.
        QTest::newRow("half rounds")
            << QColor(0, 0, 0) << QColor(0xFFFFFF) << 0.5 << QColor(0x808080);
        // Red is 255 - 4 * 0.25 = 254 (FE), green 64 + 49 * 0.25 = 76.25, rounded to 76 (4C), and
        // blue 82 + 51 * 0.25 = 94.75, rounded to 95 (5F).
        QTest::newRow("per channel")
            << QColor(0xFF4052) << QColor(0xFB7185) << 0.25 << QColor(0xFE4C5F);
        // Alpha goes by the same rule: 127.5 becomes 128.
        QTest::newRow("alpha too")
            << QColor(0, 0, 0, 0) << QColor(0, 0, 0, 255) << 0.5 << QColor(0, 0, 0, 128);
        // 128 + 127 * 2 = 382 lies outside a channel's range and is held at 255.
        QTest::newRow("overshoot clamps")
            << QColor(0x808080) << QColor(0xFFFFFF) << 2.0 << QColor(0xFFFFFF);
    }
    void lerpColor() {
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        QFETCH(double, t);
        QFETCH(QColor, expected);
        // The :: is needed: inside the class the plain name finds this test slot and not the
        // theme's function.
        QCOMPARE(::lerpColor(from, to, t), expected);
    }

    void lerpMovesEveryColourAndKeepsItselfWithoutAnother() {
        // Binding to a member of the returned theme keeps the whole theme alive for the test,
        // should it be returned by value.
        const AppColors &light = buildTheme(Brightness::Light).colors;
        const AppColors &dark = buildTheme(Brightness::Dark).colors;
        QCOMPARE(light.lerp(&dark, 0.0), light);
        QCOMPARE(light.lerp(&dark, 1.0), dark);
        const AppColors half = light.lerp(&dark, 0.5);
        // Checked field by field against lerpColor, so a single colour that lerp() passes over
        // shows up.
        for (const auto field : allAppColors())
            QCOMPARE(half.*field, ::lerpColor(light.*field, dark.*field, 0.5));
        // With nothing to blend towards, the factor 0.7 has no effect.
        QCOMPARE(light.lerp(nullptr, 0.7), light);
    }

    // The colour scheme: generated from the seed, then the fixed overrides.
    void schemeOverrides_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        // Several roles have the values that the AppColors table above gives for the built themes:
        // outline equals border (#dde3ee and #3f4347), outlineVariant equals divider, and
        // onSurfaceVariant equals textSecondary. Primary matches accent only in the light theme;
        // in the dark one it is #83abff against #e8eaed.
        QTest::newRow("primary") << "primary"
                                 << "#3182f6"
                                 << "#83abff";
        QTest::newRow("onPrimary") << "onPrimary"
                                   << "#ffffff"
                                   << "#1c1d1f";
        QTest::newRow("surface") << "surface"
                                 << "#ffffff"
                                 << "#26282b";
        QTest::newRow("onSurface") << "onSurface"
                                   << "#1b1f28"
                                   << "#e8eaed";
        QTest::newRow("surfaceContainerHighest") << "surfaceContainerHighest"
                                                 << "#eef1f6"
                                                 << "#33363a";
        QTest::newRow("secondaryContainer") << "secondaryContainer"
                                            << "#ebf4ff"
                                            << "#33363a";
        QTest::newRow("onSecondaryContainer") << "onSecondaryContainer"
                                              << "#3182f6"
                                              << "#e8eaed";
        // This role and the next two have the surface's own colours, #ffffff and #26282b; of the
        // four container steps only surfaceContainerHighest stands out from it.
        QTest::newRow("surfaceContainerLow") << "surfaceContainerLow"
                                             << "#ffffff"
                                             << "#26282b";
        QTest::newRow("surfaceContainer") << "surfaceContainer"
                                          << "#ffffff"
                                          << "#26282b";
        QTest::newRow("surfaceContainerHigh") << "surfaceContainerHigh"
                                              << "#ffffff"
                                              << "#26282b";
        QTest::newRow("onSurfaceVariant") << "onSurfaceVariant"
                                          << "#4f5b6d"
                                          << "#b0b5bb";
        QTest::newRow("outline") << "outline"
                                 << "#dde3ee"
                                 << "#3f4347";
        QTest::newRow("outlineVariant") << "outlineVariant"
                                        << "#edf0f4"
                                        << "#383b3f";
    }
    void schemeOverrides() {
        QFETCH(QString, role);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        // Returns the colour by value, since the scheme it reads from belongs to a theme that may
        // be gone after the statement. A role used in a row needs an entry in this map: a missing
        // key gives a null member pointer, which can't be followed.
        const auto pick = [&role](const velka::theme::ColorScheme &s) {
            static const QHash<QString, QColor velka::theme::ColorScheme::*> roles{
                {"primary", &velka::theme::ColorScheme::primary},
                {"onPrimary", &velka::theme::ColorScheme::onPrimary},
                {"surface", &velka::theme::ColorScheme::surface},
                {"onSurface", &velka::theme::ColorScheme::onSurface},
                {"surfaceContainerHighest", &velka::theme::ColorScheme::surfaceContainerHighest},
                {"secondaryContainer", &velka::theme::ColorScheme::secondaryContainer},
                {"onSecondaryContainer", &velka::theme::ColorScheme::onSecondaryContainer},
                {"surfaceContainerLow", &velka::theme::ColorScheme::surfaceContainerLow},
                {"surfaceContainer", &velka::theme::ColorScheme::surfaceContainer},
                {"surfaceContainerHigh", &velka::theme::ColorScheme::surfaceContainerHigh},
                {"onSurfaceVariant", &velka::theme::ColorScheme::onSurfaceVariant},
                {"outline", &velka::theme::ColorScheme::outline},
                {"outlineVariant", &velka::theme::ColorScheme::outlineVariant},
            };
            return s.*roles.value(role);
        };
        QCOMPARE(pick(buildTheme(Brightness::Light).colorScheme).name(), light);
        QCOMPARE(pick(buildTheme(Brightness::Dark).colorScheme).name(), dark);
        // An alpha of 0 makes the tint invisible wherever it is laid over a surface.
        QCOMPARE(buildTheme(Brightness::Light).colorScheme.surfaceTint.alpha(), 0);
    }

    void themeBasics() {
        const AppTheme light = buildTheme(Brightness::Light);
        const AppTheme dark = buildTheme(Brightness::Dark);
        QCOMPARE(light.scaffoldBackground.name(), QStringLiteral("#f8f9fa"));
        QCOMPARE(dark.scaffoldBackground.name(), QStringLiteral("#1c1d1f"));
        QCOMPARE(light.colorScheme.brightness, Brightness::Light);
        QCOMPARE(dark.colorScheme.brightness, Brightness::Dark);
        QCOMPARE(light.fontFamilies,
                 QStringList({QStringLiteral("NotoSansKR"), QStringLiteral("Malgun Gothic")}));
        QCOMPARE(light.textTheme.titleLarge.weight, 700);
        QCOMPARE(light.textTheme.bodyLarge.letterSpacing, 0.0);
        QCOMPARE(light.textTheme.bodyMedium.letterSpacing, 0.0);
        QCOMPARE(light.textTheme.bodySmall.size, 12.5);
        QCOMPARE(light.textTheme.bodySmall.letterSpacing, 0.0);
        // The generated roles keep their contrast with the surface they sit on.
        QVERIFY(light.colorScheme.onSurface.lightness() < 60);
        // lightness() runs from 0 to 255. The light theme's #1b1f28 lies at about 34 and the dark
        // theme's #e8eaed at about 235, so the bounds of 60 and 200 leave room for a change of
        // shade.
        QVERIFY(dark.colorScheme.onSurface.lightness() > 200);
        QVERIFY(light.colorScheme.inverseSurface.lightness() < 80);
        QVERIFY(dark.colorScheme.inverseSurface.lightness() > 180);
        // The exact shade is left open; it only has to hold more red than blue.
        QVERIFY(light.colorScheme.error.red() > light.colorScheme.error.blue());
    }

    // The switch runs 200 ms, linearly, and every palette colour passes through lerp.
    void transitionStepsThroughLerp() {
        const AppTheme light = buildTheme(Brightness::Light);
        const AppTheme dark = buildTheme(Brightness::Dark);
        velka::theme::ThemeTransition transition(light);
        QCOMPARE(transition.animation()->duration(), 200);
        transition.animateTo(dark);
        QVERIFY(transition.isRunning());
        // Paused right after the start, so that only setCurrentTime() moves it; the animation
        // would otherwise run on by itself between two checks.
        transition.animation()->pause();

        // 100 of 200 ms is t = 0.5. Brightness can't be blended and switches at the half: it is
        // already Dark here and still Light at 50 ms.
        transition.animation()->setCurrentTime(100);
        const AppColors expected = light.colors.lerp(&dark.colors, 0.5);
        QCOMPARE(transition.current().colors, expected);
        QCOMPARE(transition.current().scaffoldBackground,
                 ::lerpColor(light.scaffoldBackground, dark.scaffoldBackground, 0.5));
        QCOMPARE(transition.current().colorScheme.brightness, Brightness::Dark);

        // Stepping backwards works because the colours follow from the time that is set and not
        // from the steps before it; 50 of 200 ms gives 0.25.
        transition.animation()->setCurrentTime(50);
        QCOMPARE(transition.current().colors, light.colors.lerp(&dark.colors, 0.25));
        QCOMPARE(transition.current().colorScheme.brightness, Brightness::Light);

        // Turning back half way starts from what is on screen, not from dark.
        const AppColors shown = transition.current().colors;
        transition.animateTo(light);
        transition.animation()->pause();
        // At time 0 the new run must show its starting point, which is the mix a quarter of the
        // way to dark and neither pure theme.
        transition.animation()->setCurrentTime(0);
        QCOMPARE(transition.current().colors, shown);
        transition.animation()->setCurrentTime(200);
        // The end has to be light itself, compared as a whole theme and not just by its colours.
        QCOMPARE(transition.current(), light);
    }

    // DesktopPalette::of moves with the rest of the theme through the 200 ms switch instead of
    // jumping when the brightness flips half way, and a switch back starts from what is shown.
    void desktopPaletteFollowsTheSwitch() {
        QWidget root;
        // The palette is asked for through this child, while the scope is put on its parent, so
        // the lookup has to work from below the scoped widget.
        auto *card = new QWidget(&root);
        auto *scope = new velka::theme::ThemeScope(&root, Brightness::Light);
        velka::theme::ThemeTransition *transition = scope->transition();
        const DesktopPalette &light = DesktopPalette::light();
        const DesktopPalette &dark = DesktopPalette::dark();
        // Builds the expected palette colour by colour. It starts as a copy of from, so a colour
        // missing in allDesktopColors() would keep that value and fail the comparison once it
        // moves.
        const auto mixed = [&](const DesktopPalette &from, const DesktopPalette &to, double t) {
            DesktopPalette palette = from;
            for (const auto field : allDesktopColors())
                palette.*field = ::lerpColor(from.*field, to.*field, t);
            return palette;
        };

        transition->animateTo(buildTheme(Brightness::Dark));
        transition->animation()->pause();
        transition->animation()->setCurrentTime(100);
        const DesktopPalette half = DesktopPalette::of(card);
        QCOMPARE(half, mixed(light, dark, 0.5));
        // From #e5323f and #ff6b74: red (229 + 255) / 2 = 242 (F2), green 78.5, rounded to 79
        // (4F), and blue 89.5, rounded to 90 (5A).
        QCOMPARE(half.rise.name(), QStringLiteral("#f24f5a"));
        // A palette that jumped with the brightness would equal one of the two ends.
        QVERIFY(half.ink != light.ink && half.ink != dark.ink);

        transition->animation()->setCurrentTime(50);
        const DesktopPalette quarter = DesktopPalette::of(card);
        QCOMPARE(quarter, mixed(light, dark, 0.25));

        transition->animateTo(buildTheme(Brightness::Light));
        transition->animation()->pause();
        transition->animation()->setCurrentTime(0);
        QCOMPARE(DesktopPalette::of(card), quarter);
        transition->animation()->setCurrentTime(100);
        // Half way back is measured from the colours shown at the quarter, already rounded to
        // whole channel values, and not from dark.
        QCOMPARE(DesktopPalette::of(card), mixed(quarter, light, 0.5));
        transition->animation()->setCurrentTime(200);
        QCOMPARE(DesktopPalette::of(card), light);
    }

    // Board widgets paint from one context: rise, fall and the card colours come from
    // DesktopPalette, never AppColors' own of the same name; the warning from AppColors.
    void paintContextSources_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *field, bool dark, const char *hex) {
            QTest::newRow(name) << QByteArray(field) << dark << QString::fromLatin1(hex);
        };
        // The row names give the AppColors value that must not appear: #ff4052 is what the light
        // theme's AppColors has for rise.
        row("rise light: DesktopPalette, not AppColors #ff4052", "rise", false, "#e5323f");
        row("rise dark: DesktopPalette, not AppColors #fb7185", "rise", true, "#ff6b74");
        row("fall light: DesktopPalette, not AppColors #315bff", "fall", false, "#1b6fe0");
        row("fall dark: DesktopPalette, not AppColors #60a5fa", "fall", true, "#5b9dff");
        row("textSecondary light: DesktopPalette, not AppColors #4f5b6d", "textSecondary", false,
            "#6b7684");
        row("border dark: DesktopPalette, not AppColors #3f4347", "border", true, "#34373b");
        row("ink light: DesktopPalette", "ink", false, "#273449");
        row("ink dark: DesktopPalette", "ink", true, "#3a3f46");
        // The same values as in the warning row of appColorsColumns_data(); allDesktopColors()
        // lists no warning.
        row("warning light: AppColors", "warning", false, "#f5b800");
        row("warning dark: AppColors", "warning", true, "#fbbf24");
    }
    void paintContextSources() {
        QFETCH(QByteArray, field);
        QFETCH(bool, dark);
        QFETCH(QString, expected);
        QWidget root;
        auto *chart = new QWidget(&root);
        new velka::theme::ThemeScope(&root, dark ? Brightness::Dark : Brightness::Light);
        const velka::theme::PaintContext context = velka::theme::PaintContext::of(chart);
        const QHash<QByteArray, QColor> fields{
            {"rise", context.palette.rise},
            {"fall", context.palette.fall},
            {"textSecondary", context.palette.textSecondary},
            {"border", context.palette.border},
            {"ink", context.palette.ink},
            {"warning", context.warning},
        };
        // A field missing from the map would give an invalid QColor, whose name reads #000000;
        // this check tells that case from a wrong colour.
        QVERIFY(fields.contains(field));
        QCOMPARE(fields.value(field).name(), expected);
    }

    // The text scale and the pixel ratio come from where the widget sits; fonts follow the scale.
    void paintContextScaleAndFonts() {
        QWidget root;
        auto *chart = new QWidget(&root);
        new velka::theme::ThemeScope(&root, Brightness::Light);
        auto *scale = new velka::theme::DesktopTextScale(&root, nullptr);
        // Set on the root's text scale, the factor must show up in the context of the chart below
        // it.
        scale->setAmbientFactor(1.5);
        const velka::theme::PaintContext context = velka::theme::PaintContext::of(chart);
        QCOMPARE(context.textScale, 1.5);
        // The ratio depends on the screen the test runs on, so it is compared with the widget's
        // own and not with a number.
        QCOMPARE(context.devicePixelRatio, chart->devicePixelRatioF());
        const QFont label = context.font(velka::theme::TextRole::BodySmall);
        // 12.5 is the BodySmall size that themeBasics() checks, and 12.5 * 1.5 = 18.75.
        // QFont::pixelSize() returns an int and could not show the fraction.
        QCOMPARE(velka::theme::logicalPixelSize(label), 12.5 * 1.5);
        QCOMPARE(label.families().value(0), QStringLiteral("NotoSansKR"));
    }
};

// Several tests create widgets and so need the QApplication that QTEST_MAIN sets up when Qt
// Widgets is linked.
QTEST_MAIN(AppearancePalettesTest)
#include "test_appearance_palettes.moc"
