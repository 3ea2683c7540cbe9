#pragma once

#include "models/app_update.h"
#include "services/update_archive.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace velka::services {

// Download progress from 0 to 1, or none once it can no longer be measured.
using UpdateProgress = std::function<void(std::optional<double>)>;

// How long the answer's head may take, and the longest pause between two pieces of its body.
inline constexpr std::chrono::seconds kUpdateHeadDeadline{15};
inline constexpr std::chrono::seconds kUpdateChunkGap{30};
// The longest one candidate's whole transfer may take: a 100 MiB archive needs 1.4 Mbit/s for
// it, and a server that drips under the gap cannot hold the dialog for longer.
inline constexpr std::chrono::minutes kUpdateTransferDeadline{10};
// The largest archive taken: five times an installation with all its Qt libraries, zipped.
inline constexpr qint64 kUpdateArchiveCeiling = qint64(512) << 20;
// Windows: how long Expand-Archive may take to unpack an archive of the largest size.
inline constexpr std::chrono::minutes kUpdateExpandDeadline{5};

// The bounds of one update's download; tests set small ones.
struct UpdateLimits {
    qint64 archiveBytes = kUpdateArchiveCeiling;
    qint64 unpackedBytes = kUpdateUnpackedCeiling;
    std::chrono::milliseconds transfer = kUpdateTransferDeadline;
    std::chrono::milliseconds expand = kUpdateExpandDeadline;
};

// Why one candidate archive was not taken.
struct FetchFailure {
    enum class Kind {
        TimedOut,  // no head in time, the body paused too long, or the whole took too long
        Http,      // an answer other than 200
        Transport, // refused, dropped, or redirected somewhere the client may not go
        Corrupt,   // the bytes do not have the expected digest
        File,      // the target file could not be written
        Length,    // more or fewer bytes than the answer declared
        TooLarge,  // more than the archive ceiling, declared or sent
    };

    Kind kind = Kind::Transport;
    QString message;
};

// Downloads url into targetPath (emptied first) and checks the SHA-256 of what arrived
// against expectedSha256 (either case). A declared length must be met exactly, and no more
// than limits.archiveBytes nor limits.transfer are spent. Progress is reported after every
// piece when the answer declares its length. done gets none on success. Nothing runs once
// context is gone, and the transfer stops.
void fetchUpdateArchive(const QUrl &url, const QString &targetPath, const QString &expectedSha256,
                        QObject *context, const UpdateProgress &progress,
                        std::function<void(std::optional<FetchFailure>)> done,
                        const UpdateLimits &limits = {});

// What came of downloading an update: the work folder with the archive fetched, verified and
// unpacked under "files", or why not.
struct UpdateDownloadResult {
    std::optional<QString> workFolder;
    QString failure;
};

// The name every work folder begins with.
inline constexpr char kUpdateWorkPrefix[] = "velka_update_";

// Creates a work folder in tempFolder (the system's when empty), fetches the archive from each
// candidate of downloadUrls() in turn until one arrives intact, reports none to progress, and
// unpacks it into "files", to no more than limits.unpackedBytes. On any failure the work
// folder is deleted before done runs. If context goes first, done never runs and the work
// folder is deleted all the same.
void downloadUpdate(const models::AppUpdate &update, QObject *context,
                    const UpdateProgress &progress, std::function<void(UpdateDownloadResult)> done,
                    const QString &tempFolder = {}, const UpdateLimits &limits = {});

} // namespace velka::services
