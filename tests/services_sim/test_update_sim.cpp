// The update finder against velka-sim's two update locations over loopback.
#include "services/update_finder.h"
#include "sim_fixture.h"

#include <QUrl>

using namespace std::chrono_literals;
using velka::models::AppUpdate;

class UpdateSimTest : public QObject {
    Q_OBJECT

    SimFixture fixture_;

    std::optional<std::optional<AppUpdate>> find() {
        velka::services::UpdateFinderOptions options;
        options.perLocation = 500ms;
        return awaitOnce<std::optional<AppUpdate>>(
            [&](auto done) { velka::services::findUpdate(this, std::move(done), options); });
    }

    int manifestRequests(const QString &location) const {
        return fixture_.sim->requestCount(QUrl(fixture_.updateLocation(location)).path() +
                                          "version.json");
    }

private slots:
    void cleanup() { fixture_.stop(); }

    void locations_data() {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("primaryFault");
        QTest::addColumn<QString>("secondaryFault");
        QTest::addColumn<QString>("foundAt"); // "" for no update
        QTest::addColumn<bool>("secondaryAsked");

        const QString newer = "1.0.99+131";
        QTest::newRow("newer at the first location") << newer << ""
                                                     << ""
                                                     << "primary" << false;
        QTest::newRow("newer build number only") << "1.0.98+131"
                                                 << ""
                                                 << ""
                                                 << "primary" << false;
        QTest::newRow("same version: nothing, second not asked") << ""
                                                                 << ""
                                                                 << ""
                                                                 << "" << false;
        QTest::newRow("older version: nothing, second not asked") << "1.0.97+200"
                                                                  << ""
                                                                  << ""
                                                                  << "" << false;
        QTest::newRow("first answers 404") << newer << "status:404"
                                           << ""
                                           << "secondary" << true;
        QTest::newRow("first answers 500") << newer << "status:500"
                                           << ""
                                           << "secondary" << true;
        QTest::newRow("first times out") << newer << "delay:3000"
                                         << ""
                                         << "secondary" << true;
        QTest::newRow("first drips past its limit") << newer << "stall:700"
                                                    << ""
                                                    << "secondary" << true;
        QTest::newRow("first drops the connection") << newer << "drop"
                                                    << ""
                                                    << "secondary" << true;
        QTest::newRow("first truncates") << newer << "truncate"
                                         << ""
                                         << "secondary" << true;
        QTest::newRow("first malformed") << newer << "malformed"
                                         << ""
                                         << "secondary" << true;
        QTest::newRow("both fail") << newer << "status:503"
                                   << "drop"
                                   << "" << true;
        QTest::newRow("first fails, second older") << "1.0.1+1"
                                                   << "status:404"
                                                   << ""
                                                   << "" << true;
    }
    void locations() {
        QFETCH(QString, offered);
        QFETCH(QString, primaryFault);
        QFETCH(QString, secondaryFault);
        QFETCH(QString, foundAt);
        QFETCH(bool, secondaryAsked);

        velka::sim::SimOptions options;
        options.offerVersion = offered;
        QVERIFY(fixture_.start(options));
        QVERIFY(fixture_.fault("update-primary-manifest", primaryFault));
        QVERIFY(fixture_.fault("update-secondary-manifest", secondaryFault));

        const auto found = find();
        QVERIFY(found);
        // The service records a request once it has answered it (not yet for the delayed
        // one), and Qt sends a request again once when a kept-alive connection drops unanswered.
        if (!primaryFault.startsWith("delay"))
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
        QCOMPARE(update.manifestBase, fixture_.updateLocation(foundAt));
        QCOMPARE(update.version, offered);
        QCOMPARE(update.file, fixture_.sim->updateArchiveName());
        QCOMPARE(update.sha256.size(), 64);

        const auto request = fixture_.sim->lastRequest();
        QCOMPARE(request.header("cache-control"), "no-cache");
        QVERIFY(!request.hasHeader("x-api-key"));
        QVERIFY(!request.hasHeader("authorization"));
    }

    void noReachableLocation() {
        QVERIFY(fixture_.start());
        fixture_.sim->stop();
        const auto found = find();
        QVERIFY(found);
        QVERIFY(!found->has_value());
    }
};

QTEST_GUILESS_MAIN(UpdateSimTest)
#include "test_update_sim.moc"
