#include "services/update_archive.h"

#include "services/update_zip_directory.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <variant>
#include <vector>

namespace velka::services {

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

constexpr size_t kBlockSize = 64 * 1024;

using Entry = UpdateArchiveItem;
using EntryType = UpdateArchiveItem::Type;

// The same entry, whatever its data: a second reading compares headers before any data.
bool sameEntry(const Entry &a, const Entry &b) {
    return a.path == b.path && a.type == b.type && a.link == b.link;
}

// The archive's bytes come either from a file or from memory.
struct Source {
    QString path;
    const QByteArray *bytes = nullptr;
};

ArchiveFailure failure(ArchiveFailure::Kind kind, const QString &message) {
    return {kind, message};
}

ArchiveFailure unreadable(archive *reader) {
    const char *text = archive_error_string(reader);
    return failure(ArchiveFailure::Kind::Unreadable,
                   QStringLiteral("Archive unreadable: ") +
                       (text ? QString::fromUtf8(text) : QStringLiteral("unknown error")));
}

ArchiveFailure unsafe(const QString &name, const char *why) {
    return failure(ArchiveFailure::Kind::UnsafeEntry,
                   QStringLiteral("Unsafe archive entry \"%1\": %2").arg(name, QLatin1String(why)));
}

ArchiveFailure tooLarge(qint64 ceiling) {
    return failure(ArchiveFailure::Kind::TooLarge,
                   QStringLiteral("The archive unpacks to more than %1 bytes").arg(ceiling));
}

ArchiveFailure changed() {
    return failure(ArchiveFailure::Kind::Unreadable,
                   QStringLiteral("The archive changed while it was unpacked"));
}

Reader openReader(const Source &source) {
    Reader reader(archive_read_new(), archive_read_free);
    // Only through the central directory: the streaming reader takes a cut-off archive for a
    // shorter whole one.
    archive_read_support_format_zip_seekable(reader.get());
    int status = ARCHIVE_FATAL;
    if (source.bytes) {
        status = archive_read_open_memory(reader.get(), source.bytes->constData(),
                                          static_cast<size_t>(source.bytes->size()));
    } else {
        status = archive_read_open_filename(reader.get(),
                                            QFile::encodeName(source.path).constData(), kBlockSize);
    }
    if (status != ARCHIVE_OK)
        return Reader(nullptr, archive_read_free);
    return reader;
}

// Names that a zip, Windows or a shell could read as something other than a plain relative
// path are refused outright: backslashes, colons (drive letters, alternate streams) and
// control characters.
bool hasForbiddenCharacter(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\' || c == u':')
            return true;
    }
    return false;
}

// name as a path inside the target, or none when it could land outside.
std::optional<QString> relativePath(const QString &name) {
    if (name.isEmpty() || hasForbiddenCharacter(name) || name.startsWith(u'/'))
        return std::nullopt;
    QStringList kept;
    for (const QString &segment : name.split(u'/')) {
        if (segment == QLatin1String(".."))
            return std::nullopt;
        if (!segment.isEmpty() && segment != QLatin1String("."))
            kept.append(segment);
    }
    return kept.join(u'/');
}

// Follows a symlink's target from the link's own folder without leaving top (a folder of
// the archive, empty for its root), noting the folders it passes through. None when the link
// lies outside top or would lead out of it even for a moment: only top's contents are
// installed, and there such a link would point beside the installation.
std::optional<QString> followLink(const QString &linkPath, const QString &target,
                                  const QString &top, QStringList *passedFolders) {
    if (target.isEmpty() || hasForbiddenCharacter(target) || target.startsWith(u'/'))
        return std::nullopt;
    const QStringList topSegments = top.isEmpty() ? QStringList() : top.split(u'/');
    QStringList at = linkPath.split(u'/');
    at.removeLast();
    if (at.mid(0, topSegments.size()) != topSegments)
        return std::nullopt;
    const QStringList segments = target.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments[i];
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (at.size() <= topSegments.size())
                return std::nullopt;
            passedFolders->append(at.join(u'/'));
            at.removeLast();
        } else {
            at.append(segment);
            if (i + 1 < segments.size())
                passedFolders->append(at.join(u'/'));
        }
    }
    return at.join(u'/');
}

