/*
 * Gathers what a widget paints with into one value. of() copies colours, families and text styles
 * from the widget's theme, so a context already made does not follow a later theme step; the
 * font() overloads build their fonts from those copies at the stored text scale.
 */
#include "paint_context.h"

#include "desktop_text_scale.h"
#include "theme_scope.h"

#include <QWidget>

namespace velka::theme {

QFont PaintContext::font(TextRole role) const {
    return textTheme_.style(role).font(fontFamilies_, textScale);
}

QFont PaintContext::font(qreal size, int weight) const {
    // The colour stays unset because TextStyle::font does not read it.
    return TextStyle{.size = size, .weight = weight, .letterSpacing = 0, .color = {}}.font(
        fontFamilies_, textScale);
}

PaintContext PaintContext::of(const QWidget *widget) {
    const AppTheme &theme = ThemeScope::themeOf(widget);
    PaintContext context;
    context.palette = DesktopPalette::of(widget);
    context.warning = theme.colors.warning;
    context.primary = theme.colorScheme.primary;
    context.surface = theme.colorScheme.surface;
    context.pageBackground = theme.scaffoldBackground;
    context.brightness = theme.brightness;
    context.textScale = DesktopTextScale::factorOf(widget);
    context.devicePixelRatio = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
    context.fontFamilies_ = theme.fontFamilies;
    context.textTheme_ = theme.textTheme;
    return context;
}

} // namespace velka::theme
