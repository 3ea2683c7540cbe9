#pragma once

#include <QStringList>

#include <optional>

class QIODevice;

namespace velka::services {

// The entry names a zip's central directory gives, in its order, as Windows' Expand-Archive
// reads them (it never looks at the local headers' names). None when there is no single-disk
// central directory that reads through to its end, or when a name would read differently
// in another code page: not valid UTF-8 under the UTF-8 flag, or not ASCII without it.
std::optional<QStringList> zipCentralDirectoryNames(QIODevice &zip);

} // namespace velka::services
