#include "update_installation.h"

#include "console_log.h"
#include "services/update_apply.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
    QFile probe(QDir(folder).filePath(QStringLiteral(".update_probe")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    probe.close();
    return probe.remove();
}

} // namespace velka::desktop
