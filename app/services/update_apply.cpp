/*
 * Builds the commands and scripts that unpack an update and lay it over the installation, and
 * starts the apply script of the current platform. The replacing runs in a separate process
 * because it has to go on after the client has ended. startApplyScript writes the script into the
 * work folder, turns the plan into its arguments and launches it detached. Unpacking and applying
 * meet only in the folder layout below the work folder, so the paths built for both have to agree.
 */
#include "services/update_apply.h"

#include "services/update_apply_script.h"
#include "services/update_download_rules.h"

#include <QDir>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include "platform/win32/process_start.h"
#else
#include <QProcess>
#endif

namespace velka::services {

namespace {

// The same steps for a POSIX shell. Paths arrive as arguments and are only ever expanded in
// double quotes after "--", never spliced into the text.
constexpr char kPosixScript[] = R"sh(#!/bin/sh
# Replaces the installation with an unpacked update once the client has ended, then starts
# the client again. Arguments: the client's process id, the unpacked update, the
# installation folder and the update's work folder.

refuse() {
    printf '[Update] apply refused: %s\n' "$1" >&2
    exit 2
}

[ "$#" -eq 4 ] || refuse "expected 4 arguments, got $#"
app_pid=$1
source=$2
target=$3
work=$4

# Work is removed at the end, so it must be an update's own folder and nothing else.
name=$work
while :; do
    case $name in
    */) name=${name%/} ;;
    *) break ;;
    esac
done
case ${name##*/} in
velka_update_*) ;;
*) refuse "work folder not named velka_update_*: $work" ;;
esac
# kill -0 with 0 or a negative number would ask about whole process groups.
case $app_pid in
'' | 0* | *[!0-9]*) refuse "not a process id: $app_pid" ;;
esac
if [ -z "$source" ] || [ -z "$target" ]; then
    refuse "empty source or target folder"
fi

case $source in /*) ;; *) source=$PWD/$source ;; esac
case $target in /*) ;; *) target=$PWD/$target ;; esac
case $work in /*) ;; *) work=$PWD/$work ;; esac

# Copies every item directly inside $1, hidden ones too, into the folder $2, recursively.
# Links stay links and modes stay; a file or link in the way is replaced (GNU cp) rather
# than written through. Stops at the first failure.
copy_items() (
    for item in "$1"/* "$1"/.[!.]* "$1"/..?*; do
        if [ -e "$item" ] || [ -L "$item" ]; then
            cp -PpR --remove-destination -- "$item" "$2"/ || exit 1
        fi
    done
)

# The same, carrying on past failures.
restore_items() (
    for item in "$1"/* "$1"/.[!.]* "$1"/..?*; do
        if [ -e "$item" ] || [ -L "$item" ]; then
            cp -PpR --remove-destination -- "$item" "$2"/ 2>/dev/null
        fi
    done
    exit 0
)

# Removes from $3 what a partial copy added there: the items of $1 that $2 (the backup)
# lacks. It never descends through a link.
remove_added() (
    for item in "$1"/* "$1"/.[!.]* "$1"/..?*; do
        [ -e "$item" ] || [ -L "$item" ] || continue
        name=${item##*/}
        if [ ! -e "$2/$name" ] && [ ! -L "$2/$name" ]; then
            rm -rf -- "${3:?}/${name:?}" 2>/dev/null
        elif [ -d "$item" ] && [ ! -L "$item" ] && [ -d "$2/$name" ] && [ ! -L "$2/$name" ] &&
            [ -d "$3/$name" ] && [ ! -L "$3/$name" ]; then
            remove_added "$item" "$2/$name" "$3/$name"
        fi
    done
    exit 0
)

# 1. The program to restart.
program=$target/velka

# 2. Wait for the client to end; one already gone or still running after 60 s is no error.
waited=0
while [ "$waited" -lt 60 ] && kill -0 "$app_pid" 2>/dev/null; do
    sleep 1
    waited=$((waited + 1))
