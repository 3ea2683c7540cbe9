#include "services/update_apply.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using velka::services::ApplyPlan;

namespace {

// An upper bound for the waits on processes and files. They return as soon as their condition
// holds, so a passing test does not spend these 20 seconds.
constexpr int kTimeoutMs = 20000;

// With this set the test program plays the client: it starts the apply step on the plan in
// the other variables, says so, and ends when its stdin closes.
constexpr char kClientMode[] = "VELKA_APPLY_TEST_CLIENT";

// A file that cannot be opened gives a text of its own instead of an empty array, so it cannot
// pass for an empty file. This also lets a test poll a console file that does not exist yet.
QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates missing parent folders and replaces existing content. The default mode is 0644. A
// failure ends the whole test program through qFatal, because a QVERIFY in here would only leave
// this helper and let the test go on with half a setup.
void put(const QString &path, const QByteArray &bytes,
         QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.setPermissions(permissions))
        qFatal("cannot write %s", qPrintable(path));
}

// The target is stored as given, so a relative one is resolved from the folder of the link, not
// from the working folder: "../outside.txt" at app/settings.ini means the file beside app. An
// existing path makes this fail.
void link(const QString &target, const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::link(target, path))
        qFatal("cannot link %s", qPrintable(path));
}

// A stand-in for the program: it says which version runs on its console and leaves a marker
// with its working folder and where its stdin comes from.
QByteArray program(const QByteArray &version) {
    // The marker is written under a dotted name and then renamed, so a marker under its final name
    // is complete: marks/.new becomes marks/new. Tests poll for the final name and read it at
    // once, which could otherwise catch a half-written file. The braces redirect stdout alone, so
    // the readlink on descriptor 0 still reports the stdin the program was started with.
    return "#!/bin/sh\n"
           "echo 'velka " +
           version +
           " console line'\n"
           "echo 'velka " +
           version +
           " error line' >&2\n"
           "{ pwd; readlink /proc/$$/fd/0; } >\"$VELKA_TEST_MARKS/." +
           version + "\" &&\n  mv \"$VELKA_TEST_MARKS/." + version + "\" \"$VELKA_TEST_MARKS/" +
           version + "\"\n";
}

// Mode 0750. It differs from the 0644 that put uses by default, so a copy that loses the modes
// shows up in the comparisons.
constexpr auto kRunnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup;

// The owner, group and other bits, leaving out the ones Qt reports for the current user.
QFileDevice::Permissions modeOf(const QString &path) {
    // In Qt's flags the hex digits stand for owner, user, group and other. A 0750 file owned by
    // the current user is reported as 0x7750; the mask drops the user digit and leaves 0x7050,
    // which equals kRunnable.
    return QFile::permissions(path) & QFileDevice::Permissions(0x7077);
}

// Every entry under folder by relative path, with its kind, permissions and content digest.
QMap<QString, QString> snapshot(const QString &folder) {
    // The map sorts by relative path, so two snapshots compare equal whatever order the folder was
    // read in. Times are not recorded: a file put back with the same bytes and mode counts as
    // unchanged.
    QMap<QString, QString> entries;
    // Hidden brings in the dot files and System the links whose target is gone. Links to folders
    // are listed but not entered, as the iterator is not told to follow them.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString mode = QString::number(int(info.permissions()), 16);
        QString &entry = entries[QDir(folder).relativeFilePath(info.filePath())];
        // The link test has to come first, because isDir looks through a link to its target.
        // symLinkTarget gives an absolute path, so a relative link to libx.so.1 is recorded with
        // the full path of its folder in front.
        if (info.isSymLink())
            entry = QStringLiteral("link ") + info.symLinkTarget();
        else if (info.isDir())
            entry = QStringLiteral("dir ") + mode;
        else
            entry =
                QStringLiteral("file %1 %2")
                    .arg(mode,
                         QString::fromLatin1(QCryptographicHash::hash(contentOf(info.filePath()),
                                                                      QCryptographicHash::Sha256)
                                                 .toHex()));
    }
    return entries;
}

