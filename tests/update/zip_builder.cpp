#include "zip_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace {

// libarchive's zip writer refuses devices: one is written as a file, and its mode is set in
// the central directory afterwards, where readers look it up.
void markAsDevice(QByteArray &zip, const QByteArray &name) {
    constexpr char kCentralHeader[] = "PK\x01\x02";
    for (qsizetype at = zip.indexOf(kCentralHeader); at >= 0;
         at = zip.indexOf(kCentralHeader, at + 4)) {
        const auto u16 = [&](qsizetype offset) {
            return static_cast<unsigned char>(zip[at + offset]) |
                   static_cast<unsigned char>(zip[at + offset + 1]) << 8;
        };
        if (zip.mid(at + 46, u16(28)) != name)
            continue;
        const quint32 mode = 0020644; // S_IFCHR | 0644
        zip[at + 40] = static_cast<char>(mode & 0xff);
        zip[at + 41] = static_cast<char>(mode >> 8);
        return;
    }
    throw std::runtime_error("device entry not found");
}

// The offset of the name in the first header of the kind that is followed by it.
qsizetype nameIn(const QByteArray &zip, ZipHeader header, const QByteArray &name) {
    const QByteArray signature = header == ZipHeader::Local ? "PK\x03\x04" : "PK\x01\x02";
    const qsizetype nameOffset = header == ZipHeader::Local ? 30 : 46;
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
        if (zip.mid(at + nameOffset, name.size()) == name)
            return at + nameOffset;
    }
    throw std::runtime_error("entry not found");
}

} // namespace

void renameInZip(QByteArray &zip, ZipHeader header, const QByteArray &from, const QByteArray &to) {
    if (from.size() != to.size())
        throw std::runtime_error("a new name must be as long as the old one");
    zip.replace(nameIn(zip, header, from), to.size(), to);
}

QByteArray buildZip(const QStringList &listing) {
    archive *writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_zip_set_compression_store(writer);
    QByteArray zip(1 << 20, '\0');
    size_t used = 0;
    if (archive_write_open_memory(writer, zip.data(), static_cast<size_t>(zip.size()), &used) !=
        ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));

    QList<QByteArray> devices;
    for (const QString &line : listing) {
        const char kind = line.at(0).toLatin1();
        QByteArray name = line.mid(2).toUtf8();
        int mode = -1;
        if (const qsizetype hash = name.lastIndexOf('#'); hash > 0 && kind != 'l') {
            mode = name.mid(hash + 1).toInt(nullptr, 8);
            name.truncate(hash);
        }
        QByteArray target;
        if (kind == 'l') {
            const qsizetype arrow = name.indexOf('>');
            target = name.mid(arrow + 1);
            name = name.left(arrow);
        }
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        QByteArray content;
        if (kind == 'd') {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, mode >= 0 ? mode : 0755);
        } else if (kind == 'l') {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, target.constData());
        } else {
            content = name;
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, mode >= 0 ? mode : name.endsWith("velka") ? 0755 : 0644);
            archive_entry_set_size(entry, content.size());
            if (kind == 'c')
                devices << name;
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer));
        if (!content.isEmpty())
            archive_write_data(writer, content.constData(), static_cast<size_t>(content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    zip.truncate(static_cast<qsizetype>(used));
    for (const QByteArray &name : devices)
        markAsDevice(zip, name);
    return zip;
}
