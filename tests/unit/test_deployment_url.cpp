/*
 * Checks which update addresses from the settings are accepted: https with a host, or plain http
 * if the host is the local machine. Each test loads env text into DesktopEnv and asks
 * secureDeploymentUrl for a key; a refused or absent value comes back as an empty optional.
 */
#include "config/deployment_url.h"
#include "config/desktop_env.h"

#include <QTest>

class DeploymentUrlTest : public QObject {
    Q_OBJECT
private slots:
    void onlySecureUrlsAreUsed_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://updates.example.test/velka" << true;
        QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:47600/updates/primary" << true;
        QTest::newRow("http on another loopback") << "http://127.3.4.5/x" << true;
        QTest::newRow("http on localhost") << "http://LOCALHOST:8080" << true;
        QTest::newRow("http on ::1") << "http://[::1]:8080/x" << true;
        QTest::newRow("plain http elsewhere") << "http://updates.example.test/velka" << false;
        // A check of the text's beginning would let this name through, so the host has to be
        // compared as a whole.
        QTest::newRow("http on a name that starts like loopback")
            << "http://127.0.0.1.example.test" << false;
        QTest::newRow("file scheme") << "file:///etc/passwd" << false;
        // The third slash already starts the path, which leaves the host empty.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("not a URL") << "::::" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlySecureUrlsAreUsed() {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        velka::config::DesktopEnv::loadFromText("UPDATE_BASE_URL_1=" + value);
        const auto url = velka::config::secureDeploymentUrl("UPDATE_BASE_URL_1");
        QCOMPARE(url.has_value(), accepted);
        if (accepted)
            QCOMPARE(url->toString(), QUrl(value).toString());
    }

    void absentKeyIsNone() {
        velka::config::DesktopEnv::loadFromText("");
        QVERIFY(!velka::config::secureDeploymentUrl("UPDATE_BASE_URL_2").has_value());
    }
};

QTEST_GUILESS_MAIN(DeploymentUrlTest)
#include "test_deployment_url.moc"