// A process id that has just ended.
qint64 gonePid() {
    // Gives the script a client that has already gone, so that it has nothing to wait for.
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForStarted(kTimeoutMs);
    // The id has to be read between start and finish, since QProcess reports 0 once it has seen
    // the process end.
    const qint64 pid = process.processId();
    // The wait also reaps the child. Until then the id would still exist in the system as a
    // zombie.
    process.waitForFinished(kTimeoutMs);
    return pid;
}

// A live process that stands for the client still running.
class StandIn {
public:
    StandIn() {
        // Sixty seconds is longer than kTimeoutMs, so the process does not end by itself during a
        // wait of the test.
        process_.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        // Without this wait pid() could still be 0.
        process_.waitForStarted(kTimeoutMs);
    }
    ~StandIn() { end(); }
    qint64 pid() const { return process_.processId(); }
    // May be called twice: a test ends the client itself and the destructor calls this again,
    // which then returns at once.
    void end() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        // Killing alone leaves a zombie that keeps the process id. Waiting reaps it, and after
        // that the script can see that the client is gone.
        process_.waitForFinished(kTimeoutMs);
    }

private:
    QProcess process_;
};

// An installation, an update's work folder with the unpacked update, and beside them the
// folders the restarted program and the script write into. Console files live apart, so that
// a snapshot of the root sees only what the script touched.
class Sandbox {
public:
    // Both names may hold spaces, quotes or a leading dash, and workPath may have several parts.
    // The update lies in files/Velka under the work folder, the same place the argument tests
    // expect as the source. The installation and the update start as empty folders that the test
    // fills.
    explicit Sandbox(const QString &appName = QStringLiteral("Velka"),
                     const QString &workPath = QStringLiteral("velka_update_1"))
        : root(dir_.path()), app(root + u'/' + appName), work(root + u'/' + workPath),
          source(work + QStringLiteral("/files/Velka")), marks(root + QStringLiteral("/marks")),
          tmp(root + QStringLiteral("/tmp")) {
        QDir().mkpath(app);
        QDir().mkpath(source);
        QDir().mkpath(marks);
        QDir().mkpath(tmp);
        // Gives the script a stdin that is a real file, which the marker could tell from
        // /dev/null.
        put(sidePath(QStringLiteral("console.in")), "typed at the console\n");
    }

    // Writes the script into the work folder, where the real hand-over puts it too. The script
    // removes that folder when it is done, so its own file goes with it.
    QString script() const {
        const QString path = work + QStringLiteral("/apply.sh");
        put(path, velka::services::posixApplyScript());
        return path;
    }
    QString consoleOut() const { return side_.filePath(QStringLiteral("console.out")); }
    QString consoleErr() const { return side_.filePath(QStringLiteral("console.err")); }
    QString sidePath(const QString &name) const { return side_.filePath(name); }
    // The error logs the script left, each in a folder of its own in the temporary folder.
    QStringList errorLogs() const {
        // Counts the folders and builds the log path from their names without looking for the file
        // itself. If a folder had no log in it, contentOf would show "<missing>" for that path.
        QStringList logs;
        for (const QString &folder :
             QDir(tmp).entryList({QStringLiteral("velka-update-log.*")}, QDir::Dirs | QDir::Hidden))
            logs << tmp + u'/' + folder + QStringLiteral("/velka_update_error.log");
        return logs;
    }
    // Two lines, the working folder and the stdin of the program: "<app>/dev/null" with a line
    // break after either part.
    QByteArray marker(const char *version) const { return contentOf(marks + u'/' + version); }

    QProcessEnvironment environment() const {
        // Starts from the system's environment so that the shell still finds its commands. The
        // script hands the additions on: program() needs VELKA_TEST_MARKS to know where to leave
        // its marker, and TMPDIR keeps the error logs inside the sandbox, where errorLogs looks.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELKA_TEST_MARKS"), marks);
        environment.insert(QStringLiteral("TMPDIR"), tmp);
        return environment;
    }

