/*
 * Checks how the API address, the key and the request headers are derived from the loaded
 * settings. Each test puts env text into the shared static DesktopEnv store and reads it back
 * through ApiConfig, so a result depends on the latest load. Console output is collected in a list
 * around each test, which lets the address rows compare the logged line as well as the returned
 * value.
 */
#include "config/api_config.h"
#include "config/desktop_env.h"
#include "console_log.h"

#include <QTest>

using velka::config::ApiConfig;
using velka::config::DesktopEnv;

class ApiConfigTest : public QObject {
    Q_OBJECT

    QStringList lines_;

private slots:
    // Qt Test calls init before each data row too, so lines_ holds only what the current row
    // logged.
    void init() {
        lines_.clear();
        velka::setConsoleSink([this](const QString &line) { lines_ << line; });
    }
    // The sink lambda captures this, so it is replaced after each row and cannot outlive the test
    // object.
    void cleanup() { velka::setConsoleSink({}); }

    void readingBeforeLoadingFails() {
        // The store is static and may still hold another test's settings, hence the explicit
        // reset.
        DesktopEnv::resetForTests();
        QVERIFY_THROWS_EXCEPTION(velka::config::EnvNotInitializedError, ApiConfig::baseUrl());
        QVERIFY_THROWS_EXCEPTION(velka::config::EnvNotInitializedError, ApiConfig::apiKey());
    }

    void baseUrl_data() {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("line");
        QTest::newRow("from settings")
            << "API_BASE_URL=https://api.example.test"
            << "https://api.example.test"
            << "🌐 [API Config] .env에서 URL 사용: https://api.example.test";
        QTest::newRow("absent") << "" << ApiConfig::localDevelopmentUrl()
                                << "🌐 [API Config] 로컬 서버 사용: " +
                                       ApiConfig::localDevelopmentUrl();
        QTest::newRow("empty behaves like absent")
            << "API_BASE_URL=" << ApiConfig::localDevelopmentUrl()
            << "🌐 [API Config] 로컬 서버 사용: " + ApiConfig::localDevelopmentUrl();
    }
    void baseUrl() {
        QFETCH(QString, env);
        QFETCH(QString, expected);
        QFETCH(QString, line);
        DesktopEnv::loadFromText(env);
        QCOMPARE(ApiConfig::baseUrl(), expected);
        QCOMPARE(ApiConfig::baseUrl(), expected);
        // Every read logs its own line.
        QCOMPARE(lines_, QStringList({line, line}));
    }

    // API_KEY_APP is tried first, then API_KEY, then decodeKey() without an argument. An empty
    // value counts as absent, so "API_KEY_APP=" followed by "API_KEY=plain" gives "plain".
    void apiKeyPrecedence_data() {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("expected");
        QTest::newRow("app key overrides") << "API_KEY_APP=app\nAPI_KEY=plain"
                                           << "app";
        QTest::newRow("empty app key falls through") << "API_KEY_APP=\nAPI_KEY=plain"
                                                     << "plain";
        QTest::newRow("only API_KEY") << "API_KEY=plain"
                                      << "plain";
        // Comparing with decodeKey() itself keeps the row valid whether or not the build's own
        // constant yields a key.
        QTest::newRow("empty API_KEY falls to fallback") << "API_KEY=" << ApiConfig::decodeKey();
        QTest::newRow("none falls to fallback") << "" << ApiConfig::decodeKey();
    }
    void apiKeyPrecedence() {
        QFETCH(QString, env);
        QFETCH(QString, expected);
        DesktopEnv::loadFromText(env);
        QCOMPARE(ApiConfig::apiKey(), expected);
    }

    void decodeKey_data() {
        QTest::addColumn<QByteArray>("constant");
        QTest::addColumn<QString>("expected");
        const QByteArray key = "abcDEF123-xyz-0000000000000000000000000000a";
        QTest::newRow("valid 60-character constant") << key.toBase64() << QString::fromLatin1(key);
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("not base64") << QByteArray("!!!!") << QString();
        // Valid base64 is not enough: the decoded bytes must also pass as a key, otherwise the
        // result is empty.
        QTest::newRow("decodes to non-key bytes")
            << QByteArray("a2V5IHdpdGggc3BhY2U=") << QString();
    }
    void decodeKey() {
        QFETCH(QByteArray, constant);
        QFETCH(QString, expected);
        // Base64 writes three bytes as four characters, so 60 characters stand for 43 to 45 bytes.
        if (QTest::currentDataTag() == QLatin1String("valid 60-character constant"))
            QCOMPARE(constant.size(), 60);
        QCOMPARE(ApiConfig::decodeKey(constant.constData()), expected);
    }

    void headersCarryKeyOnlyWhenPresent() {
        DesktopEnv::loadFromText("API_KEY=k-1");
        QCOMPARE(
            ApiConfig::headers(),
            (velka::config::HeaderMap{{"Content-Type", "application/json"}, {"x-api-key", "k-1"}}));
        // Headers without a key can be seen only if the fallback is empty; a build that yields a
        // key skips this part.
        if (ApiConfig::decodeKey().isEmpty()) {
            DesktopEnv::loadFromText("");
            QCOMPARE(ApiConfig::headers(),
                     (velka::config::HeaderMap{{"Content-Type", "application/json"}}));
        }
    }

    void headersAreIndependentCopies() {
        DesktopEnv::loadFromText("API_KEY=k-1");
        auto first = ApiConfig::headers();
        const auto second = ApiConfig::headers();
        // The insert must not show in a map taken earlier or later, or one request's token would
        // travel with others.
        first.insert("Authorization", "Bearer t");
        QVERIFY(!second.contains("Authorization"));
        QVERIFY(!ApiConfig::headers().contains("Authorization"));
    }
};

QTEST_GUILESS_MAIN(ApiConfigTest)
#include "test_api_config.moc"
