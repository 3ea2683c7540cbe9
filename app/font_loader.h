#pragma once

#include <QString>

namespace velka {

// The family the code asks for; it resolves to the registered files, else the fallbacks.
inline constexpr char kFontFamily[] = "NotoSansKR";
inline constexpr char kFallbackFontFamily[] = "Malgun Gothic";

// "<folder of the resolved executable>/data/fonts".
QString fontFolderBesideExecutable();

// Registers NotoSansKR-Regular, -Medium and -Bold from folder under kFontFamily, all three
// or none: a missing, unreadable or unusable file leaves the family unregistered, and text
// falls back to "Malgun Gothic", then the system font. Returns whether it registered.
bool loadFontFamily(const QString &folder);

} // namespace velka
