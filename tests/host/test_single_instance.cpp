// Where the running copy's socket may live, and what a start finds there: only a folder closed
// to other users is used, and a socket left by a crash does not stop the next start.
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using velka::host::SingleInstance;

namespace {

// Uses lstat, so a link is reported by its own mode and not by its target's. Only the nine
// permission bits are kept, and a path that can't be examined gives 0.
mode_t modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// A socket file with nobody listening, as a killed copy leaves it.
bool leaveDeadSocket(const QString &path) {
    // bind() creates the socket file and close() leaves it behind. As listen() is never called,
    // the file stays with nobody to answer a connection.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The path must be shorter than sun_path; the structure starts zeroed, so the copied name is
    // then followed by a terminating zero.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// Each test gets a scratch folder of its own with TMPDIR pointing into it, so the folders and
// sockets made by the code under test stay inside and vanish with it. XDG_RUNTIME_DIR is left to
// each test, which sets or unsets it before asking for a path.
class SingleInstanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> scratch_;
    QByteArray savedRuntime_;
    QByteArray savedTemp_;

    QString path(const QString &relative) const { return scratch_->filePath(relative); }
    // The fallback folder expected under TMPDIR; the user's number in its name keeps users apart.
    QString ownFolder() const { return path(QStringLiteral("tmp/velka-%1").arg(::getuid())); }

private slots:
    void init() {
        // Short paths: a socket's path must stay under 108 bytes.
        scratch_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vsi-XXXXXX"));
        QVERIFY(scratch_->isValid());
        // Only the parent is made here. The own folder is left out, so a test decides whether it
        // finds one, a link or nothing.
        QVERIFY(QDir().mkpath(path(QStringLiteral("tmp"))));
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(path(QStringLiteral("tmp"))));
    }

    // Qt Test runs this after a failed test too, so the variables don't stay pointed at a folder
    // that is about to be removed.
    void cleanup() {
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        qputenv("TMPDIR", savedTemp_);
        scratch_.reset();
    }

    void folder_data() {
        QTest::addColumn<QString>("runtime"); // relative to the scratch folder; "" unsets
        QTest::addColumn<int>("runtimeMode");
        QTest::addColumn<QString>("ownFolderLinksTo"); // "" for none standing there
        QTest::addColumn<int>("ownFolderMode");        // 0 for none standing there
        QTest::addColumn<QString>("expected");         // "run", "own" or "" for none

        QTest::newRow("private runtime folder") << "run" << 0700 << "" << 0 << "run";
        // An open runtime folder is passed over, not closed: the own folder is used instead. Only
        // the own folder has its mode put right, as the row with 0755 further down shows.
        QTest::newRow("runtime folder others may enter") << "run" << 0755 << "" << 0 << "own";
        // Mode 0 tells folder() not to create the folder, so the variable names a path that
        // doesn't exist.
        QTest::newRow("runtime folder missing") << "absent" << 0 << "" << 0 << "own";
        QTest::newRow("no runtime folder") << "" << 0 << "" << 0 << "own";
        QTest::newRow("own folder left open is closed again") << "" << 0 << "" << 0755 << "own";
        // With a link at the own folder's place there is nothing left to fall back on, so no
        // folder is given at all.
        QTest::newRow("own folder is a link") << "" << 0 << "elsewhere" << 0 << "";
    }