QString textOf(const char *utf8, const char *raw) {
    if (utf8)
        return QString::fromUtf8(utf8);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

std::variant<Entry, ArchiveFailure> describe(archive_entry *header) {
    const QString name =
        textOf(archive_entry_pathname_utf8(header), archive_entry_pathname(header));
    Entry entry;
    if (name.isEmpty())
        return unsafe(name, "no name");
    const auto path = relativePath(name);
    if (!path)
        return unsafe(name, "not a plain path inside the archive");
    entry.path = *path;

    const char *hardlink = archive_entry_hardlink(header);
    switch (archive_entry_filetype(header)) {
    case AE_IFDIR:
        entry.type = EntryType::Folder;
        break;
    case AE_IFLNK:
        entry.type = EntryType::Symlink;
        entry.link = textOf(archive_entry_symlink_utf8(header), archive_entry_symlink(header));
        break;
    case AE_IFREG:
        entry.type = hardlink ? EntryType::Hardlink : EntryType::File;
        break;
    default:
        if (!hardlink)
            return unsafe(name, "a device or special file");
        entry.type = EntryType::Hardlink;
        break;
    }
    if (entry.type == EntryType::Hardlink) {
        const auto linked = relativePath(textOf(archive_entry_hardlink_utf8(header), hardlink));
        if (!linked || linked->isEmpty())
            return unsafe(name, "a hard link outside the archive");
        entry.link = *linked;
    }
    if (entry.path.isEmpty() && entry.type != EntryType::Folder)
        return unsafe(name, "names the target itself");
    return entry;
}

enum class DataRead { Whole, Broken, TooLarge };

// Reads the current entry's data to its end, at most room bytes of it; *size gets how much
// there was.
DataRead readData(archive *reader, qint64 room, qint64 *size) {
    char buffer[16 * 1024];
    *size = 0;
    for (;;) {
        const la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
        if (got == 0)
            return DataRead::Whole;
        if (got < 0)
            return DataRead::Broken;
        *size += got;
        if (*size > room)
            return DataRead::TooLarge;
    }
}

bool insideLink(const QString &path, const QSet<QString> &links) {
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1)) {
        if (links.contains(path.left(slash)))
            return true;
    }
    return false;
}

// Checks the links against the whole listing: nothing may be written or followed through a
// symlink of the archive, since on disk that path would lead wherever the link points.
std::optional<ArchiveFailure> checkLinks(const std::vector<Entry> &entries, const QString &top) {
    QSet<QString> symlinks;
    QSet<QString> files;
    for (const Entry &entry : entries) {
        if (entry.type == EntryType::Symlink)
            symlinks.insert(entry.path);
        else if (entry.type == EntryType::File)
            files.insert(entry.path);
    }
    for (const Entry &entry : entries) {
        if (insideLink(entry.path, symlinks))
            return unsafe(entry.path, "inside a symbolic link");
        if (entry.type == EntryType::Symlink) {
            QStringList passed;
            if (!followLink(entry.path, entry.link, top, &passed))
                return unsafe(entry.path, "a symbolic link leading outside its top folder");
            for (const QString &folder : passed) {
                if (symlinks.contains(folder))
                    return unsafe(entry.path, "a symbolic link through another link");
            }
        } else if (entry.type == EntryType::Hardlink && !files.contains(entry.link)) {
            return unsafe(entry.path, "a hard link to no file of the archive");
        }
    }
    return std::nullopt;
}

