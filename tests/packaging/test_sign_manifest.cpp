// velka-sign-manifest as a publisher runs it: a new key pair, then a manifest signed with it,
// which the client's own check accepts; a key file others may read, or one that would be
// overwritten, is refused.
#include "services/update_signature.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Milliseconds allowed for one wait, not for a whole test: a tool that hangs can use it twice in
// runTool, once before the kill and once after.
constexpr int kStepMs = 60000;
constexpr char kDigest[] = "40c689b8bafb604b38e09cb7078195c8ccd05986824d07e281c97ad14664c2ef";

struct Run {
    // Stays -1 when the tool can't start, hangs or crashes, so such a run can't pass for success
    // (0) or for the refusal (1) that the tests expect.
    int exitCode = -1;
    QByteArray output;
};

Run runTool(const QStringList &arguments) {
    QProcess tool;
    tool.start(QStringLiteral(VELKA_SIGN_MANIFEST), arguments);
    if (!tool.waitForFinished(kStepMs)) {
        tool.kill();
        // Waits for the killed process to end, so that the QProcess isn't destroyed while its
        // child still runs.
        tool.waitForFinished(kStepMs);
        return {};
    }
    // An exit code means something only after a normal exit; a crash is mapped to -1.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardOutput()};
}

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates a file that already exists; a short write counts as failure.
bool write(const QString &path, const QByteArray &data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

class SignManifestTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString key() const { return dir_.filePath(QStringLiteral("update.key")); }
    QString manifest() const { return dir_.filePath(QStringLiteral("version.json")); }

private slots:
    // Qt Test calls this before each test function. The directory lives as long as the test
    // object, so a key left by one test would make the next --new-key refuse, and a manifest
    // already signed would no longer be a fresh input.
    void init() {
        QFile::remove(key());
        QVERIFY(write(manifest(), QByteArray(R"({"version": "1.0.98+130", "file": )"
                                             R"("VelkaPC-1.0.98-130.zip", "sha256": ")") +
                                      kDigest + "\"}\n"));
    }

    void signedManifestPassesTheClientsCheck() {
        const Run made = runTool({QStringLiteral("--new-key"), key()});
        QCOMPARE(made.exitCode, 0);
        // The tool prints the public key to standard output; trimming drops the line ending around
        // it.
        const QString publicKey = QString::fromLatin1(made.output.trimmed());
        QVERIFY(velka::services::isUsableUpdatePublicKey(publicKey));
        // Qt reports the owner's rights a second time as the current user's, hence four flags. The
        // exact match also fails on any group or other bit.
        QCOMPARE(QFile::permissions(key()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        QCOMPARE(runTool({manifest(), key()}).exitCode, 0);
        const QJsonObject signedManifest = QJsonDocument::fromJson(contents(manifest())).object();
        // Signing rewrites the manifest in place, and the fields it already had must survive.
        QCOMPARE(signedManifest.value("file").toString(), QStringLiteral("VelkaPC-1.0.98-130.zip"));
        const QString signature = signedManifest.value("signature").toString();
        QVERIFY(velka::services::verifyUpdateSignature(publicKey, QStringLiteral("1.0.98+130"),
                                                       QLatin1String(kDigest), signature));
        // Tied to the version: the same archive offered as another version does not verify.
        QVERIFY(!velka::services::verifyUpdateSignature(publicKey, QStringLiteral("1.0.99+131"),
                                                        QLatin1String(kDigest), signature));
    }

    void keyOthersMayReadIsRefused() {
        QCOMPARE(runTool({QStringLiteral("--new-key"), key()}).exitCode, 0);
        QVERIFY(QFile::setPermissions(key(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadGroup | QFile::ReadOther));
        // Taken before the run, to show that a refusal leaves the manifest byte for byte as it
        // was.
        const QByteArray before = contents(manifest());
        QCOMPARE(runTool({manifest(), key()}).exitCode, 1);
        QCOMPARE(contents(manifest()), before);
    }

    void newKeyNeverOverwrites() {
        // The content needn't be a real key: the file's existence alone must stop the tool.
        QVERIFY(write(key(), "an older key\n"));
        QCOMPARE(runTool({QStringLiteral("--new-key"), key()}).exitCode, 1);
        QCOMPARE(contents(key()), QByteArray("an older key\n"));
    }
};

QTEST_GUILESS_MAIN(SignManifestTest)
#include "test_sign_manifest.moc"
