#include "themed_text.h"

#include "desktop_text_scale.h"
#include "theme_scope.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace velka::theme {

namespace {

constexpr char kLookProperty[] = "velka.textLook";

void applyLook(QWidget *widget, const TextLook &look, LookPart part) {
    const AppTheme &theme = ThemeScope::themeOf(widget);
    const TextStyle style = look.resolve(theme);
    if (static_cast<int>(part) & static_cast<int>(LookPart::Fonts))
        widget->setFont(theme.font(style, DesktopTextScale::factorOf(widget)));
    if (static_cast<int>(part) & static_cast<int>(LookPart::Colors)) {
        QPalette palette = widget->palette();
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(QPalette::Active, role, style.color);
            palette.setColor(QPalette::Inactive, role, style.color);
        }
        widget->setPalette(palette);
    }
}

} // namespace

QColor textColor(const AppTheme &theme, TextColor color, const TextStyle &style) {
    switch (color) {
    case TextColor::Style:
        return style.color;
    case TextColor::OnSurface:
        return theme.colorScheme.onSurface;
    case TextColor::OnSurfaceVariant:
        return theme.colorScheme.onSurfaceVariant;
    case TextColor::Primary:
        return theme.colorScheme.primary;
    case TextColor::OnPrimary:
        return theme.colorScheme.onPrimary;
    case TextColor::Accent:
        return theme.colors.accent;
    case TextColor::TextSecondary:
        return theme.colors.textSecondary;
    case TextColor::TextTertiary:
        return theme.colors.textTertiary;
    case TextColor::Rise:
        return theme.colors.rise;
    case TextColor::Fall:
        return theme.colors.fall;
    case TextColor::Warning:
        return theme.colors.warning;
    }
    return style.color;
}

TextStyle TextLook::resolve(const AppTheme &theme) const {
    TextStyle style = theme.textTheme.style(role);
    if (size)
        style.size = *size;
    if (weight)
        style.weight = *weight;
    style.color = textColor(theme, color, style);
    return style;
}

void setTextLook(QWidget *widget, const TextLook &look) {
    widget->setProperty(kLookProperty, QVariant::fromValue(look));
    applyLook(widget, look, LookPart::All);
}

std::optional<TextLook> textLookOf(const QWidget *widget) {
    const QVariant value = widget->property(kLookProperty);
    if (!value.isValid())
        return std::nullopt;
    return value.value<TextLook>();
}

void refreshTextLooks(QWidget *root, LookPart part) {
    if (root == nullptr)
        return;
    if (const auto look = textLookOf(root))
        applyLook(root, *look, part);
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (const auto look = textLookOf(child))
            applyLook(child, *look, part);
    }
}

} // namespace velka::theme
