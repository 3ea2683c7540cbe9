#pragma once

class QToolButton;
class QWidget;

namespace velka::desktop {

// The round "닫기" icon button of dialogs and panels: the close symbol at iconSize in a button
// of side × side, with its tooltip and accessible name.
QToolButton *createCloseButton(QWidget *parent, int iconSize, int side);

} // namespace velka::desktop
