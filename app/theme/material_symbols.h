#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace velka::theme {

// Glyphs of the Material Symbols icon fonts, by code point.
namespace symbols {
inline constexpr char32_t close = 0xE5CD;
inline constexpr char32_t palette = 0xE40A;
inline constexpr char32_t localFireDepartment = 0xEF55;
inline constexpr char32_t refresh = 0xE5D5;
inline constexpr char32_t settings = 0xE8B8;
inline constexpr char32_t notifications = 0xE7F4; // a bell
inline constexpr char32_t logout = 0xE9BA;
inline constexpr char32_t unfoldMore = 0xE5D7;
inline constexpr char32_t add = 0xE145;
inline constexpr char32_t remove = 0xE15B;
inline constexpr char32_t fitScreen = 0xEA10;
inline constexpr char32_t darkMode = 0xE51C; // a crescent moon
inline constexpr char32_t chevronLeft = 0xE5CB;
inline constexpr char32_t chevronRight = 0xE5CC;
inline constexpr char32_t star = 0xE838;
} // namespace symbols

enum class SymbolStyle { Outlined, Rounded };

// Registers both icon fonts from the fonts folder beside the executable, once. Returns whether
// the style's font is usable.
bool symbolFontAvailable(SymbolStyle style);

// The icon font at a size in logical pixels (icons do not follow the text scale).
QFont symbolFont(SymbolStyle style, qreal size);

// The glyph as text; fallback when the icon font could not be registered.
QString symbolText(SymbolStyle style, char32_t glyph, const QString &fallback);

// The glyph drawn in color at size logical pixels, sharp up to a device pixel ratio of 2; a
// null icon when the icon font could not be registered.
QIcon symbolIcon(SymbolStyle style, char32_t glyph, qreal size, const QColor &color);

} // namespace velka::theme
