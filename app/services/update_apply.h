#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velka::services {

// What the apply step works on.
struct ApplyPlan {
    QString workFolder; // the update's work folder; the unpacked archive is <work>/files/Velka
    QString appFolder;  // the installation: the folder of the running executable
    qint64 appPid = 0;  // the client's process id, which the script waits for
};

// Windows PowerShell in systemFolder (System32), by its full path: a bare "powershell" is
// looked up in the program's own folder first.
QString windowsPowerShellPath(const QString &systemFolder);
#ifdef Q_OS_WIN
// Windows PowerShell in this machine's System32; empty when that cannot be found.
QString systemPowerShell();
#endif

// Windows: the PowerShell command that unpacks the archive into <work>\files.
QString expandArchiveCommand(const QString &archivePath, const QString &workFolder);
// The arguments for "powershell" that run expandArchiveCommand.
QStringList expandArchiveArguments(const QString &archivePath, const QString &workFolder);

// The PowerShell apply script, plain ASCII, with the parameters AppPid, Source, Target and
// Work: waits for the client to end, backs up Target, copies Source over it, puts the backup
// back when that fails (the error goes to "velka_update_error.log" in a new folder
// "velka-update-log.*" of the temporary folder), starts velka.exe again and removes Work.
QByteArray powerShellApplyScript();
// The arguments for "powershell" that run the script at scriptPath on the plan; paths are
// written with backslashes whatever the platform that builds them.
QStringList powerShellApplyArguments(const QString &scriptPath, const ApplyPlan &plan);

// The same steps as a POSIX shell script, arguments: pid, source, target, work. It refuses
// to run (exit status 2, nothing touched) unless Work's last segment begins "velka_update_".
// An error is logged in a new private folder "velka-update-log.*" under $TMPDIR (or /tmp).
QByteArray posixApplyScript();
// The arguments for /bin/sh that run the script at scriptPath on the plan.
QStringList posixApplyArguments(const QString &scriptPath, const ApplyPlan &plan);

// Writes this platform's apply script into the work folder and starts it as a process that
// outlives this one, with stdin from the null device and this process's stdout and stderr.
// An error message when the script cannot be written or started. It does not end the
// application.
std::optional<QString> startApplyScript(const ApplyPlan &plan);

} // namespace velka::services
