#pragma once

#include <QRgb>

namespace velka::theme {

// The colours of a rise and a fall that stay the same in light and dark mode: the pills of the
// cards, the chart sheet and the night page, and the news chips. (DesktopPalette's rise and
// fall change with the theme; these do not.)
inline constexpr QRgb kFixedRise = 0xFFE5323F;
inline constexpr QRgb kFixedFall = 0xFF1B6FE0;
// The pill of no change.
inline constexpr QRgb kFixedUnchanged = 0xFF6B7684;

// A change pill of the board and the night page: red above zero, blue below, grey at zero and
// for a value that is not a number.
QRgb changePillColor(double change);

} // namespace velka::theme
