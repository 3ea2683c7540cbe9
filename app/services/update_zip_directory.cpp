/*
 * Lists the entry names of a zip archive from its central directory alone, without unpacking
 * anything. findDirectory searches the end of the file for the end record, following it to the
 * Zip64 one where needed, and zipCentralDirectoryNames then walks the headers it points to. Sizes
 * and offsets come from the file itself, so they are checked against the real size before use, and
 * any mismatch yields none instead of a partial list.
 */
#include "services/update_zip_directory.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

namespace velka::services {

namespace {

// The sizes here are those of the fixed parts; names, extra fields and comments come on top. A
// comment's length is a 16-bit field, hence its maximum.
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kMaxCommentSize = 0xffff;
constexpr qint64 kLocatorSize = 20;
constexpr qint64 kEnd64RecordSize = 56;
constexpr qint64 kCentralHeaderSize = 46;
constexpr quint16 kUtf8Flag = 0x0800;

// Reads a little-endian number of up to 8 bytes, highest byte first: 16 00 in hex gives 22. It
// checks no bounds, so callers make sure the bytes are there.
quint64 little(const QByteArray &bytes, qint64 at, int width) {
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The array of 5 is a four-character literal with its terminator, which the comparison leaves out.
bool hasSignature(const QByteArray &bytes, qint64 at, const char (&signature)[5]) {
    return at >= 0 && at + 4 <= bytes.size() && bytes.mid(at, 4) == QByteArray(signature, 4);
}

// Comparing size with what remains after at avoids a sum that could overflow. A 64-bit field too
// large for qint64 arrives here negative and is refused as well.
std::optional<QByteArray> readAt(QIODevice &zip, qint64 at, qint64 size) {
    if (at < 0 || size < 0 || at > zip.size() || size > zip.size() - at || !zip.seek(at))
        return std::nullopt;
    QByteArray bytes = zip.read(size);
    if (bytes.size() != size)
        return std::nullopt;
    return bytes;
}

// Without the UTF-8 flag the encoding of bytes from 0x80 up is not certain, so only ASCII names
// are taken. The stateless decoder also reports a name that ends in the middle of a character.
std::optional<QString> nameOf(const QByteArray &raw, quint16 flags) {
    if (flags & kUtf8Flag) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString name = decoder.decode(raw);
        if (decoder.hasError())
            return std::nullopt;
        return name;
    }
    for (const char c : raw) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    }
    return QString::fromLatin1(raw);
}

struct Directory {
    quint64 entries = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

// The end record that the file really ends with: the last one whose comment reaches exactly
// to the end, as readers search for it from the end.
std::optional<Directory> findDirectory(QIODevice &zip) {
    const qint64 total = zip.size();
    const qint64 tailSize = std::min(total, kEndRecordSize + kMaxCommentSize);
    const auto tail = readAt(zip, total - tailSize, tailSize);
    if (!tail)
        return std::nullopt;
    // In a 100-byte file without a comment the first try is at 78, and 78 + 22 + 0 = 100 matches.
    // A file under 22 bytes starts below 0 and skips the loop.
    for (qint64 at = tail->size() - kEndRecordSize; at >= 0; --at) {
        if (!hasSignature(*tail, at, "PK\x05\x06") ||
            at + kEndRecordSize + qint64(little(*tail, at + 20, 2)) != tail->size())
            continue;
        if (little(*tail, at + 4, 2) != 0 || little(*tail, at + 6, 2) != 0)
            return std::nullopt; // spread over several disks
        Directory found{little(*tail, at + 10, 2), little(*tail, at + 12, 4),
                        little(*tail, at + 16, 4)};
        // A field with all bits set says that its value is in the Zip64 record. An archive without
        // that record is refused here, even if it really has 65535 entries.
        if (found.entries != 0xffff && found.size != 0xffffffff && found.offset != 0xffffffff)
            return found;

        // Zip64: the locator just before the end record names the larger one.
        const qint64 endAt = total - tailSize + at;
        const auto locator = readAt(zip, endAt - kLocatorSize, kLocatorSize);
        if (!locator || !hasSignature(*locator, 0, "PK\x06\x07") || little(*locator, 4, 4) != 0)
            return std::nullopt;
        const auto end64 = readAt(zip, qint64(little(*locator, 8, 8)), kEnd64RecordSize);
        if (!end64 || !hasSignature(*end64, 0, "PK\x06\x06") || little(*end64, 16, 4) != 0 ||
            little(*end64, 20, 4) != 0)
            return std::nullopt;
        return Directory{little(*end64, 32, 8), little(*end64, 40, 8), little(*end64, 48, 8)};
    }
    return std::nullopt;
}

} // namespace

// Needs an open device that can seek, and moves its read position. An archive with no entries
// gives an empty list, which differs from none.
std::optional<QStringList> zipCentralDirectoryNames(QIODevice &zip) {
    if (!zip.isOpen() || zip.isSequential())
        return std::nullopt;
    const auto directory = findDirectory(zip);
    // Each entry takes at least 46 bytes, so a directory of 100 bytes can hold no more than 2.
    // Dividing keeps a huge entry count from overflowing a product.
    if (!directory || directory->size > quint64(zip.size()) ||
        directory->entries > directory->size / kCentralHeaderSize)
        return std::nullopt;
    const auto bytes = readAt(zip, qint64(directory->offset), qint64(directory->size));
    if (!bytes)
        return std::nullopt;

    QStringList names;
    qint64 at = 0;
    for (quint64 i = 0; i < directory->entries; ++i) {
        if (at + kCentralHeaderSize > bytes->size() || !hasSignature(*bytes, at, "PK\x01\x02"))
            return std::nullopt;
        const auto flags = quint16(little(*bytes, at + 8, 2));
        const qint64 nameSize = qint64(little(*bytes, at + 28, 2));
        // The next header follows the name, extra field and comment: a 9-character name with
        // neither of the others puts it 55 bytes on.
        const qint64 next = at + kCentralHeaderSize + nameSize +
                            qint64(little(*bytes, at + 30, 2)) + qint64(little(*bytes, at + 32, 2));
        // Checked before the name is cut out, since mid would silently return a shorter one.
        if (next > bytes->size())
            return std::nullopt;
        const auto name = nameOf(bytes->mid(at + kCentralHeaderSize, nameSize), flags);
        if (!name)
            return std::nullopt;
        // Names keep the directory's order, and duplicates stay in the list.
        names.append(*name);
        at = next;
    }
    // Anything left over would be entries some reader counts and another does not.
    if (at != bytes->size())
        return std::nullopt;
    return names;
}

} // namespace velka::services
