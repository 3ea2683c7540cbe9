/*
 * Builds a close button owned by the given parent and leaves its clicked signal for the caller to
 * connect.
 */
#include "close_button.h"

#include "theme/app_style.h"
#include "theme/material_symbols.h"

#include <QToolButton>

namespace velka::desktop {

QToolButton *createCloseButton(QWidget *parent, int iconSize, int side) {
    auto *button = new QToolButton(parent);
    button->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("icon"));
    // The symbol is set as text, not as an icon, so iconSize acts through the font and is
    // independent of the button's side.
    button->setText(
        theme::symbolText(theme::SymbolStyle::Rounded, theme::symbols::close, QStringLiteral("✕")));
    button->setFont(theme::symbolFont(theme::SymbolStyle::Rounded, iconSize));
    button->setToolTip(QStringLiteral("닫기"));
    button->setAccessibleName(QStringLiteral("닫기"));
    button->setAutoRaise(true);
    button->setFixedSize(side, side);
    return button;
}

} // namespace velka::desktop