    void folder() {
        QFETCH(QString, runtime);
        QFETCH(int, runtimeMode);
        QFETCH(QString, ownFolderLinksTo);
        QFETCH(int, ownFolderMode);
        QFETCH(QString, expected);

        if (runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path(runtime)));
            if (runtimeMode != 0) {
                QVERIFY(QDir().mkpath(path(runtime)));
                // The mode is set separately because the one that mkpath() gives depends on the
                // process's umask.
                QVERIFY(::chmod(QFile::encodeName(path(runtime)).constData(), runtimeMode) == 0);
            }
        }
        mode_t linkedBefore = 0;
        if (!ownFolderLinksTo.isEmpty()) {
            QVERIFY(QDir().mkpath(path(ownFolderLinksTo)));
            // The target starts at 0755, so a chmod to 0700 that followed the link would show in
            // the comparison at the end.
            QVERIFY(::chmod(QFile::encodeName(path(ownFolderLinksTo)).constData(), 0755) == 0);
            linkedBefore = modeOf(path(ownFolderLinksTo));
            QVERIFY(QFile::link(path(ownFolderLinksTo), ownFolder()));
        }
        if (ownFolderMode != 0) {
            QVERIFY(QDir().mkpath(ownFolder()));
            QVERIFY(::chmod(QFile::encodeName(ownFolder()).constData(), ownFolderMode) == 0);
        }

        const QString folder = velka::host::privateRuntimeFolder();
        // A null string compares equal to an empty one, so the last case means that no folder may
        // be returned.
        const QString wanted = expected == QLatin1String("run")   ? path(runtime)
                               : expected == QLatin1String("own") ? ownFolder()
                                                                  : QString();
        QCOMPARE(folder, wanted);
        if (!folder.isEmpty())
            QCOMPARE(modeOf(folder), mode_t(0700));
        // A link's target is neither used nor changed.
        if (!ownFolderLinksTo.isEmpty())
            QCOMPARE(modeOf(path(ownFolderLinksTo)), linkedBefore);
    }

    // Another display or another settings file is another running copy; the same ones are one.
    void serverPathFollowsDisplayAndSettings() {
        // Without a runtime folder the path must fall under ownFolder(), which the prefix check
        // below relies on.
        qunsetenv("XDG_RUNTIME_DIR");
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":7");
        const QString first = velka::host::singleInstanceServerPath(QStringLiteral("/a.conf"));
        const QString again = velka::host::singleInstanceServerPath(QStringLiteral("/a.conf"));
        const QString otherSettings =
            velka::host::singleInstanceServerPath(QStringLiteral("/b.conf"));
        qputenv("DISPLAY", ":8");
        const QString otherDisplay =
            velka::host::singleInstanceServerPath(QStringLiteral("/a.conf"));
        // Put back before the checks, since a failed one returns at once and would leave the
        // changed display to later tests.
        qputenv("DISPLAY", display);
        QVERIFY(first.startsWith(ownFolder() + QLatin1Char('/')));
        QCOMPARE(again, first);
        QVERIFY(otherSettings != first);
        QVERIFY(otherDisplay != first);
    }

    // What stands at the socket's place when no copy runs: the start takes the place over.
    void startTakesOverWhatNobodyServes_data() {
        QTest::addColumn<QString>("standing");
        QTest::newRow("nothing") << "";
        QTest::newRow("a crashed copy's socket") << "socket";
        QTest::newRow("a plain file") << "file";
    }

    void startTakesOverWhatNobodyServes() {
        QFETCH(QString, standing);
        qunsetenv("XDG_RUNTIME_DIR");
        // Asking for the path must also create its folder: init() makes only the parent, and the
        // socket and the plain file below are placed straight into it.
        const QString server = velka::host::singleInstanceServerPath(QStringLiteral("/a.conf"));
        QVERIFY(!server.isEmpty());
        if (standing == QLatin1String("socket"))
            QVERIFY(leaveDeadSocket(server));
        // The file is closed at the end of this block, before claim() meets it.
        if (standing == QLatin1String("file")) {
            QFile file(server);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SingleInstance instance(server);
        QCOMPARE(instance.claim(), SingleInstance::Claim::First);
        // Only this user may connect.
        QCOMPARE(modeOf(server) & 077, mode_t(0));
    }

    // An empty path is what a caller holds when no private folder was found; claim() must then
    // report Unavailable and not pass for the first copy.
    void noPrivateFolderMeansNoServer() {
        // Braces are needed: with parentheses this line would declare a function.
        SingleInstance instance{QString()};
        QCOMPARE(instance.claim(), SingleInstance::Claim::Unavailable);
    }
};

// A QCoreApplication is enough here and opens no display, so changing DISPLAY in a test affects
// nothing but the path.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
