#pragma once

#include <QByteArray>
#include <QStringList>

// Builds a small zip archive for a test from a compact listing, one entry per text:
//   "f:<name>"          a regular file whose content is its name (mode 0755 when the name
//                       ends in "velka", else 0644)
//   "d:<name>"          a folder
//   "l:<name>><target>" a symbolic link
//   "c:<name>"          a character device
// A file or folder may end in "#<octal mode>" to take that mode instead ("f:Velka/x#4755").
// Names are taken byte for byte, so "../x" or "C:x" reach the archive as written. Entries
// are stored uncompressed, so a test can find and spoil a file's bytes.
QByteArray buildZip(const QStringList &listing);

// Where a zip names its entries: the local header before each entry's data, or the central
// directory at the end.
enum class ZipHeader { Local, Central };

// Renames the entry called from in one kind of header only, to a name of the same length.
void renameInZip(QByteArray &zip, ZipHeader header, const QByteArray &from, const QByteArray &to);