    // Runs /bin/sh with arguments as the client would, its console going to the files above.
    std::unique_ptr<QProcess> start(const QStringList &arguments,
                                    const QString &workingFolder = {}) const {
        // Returns without waiting, so a test can look at things while the script runs. The caller
        // owns the process, and destroying a QProcess that still runs kills it.
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral("/bin/sh"));
        process->setArguments(arguments);
        process->setProcessEnvironment(environment());
        // Not the null device, so that the marker shows the script's own redirection.
        process->setStandardInputFile(sidePath(QStringLiteral("console.in")));
        // Files instead of pipes, because the restarted program outlives the script and goes on
        // writing after this process has ended.
        process->setStandardOutputFile(consoleOut());
        process->setStandardErrorFile(consoleErr());
        // Relative paths in a plan resolve from here, and a command wrongly run out of a path name
        // would leave its file here, where the tests look for it.
        process->setWorkingDirectory(workingFolder.isEmpty() ? root : workingFolder);
        process->start();
        return process;
    }

private:
    // Members are initialised in the order they are declared, so the temporary folders must stand
    // before the paths: root is read from dir_ in the initialiser list. Both folders are removed
    // with the sandbox.
    QTemporaryDir dir_;
    QTemporaryDir side_;

public:
    // The order counts here too: app, work, marks and tmp are built from root, and source from
    // work.
    const QString root, app, work, source, marks, tmp;
};

// The client's side of the hand-over, run in a child copy of this test program.
int runAsClient(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // The plan carries the id of this very process, so the script has to wait until this client
    // has ended.
    const ApplyPlan plan{qEnvironmentVariable("VELKA_APPLY_TEST_WORK"),
                         qEnvironmentVariable("VELKA_APPLY_TEST_APP"),
                         QCoreApplication::applicationPid()};
    // A value means failure and holds the message; an empty optional means that the script was
    // started.
    if (const auto error = velka::services::startApplyScript(plan)) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 1;
    }
    std::printf("client handed over\n");
    // Stdout is a file here and therefore fully buffered. Without the flush the line would appear
    // at exit, but the parent closes stdin only after reading it, so both sides would wait until
    // the timeout.
    std::fflush(stdout);
    // Blocks until the parent closes the write end of the pipe. That keeps the client alive for as
    // long as the test wants to see the script waiting.
    while (std::getchar() != EOF) {
    }
    return 0;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and _data behind it. The
// tests that run the script build a Sandbox of their own, so rows and tests share no files.
class UpdateApplyTest : public QObject {
    Q_OBJECT
private slots:
    void expandArchive_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("command");

