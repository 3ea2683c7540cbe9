#pragma once

namespace velka::theme {

// The family every text style asks for. The font loader registers the bundled files under this
// name; where they are missing, text falls back to the second family, then to the system font.
inline constexpr char kFontFamily[] = "NotoSansKR";
inline constexpr char kFallbackFontFamily[] = "Malgun Gothic";

} // namespace velka::theme