done

# 3. The backup folder.
backup=$work/backup

# 4. Back up the installation, then copy the update over it.
outcome=0
rm -rf -- "$backup"
if ! failure=$( { mkdir -- "$backup" && copy_items "$target" "$backup"; } 2>&1); then
    outcome=1
elif ! failure=$(copy_items "$source" "$target" 2>&1); then
    outcome=2
fi

# 5. Keep the error; undo a partial copy. A backup that did not finish is never copied back:
# the installation was not touched yet, and the copy may be cut short.
if [ "$outcome" -ne 0 ]; then
    [ -n "$failure" ] || failure="copying the update failed"
    printf '[Update] %s\n' "$failure" >&2
    # A new private folder, so the log is a fresh file that nobody else prepared.
    if log_folder=$(mktemp -d "${TMPDIR:-/tmp}/velka-update-log.XXXXXX" 2>/dev/null) &&
        { printf '%s\n' "$failure" >"$log_folder/velka_update_error.log"; } 2>/dev/null; then
        printf '[Update] logged in %s\n' "$log_folder/velka_update_error.log" >&2
    fi
    if [ "$outcome" -eq 2 ]; then
        remove_added "$source" "$backup" "$target"
        restore_items "$backup" "$target"
    fi
fi

# 6. Start the program again in every case, on its own: it outlives this script and writes to
# the console this script was given.
(cd -- "$target" && exec "$program") </dev/null &

# 7. Remove the work folder.
rm -rf -- "$work" 2>/dev/null
[ "$outcome" -eq 0 ]
)sh";

// Windows separators whatever the platform that builds the text.
QString windowsPath(const QString &path) {
    // For example, C:/Apps/Velka becomes C:\Apps\Velka.
    QString native = path;
    native.replace(u'/', u'\\');
    return native;
}

} // namespace

QString windowsPowerShellPath(const QString &systemFolder) {
    QString folder = windowsPath(systemFolder);
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    return folder + QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe");
}

#ifdef Q_OS_WIN
QString systemPowerShell() {
    const std::wstring folder = platform::win32::systemFolder();
    // An empty folder has to stay empty: joined on, it would give
    // \WindowsPowerShell\v1.0\powershell.exe, a path from the root of the current drive.
    return folder.empty() ? QString() : windowsPowerShellPath(QString::fromStdWString(folder));
}
#endif

// Here the paths become part of the command text, so both go through quote. Stop turns any error
// into a terminating one, so a failed unpacking ends the command instead of letting it carry on.
// The files folder is where powerShellApplyArguments looks for the update; rename it in both
// places or in neither.
QString expandArchiveCommand(const QString &archivePath, const QString &workFolder) {
    return QStringLiteral("$ErrorActionPreference='Stop'; Expand-Archive -LiteralPath ") +
           quote(archivePath) + QStringLiteral(" -DestinationPath ") +
           quote(workFolder + QStringLiteral("\\files"));
}

// -NoProfile keeps the user's profile scripts from running first and changing how the command
// behaves.
QStringList expandArchiveArguments(const QString &archivePath, const QString &workFolder) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
            expandArchiveCommand(archivePath, workFolder)};
}

// Paths only ever reach the script's cmdlets as -LiteralPath (or through .NET), so brackets and
// asterisks in them are plain characters.
QByteArray powerShellApplyScript() {
    return QByteArray(kPowerShellApplyScript);
}

