// The publisher's signature on update manifests: the verify rule, the key from the settings,
// and the update finder against velka-sim signing its manifests.
#include "client_sim_fixture.h"
#include "config/desktop_env.h"
#include "console_log.h"
#include "services/update_finder.h"
#include "services/update_signature.h"

#include <QTest>

#include <sodium.h>

using velka::models::AppUpdate;
using velka::services::verifyUpdateSignature;

namespace {

struct KeyPair {
    QString publicKey; // standard base64, 32 bytes
    QString secretKey; // standard base64, 64 bytes (libsodium's form)
    QByteArray secret;
};

KeyPair makeKeyPair() {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const QByteArray secret(reinterpret_cast<const char *>(sk), sizeof sk);
    return {
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64()),
        QString::fromLatin1(secret.toBase64()), secret};
}

// Signed here by hand, so that the message form is checked rather than reused.
QString sign(const KeyPair &pair, const QByteArray &message) {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char *>(message.data()),
                         std::size_t(message.size()),
                         reinterpret_cast<const unsigned char *>(pair.secret.constData()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(signature), sizeof signature).toBase64());
}

const QString kVersion = QStringLiteral("1.0.99+131");
const QString kDigest =
    QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

QByteArray messageOf(const QString &version, const QString &digest) {
    return "velka-pc-update\n" + version.toUtf8() + '\n' + digest.toUtf8();
}

QString base64Of(int bytes) {
    return QString::fromLatin1(QByteArray(bytes, '\x5a').toBase64());
}

} // namespace

class UpdateSignatureTest : public QObject {
    Q_OBJECT

    KeyPair publisher_;
    KeyPair stranger_;
    ClientSimFixture fixture_;

private slots:
    void initTestCase() {
        QVERIFY(sodium_init() >= 0);
        publisher_ = makeKeyPair();
        stranger_ = makeKeyPair();
    }
    void cleanup() { fixture_.stop(); }

    void verify_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("version"); // as the manifest gives them
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("verifies");

