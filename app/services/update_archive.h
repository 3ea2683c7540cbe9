#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velka::services {

// Why an update archive was not unpacked.
struct ArchiveFailure {
    enum class Kind {
        Unreadable,     // not a zip archive that reads through to its end: garbage, truncated
        UnsafeEntry,    // an entry would land outside the target, or is a device or the like
        MissingProgram, // the archive lacks the program in its top folder
        WriteFailed,    // the target folder could not be written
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

// Reads the whole zip archive without writing anything: every entry's name and kind must be
// safe to unpack, every entry's data must read back intact, and programPath must be a
// regular file in it. None when all holds.
std::optional<ArchiveFailure> checkUpdateArchive(const QString &archivePath,
                                                 const QString &programPath = kUpdateProgramPath);
std::optional<ArchiveFailure> checkUpdateArchive(const QByteArray &archive,
                                                 const QString &programPath = kUpdateProgramPath);

// Checks the archive as above, then unpacks it into target, which must be missing or an
// empty folder. On any failure nothing is left in target. None on success.
std::optional<ArchiveFailure> unpackUpdateArchive(const QString &archivePath, const QString &target,
                                                  const QString &programPath = kUpdateProgramPath);

} // namespace velka::services
