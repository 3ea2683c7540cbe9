#pragma once

#include <QString>

namespace velka {

// "<folder of the resolved executable>/data/fonts".
QString fontFolderBesideExecutable();

// Registers NotoSansKR-Regular, -Medium and -Bold from folder under the family the theme names
// (theme/font_family.h), all three or none: a missing, unreadable or unusable file leaves the
// family unregistered, and text falls back to "Malgun Gothic", then the system font. Returns
// whether it registered.
bool loadFontFamily(const QString &folder);

} // namespace velka
