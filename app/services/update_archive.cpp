#include "services/update_archive.h"

#include <QDir>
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

enum class EntryType { File, Folder, Symlink, Hardlink };

struct Entry {
    QString path; // relative, "/"-separated, no "." or ".." segments; empty for the root itself
    EntryType type = EntryType::File;
    QString link; // a symlink's target as written, or a hardlink's normalised path

    bool operator==(const Entry &) const = default;
};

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

// Follows a symlink's target from the link's own folder without leaving the root, noting the
// folders it passes through. None when it would leave the root.
std::optional<QString> followLink(const QString &linkPath, const QString &target,
                                  QStringList *passedFolders) {
    if (target.isEmpty() || hasForbiddenCharacter(target) || target.startsWith(u'/'))
        return std::nullopt;
    QStringList at = linkPath.split(u'/');
    at.removeLast();
    const QStringList segments = target.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments[i];
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (at.isEmpty())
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

bool readData(archive *reader) {
    char buffer[16 * 1024];
    for (;;) {
        const la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0)
            return false;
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
std::optional<ArchiveFailure> checkLinks(const std::vector<Entry> &entries) {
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
            if (!followLink(entry.path, entry.link, &passed))
                return unsafe(entry.path, "a symbolic link leading outside the target");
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

std::variant<std::vector<Entry>, ArchiveFailure> check(const Source &source,
                                                       const QString &programPath) {
    const Reader reader = openReader(source);
    if (!reader)
        return failure(ArchiveFailure::Kind::Unreadable, QStringLiteral("Archive unreadable"));
    std::vector<Entry> entries;
    QHash<QString, EntryType> seen;
    archive_entry *header = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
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
        if (!readData(reader.get()))
            return unreadable(reader.get());
        entries.push_back(std::move(entry));
    }
    if (auto refused = checkLinks(entries))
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

std::optional<ArchiveFailure>
writeEntries(const QString &archivePath, const std::vector<Entry> &entries, const QString &target) {
    const Reader reader = openReader(Source{archivePath});
    if (!reader)
        return failure(ArchiveFailure::Kind::Unreadable, QStringLiteral("Archive unreadable"));
    Writer writer(archive_write_disk_new(), archive_write_free);
    // Checked already; libarchive's own guards stay on in case a check missed something.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const QString root = QDir(target).absolutePath() + u'/';
    const auto writeFailed = [&](const QString &path) {
        const char *text = archive_error_string(writer.get());
        return failure(ArchiveFailure::Kind::WriteFailed,
                       QStringLiteral("Cannot write \"%1\": %2")
                           .arg(path, text ? QString::fromUtf8(text) : QString()));
    };

    archive_entry *header = nullptr;
    for (const Entry &expected : entries) {
        const int status = archive_read_next_header(reader.get(), &header);
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return unreadable(reader.get());
        // The file is read a second time: it has to be the archive that was checked.
        const auto described = describe(header);
        const Entry *entry = std::get_if<Entry>(&described);
        if (!entry || !(*entry == expected)) {
            return failure(ArchiveFailure::Kind::Unreadable,
                           QStringLiteral("The archive changed while it was unpacked"));
        }
        if (entry->path.isEmpty())
            continue;

        archive_entry_copy_pathname(header, QFile::encodeName(root + entry->path).constData());
        if (entry->type == EntryType::Hardlink)
            archive_entry_copy_hardlink(header, QFile::encodeName(root + entry->link).constData());
        // Plain permissions only: no set-id bits, and folders that can be cleaned up again.
        const bool executable = (archive_entry_perm(header) & 0111) != 0;
        if (entry->type == EntryType::Folder)
            archive_entry_set_perm(header, 0755);
        else if (entry->type != EntryType::Symlink)
            archive_entry_set_perm(header, executable ? 0755 : 0644);

        if (archive_write_header(writer.get(), header) < ARCHIVE_WARN)
            return writeFailed(entry->path);
        if (entry->type == EntryType::File) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    return unreadable(reader.get());
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    return writeFailed(entry->path);
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return writeFailed(entry->path);
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return writeFailed(target);
    return std::nullopt;
}

} // namespace

std::optional<ArchiveFailure> checkUpdateArchive(const QString &archivePath,
                                                 const QString &programPath) {
    auto checked = check(Source{archivePath}, programPath);
    if (auto *refused = std::get_if<ArchiveFailure>(&checked))
        return std::move(*refused);
    return std::nullopt;
}

std::optional<ArchiveFailure> checkUpdateArchive(const QByteArray &archive,
                                                 const QString &programPath) {
    auto checked = check(Source{QString(), &archive}, programPath);
    if (auto *refused = std::get_if<ArchiveFailure>(&checked))
        return std::move(*refused);
    return std::nullopt;
}

std::optional<ArchiveFailure> unpackUpdateArchive(const QString &archivePath, const QString &target,
                                                  const QString &programPath) {
    auto checked = check(Source{archivePath}, programPath);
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

    const auto written = writeEntries(archivePath, std::get<std::vector<Entry>>(checked), target);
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

} // namespace velka::services
