#pragma once

#include "app_colors.h"
#include "color_scheme.h"
#include "common/brightness.h"
#include "desktop_palette.h"
#include "text_theme.h"

#include <QStringList>

namespace velka::theme {

// Everything a screen paints with, for one brightness.
struct AppTheme {
    Brightness brightness = Brightness::Light;
    ColorScheme colorScheme;
    QColor scaffoldBackground;
    QStringList fontFamilies; // the family first, then its fallback
    TextTheme textTheme;
    AppColors colors; // the theme's only extension
    // The fixed desktop colours of this brightness; carried here so that they move through a
    // switch with everything else instead of flipping half way.
    DesktopPalette desktopPalette;

    [[nodiscard]] QFont font(const TextStyle &style, qreal scale = 1.0) const {
        return style.font(fontFamilies, scale);
    }
    [[nodiscard]] QFont font(TextRole role, qreal scale = 1.0) const {
        return font(textTheme.style(role), scale);
    }

    // The theme part way from a to b, as shown while the two are switched.
    static AppTheme lerp(const AppTheme &a, const AppTheme &b, double t);

    bool operator==(const AppTheme &other) const = default;
};

// The seed of both colour schemes.
inline constexpr QRgb kSeedColor = 0x3182F6;

// The complete light or dark theme of the desktop client.
AppTheme buildTheme(Brightness brightness);

} // namespace velka::theme