        const QString good = sign(publisher_, messageOf(kVersion, kDigest));
        const QString pk = publisher_.publicKey;
        QTest::newRow("valid") << pk << kVersion << kDigest << good << true;
        QTest::newRow("digest in upper case, signed in lower case")
            << pk << kVersion << kDigest.toUpper() << good << true;
        QTest::newRow("another publisher's key")
            << stranger_.publicKey << kVersion << kDigest << good << false;
        QTest::newRow("version changed") << pk << "1.0.99+132" << kDigest << good << false;
        QTest::newRow("digest changed")
            << pk << kVersion << QString(kDigest).replace(0, 1, u'0') << good << false;
        QTest::newRow("signed without the prefix")
            << pk << kVersion << kDigest
            << sign(publisher_, kVersion.toUtf8() + '\n' + kDigest.toUtf8()) << false;
        QTest::newRow("signed over an upper-case digest")
            << pk << kVersion << kDigest << sign(publisher_, messageOf(kVersion, kDigest.toUpper()))
            << false;
        QTest::newRow("signature not base64")
            << pk << kVersion << kDigest << "not base64!" << false;
        QTest::newRow("signature without padding")
            << pk << kVersion << kDigest << QString(good).remove(u'=') << false;
        QTest::newRow("signature of 63 bytes")
            << pk << kVersion << kDigest << base64Of(63) << false;
        QTest::newRow("signature of 65 bytes")
            << pk << kVersion << kDigest << base64Of(65) << false;
        QTest::newRow("empty signature") << pk << kVersion << kDigest << "" << false;
        QTest::newRow("key not base64") << "not a key!" << kVersion << kDigest << good << false;
        QTest::newRow("key of 31 bytes") << base64Of(31) << kVersion << kDigest << good << false;
        QTest::newRow("key of 64 bytes (a secret key)")
            << publisher_.secretKey << kVersion << kDigest << good << false;
        QTest::newRow("empty key") << "" << kVersion << kDigest << good << false;
    }
    void verify() {
        QFETCH(QString, key);
        QFETCH(QString, version);
        QFETCH(QString, digest);
        QFETCH(QString, signature);
        QFETCH(bool, verifies);
        QCOMPARE(verifyUpdateSignature(key, version, digest, signature), verifies);
    }

    void manifest_data() {
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("signatureMember"); // empty: none
        QTest::addColumn<bool>("usable");

        const QByteArray good =
            ",\"signature\":\"" + sign(publisher_, messageOf(kVersion, kDigest)).toLatin1() + '"';
        const QString pk = publisher_.publicKey;
        QTest::newRow("signed") << true << pk << good << true;
        QTest::newRow("key set, no signature") << true << pk << QByteArray() << false;
        QTest::newRow("key set, signature not a text")
            << true << pk << QByteArray(",\"signature\":null") << false;
        QTest::newRow("key set, signed for another version")
            << true << pk
            << ",\"signature\":\"" + sign(publisher_, messageOf("1.0.98+130", kDigest)).toLatin1() +
                   '"'
            << false;
        QTest::newRow("malformed key refuses a good signature") << true << "AAAA" << good << false;
        QTest::newRow("no key, no signature") << false << QString() << QByteArray() << true;
        QTest::newRow("no key, junk signature ignored")
            << false << QString() << QByteArray(",\"signature\":42") << true;
    }
    void manifest() {
        QFETCH(bool, withKey);
        QFETCH(QString, key);
        QFETCH(QByteArray, signatureMember);
        QFETCH(bool, usable);
        const QByteArray body = "{\"version\":\"" + kVersion.toUtf8() +
                                "\",\"file\":\"a.zip\",\"sha256\":\"" + kDigest.toUtf8() + '"' +
                                signatureMember + '}';
        const auto update = velka::services::readManifest(
            body, "https://dl.example/pc/", withKey ? std::optional(key) : std::nullopt);
        QCOMPARE(update.has_value(), usable);
        if (usable)
            QCOMPARE(*update, (AppUpdate{"https://dl.example/pc/", kVersion, "a.zip", kDigest}));
    }

    // Runs before any other case reads a malformed key: the line comes once per run.
    void keyFromTheSettings() {
        QStringList lines;
        velka::setConsoleSink([&lines](const QString &line) { lines << line; });

        velka::config::DesktopEnv::resetForTests();
        QCOMPARE(velka::services::updatePublicKeySetting(), std::nullopt);
        velka::config::DesktopEnv::loadFromText("API_KEY=k");
        QCOMPARE(velka::services::updatePublicKeySetting(), std::nullopt);
        velka::config::DesktopEnv::loadFromText("UPDATE_PUBLIC_KEY=" + publisher_.publicKey);
        QCOMPARE(velka::services::updatePublicKeySetting(), publisher_.publicKey);
        QVERIFY(lines.isEmpty());

        // Kept as it is, so that nothing verifies under it, and said once however often read.
        velka::config::DesktopEnv::loadFromText("UPDATE_PUBLIC_KEY=" + base64Of(31));
        QCOMPARE(velka::services::updatePublicKeySetting(), base64Of(31));
        velka::config::DesktopEnv::loadFromText("UPDATE_PUBLIC_KEY=");
        QCOMPARE(velka::services::updatePublicKeySetting(), QString());
        velka::setConsoleSink({});
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains("UPDATE_PUBLIC_KEY"));
        QVERIFY(!lines[0].contains(base64Of(31)));
    }

    void findUpdateAgainstTheSim_data() {
        QTest::addColumn<QString>("simSigner"); // "publisher", "stranger" or "" (unsigned)
        QTest::addColumn<QString>("clientKey"); // "publisher", "malformed" or "" (not set)
        QTest::addColumn<bool>("found");

        QTest::newRow("signed, key of the same pair") << "publisher"
                                                      << "publisher" << true;
        QTest::newRow("signed by another pair") << "stranger"
                                                << "publisher" << false;
        QTest::newRow("key set, manifests unsigned") << ""
                                                     << "publisher" << false;
        QTest::newRow("no key, manifests signed") << "publisher"
                                                  << "" << true;
        QTest::newRow("no key, manifests unsigned") << ""
                                                    << "" << true;
        QTest::newRow("malformed key") << "publisher"
                                       << "malformed" << false;
    }
    void findUpdateAgainstTheSim() {
        QFETCH(QString, simSigner);
        QFETCH(QString, clientKey);
        QFETCH(bool, found);

        const auto pairNamed = [this](const QString &name) {
            return name == u"publisher" ? publisher_ : stranger_;
        };
        velka::sim::SimOptions options;
        options.offerVersion = kVersion;
        if (!simSigner.isEmpty())
            options.updateSigningKey = pairNamed(simSigner).secretKey;
        QVERIFY(fixture_.start(options));
        const QStringList locations = fixture_.sim->updateLocations();
        QString settings = fixture_.updateSettings();
        if (clientKey == u"malformed")
            settings += "UPDATE_PUBLIC_KEY=" + base64Of(33);
        else if (!clientKey.isEmpty())
            settings += "UPDATE_PUBLIC_KEY=" + pairNamed(clientKey).publicKey;
        fixture_.loadSettings(settings);

        const auto result = velka::test::awaitOnce<std::optional<AppUpdate>>(
            [this](auto done) { velka::services::findUpdate(this, std::move(done)); });
        QVERIFY(result);
        QCOMPARE(result->has_value(), found);
        // A refused manifest counts as a failed location: the second one is asked too.
        QCOMPARE(fixture_.sim->requestCount("/updates/secondary/pc/version.json") > 0, !found);
        if (found) {
            QCOMPARE((*result)->manifestBase, locations.first());
            QCOMPARE((*result)->version, kVersion);
        }
    }
};

QTEST_GUILESS_MAIN(UpdateSignatureTest)
#include "test_update_signature.moc"