// Windows unpacks by the central directory's names, libarchive by the local headers': the
// two must name the same entries, or what was checked is not what gets written.
std::optional<ArchiveFailure> checkCentralNames(const Source &source,
                                                const std::vector<Entry> &entries) {
    QFile file(source.path);
    QBuffer buffer;
    QIODevice *device = &file;
    if (source.bytes) {
        buffer.setData(*source.bytes);
        device = &buffer;
    }
    const auto names =
        device->open(QIODevice::ReadOnly) ? zipCentralDirectoryNames(*device) : std::nullopt;
    if (!names) {
        return failure(ArchiveFailure::Kind::Unreadable,
                       QStringLiteral("Archive unreadable: no central directory to read alike"));
    }
    QStringList central;
    for (const QString &name : *names) {
        const auto path = relativePath(name);
        if (!path)
            return unsafe(name, "not a plain path inside the archive");
        central.append(*path);
    }
    QStringList local;
    for (const Entry &entry : entries)
        local.append(entry.path);
    central.sort();
    local.sort();
    if (central != local)
        return unsafe(QString(), "the central directory names other entries than the headers");
    return std::nullopt;
}

// The folder links must stay in: the program's own.
QString topFolder(const QString &programPath) {
    const QString program = relativePath(programPath).value_or(QString());
    return program.left(std::max<qsizetype>(0, program.lastIndexOf(u'/')));
}

std::variant<std::vector<Entry>, ArchiveFailure>
check(const Source &source, const QString &programPath, qint64 unpackedCeiling) {
    const Reader reader = openReader(source);
    if (!reader)
        return failure(ArchiveFailure::Kind::Unreadable, QStringLiteral("Archive unreadable"));
    std::vector<Entry> entries;
    QHash<QString, EntryType> seen;
    qint64 unpacked = 0;
    archive_entry *header = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &header);
        if (status == ARCHIVE_EOF)
            break;
        // A warning is a header that disagrees with the central directory, or a name that
        // reads differently here: either way not the archive another reader sees.
        if (status != ARCHIVE_OK)
            return unreadable(reader.get());
        auto described = describe(header);
        if (auto *refused = std::get_if<ArchiveFailure>(&described))
            return std::move(*refused);
        Entry entry = std::get<Entry>(std::move(described));
        // A second entry for the same path could replace the first after it was checked; only
        // a folder may be listed again.
        const auto earlier = seen.constFind(entry.path);
        if (earlier != seen.cend() &&
            (*earlier != EntryType::Folder || entry.type != EntryType::Folder))
            return unsafe(entry.path, "appears twice");
        seen.insert(entry.path, entry.type);
        // The data as it really unpacks, whatever sizes the headers claim.
        switch (readData(reader.get(), unpackedCeiling - unpacked, &entry.size)) {
        case DataRead::Whole:
            break;
        case DataRead::Broken:
            return unreadable(reader.get());
        case DataRead::TooLarge:
            return tooLarge(unpackedCeiling);
        }
        unpacked += entry.size;
        entries.push_back(std::move(entry));
    }
    if (auto refused = checkCentralNames(source, entries))
        return *refused;
    if (auto refused = checkLinks(entries, topFolder(programPath)))
        return *refused;

    const auto program = relativePath(programPath);
    const bool hasProgram =
        program && std::any_of(entries.begin(), entries.end(), [&](const Entry &entry) {
            return entry.path == *program && entry.type == EntryType::File;
        });
    if (!hasProgram) {
        return failure(ArchiveFailure::Kind::MissingProgram,
                       QStringLiteral("The archive holds no %1").arg(programPath));
    }
    return entries;
}

// The archive's mode, plain: no set-id or sticky bits, nobody else may write, and the owner
// may always replace or remove what an update brought.
unsigned plainMode(unsigned mode, EntryType type) {
    return (mode & 0755u) | (type == EntryType::Folder ? 0700u : 0600u);
}

