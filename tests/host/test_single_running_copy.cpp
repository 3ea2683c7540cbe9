// The built program started twice as a user would: the second start hands over to the running
// copy, which comes to the front, and ends with 0; a copy killed mid-run leaves its socket
// behind, and the next start takes over from it.
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kStepMs = 60000;
constexpr char kHandedOver[] = "velka: handed over to the running copy";
constexpr char kBroughtToFront[] =
    "velka: another start handed over; the window comes to the front";

} // namespace

class SingleRunningCopyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> scratch_;
    std::vector<std::unique_ptr<QProcess>> programs_;

    QString path(const QString &relative) const { return scratch_->filePath(relative); }

    // The program in a home and private runtime folder of this test; its console is merged.
    QProcess &start(const QStringList &arguments = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path(QStringLiteral("home")));
        env.insert("XDG_CONFIG_HOME", path(QStringLiteral("home/.config")));
        env.insert("XDG_RUNTIME_DIR", path(QStringLiteral("run")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        auto &program = programs_.emplace_back(std::make_unique<QProcess>());
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        program->start(QStringLiteral(VELKA_HOST_EXE), arguments);
        return *program;
    }

    // The running copy's socket, once it serves.
    QStringList sockets() const {
        return QDir(path(QStringLiteral("run")))
            .entryList({QStringLiteral("velka-pc-*")}, QDir::System | QDir::Files);
    }

    bool serving() const {
        for (const QString &name : sockets())
            if (!name.endsWith(QLatin1String(".lock")))
                return true;
        return false;
    }

    // Whether a copy listens at the socket (a crashed copy's socket refuses).
    bool answering() const {
        for (const QString &name : sockets()) {
            if (name.endsWith(QLatin1String(".lock")))
                continue;
            QLocalSocket probe;
            probe.connectToServer(path(QStringLiteral("run/") + name));
            if (probe.waitForConnected(kStepMs))
                return true;
        }
        return false;
    }

    static bool endsWithZero(QProcess &program, QString *console) {
        const bool ended = program.waitForFinished(kStepMs);
        *console = QString::fromUtf8(program.readAll());
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

private slots:
    void init() {
        // Short: the socket's path must stay under 108 bytes.
        scratch_ =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vrc-XXXXXX"));
        QVERIFY(scratch_->isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("home/.config"))));
        QVERIFY(QDir().mkdir(path(QStringLiteral("run"))));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void cleanup() {
        for (auto &program : programs_) {
            program->kill();
            program->waitForFinished(kStepMs);
        }
        programs_.clear();
        scratch_.reset();
    }

    void secondStartHandsOverToTheFirst() {
        QProcess &first = start();
        QVERIFY(QTest::qWaitFor([this] { return serving(); }, kStepMs));

        QProcess &second = start();
        QString said;
        QVERIFY2(endsWithZero(second, &said), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String(kHandedOver)), qPrintable(said));

        QString firstSaid;
        QVERIFY(QTest::qWaitFor(
            [&] {
                firstSaid += QString::fromUtf8(first.readAll());
                return firstSaid.contains(QLatin1String(kBroughtToFront));
            },
            kStepMs));
        QCOMPARE(first.state(), QProcess::Running);
    }

    // SIGKILL leaves the socket file where it was; nobody listens on it.
    void startAfterACrashTakesOver() {
        QProcess &crashed = start();
        QVERIFY(QTest::qWaitFor([this] { return serving(); }, kStepMs));
        crashed.kill();
        QVERIFY(crashed.waitForFinished(kStepMs));
        QVERIFY(serving());

        // The next start serves from a socket of its own, and a start after it hands over to it.
        QVERIFY(!answering());
        QProcess &next = start();
        QVERIFY(QTest::qWaitFor([this] { return answering(); }, kStepMs));
        QString said;
        QProcess &after = start();
        QVERIFY2(endsWithZero(after, &said), qPrintable(said));
        QCOMPARE(next.state(), QProcess::Running);
        QVERIFY2(said.contains(QLatin1String(kHandedOver)), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(SingleRunningCopyTest)
#include "test_single_running_copy.moc"
