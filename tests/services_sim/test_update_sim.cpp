// The update finder against velka-sim's two update locations over loopback.
#include "client_sim_fixture.h"
#include "config/desktop_env.h"
#include "service_fault_rows.h"
#include "services/update_finder.h"

#include <QFile>
#include <QUrl>

using namespace std::chrono_literals;
using velka::models::AppUpdate;

// Checks which of two update locations the finder asks, in what order, and what it reports. Each
// test calls start() itself, which brings up the simulator and then loads settings that point both
// locations at its port. The table test arms a fault per location, runs the finder around its
// deadline, and reads the simulator's request counts to see whether the second location was asked.
// A valid answer from the first location ends the search even when it offers nothing newer; only a
// failed answer leads on to the second.
class UpdateSimTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;

    // The simulator serves the update locations on the demo settings' paths, on its own port.
    QString updateLocation(const QString &which) const {
        QFile file(QStringLiteral(VELKA_DEMO_ENV));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", VELKA_DEMO_ENV);
        const auto settings = velka::config::parseEnvText(QString::fromUtf8(file.readAll()));
        const QString key = which == u"primary" ? "UPDATE_BASE_URL_1" : "UPDATE_BASE_URL_2";
        // Only the path is kept from the configured address. The closing slash matters because
        // manifestRequests() appends version.json directly: /a/ gives /a/version.json, while /a
        // would give /aversion.json.
        QString path = QUrl(settings.value(key)).path();
        if (!path.endsWith(u'/'))
            path += u'/';
        return fixture_.sim->baseUrl() + path;
    }

    // Called from the tests and not from an init slot, because the simulator options differ by
    // row. The simulator has to be running before the settings are written, since they contain its
    // base address.
    bool start(const velka::sim::SimOptions &options = {}) {
        if (!fixture_.start(options))
            return false;
        velka::config::DesktopEnv::loadFromText(
            "API_BASE_URL=" + fixture_.sim->baseUrl() + "\nAPI_KEY=" + ClientSimFixture::kApiKey +
            "\nUPDATE_BASE_URL_1=" + updateLocation("primary") +
            "\nUPDATE_BASE_URL_2=" + updateLocation("secondary"));
        return true;
    }

    // Requests are counted by path, so the scheme, host and port are stripped from the location
    // first.
    int manifestRequests(const QString &location) const {
        return fixture_.sim->requestCount(QUrl(updateLocation(location)).path() + "version.json");
    }

private slots:
    void cleanup() { fixture_.stop(); }

    void locations_data() {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("primaryFault");
        QTest::addColumn<Timing>("timing"); // of the first location's answer
        QTest::addColumn<QString>("secondaryFault");
        QTest::addColumn<QString>("foundAt"); // "" for no update
        QTest::addColumn<bool>("secondaryAsked");

        const QString newer = "1.0.99+131";
        // Stands for no offered version, no fault or no expected location, depending on the column
        // it fills.
        const QString none;
        const Timing prompt = Timing::Prompt;
        QTest::newRow("newer at the first location")
            << newer << none << prompt << none << "primary" << false;
        QTest::newRow("newer build number only")
            << "1.0.98+131" << none << prompt << none << "primary" << false;
        QTest::newRow("same version: nothing, second not asked")
            << none << none << prompt << none << none << false;
        // The version outranks the build number: 1.0.97+200 is not offered although its build is
        // above the 131 that counts as newer with 1.0.98.
        QTest::newRow("older version: nothing, second not asked")
            << "1.0.97+200" << none << prompt << none << none << false;
        QTest::newRow("first answers 404")
            << newer << "status:404" << prompt << none << "secondary" << true;
        QTest::newRow("first answers 500")
            << newer << "status:500" << prompt << none << "secondary" << true;
        QTest::newRow("first slow but within its limit")
            << newer << "stall:40" << prompt << none << "primary" << false;
        QTest::newRow("first times out")
            << newer << "delay:600000" << Timing::NeverAnswers << none << "secondary" << true;
        QTest::newRow("first drips past its limit")
            << newer << "stall:600000" << Timing::Drips << none << "secondary" << true;
        QTest::newRow("first drops the connection")
            << newer << "drop" << prompt << none << "secondary" << true;
        QTest::newRow("first truncates")
            << newer << "truncate" << prompt << none << "secondary" << true;
        QTest::newRow("first malformed")
            << newer << "malformed" << prompt << none << "secondary" << true;
        QTest::newRow("both fail") << newer << "status:503" << prompt << "drop" << none << true;
        // The second location answers properly here, so it is asked, but its version is too old to
        // be an update.
        QTest::newRow("first fails, second older")
            << "1.0.1+1"
            << "status:404" << prompt << none << none << true;
    }
    void locations() {
        QFETCH(QString, offered);
        QFETCH(QString, primaryFault);
        QFETCH(Timing, timing);
        QFETCH(QString, secondaryFault);
        QFETCH(QString, foundAt);
        QFETCH(bool, secondaryAsked);

        velka::sim::SimOptions options;
        // One version is set for the whole simulator, so the version cannot tell which location
        // answered; manifestBase does that below.
        options.offerVersion = offered;
        QVERIFY(start(options));
        QVERIFY(fixture_.fault("update-primary-manifest", primaryFault));
        QVERIFY(fixture_.fault("update-secondary-manifest", secondaryFault));

        // Eight seconds for each location.
        const auto found = awaitAroundDeadline<std::optional<AppUpdate>>(
            *fixture_.sim, timing, 8s,
            [this](auto done) { velka::services::findUpdate(this, std::move(done)); });
        // Two optionals are nested: the outer one says that the finder called back at all, the
        // inner one whether it found an update.
        QVERIFY(found);
        // The service records a request once it has answered it (not yet for the delayed
        // one), and Qt sends a request again once when a kept-alive connection drops unanswered.
        if (timing != Timing::NeverAnswers)
            QVERIFY(manifestRequests("primary") >= 1);
        if (secondaryAsked)
            QVERIFY(manifestRequests("secondary") >= 1);
        else
            QCOMPARE(manifestRequests("secondary"), 0);
        if (foundAt.isEmpty()) {
            QVERIFY(!found->has_value());
            return;
        }
        QVERIFY(found->has_value());
        const AppUpdate &update = **found;
        QCOMPARE(update.manifestBase, updateLocation(foundAt));
        QCOMPARE(update.version, offered);
        QCOMPARE(update.file, fixture_.sim->updateArchiveName());
        // A SHA-256 digest is 32 bytes, written as two hex digits each.
        QCOMPARE(update.sha256.size(), 64);

        // start() does put an API key in the settings, so these checks show that the finder does
        // not send it to an update location.
        const auto request = fixture_.sim->lastRequest();
        QCOMPARE(request.header("cache-control"), "no-cache");
        QVERIFY(!request.hasHeader("x-api-key"));
        QVERIFY(!request.hasHeader("authorization"));
    }

    void noReachableLocation() {
        QVERIFY(start());
        // The settings still name the port the simulator has just left, so both locations refuse
        // the connection. The finder must still call back, with no update.
        fixture_.sim->stop();
        const auto found = velka::test::awaitOnce<std::optional<AppUpdate>>(
            [this](auto done) { velka::services::findUpdate(this, std::move(done)); });
        QVERIFY(found);
        QVERIFY(!found->has_value());
    }
};

QTEST_GUILESS_MAIN(UpdateSimTest)
#include "test_update_sim.moc"