std::optional<ArchiveFailure> writeEntries(const QString &archivePath,
                                           const std::vector<Entry> &entries, const QString &root) {
    const Reader reader = openReader(Source{archivePath});
    if (!reader)
        return failure(ArchiveFailure::Kind::Unreadable, QStringLiteral("Archive unreadable"));
    Writer writer(archive_write_disk_new(), archive_write_free);
    // Checked already; libarchive's own guards stay on in case a check missed something. The
    // modes are written as given, not narrowed by the umask.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const auto writeFailed = [&](const QString &path) {
        const char *text = archive_error_string(writer.get());
        return failure(ArchiveFailure::Kind::WriteFailed,
                       QStringLiteral("Cannot write \"%1\": %2")
                           .arg(path, text ? QString::fromUtf8(text) : QString()));
    };

    QSet<QString> listedFolders;
    QSet<QString> impliedFolders;
    archive_entry *header = nullptr;
    for (const Entry &expected : entries) {
        const int status = archive_read_next_header(reader.get(), &header);
        if (status != ARCHIVE_OK)
            return unreadable(reader.get());
        // The file is read a second time: it has to be the archive that was checked.
        const auto described = describe(header);
        const Entry *entry = std::get_if<Entry>(&described);
        if (!entry || !sameEntry(*entry, expected))
            return changed();
        if (entry->path.isEmpty())
            continue;
        if (entry->type == EntryType::Folder)
            listedFolders.insert(entry->path);
        for (qsizetype slash = entry->path.indexOf(u'/'); slash >= 0;
             slash = entry->path.indexOf(u'/', slash + 1))
            impliedFolders.insert(entry->path.left(slash));

        archive_entry_copy_pathname(header, QFile::encodeName(root + entry->path).constData());
        if (entry->type == EntryType::Hardlink)
            archive_entry_copy_hardlink(header, QFile::encodeName(root + entry->link).constData());
        if (entry->type != EntryType::Symlink)
            archive_entry_set_perm(header, plainMode(archive_entry_perm(header), entry->type));

        if (archive_write_header(writer.get(), header) < ARCHIVE_WARN)
            return writeFailed(entry->path);
        if (entry->type == EntryType::File) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            qint64 written = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    return unreadable(reader.get());
                // No more than was checked, so the ceiling holds here too.
                written += qint64(size);
                if (written > expected.size)
                    return changed();
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    return writeFailed(entry->path);
            }
            if (written != expected.size)
                return changed();
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return writeFailed(entry->path);
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return writeFailed(root);
    // Folders the archive only implies were made under the umask; they get a listed one's mode.
    for (const QString &folder : impliedFolders - listedFolders) {
        if (!QFile::setPermissions(root + folder, QFileDevice::Permissions(0x7755)))
            return failure(ArchiveFailure::Kind::WriteFailed,
                           QStringLiteral("Cannot set the mode of \"%1\"").arg(folder));
    }
    return std::nullopt;
}

} // namespace

std::variant<UpdateArchiveListing, ArchiveFailure>
listUpdateArchive(const QString &archivePath, const QString &programPath, qint64 unpackedCeiling) {
    return check(Source{archivePath}, programPath, unpackedCeiling);
}

std::optional<ArchiveFailure>
checkUpdateArchive(const QString &archivePath, const QString &programPath, qint64 unpackedCeiling) {
    auto checked = check(Source{archivePath}, programPath, unpackedCeiling);
    if (auto *refused = std::get_if<ArchiveFailure>(&checked))
        return std::move(*refused);
    return std::nullopt;
}

std::optional<ArchiveFailure>
checkUpdateArchive(const QByteArray &archive, const QString &programPath, qint64 unpackedCeiling) {
    auto checked = check(Source{QString(), &archive}, programPath, unpackedCeiling);
    if (auto *refused = std::get_if<ArchiveFailure>(&checked))
        return std::move(*refused);
    return std::nullopt;
}