// -File has to be the last of PowerShell's own options, since whatever follows the script path is
// passed to the script as its parameters. Bypass lets the script file run where the execution
// policy would refuse it. A work folder C:/T/velka_update_1 gives the source
// C:\T\velka_update_1\files\Velka.
QStringList powerShellApplyArguments(const QString &scriptPath, const ApplyPlan &plan) {
    const QString work = windowsPath(plan.workFolder);
    return {QStringLiteral("-NoProfile"),
            QStringLiteral("-ExecutionPolicy"),
            QStringLiteral("Bypass"),
            QStringLiteral("-WindowStyle"),
            QStringLiteral("Hidden"),
            QStringLiteral("-File"),
            windowsPath(scriptPath),
            QStringLiteral("-AppPid"),
            QString::number(plan.appPid),
            QStringLiteral("-Source"),
            work + QStringLiteral("\\files\\Velka"),
            QStringLiteral("-Target"),
            windowsPath(plan.appFolder),
            QStringLiteral("-Work"),
            work};
}

// A failed backup (outcome 1) leaves the installation untouched, so only a failed copy (outcome 2)
// is undone. That takes two steps: if the update added lib/new.so and replaced velka, remove_added
// deletes the first and restore_items brings back the second; copying the backup alone would leave
// the added file. Both outcomes end in exit status 1, as status 2 is kept for refused arguments.
// The copying functions have subshell bodies, so their exit and their variables do not reach the
// caller.
QByteArray posixApplyScript() {
    return QByteArray(kPosixScript);
}

// The shell takes scriptPath as $0, so the process id is $1 and the rest must follow in the order
// the script reads them: source, target, work. A plan left at appPid 0 is refused, because the
// script accepts no id that begins with 0.
QStringList posixApplyArguments(const QString &scriptPath, const ApplyPlan &plan) {
    return {scriptPath, QString::number(plan.appPid),
            plan.workFolder + QStringLiteral("/files/Velka"), plan.appFolder, plan.workFolder};
}

// No message means only that the script was started; whether the update went in shows later in the
// script's own error output and log. The caller should end the client soon afterwards, as the
// POSIX script waits about 60 seconds at most and then copies anyway.
std::optional<QString> startApplyScript(const ApplyPlan &plan) {
#ifdef Q_OS_WIN
    const QString scriptPath = QDir(plan.workFolder).filePath(QStringLiteral("apply.ps1"));
    const QByteArray script = powerShellApplyScript();
    const QString program = systemPowerShell();
    const QStringList arguments = powerShellApplyArguments(scriptPath, plan);
#else
    // The script lies in the folder it removes as its last step. On POSIX systems a file that is
    // open stays readable after its name is gone, so the shell can still finish it.
    const QString scriptPath = QDir(plan.workFolder).filePath(QStringLiteral("apply.sh"));
    const QByteArray script = posixApplyScript();
    const QString program = QStringLiteral("/bin/sh");
    const QStringList arguments = posixApplyArguments(scriptPath, plan);
#endif

    QSaveFile file(scriptPath);
    // QSaveFile writes to a temporary file and puts it at scriptPath only on commit, so a short
    // write never leaves a cut-off script there. The commit has to come before the start below, or
    // the shell would find no file.
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size() || !file.commit()) {
        return QStringLiteral("Cannot write the apply script %1: %2")
            .arg(scriptPath, file.errorString());
    }

    // Detached, the script keeps this process's stdout and stderr, so whoever started the
    // client from a console sees the restarted one there; only stdin is let go.
#ifdef Q_OS_WIN
    std::vector<std::wstring> wide;
    for (const QString &argument : arguments)
        wide.push_back(argument.toStdWString());
    const auto started = platform::win32::startDetached(program.toStdWString(), wide);
    // An error of 0 means the process was started; other values are system error codes, which
    // qt_error_string puts into words.
    if (started.error != 0)
        return QStringLiteral("Cannot start %1: %2")
            .arg(program, qt_error_string(int(started.error)));
    return std::nullopt;
#else
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Without this the script would inherit the client's stdin and could take input typed at the
    // console.
    process.setStandardInputFile(QProcess::nullDevice());
    // The member function is needed here: the static startDetached has no parameter for the stdin
    // setting made above.
    if (!process.startDetached())
        return QStringLiteral("Cannot start %1: %2").arg(program, process.errorString());
    return std::nullopt;
#endif
}

} // namespace velka::services
