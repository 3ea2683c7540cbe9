#pragma once

#include "app_theme.h"

#include <QMetaType>

#include <optional>

class QWidget;

namespace velka::theme {

// Colours a text may take from the theme.
enum class TextColor {
    Style, // the text style's own colour
    OnSurface,
    OnSurfaceVariant,
    Primary,
    OnPrimary,
    OnInverseSurface,
    Accent,
    TextSecondary,
    TextTertiary,
    Rise,
    Fall,
    Warning,
    Error,
    OnInk, // DesktopPalette's text on the ink header strips
};

QColor textColor(const AppTheme &theme, TextColor color, const TextStyle &style);

// How a widget's text looks: a style of the text theme, optionally resized or reweighted, and a
// colour. The size is before the text scale.
struct TextLook {
    TextRole role = TextRole::BodyMedium;
    std::optional<qreal> size = std::nullopt;
    std::optional<int> weight = std::nullopt;
    TextColor color = TextColor::Style;

    [[nodiscard]] TextStyle resolve(const AppTheme &theme) const;
};

// Gives widget this look now and again whenever the theme or the text scale under its root
// changes, so screens never compute fonts or colours themselves.
void setTextLook(QWidget *widget, const TextLook &look);
std::optional<TextLook> textLookOf(const QWidget *widget);

// Re-applies the looks of every widget below root (root included): fonts, colours or both.
enum class LookPart { Colors = 1, Fonts = 2, All = 3 };
void refreshTextLooks(QWidget *root, LookPart part);

// A widget laid over the whole window sits beside the root, not inside it, so the root's own
// refreshes never reach it. This keeps its looks (and its painting) with the theme and the text
// scale it sees, through every step of a theme switch; it looks for them again each time the
// widget is shown.
void followThemeOutsideRoot(QWidget *widget);

} // namespace velka::theme

Q_DECLARE_METATYPE(velka::theme::TextLook)
