#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace velka::desktop {

// The preference that records which version's installation was last started.
inline constexpr char kUpdateAttemptedKey[] = "desktop_update_attempted";

// Where an update goes and how it takes over: the running program's installation, or one a
// test lays out.
struct UpdateInstallation {
    QString appFolder;  // the folder of the running executable, which the update replaces
    QString tempFolder; // where work folders are made; empty: the system's temporary folder
    // Starts the apply step on an unpacked work folder and ends the application; an error
    // message when that could not be started.
    std::function<std::optional<QString>(const QString &workFolder)> applyAndRestart;

    // This program's own installation; its apply step ends the application with exit code 0.
    static UpdateInstallation running();
};

// Whether a file can be created (and removed again) in folder, by trying it.
bool canWriteAppFolder(const QString &folder);

} // namespace velka::desktop