std::optional<ArchiveFailure> unpackUpdateArchive(const QString &archivePath, const QString &target,
                                                  const QString &programPath,
                                                  qint64 unpackedCeiling) {
    auto checked = check(Source{archivePath}, programPath, unpackedCeiling);
    if (auto *refused = std::get_if<ArchiveFailure>(&checked))
        return std::move(*refused);

    QDir folder(target);
    const bool existed = folder.exists();
    if (existed &&
        !folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        return failure(ArchiveFailure::Kind::WriteFailed,
                       QStringLiteral("The target folder is not empty: %1").arg(target));
    }
    if (!existed && !folder.mkpath(QStringLiteral("."))) {
        return failure(ArchiveFailure::Kind::WriteFailed,
                       QStringLiteral("Cannot create the target folder: %1").arg(target));
    }

    // libarchive refuses a link anywhere on an entry's path, the target's own parents
    // included; from the target's real path only the archive's links remain on it.
    const QString real = QFileInfo(target).canonicalFilePath();
    const auto written =
        real.isEmpty()
            ? std::optional(
                  failure(ArchiveFailure::Kind::WriteFailed,
                          QStringLiteral("Cannot resolve the target folder: %1").arg(target)))
            : writeEntries(archivePath, std::get<std::vector<Entry>>(checked), real + u'/');
    if (!written)
        return std::nullopt;
    // A half-unpacked program must not be mistaken for a whole one.
    if (existed) {
        const QStringList left =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : left) {
            const QString path = folder.filePath(name);
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
        }
    } else {
        folder.removeRecursively();
    }
    return written;
}

std::optional<ArchiveFailure> compareUnpackedTree(const QString &folder,
                                                  const UpdateArchiveListing &listing) {
    const auto differs = [](const QString &path, const char *why) {
        return failure(ArchiveFailure::Kind::UnsafeEntry,
                       QStringLiteral("Unpacked \"%1\" %2").arg(path, QLatin1String(why)));
    };
    QHash<QString, const UpdateArchiveItem *> listed;
    QSet<QString> folders;
    for (const UpdateArchiveItem &item : listing) {
        if (item.path.isEmpty())
            continue;
        listed.insert(item.path, &item);
        if (item.type == EntryType::Folder)
            folders.insert(item.path);
        for (qsizetype slash = item.path.indexOf(u'/'); slash >= 0;
             slash = item.path.indexOf(u'/', slash + 1))
            folders.insert(item.path.left(slash));
    }
    const QFileInfo rootInfo(folder);
    if (!rootInfo.isDir() || rootInfo.isSymbolicLink() || rootInfo.isJunction())
        return differs(folder, "is not a folder");

    const QDir root(folder);
    QSet<QString> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString path = root.relativeFilePath(info.filePath());
        found.insert(path);
        const bool isLink = info.isSymbolicLink() || info.isJunction();
        const UpdateArchiveItem *item = listed.value(path);
        if (folders.contains(path)) {
            if (isLink || !info.isDir() || (item != nullptr && item->type != EntryType::Folder))
                return differs(path, "is not the archive's folder");
            continue;
        }
        if (item == nullptr)
            return differs(path, "is not in the archive");
        switch (item->type) {
        case EntryType::Folder:
            break; // among the folders above
        case EntryType::File:
        case EntryType::Hardlink: {
            const UpdateArchiveItem *data =
                item->type == EntryType::File ? item : listed.value(item->link);
            if (isLink || !info.isFile() || data == nullptr || info.size() != data->size)
                return differs(path, "is not the archive's file");
            break;
        }
        case EntryType::Symlink:
            if (!isLink && !(info.isFile() && info.size() == item->link.toUtf8().size()))
                return differs(path, "is not the archive's link");
            break;
        }
    }
    for (auto at = listed.cbegin(); at != listed.cend(); ++at) {
        if (!found.contains(at.key()))
            return differs(at.key(), "is missing");
    }
    for (const QString &path : folders) {
        if (!found.contains(path))
            return differs(path, "is missing");
    }
    return std::nullopt;
}

} // namespace velka::services
