#pragma once

#include "models/app_update.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace velka::services {

struct UpdateFinderOptions {
    // None: the deployment's update locations (UPDATE_BASE_URL_1, then UPDATE_BASE_URL_2).
    std::optional<QStringList> locations;
    // None: the running version and build number.
    std::optional<QString> currentVersion;
    // None: the deployment's UPDATE_PUBLIC_KEY, when it is set (see readManifest).
    std::optional<QString> publicKey;
};

// How long one location may take to serve its manifest before the next one is asked.
inline constexpr std::chrono::seconds kUpdateLocationDeadline{8};

// Reads version.json from the first update location that serves one, one location after the
// other, and yields the update when its version is newer than the running one. Never fails:
// every fault of a location moves on to the next, and none left yields nothing. done runs
// once on a later turn of the event loop (even without any location), unless context is
// destroyed first.
void findUpdate(QObject *context, std::function<void(std::optional<models::AppUpdate>)> done,
                const UpdateFinderOptions &options = {});

// True when candidate is strictly newer: both split at "." and "+", pieces compared as
// decimal integers (0 when a piece does not parse), a missing piece counting as 0.
bool isNewerVersion(const QString &candidate, const QString &current);

// The running version and build number, as "1.0.98+130": the application's version when the
// host has set one (on Windows Qt reads the executable's version resource), else this build's.
QString runningVersion();

// The deployment's update locations, each ending in "/". A location that is not https (or
// plain http to this machine) is left out: what it serves gets installed.
QStringList updateLocations();

// A manifest body: an object whose "version", "file" and "sha256" are all strings. With a
// publisher's key it must also carry "signature", a signature of its version and digest under
// that key (see update_signature.h); without one a "signature" is ignored.
std::optional<models::AppUpdate> readManifest(const QByteArray &body, const QString &manifestBase,
                                              const std::optional<QString> &publicKey = {});

} // namespace velka::services
