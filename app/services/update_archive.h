#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace velka::services {

// Why an update archive was not unpacked.
struct ArchiveFailure {
    enum class Kind {
        Unreadable,     // not a zip archive that reads through to its end: garbage, truncated
        UnsafeEntry,    // an entry would land outside the target, or is a device or the like
        MissingProgram, // the archive lacks the program in its top folder
        WriteFailed,    // the target folder could not be written
        TooLarge,       // it unpacks to more than the ceiling
    };

    Kind kind = Kind::Unreadable;
    QString message;
};

// The program inside an update archive, relative to its root.
#ifdef Q_OS_WIN
inline constexpr char kUpdateProgramPath[] = "Velka/velka.exe";
#else
inline constexpr char kUpdateProgramPath[] = "Velka/velka";
#endif

// The most an update may unpack to: ten times an installation with all its Qt libraries, and
// far short of what a zip bomb would fill.
inline constexpr qint64 kUpdateUnpackedCeiling = qint64(2) << 30;

// One entry of a checked archive, as it is to be found once unpacked.
struct UpdateArchiveItem {
    enum class Type { File, Folder, Symlink, Hardlink };

    QString path; // relative, "/"-separated, no "." or ".." segments; empty for the root itself
    Type type = Type::File;
    QString link;    // a symlink's target as written, or a hardlink's normalised path
    qint64 size = 0; // the bytes a file unpacks to
};
using UpdateArchiveListing = std::vector<UpdateArchiveItem>;

// Reads the whole zip archive without writing anything: every entry's name and kind must be
// safe to unpack, the central directory must name the very entries the local headers do,
// every entry's data must read back intact and add up to no more than unpackedCeiling, links
// must stay inside the program's top folder, and programPath must be a regular file in it.
// The entries when all holds.
std::variant<UpdateArchiveListing, ArchiveFailure>
listUpdateArchive(const QString &archivePath, const QString &programPath = kUpdateProgramPath,
                  qint64 unpackedCeiling = kUpdateUnpackedCeiling);

// The same check; none when all holds.
std::optional<ArchiveFailure> checkUpdateArchive(const QString &archivePath,
                                                 const QString &programPath = kUpdateProgramPath,
                                                 qint64 unpackedCeiling = kUpdateUnpackedCeiling);
std::optional<ArchiveFailure> checkUpdateArchive(const QByteArray &archive,
                                                 const QString &programPath = kUpdateProgramPath,
                                                 qint64 unpackedCeiling = kUpdateUnpackedCeiling);

// Checks the archive as above, then unpacks it into target, which must be missing or an
// empty folder; links on the way to target do not matter, only the archive's own. Files keep
// the archive's modes without set-id bits or write bits for others, whatever the umask. On any
// failure nothing is left in target. None on success.
std::optional<ArchiveFailure> unpackUpdateArchive(const QString &archivePath, const QString &target,
                                                  const QString &programPath = kUpdateProgramPath,
                                                  qint64 unpackedCeiling = kUpdateUnpackedCeiling);

// Whether folder holds what another unpacker made of a checked listing, links not followed:
// each listed path with its kind and size and nothing else, a symlink either as a link or as
// a file of its target's text (as Expand-Archive writes one). None when they agree.
std::optional<ArchiveFailure> compareUnpackedTree(const QString &folder,
                                                  const UpdateArchiveListing &listing);

} // namespace velka::services
