/*
 * Builds the complete light or dark theme as one value and blends two such values during a switch.
 * buildTheme first takes the client's own colours, then generates a full scheme from the seed and
 * overwrites selected roles, several of them from those colours, so that the two sets agree where
 * they overlap. The text theme follows because it takes the finished onSurface colour.
 */
#include "app_theme.h"

#include "font_family.h"

namespace velka::theme {

namespace {

AppColors desktopColors(Brightness brightness) {
    if (brightness == Brightness::Dark) {
        return AppColors::baseDark().copyWith({
            .accent = QColor(0xE8EAED),
            .accentSoft = QColor(0x33363A),
            .surfaceVariant = QColor(0x33363A),
            .border = QColor(0x3F4347),
            .divider = QColor(0x383B3F),
            .textSecondary = QColor(0xB0B5BB),
            .textTertiary = QColor(0x8E9399),
            .neutral = QColor(0x9AA0A6),
        });
    }
    return AppColors::baseLight().copyWith({
        .accent = QColor(0x3182F6),
        .accentSoft = QColor(0xEBF4FF),
    });
}

} // namespace

AppTheme buildTheme(Brightness brightness) {
    const bool dark = brightness == Brightness::Dark;
    const QColor surface = dark ? QColor(0x26282B) : QColor(Qt::white);
    const AppColors colors = desktopColors(brightness);

    // Generation fills every role, so it has to come before the assignments below; run after them
    // it would wipe them out. Roles not assigned here, such as error and tertiary, keep their
    // seed-derived tones.
    ColorScheme scheme = ColorScheme::fromSeed(QColor(kSeedColor), brightness, surface);
    scheme.primary = dark ? QColor(0x83ABFF) : QColor(0x3182F6);
    scheme.onPrimary = dark ? QColor(0x1C1D1F) : QColor(Qt::white);
    scheme.onSurface = dark ? QColor(0xE8EAED) : QColor(0x1B1F28);
    scheme.surfaceContainerHighest = dark ? QColor(0x33363A) : colors.surfaceVariant;
    scheme.secondaryContainer = colors.accentSoft;
    scheme.onSecondaryContainer = colors.accent;
    // Puts three container levels on the plain surface, where the seed would give each its own
    // tone.
    scheme.surfaceContainerLow = surface;
    scheme.surfaceContainer = surface;
    scheme.surfaceContainerHigh = surface;
    // fromSeed sets the tint to its generated primary; transparent replaces that colour cast.
    scheme.surfaceTint = QColor(Qt::transparent);
    scheme.onSurfaceVariant = colors.textSecondary;
    scheme.outline = colors.border;
    scheme.outlineVariant = colors.divider;

    TextTheme text = TextTheme::material2021(scheme.onSurface);
    text.titleLarge.weight = 700;
    text.bodyLarge.letterSpacing = 0;
    text.bodyMedium.letterSpacing = 0;
    text.bodySmall.size = 12.5;
    text.bodySmall.letterSpacing = 0;

    return AppTheme{
        .brightness = brightness,
        .colorScheme = scheme,
        .scaffoldBackground = dark ? QColor(0x1C1D1F) : QColor(0xF8F9FA),
        .fontFamilies = {QString::fromLatin1(kFontFamily),
                         QString::fromLatin1(kFallbackFontFamily)},
        .textTheme = text,
        .colors = colors,
        .desktopPalette = dark ? DesktopPalette::dark() : DesktopPalette::light(),
    };
}

AppTheme AppTheme::lerp(const AppTheme &a, const AppTheme &b, double t) {
    // Brightness and font families have no midpoint, so they flip together: t = 0.49 still gives
    // a's, t = 0.5 already b's.
    return AppTheme{
        .brightness = t < 0.5 ? a.brightness : b.brightness,
        .colorScheme = ColorScheme::lerp(a.colorScheme, b.colorScheme, t),
        .scaffoldBackground = lerpColor(a.scaffoldBackground, b.scaffoldBackground, t),
        .fontFamilies = t < 0.5 ? a.fontFamilies : b.fontFamilies,
        .textTheme = TextTheme::lerp(a.textTheme, b.textTheme, t),
        .colors = a.colors.lerp(&b.colors, t),
        .desktopPalette = DesktopPalette::lerp(a.desktopPalette, b.desktopPalette, t),
    };
}

} // namespace velka::theme
