#include "update_installation.h"

#include "console_log.h"
#include "services/update_apply.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velka::desktop {

UpdateInstallation UpdateInstallation::running() {
    UpdateInstallation installation;
    installation.appFolder = QCoreApplication::applicationDirPath();
    installation.applyAndRestart =
        [folder = installation.appFolder](const QString &workFolder) -> std::optional<QString> {
        const services::ApplyPlan plan{workFolder, folder, QCoreApplication::applicationPid()};
        if (auto error = services::startApplyScript(plan))
            return error;
        consoleLine(QStringLiteral("🔄 [Update] Installing from %1; restarting").arg(workFolder));
        QCoreApplication::exit(0);
        return std::nullopt;
    };
    return installation;
}

bool canWriteAppFolder(const QString &folder) {
    if (folder.isEmpty())
        return false;
    // Only a file of its own: whatever is there already is neither emptied nor followed. A
    // probe left by an interrupted run (or a link someone put there) is removed, not opened.
    QFile probe(QDir(folder).filePath(QStringLiteral(".update_probe")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (!QFileInfo(probe.fileName()).isSymbolicLink() && !QFileInfo::exists(probe.fileName()))
            return false;
        if (!QFile::remove(probe.fileName()) ||
            !probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
    }
    probe.close();
    return probe.remove();
}

} // namespace velka::desktop
