/*
 * Drives the real program inside a private X server, with a window manager and a simulated
 * service, and checks that its window comes back where it was left. Outside tools move, resize,
 * maximise and close the window, while the test reads the settings file the program writes. The
 * server must run before everything that needs a display, so initTestCase fixes the start order.
 * The test functions share one home folder and build on the placement the previous one left, so
 * their order matters. startVelka sets the window id that the other helpers use.
 */
#include "screenshot_dir.h"
#include "window_placement_record.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

using velka::host::decodeWindowPlacementRecord;
using velka::host::WindowPlacementRecord;

namespace {

constexpr int kStepTimeoutMs = 20000;

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Geometry &) const = default;
};

} // namespace

namespace QTest {
// Lets a failed QCOMPARE print a geometry, such as "230,140 900x600". Qt Test frees the text with
// delete[], hence qstrdup.
template <> char *toString(const Geometry &g) {
    return qstrdup(
        QStringLiteral("%1,%2 %3x%4").arg(g.x).arg(g.y).arg(g.width).arg(g.height).toUtf8());
}
} // namespace QTest

// The real program on a real X server with a window manager: moved, resized and maximised
// from outside, closed, and started again.
class XvfbWindowPlacementTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Empty until the server has reported its number, so environment() is of use to X clients only
    // after that.
    QString display_;
    QProcess xvfb_;
    QProcess windowManager_;
    // The service at the demo settings' address, approving every sign-in at once; what it
    // printed, one line per request.
    QProcess sim_;
    // Grows over the whole test and is filled by a signal, so it changes only while events are
    // processed.
    QByteArray simLog_;
    std::unique_ptr<QProcess> velka_;
    QString windowId_;

    // Everything this test starts ends with it, also when the test itself is killed.
    static void endWithParent(QProcess &process) {
        // Runs in the child between fork and exec, and the setting survives the exec. It takes
        // effect only if set before the process is started.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    // Points home, configuration and cache into the temporary folder, so runs neither read nor
    // change the settings of the person running the test. A scale factor from outside would upset
    // the pixel sizes compared below, so it is removed.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("XDG_CACHE_HOME", home_.filePath("cache"));
        env.insert("HOME", home_.path());
        env.insert("XDG_RUNTIME_DIR", home_.filePath("runtime"));
        env.remove("QT_SCALE_FACTOR");
        return env;
    }

    // Runs an X client tool to the end and returns what it printed.
    QString run(const QString &program, const QStringList &arguments, bool *ok = nullptr) {
        QProcess tool;
        endWithParent(tool);
        tool.setProcessEnvironment(environment());
        tool.start(program, arguments);
        // A tool that cannot start or outlasts the limit gives false here, so ok ends up false as
        // well.
        const bool finished = tool.waitForFinished(kStepTimeoutMs);
        if (ok != nullptr)
            *ok = finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    QString settingsFile() const { return home_.filePath("config/Velka/Velka PC.conf"); }

    std::optional<WindowPlacementRecord> storedRecord() const {
        // Opened afresh on each call, so polling sees what the program has written in the
        // meantime. A missing value reaches the decoder as zero bytes.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        const QByteArray bytes = settings.value("desktop_window_placement").toByteArray();
        return decodeWindowPlacementRecord(
            reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
    }

    // Parses the tool's KEY=value lines, so "WIDTH=900" sets width to 900. If the tool fails,
    // everything stays 0, which is why callers wait for a width above 0.
    Geometry geometry() {
        Geometry g;
        for (const QString &line :
             run("xdotool", {"getwindowgeometry", "--shell", windowId_}).split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X="))
                g.x = value.toInt();
            else if (line.startsWith("Y="))
                g.y = value.toInt();
            else if (line.startsWith("WIDTH="))
                g.width = value.toInt();
            else if (line.startsWith("HEIGHT="))
                g.height = value.toInt();
        }
        return g;
    }

    bool isMaximized() {
        const QString state = run("xprop", {"-id", windowId_, "_NET_WM_STATE"});
        // Both states are needed: a window can be maximised in one direction only.
        return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") &&
               state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    // Counts requests from all runs so far, so one run can be judged only against an earlier
    // count.
    int boardRequests() const { return int(simLog_.count("GET /desktop/theme-leaders")); }

    // The arguments of a run that signs in by itself, as the run command does without a
    // person: a signed-out client keeps the window compact, and saves no placement then.
    static QStringList signingIn(const QStringList &arguments = {}) {
        return QStringList{"--browser-command", VELKA_FOLLOW_SIGN_IN, "--sign-in-at-start"} +
               arguments;
    }

    // Starts the program, finds its window and waits until it is signed in, its window back
    // from the compact sign-in size.
    void startVelka() {
        // Taken before the start, because the log still holds earlier runs: if it shows 4
        // requests, only a fifth proves that this run signed in.
        const int requestsBefore = boardRequests();
        velka_ = std::make_unique<QProcess>();
        endWithParent(*velka_);
        velka_->setProcessEnvironment(environment());
        velka_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velka_->start(QStringLiteral(VELKA_HOST_EXE), signingIn());
        QVERIFY2(velka_->waitForStarted(), qPrintable(velka_->errorString()));
        bool ok = false;
        // The tool waits until a visible window of this process appears; if none does, the limit
        // in run() ends the wait and ok is false.
        const QString found = run(
            "xdotool",
            {"search", "--sync", "--onlyvisible", "--pid", QString::number(velka_->processId())},
            &ok);
        QVERIFY2(ok && !found.isEmpty(), "the window never appeared");
        // The search may print several ids, one per line; the first is used.
        windowId_ = found.section('\n', 0, 0);
        QCOMPARE(run("xdotool", {"getwindowname", windowId_}), QStringLiteral("벨카"));
        // This wait also processes events, which is what lets the service's output reach simLog_.
        QTRY_VERIFY2_WITH_TIMEOUT(boardRequests() > requestsBefore, "never signed in",
                                  kStepTimeoutMs);
        // The board loads after the expand request; let the window manager apply it.
        QTest::qWait(300);
    }

    // Asks the window manager to close the window, as a person would, so the program can save its
    // placement and leave by itself. A crash or a non-zero exit code fails the test.
    void closeVelka() {
        bool ok = false;
        run("wmctrl", {"-i", "-c", windowId_}, &ok);
        QVERIFY(ok);
        QVERIFY(velka_->waitForFinished(kStepTimeoutMs));
        QCOMPARE(velka_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(velka_->exitCode(), 0);
    }

private slots:
    void initTestCase() {
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "wmctrl", "xprop"})
            QVERIFY2(
                !QStandardPaths::findExecutable(tool).isEmpty(),
                qPrintable(
                    QStringLiteral("%1 is not installed (scripts/packages/host.txt)").arg(tool)));
        // The runtime folder must belong to its user alone, so it is created here with owner-only
        // permissions.
        QVERIFY(QDir().mkpath(home_.filePath("runtime")));
        QVERIFY(QFile::setPermissions(home_.filePath("runtime"), QFileDevice::ReadOwner |
                                                                     QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner));
        endWithParent(xvfb_);
        endWithParent(windowManager_);
        // The server picks a free display and tells us which.
        xvfb_.start("Xvfb",
                    {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        QVERIFY(xvfb_.waitForStarted());
        // The number arrives on the server's standard output because of "-displayfd 1"; a line
        // with 5 becomes the display ":5".
        QTRY_VERIFY_WITH_TIMEOUT(xvfb_.canReadLine(), kStepTimeoutMs);
        display_ = ':' + QString::fromLatin1(xvfb_.readLine()).trimmed();

        endWithParent(sim_);
        sim_.setProcessChannelMode(QProcess::MergedChannels);
        // Connected before the start, so no output is missed.
        connect(&sim_, &QProcess::readyRead, this, [this] { simLog_ += sim_.readAll(); });
        sim_.start(QStringLiteral(VELKA_SIM_EXE), {"--auto-approve"});
        QVERIFY(sim_.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(simLog_.contains("ready on") ||
                                      sim_.state() == QProcess::NotRunning,
                                  "velka-sim did not start", kStepTimeoutMs);
        // The wait above also ends when the service stops, so a failed start is reported at once
        // with its own output instead of after the full limit.
        QVERIFY2(sim_.state() == QProcess::Running,
                 qPrintable("velka-sim stopped (is its port taken?): " + simLog_));

        windowManager_.setProcessEnvironment(environment());
        windowManager_.start("openbox", {});
        QVERIFY(windowManager_.waitForStarted());
        // A started process is not yet a working window manager. This root property shows that it
        // has taken over; before that, requests to maximise would have nobody to act on them.
        QTRY_VERIFY_WITH_TIMEOUT(
            run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"),
            kStepTimeoutMs);
    }

    void cleanupTestCase() {
        // The program goes first and the server after its clients, so they do not lose their
        // display while closing. velka_ is null if no test got as far as starting it.
        for (QProcess *process : {velka_.get(), &windowManager_, &xvfb_, &sim_}) {
            if (process == nullptr || process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    void reopensWhereItWasLeft() {
        QVERIFY(QDir().mkpath(home_.filePath("config")));
        startVelka();
        // A failed check inside startVelka returns only from startVelka, so each caller has to
        // stop by itself.
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(geometry().width > 0, kStepTimeoutMs);

        bool ok = false;
        run("xdotool", {"windowmove", windowId_, "230", "140"}, &ok);
        QVERIFY(ok);
        // This sets the size without the frame, while the stored rectangle is expected to include
        // it; the wait below therefore accepts a stored width between 900 and 920.
        run("xdotool", {"windowsize", windowId_, "900", "600"}, &ok);
        QVERIFY(ok);
        // Saved after the move and resize, before any close.
        QTRY_VERIFY_WITH_TIMEOUT(storedRecord() &&
                                     storedRecord()->right - storedRecord()->left > 900 &&
                                     storedRecord()->right - storedRecord()->left < 920,
                                 kStepTimeoutMs);
        const Geometry left = geometry();
        QCOMPARE(left.width, 900);
        QCOMPARE(left.height, 600);
        closeVelka();
        const auto savedOnClose = storedRecord();
        QVERIFY(savedOnClose && savedOnClose->maximized == 0);

        startVelka();
        if (QTest::currentTestFailed())
            return;
        // Retried, because the window manager may still be placing the new window.
        QTRY_COMPARE_WITH_TIMEOUT(geometry(), left, kStepTimeoutMs);
        QVERIFY(!isMaximized());
        closeVelka();
        // Nothing drifted over a run.
        QCOMPARE(storedRecord(), savedOnClose);
    }

    void reopensMaximised() {
        startVelka();
        if (QTest::currentTestFailed())
            return;
        // Read before maximising: this is the normal placement the previous test left, and it must
        // survive all the runs below.
        const auto normal = storedRecord();
        QTRY_VERIFY_WITH_TIMEOUT(geometry().width > 0, kStepTimeoutMs);
        const Geometry before = geometry();
        bool ok = false;
        run("wmctrl", {"-i", "-r", windowId_, "-b", "add,maximized_vert,maximized_horz"}, &ok);
        QVERIFY(ok);
        QTRY_VERIFY_WITH_TIMEOUT(isMaximized(), kStepTimeoutMs);
        // The state can be set before the new size is applied. The screen is 1600 wide, so more
        // than 1500 shows that the window really fills it.
        QTRY_VERIFY_WITH_TIMEOUT(geometry().width > 1500, kStepTimeoutMs);
        closeVelka();
        // Only the flag may change: the stored left and right edges stay those of the normal
        // window, not of the maximised one.
        const auto saved = storedRecord();
        QVERIFY(saved && saved->maximized == 1);
        QCOMPARE(saved->left, normal->left);
        QCOMPARE(saved->right, normal->right);

        startVelka();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(isMaximized(), kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(geometry().width > 1500, kStepTimeoutMs);
        closeVelka();
        QCOMPARE(storedRecord(), saved);

        // Leaving the maximised state brings back the remembered normal place and size.
        startVelka();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(isMaximized(), kStepTimeoutMs);
        // Before this step the window has been maximised since it opened, so its normal geometry
        // can only come from the stored record.
        run("wmctrl", {"-i", "-r", windowId_, "-b", "remove,maximized_vert,maximized_horz"}, &ok);
        QVERIFY(ok);
        QTRY_COMPARE_WITH_TIMEOUT(geometry(), before, kStepTimeoutMs);
        closeVelka();
        QCOMPARE(storedRecord(), normal);
    }

    // The screenshot waits for the signed-in board, in the window's own place.
    void screenshotOptionStillWorks() {
        const QString path = home_.filePath("first-frame.png");
        velka_ = std::make_unique<QProcess>();
        endWithParent(*velka_);
        velka_->setProcessEnvironment(environment());
        velka_->start(QStringLiteral(VELKA_HOST_EXE), signingIn({"--screenshot", path}));
        // The program has to sign in, save the picture and quit without being closed, so it gets
        // twice the usual limit.
        QVERIFY(velka_->waitForFinished(kStepTimeoutMs * 2));
        QCOMPARE(velka_->exitCode(), 0);
        const QImage shot(path);
        QVERIFY(!shot.isNull());
        // The window as the earlier runs left it: 900 × 600.
        QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(900, 600));
        saveTestScreenshot(shot, QStringLiteral("host_xvfb_first_frame"));
    }

    void withoutADisplayExitsWithOne() {
        QProcess velka;
        endWithParent(velka);
        QProcessEnvironment env = environment();
        // A display number where no server is expected, so the connection fails.
        env.insert("DISPLAY", ":65000");
        velka.setProcessEnvironment(env);
        velka.start(QStringLiteral(VELKA_HOST_EXE), {});
        QVERIFY(velka.waitForFinished(kStepTimeoutMs));
        // Checked apart from the code, so that an abort does not pass for an orderly exit with 1.
        QCOMPARE(velka.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velka.exitCode(), 1);
    }
};

// The test process itself needs no display; only the programs it starts use the private server.
QTEST_GUILESS_MAIN(XvfbWindowPlacementTest)
#include "test_xvfb_window_placement.moc"