        // The update is unpacked into the folder "files" under the work folder.
        QTest::newRow("plain") << R"(C:\Temp\velka_update_ab\update.zip)"
                               << R"(C:\Temp\velka_update_ab)"
                               << R"($ErrorActionPreference='Stop'; Expand-Archive -LiteralPath )"
                                  R"('C:\Temp\velka_update_ab\update.zip' -DestinationPath )"
                                  R"('C:\Temp\velka_update_ab\files')";
        // Inside single quotes PowerShell gives a meaning to the quote alone, which is written
        // twice: O'Neil becomes O''Neil. Spaces need nothing more.
        QTest::newRow("apostrophe and spaces")
            << R"(C:\Users\Mary O'Neil\Temp\velka_update_ab\update.zip)"
            << R"(C:\Users\Mary O'Neil\Temp\velka_update_ab)"
            << R"($ErrorActionPreference='Stop'; Expand-Archive -LiteralPath )"
               R"('C:\Users\Mary O''Neil\Temp\velka_update_ab\update.zip' -DestinationPath )"
               R"('C:\Users\Mary O''Neil\Temp\velka_update_ab\files')";
        // PowerShell also accepts the typographic U+2019 as a single quote, so it has to be
        // doubled like the plain one. The $(x) stays as it is, because single-quoted text is not
        // expanded.
        QTest::newRow("typographic quotes and a sub-expression")
            << QString::fromUtf8("C:\\Users\\O\u2019Neil $(x)\\velka_update_ab\\update.zip")
            << QString::fromUtf8("C:\\Users\\O\u2019Neil $(x)\\velka_update_ab")
            << QString::fromUtf8(
                   "$ErrorActionPreference='Stop'; Expand-Archive -LiteralPath "
                   "'C:\\Users\\O\u2019\u2019Neil $(x)\\velka_update_ab\\update.zip' "
                   "-DestinationPath 'C:\\Users\\O\u2019\u2019Neil $(x)\\velka_update_ab\\files'");
    }
    void expandArchive() {
        QFETCH(QString, archive);
        QFETCH(QString, work);
        QFETCH(QString, command);
        QCOMPARE(velka::services::expandArchiveCommand(archive, work), command);
        // The text after -Command is parsed as code, which is why the paths are quoted in it.
        QCOMPARE(velka::services::expandArchiveArguments(archive, work),
                 QStringList({"-NoProfile", "-Command", command}));
    }

    void powerShellArguments_data() {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("nativeWork");
        QTest::addColumn<QString>("nativeApp");

        QTest::newRow("forward slashes") << "C:/Users/kim/AppData/Local/Temp/velka_update_ab"
                                         << "C:/Program Files/Velka"
                                         << R"(C:\Users\kim\AppData\Local\Temp\velka_update_ab)"
                                         << R"(C:\Program Files\Velka)";
        // Arguments after -File are bound as they are: nothing to quote or double.
        QTest::newRow("apostrophe, typographic quotes, spaces")
            << QString::fromUtf8("C:/Users/Mary O'Neil \u2018x\u2019/Temp/velka_update_ab")
            << QString::fromUtf8("D:/Apps/O\u2019Neil's Velka")
            << QString::fromUtf8(R"(C:\Users\Mary O'Neil ‘x’\Temp\velka_update_ab)")
            << QString::fromUtf8(R"(D:\Apps\O’Neil's Velka)");
        QTest::newRow("already native") << R"(C:\Temp\velka_update_ab)"
                                        << R"(C:\Velka)"
                                        << R"(C:\Temp\velka_update_ab)"
                                        << R"(C:\Velka)";
    }
    // Both folders must come out with backslashes, and so must the script path, which is passed
    // with a forward slash before apply.ps1.
    void powerShellArguments() {
        QFETCH(QString, work);
        QFETCH(QString, app);
        QFETCH(QString, nativeWork);
        QFETCH(QString, nativeApp);
        // The arguments are only built, not run, so the id need not belong to a process.
        const ApplyPlan plan{work, app, 4242};
        // The order matters: PowerShell takes what stands before -File as its own options, and
        // what follows the script path goes to the parameters of the script.
        QCOMPARE(velka::services::powerShellApplyArguments(work + "/apply.ps1", plan),
                 QStringList({"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden",
                              "-File", nativeWork + R"(\apply.ps1)", "-AppPid", "4242", "-Source",
                              nativeWork + R"(\files\Velka)", "-Target", nativeApp, "-Work",
                              nativeWork}));
    }

    // PowerShell by its full path in System32, never a "powershell" beside the program.
    void powerShellByItsFullPath_data() {
        QTest::addColumn<QString>("systemFolder");
        QTest::newRow("as Windows gives it") << R"(C:\Windows\system32)";
        QTest::newRow("with a trailing separator") << R"(C:\Windows\system32\)";
        QTest::newRow("forward slashes") << "C:/Windows/system32";
    }
    // The three spellings of the folder must lead to one and the same path, with backslashes
    // throughout and no doubled separator.
    void powerShellByItsFullPath() {
        QFETCH(QString, systemFolder);
        QCOMPARE(velka::services::windowsPowerShellPath(systemFolder),
                 R"(C:\Windows\system32\WindowsPowerShell\v1.0\powershell.exe)");
    }

    void powerShellScriptText() {
        const QByteArray script = velka::services::powerShellApplyScript();
        // Windows PowerShell reads a script without a byte order mark in the system's code page,
        // where other characters could change. The cast is needed because char may be signed: a
        // byte of 0x80 or more would then be negative and pass the comparison.
        for (const char c : script)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the script is plain ASCII");

        const QString text = QString::fromLatin1(script);
        // These names must match the -AppPid, -Source, -Target and -Work that
        // powerShellApplyArguments passes. The pattern leaves the white space between them free.
        const QRegularExpression params(
            R"(param\(\s*\[int\]\$AppPid,\s*\[string\]\$Source,\s*\[string\]\$Target,)"
            R"(\s*\[string\]\$Work\s*\))");
        QVERIFY(params.match(text).hasMatch());
        QVERIFY(text.contains("Wait-Process -Id $AppPid -Timeout 60"));
        QVERIFY(text.contains("Join-Path -Path $Target -ChildPath 'velka.exe'"));
        // The error log: a fresh file in a new folder of the user's own temporary folder.
        QVERIFY(text.contains("$logName = 'velka-update-log.' + [System.Guid]::NewGuid()"));
        QVERIFY(text.contains("Join-Path -Path $env:TEMP -ChildPath $logName"));
        QVERIFY(text.contains("Join-Path -Path $logFolder -ChildPath 'velka_update_error.log'"));
        // With -NoClobber, Out-File fails on an existing file instead of overwriting it.
        QVERIFY(text.contains("Out-File -LiteralPath $log -NoClobber"));
        QVERIFY(text.contains("$start.FileName = $program"));
        QVERIFY(text.contains("$start.WorkingDirectory = $Target"));

        // Every cmdlet that reads, tests, writes or removes a path takes it literally;
        // Start-Process cannot, so it must not be used.
        const QRegularExpression pathCmdlet(
            R"(\b(Copy-Item|Get-ChildItem|Get-Item|Test-Path|Remove-Item|Out-File)\b)"
            R"(|\bStart-Process\b)");
        int lines = 0;
        for (const QString &line : text.split(u'\n')) {
            // Comment lines may name a cmdlet freely. The check goes line by line, so a cmdlet and
            // its -LiteralPath have to stay on the same line of the script.
            if (line.trimmed().startsWith(u'#') || !pathCmdlet.match(line).hasMatch())
                continue;
            ++lines;
            // Start-Process is part of the pattern so that a line using it gets this far and then
            // fails here.
            QVERIFY2(line.contains("-LiteralPath") && !line.contains("Start-Process"),
                     qPrintable(line));
        }
        // Keeps the loop from passing without having checked anything, as it would if the pattern
        // no longer matched the script.
        QVERIFY(lines >= 8);
    }

    // The POSIX script for real, on the paths a user may have.
    void replacesTheInstallation_data() {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("workPath");
        QTest::addColumn<bool>("relative");

        QTest::newRow("plain") << "Velka"
                               << "velka_update_1" << false;
        // If the script let the shell evaluate a path, the touch commands in this name would leave
        // a file called pwned, which the test looks for at the end. An unquoted star would expand
        // to file names.
        QTest::newRow("spaces, quotes and shell syntax")
            << QString::fromUtf8("Mary O'Neil\u2019s \"app\" $(touch pwned) `touch pwned` *")
            << QString::fromUtf8("tmp dir/velka_update_a b'c $HOME") << false;
        // Commands such as cp and rm would take a leading dash for options unless the script
        // guards against it.
        QTest::newRow("relative, leading dash") << "-app"
                                                << "-tmp/velka_update_-1" << true;
    }
    // Sets up the ways old and new can meet: a file in both, a file in one of them, hidden files,
    // nested folders, links, and a link where the update brings a file. One run of the script is
    // then checked for the restart, the resulting tree and the cleaning up.
    void replacesTheInstallation() {
        QFETCH(QString, appName);
        QFETCH(QString, workPath);
        QFETCH(bool, relative);
        Sandbox box(appName, workPath);

        put(box.app + "/velka", program("old"), kRunnable);
        // Not part of the update, so it has to survive: the update is laid over the installation
        // and does not mirror it.
        put(box.app + "/only-old.txt", "kept");
        put(box.app + "/.hidden", "old hidden");
        put(box.app + "/data/readme.txt", "old readme");
        put(box.root + "/outside.txt", "outside");
        // Copying onto this name without removing the link first would change outside.txt.
        link("../outside.txt", box.app + "/settings.ini");

        put(box.source + "/velka", program("new"), kRunnable);
        put(box.source + "/.hidden", "new hidden");
        put(box.source + "/.config/theme", "new theme");
        put(box.source + "/data/readme.txt", "new readme");
        put(box.source + "/data/deep/tool", "tool", kRunnable);
        put(box.source + "/libx.so.1", "library");
        // A relative link has to arrive as a link, so that it points to the library in the
        // installation and not into the work folder, which is removed.
        link("libx.so.1", box.source + "/libx.so");
        put(box.source + "/settings.ini", "new settings");

        const QString script = box.script();
        ApplyPlan plan{box.work, box.app, gonePid()};
        // Only the two folders become relative; the script path stays absolute. The old process id
        // is read while the new plan is built, before the assignment replaces it.
        if (relative)
            plan = {workPath, appName, plan.appPid};
        const auto process = box.start(velka::services::posixApplyArguments(script, plan));
        // Waits for the script alone. The restarted program runs on its own, so its marker and
        // console lines are polled for below.
        QVERIFY(process->waitForFinished(kTimeoutMs));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(box.marks + "/new"), kTimeoutMs);
        // The working folder is absolute even when the plan was relative, and stdin is /dev/null
        // although the script itself was given console.in.
        QCOMPARE(box.marker("new"), (box.app + "\n/dev/null\n").toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(box.consoleOut()).contains("velka new console line"),
                                 kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(box.consoleErr()).contains("velka new error line"),
                                 kTimeoutMs);
        // Looked at after the new program has left its marker, so the restart has already happened
        // and chose the new version.
        QVERIFY(!QFileInfo::exists(box.marks + "/old"));

        const auto app = snapshot(box.app);
        QCOMPARE(contentOf(box.app + "/velka"), program("new"));
        QCOMPARE(modeOf(box.app + "/velka"), kRunnable);
        QCOMPARE(modeOf(box.app + "/data/deep/tool"), kRunnable);
        QCOMPARE(contentOf(box.app + "/.hidden"), "new hidden");
        QCOMPARE(contentOf(box.app + "/.config/theme"), "new theme");
        QCOMPARE(contentOf(box.app + "/data/readme.txt"), "new readme");
        QCOMPARE(contentOf(box.app + "/only-old.txt"), "kept");
        // The snapshot gives link targets as absolute paths. This value shows that the link is
        // still a link and leads into the installation.
        QCOMPARE(app.value("libx.so"), "link " + box.app + "/libx.so.1");
        // A link in the way is replaced, never written through.
        QVERIFY(!QFileInfo(box.app + "/settings.ini").isSymLink());
        QCOMPARE(contentOf(box.app + "/settings.ini"), "new settings");
        QCOMPARE(contentOf(box.root + "/outside.txt"), "outside");

        QVERIFY(!QFileInfo::exists(box.work));
        // A run that succeeds leaves no log folder in the temporary folder.
        QCOMPARE(box.errorLogs(), QStringList());
        QVERIFY(!QFileInfo::exists(box.root + "/pwned"));
        QVERIFY(!QFileInfo::exists(box.app + "/pwned"));
    }

    void waitsForTheClientToEnd() {
        Sandbox box;
        put(box.app + "/velka", program("old"), kRunnable);
        put(box.source + "/velka", program("new"), kRunnable);
        const auto before = snapshot(box.app);

        StandIn client;
        // The plan names a live process, so the script must stay in its waiting step until the
        // test ends that process.
        const auto process = box.start(
            velka::services::posixApplyArguments(box.script(), {box.work, box.app, client.pid()}));
        QVERIFY(process->waitForStarted(kTimeoutMs));
        // Long enough for a script that did not wait to have copied everything.
        QTest::qWait(500);
        // qWait runs the event loop, so QProcess would have noticed an exit by now and the state
        // is current.
        QCOMPARE(process->state(), QProcess::Running);
        QCOMPARE(snapshot(box.app), before);
        // The update has to be still there as well, since the script needs it once the client is
        // gone.
        QVERIFY(QFileInfo::exists(box.work + "/files/Velka/velka"));

        client.end();
        QVERIFY(process->waitForFinished(kTimeoutMs));
        QCOMPARE(process->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(box.marks + "/new"), kTimeoutMs);
        QCOMPARE(contentOf(box.app + "/velka"), program("new"));
        QVERIFY(!QFileInfo::exists(box.work));
    }

    // Makes the copying fail at one late item and expects the installation back exactly as it was.
    // The items before it cover what has to be undone: a changed file, added files, a new folder
    // and a link replaced by a file.
    void restoresTheInstallationWhenCopyingFails() {
        Sandbox box;
        put(box.app + "/velka", program("old"), kRunnable);
        put(box.app + "/.hidden", "old hidden");
        put(box.app + "/data/keep.txt", "keep");
        put(box.app + "/data/changed.txt", "old change");
        put(box.app + "/libx.so.1", "old library");
        link("libx.so.1", box.app + "/libx.so");
        // The update has a folder of this name, and a folder cannot be copied over a plain file.
        // This is the item that fails.
        put(box.app + "/zz-plugins", "a file where the update has a folder");

        // Sorted before the item that fails, so these are copied first.
        put(box.source + "/aaa-added.txt", "added");
        put(box.source + "/data/changed.txt", "new change");
        put(box.source + "/data/added.txt", "added");
        put(box.source + "/data/new-folder/inner.txt", "added");
        // Two things can go wrong here: writing through the link would change libx.so.1, and a
        // careless restore would bring back a file where a link was.
        put(box.source + "/libx.so", "a file where the installation has a link");
        put(box.source + "/libx.so.1", "new library");
        put(box.source + "/velka", program("new"), kRunnable);
        put(box.source + "/zz-plugins/plugin.so", "plugin");
        put(box.source + "/.hidden", "new hidden");

        // The log's old fixed name, prepared by someone else to lead elsewhere.
        put(box.sidePath(QStringLiteral("victim")), "not the script's");
        link(box.sidePath(QStringLiteral("victim")), box.tmp + "/velka_update_error.log");
        // Taken after the whole setup and before the script starts, so a difference later can only
        // come from the script.
        const auto before = snapshot(box.app);

        const auto process = box.start(
            velka::services::posixApplyArguments(box.script(), {box.work, box.app, gonePid()}));
        QVERIFY(process->waitForFinished(kTimeoutMs));
        QVERIFY(process->exitCode() != 0);

        // Covers the added files, which must be gone again, as well as contents, modes and links.
        QCOMPARE(snapshot(box.app), before);
        QCOMPARE(contentOf(box.sidePath(QStringLiteral("victim"))), "not the script's");
        QCOMPARE(box.errorLogs().size(), 1);
        const QString log = box.errorLogs().first();
        // The log has to name the item that failed, so that its reader can tell what stood in the
        // way.
        QVERIFY2(contentOf(log).contains("zz-plugins"), contentOf(log).constData());
        // Mode 0700: the log folder belongs to the user alone.
        QCOMPARE(modeOf(QFileInfo(log).absolutePath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The console gives the path of the log, because its folder has a new name each time and
        // could not be guessed.
        QVERIFY(contentOf(box.consoleErr()).contains(log.toUtf8()));
        QVERIFY(contentOf(box.consoleErr()).contains("zz-plugins"));
        // After the restore the old version is started again, so the user is not left without a
        // running program.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(box.marks + "/old"), kTimeoutMs);
        QCOMPARE(box.marker("old"), (box.app + "\n/dev/null\n").toUtf8());
        QVERIFY(!QFileInfo::exists(box.work));
    }

    void refusesToRun_data() {
        QTest::addColumn<QString>("workPath");
        QTest::addColumn<QString>("pid");

        // The first five rows use a valid id, so the work folder alone is the reason for the
        // refusal. The last three use a good folder and a bad id.
        const QString gone = QString::number(gonePid());
        QTest::newRow("work folder of another name") << "Velka-work" << gone;
        QTest::newRow("name only in the middle") << "velka_update_1/inner" << gone;
        // Ends in the sandbox root. Removing that as a work folder would take the installation
        // with it.
        QTest::newRow("parent of an update folder") << "velka_update_1/.." << gone;
        QTest::newRow("prefix not at the start") << "old_velka_update_1" << gone;
        QTest::newRow("empty work folder") << "" << gone;
        // To kill, 0 means the caller's own process group and -1 every process it may signal, so
        // neither names a client to wait for.
        QTest::newRow("process group 0") << "velka_update_1"
                                         << "0";
        QTest::newRow("negative pid") << "velka_update_1"
                                      << "-1";
        // Would create a file called pwned if the id were evaluated as shell text.
        QTest::newRow("pid not a number") << "velka_update_1"
                                          << "12; touch pwned";
    }
    void refusesToRun() {
        QFETCH(QString, workPath);
        QFETCH(QString, pid);
        Sandbox box;
        put(box.app + "/velka", program("old"), kRunnable);
        // Puts a complete update into the candidate folders, so that a refusal cannot come from a
        // missing source.
        for (const QString &work :
             {box.root + "/velka_update_1", box.root + "/Velka-work",
              box.root + "/old_velka_update_1", box.root + "/velka_update_1/inner"})
            put(work + "/files/Velka/velka", program("new"), kRunnable);
        // Kept outside the root, because some rows have no usable work folder and because the root
        // is compared as a whole.
        const QString script = box.sidePath("apply.sh");
        put(script, velka::services::posixApplyScript());
        const auto before = snapshot(box.root);

        const QString work = workPath.isEmpty() ? QString() : box.root + u'/' + workPath;
        // The argument list is written out by hand: script, id, source, target, work. A plan holds
        // its id as a number and could not carry the text of the last row.
        const auto process = box.start({script, pid, work + "/files/Velka", box.app, work});
        QVERIFY(process->waitForFinished(kTimeoutMs));
        QCOMPARE(process->exitCode(), 2);
        QVERIFY(contentOf(box.consoleErr()).contains("refused"));
        // Compares the whole root, so it also shows that no program left a marker, no log was
        // written and no folder was removed.
        QCOMPARE(snapshot(box.root), before);
    }

    // The client's real hand-over: the script is written and started on its own, waits for
    // the client, and the restarted program writes to the client's console.
    void startsTheScriptDetached() {
        Sandbox box;
        put(box.app + "/velka", program("old"), kRunnable);
        put(box.source + "/velka", program("new"), kRunnable);
        const auto before = snapshot(box.app);

        QProcess client;
        QProcessEnvironment environment = box.environment();
        environment.insert(kClientMode, "1");
        environment.insert("VELKA_APPLY_TEST_WORK", box.work);
        environment.insert("VELKA_APPLY_TEST_APP", box.app);
        client.setProcessEnvironment(environment);
        // The client's console is what the script and then the restarted program inherit. Its
        // stdin stays a pipe, which the test closes to end it.
        client.setStandardOutputFile(box.consoleOut());
        client.setStandardErrorFile(box.consoleErr());
        client.start(QCoreApplication::applicationFilePath(), {});
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(box.consoleOut()).contains("client handed over"),
                                 kTimeoutMs);

        // The client is still blocked on its stdin here, so the script is in place and waiting,
        // and the installation must be untouched.
        QCOMPARE(contentOf(box.work + "/apply.sh"), velka::services::posixApplyScript());
        QCOMPARE(snapshot(box.app), before);

        // Ends the read loop in runAsClient. Only then does the process the script waits for go
        // away.
        client.closeWriteChannel();
        QVERIFY(client.waitForFinished(kTimeoutMs));
        QCOMPARE(client.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(box.marks + "/new"), kTimeoutMs);
        QCOMPARE(box.marker("new"), (box.app + "\n/dev/null\n").toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(box.consoleOut()).contains("velka new console line"),
                                 kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(box.consoleErr()).contains("velka new error line"),
                                 kTimeoutMs);
        // The script is not a child of this test, so there is no process to wait for and no exit
        // code to read. The missing work folder is the sign that it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(box.work), kTimeoutMs);
    }

    void reportsAScriptThatCannotBeWritten() {
        Sandbox box;
        // The parent folder does not exist either. The hand-over must report the path it could not
        // write, and must not create the folders itself.
        const QString work = box.root + "/missing/velka_update_1";
        const auto error = velka::services::startApplyScript({work, box.app, gonePid()});
        QVERIFY(error);
        QVERIFY2(error->contains(work + "/apply.sh"), qPrintable(*error));
        QVERIFY(!QFileInfo::exists(work));
    }
};

int main(int argc, char **argv) {
    // Has to come before the tests. A child started as the client would otherwise run the whole
    // suite and start further children.
    if (qEnvironmentVariableIsSet(kClientMode))
        return runAsClient(argc, argv);
    QCoreApplication application(argc, argv);
    UpdateApplyTest test;
    // QTEST_MAIN does this by itself, so a main written by hand has to do it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_apply.moc"
