// The self-update for real on this machine: an installed copy of the client one build older
// (made by `cmake --install`) finds the built version at velka-sim, served as the very update
// archive that scripts/package.sh made, downloads, verifies and unpacks it, ends, and its apply
// script replaces the installation and starts the new program, whose own check finds nothing
// newer. A copy that fails part-way leaves the old installation as it was.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr char kInstalled[] = VELKA_PREVIOUS_VERSION;
constexpr char kOffered[] = VELKA_PACKAGE_VERSION;
constexpr int kStepMs = 120000;

QByteArray digestOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Every file below folder (links as their targets' text), by relative path.
QMap<QString, QByteArray> digestsBelow(const QString &folder) {
    QMap<QString, QByteArray> digests;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        digests.insert(QDir(folder).relativeFilePath(path),
                       info.isSymLink() ? info.symLinkTarget().toUtf8() : digestOf(path));
    }
    return digests;
}

// The processes whose program is the file at path.
QList<qint64> processesOf(const QString &path) {
    const QString wanted = QFileInfo(path).canonicalFilePath();
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            found << pid;
    }
    return found;
}

bool run(const QString &program, const QStringList &arguments, QString *output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(kStepMs);
    if (output != nullptr)
        *output = QString::fromUtf8(process.readAll());
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class UpdateEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> scratch_;
    QProcess sim_;
    QString simLog_;

    QString path(const QString &relative) const { return scratch_->filePath(relative); }
    // A space and an apostrophe, as a user's folder may have.
    QString installation() const { return path(QStringLiteral("Program Files/O'Neil/Velka")); }
    QString temp() const { return path(QStringLiteral("temp")); }
    QString console() const { return path(QStringLiteral("console.log")); }

    static void endWithParent(QProcess &process) {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    QString unpacked() const { return path(QStringLiteral("unpacked/Velka")); }

    // The packaged update archive, as version.json names it.
    static QString packagedArchive() {
        QFile manifest(QStringLiteral(VELKA_PACKAGES_DIR "/version.json"));
        if (!manifest.open(QIODevice::ReadOnly))
            return {};
        const QString file = QJsonDocument::fromJson(manifest.readAll())["file"].toString();
        return file.isEmpty() ? QString() : QStringLiteral(VELKA_PACKAGES_DIR "/") + file;
    }

    // The installed copy one build older, and velka-sim offering the packaged archive; a row
    // that alters the update serves the archive's contents with its change instead.
    bool prepare(const std::function<bool(const QString &payload)> &alterPayload = {}) {
        QString output;
        if (!run(QStringLiteral(CMAKE_COMMAND),
                 {"--install", VELKA_BUILD_DIR, "--component", "client", "--strip", "--prefix",
                  installation()},
                 &output)) {
            qWarning("install failed: %s", qPrintable(output));
            return false;
        }
        const QString program = QDir(installation()).filePath(QStringLiteral("velka"));
        if (!QFile::remove(program) || !QFile::copy(QStringLiteral(VELKA_PREVIOUS_BUILD), program))
            return false;
        const QString archive = packagedArchive();
        if (archive.isEmpty() ||
            !run(QStringLiteral("unzip"), {"-q", archive, "-d", path(QStringLiteral("unpacked"))},
                 &output)) {
            qWarning("no packaged archive to unpack: %s", qPrintable(output));
            return false;
        }
        QStringList served{"--update-archive", archive};
        if (alterPayload) {
            if (!alterPayload(unpacked()))
                return false;
            served = QStringList{"--update-payload", unpacked()};
        }

        sim_.setProcessChannelMode(QProcess::MergedChannels);
        endWithParent(sim_);
        connect(&sim_, &QProcess::readyRead, this,
                [this] { simLog_ += QString::fromUtf8(sim_.readAll()); });
        sim_.start(QStringLiteral(VELKA_SIM_EXE),
                   QStringList{"--offer-version", kOffered} + served);
        if (!sim_.waitForStarted())
            return false;
        if (!QTest::qWaitFor(
                [this] {
                    return simLog_.contains("ready on") || sim_.state() == QProcess::NotRunning;
                },
                kStepMs) ||
            sim_.state() != QProcess::Running) {
            qWarning("velka-sim did not start (is its port taken?): %s", qPrintable(simLog_));
            return false;
        }
        return QDir().mkpath(temp()) && QDir().mkpath(path(QStringLiteral("home"))) &&
               QDir().mkdir(path(QStringLiteral("run"))) &&
               QFile::setPermissions(path(QStringLiteral("run")),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the installed program as a user would, in a home and temporary folder of its own,
    // its console going to console(); true when it ended by itself with exit code 0.
    bool runInstalledClientToItsEnd() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path(QStringLiteral("home")));
        env.insert("XDG_CONFIG_HOME", path(QStringLiteral("home/.config")));
        env.insert("XDG_DATA_HOME", path(QStringLiteral("home/.local/share")));
        env.insert("TMPDIR", temp());
        // The running copy's socket in a private folder of this run, not the user's.
        env.insert("XDG_RUNTIME_DIR", path(QStringLiteral("run")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.setStandardOutputFile(console(), QIODevice::Append);
        client.start(QDir(installation()).filePath(QStringLiteral("velka")), {});
        if (!client.waitForStarted() || !client.waitForFinished(kStepMs)) {
            qWarning("the client did not end: %s", qPrintable(consoleText()));
            client.kill();
            client.waitForFinished();
            return false;
        }
        if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
            qWarning("the client ended with %d: %s", client.exitCode(), qPrintable(consoleText()));
        return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

    static QString offeredLine() {
        return QStringLiteral("%1 runs; %2 is offered")
            .arg(QLatin1String(kInstalled), QLatin1String(kOffered));
    }

    QString consoleText() const {
        QFile file(console());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The error logs, each in a folder of its own that the apply step made.
    QStringList errorLogs() const {
        QStringList logs;
        for (const QString &folder : QDir(temp()).entryList({QStringLiteral("velka-update-log.*")},
                                                            QDir::Dirs | QDir::Hidden))
            logs << QDir(temp()).filePath(folder + QStringLiteral("/velka_update_error.log"));
        return logs;
    }

    QStringList workFolders() const {
        return QDir(temp()).entryList({QStringLiteral("velka_update_*")},
                                      QDir::Dirs | QDir::Hidden);
    }

    QString attempted() const {
        const QSettings preferences(path(QStringLiteral("home/.config/Velka/Velka PC.conf")),
                                    QSettings::IniFormat);
        return preferences.value(QStringLiteral("desktop_update_attempted")).toString();
    }

    void endRestartedProgram() {
        for (const qint64 pid : processesOf(QDir(installation()).filePath(QStringLiteral("velka"))))
            ::kill(pid_t(pid), SIGTERM);
    }

private slots:
    void init() {
        scratch_ = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch_->isValid());
        simLog_.clear();
    }

    void cleanup() {
        if (QTest::currentTestFailed() && scratch_ != nullptr)
            qWarning("the programs' console:\n%s", qPrintable(consoleText()));
        if (scratch_ != nullptr)
            endRestartedProgram();
        sim_.kill();
        sim_.waitForFinished();
        sim_.disconnect(this);
        scratch_.reset();
    }

    void installsAndStartsTheNewVersion() {
        QVERIFY(prepare());
        const auto expected = digestsBelow(unpacked());
        QVERIFY(runInstalledClientToItsEnd());
        QVERIFY(consoleText().contains(offeredLine()));

        // The script has replaced the installation and started the packaged program, which
        // finds nothing newer than itself.
        QTRY_VERIFY2_WITH_TIMEOUT(consoleText().contains(QLatin1String(kOffered) +
                                                         QStringLiteral(" runs; no newer version")),
                                  qPrintable(consoleText()), kStepMs);
        QCOMPARE(digestsBelow(installation()), expected);
        QCOMPARE(processesOf(QDir(installation()).filePath(QStringLiteral("velka"))).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(workFolders(), QStringList(), 10000);
        QCOMPARE(attempted(), QString::fromLatin1(kOffered));
        QCOMPARE(errorLogs(), QStringList());
    }

    void failedCopyRestoresTheOldInstallation() {
        // A file the update cannot overwrite: the new version has a folder of that name.
        QVERIFY(prepare([this](const QString &payload) {
            QFile notes(QDir(installation()).filePath(QStringLiteral("notes")));
            if (!notes.open(QIODevice::WriteOnly) || notes.write("old notes\n") <= 0)
                return false;
            notes.close();
            const QString folder = QDir(payload).filePath(QStringLiteral("notes"));
            QFile::remove(folder);
            QFile inside(QDir(folder).filePath(QStringLiteral("new.txt")));
            return QDir().mkpath(folder) && inside.open(QIODevice::WriteOnly) &&
                   inside.write("new\n") > 0;
        }));
        const auto before = digestsBelow(installation());
        QVERIFY(before.contains(QStringLiteral("notes")));
        QVERIFY(runInstalledClientToItsEnd());

        // The old program comes back, sees that this version was tried, and asks.
        QTRY_VERIFY2_WITH_TIMEOUT(consoleText().count(offeredLine()) == 2,
                                  qPrintable(consoleText()), kStepMs);
        QCOMPARE(digestsBelow(installation()), before);
        QCOMPARE(errorLogs().size(), 1);
        QVERIFY(QFileInfo(errorLogs().first()).size() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(workFolders(), QStringList(), 10000);
        QCOMPARE(processesOf(QDir(installation()).filePath(QStringLiteral("velka"))).size(), 1);
        QCOMPARE(attempted(), QString::fromLatin1(kOffered));
    }
};

QTEST_GUILESS_MAIN(UpdateEndToEndTest)
#include "test_update_end_to_end.moc"
