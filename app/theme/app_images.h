#pragma once

#include <QPixmap>

namespace velka::theme {

// The application icon, square, drawn from its vector source at logicalSize × ratio physical
// pixels so it stays sharp on scaled displays.
QPixmap appIconPixmap(int logicalSize, qreal devicePixelRatio);

// Google's four-colour "G", square, for the sign-in button.
QPixmap googleMarkPixmap(int logicalSize, qreal devicePixelRatio);

} // namespace velka::theme
