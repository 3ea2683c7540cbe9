/*
 * Checks the pieces an update search rests on: comparing versions, finding the running version,
 * reading a manifest and listing the places to look. Most slots are table driven, with the rules
 * spelled out by the rows. The settings and the application version are shared by the whole
 * process, so a slot that depends on them sets or clears them itself before checking.
 */
#include "config/desktop_env.h"
#include "services/update_finder.h"

#include "json_fixture.h"

#include <QTest>

using velka::models::AppUpdate;
using velka::services::isNewerVersion;

class UpdateVersionTest : public QObject {
    Q_OBJECT
private slots:
    // The rows describe a comparison of numeric pieces, split at "." and "+", from left to right.
    // The first difference decides, and a piece that is missing or unreadable counts as 0.
    void newer_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");

        QTest::newRow("newer patch and build") << "1.0.99+131"
                                               << "1.0.98+130" << true;
        QTest::newRow("newer build only") << "1.0.98+131"
                                          << "1.0.98+130" << true;
        QTest::newRow("numeric, not textual") << "1.0.10"
                                              << "1.0.9" << true;
        // The candidate's missing fourth piece is 0, and 0 is below 130, so a version without a
        // build number does not replace the same version with one.
        QTest::newRow("missing build counts as 0") << "1.0.98"
                                                   << "1.0.98+130" << false;
        QTest::newRow("trailing zero does not matter") << "1.0.98+0"
                                                       << "1.0.98" << false;
        QTest::newRow("equal") << "1.0.98+130"
                               << "1.0.98+130" << false;
        QTest::newRow("older") << "1.0.97+200"
                               << "1.0.98+130" << false;
        QTest::newRow("major wins") << "2"
                                    << "1.99.99+999" << true;
        QTest::newRow("longer list with a non-zero tail") << "1.0.98.0.1"
                                                          << "1.0.98" << true;
        // "3-beta" does not parse as a whole, so the candidate compares as 1.0.0 and not as 1.0.3.
        QTest::newRow("piece that does not parse is 0") << "1.0.3-beta"
                                                        << "1.0.0" << false;
        // Only the bad piece becomes 0: 1.x.1 compares as 1.0.1, and the pieces after it still
        // count.
        QTest::newRow("non-parsing piece against 0") << "1.x.1"
                                                     << "1.0.0" << true;
        QTest::newRow("empty pieces") << "1..1"
                                      << "1.0.0" << true;
        QTest::newRow("empty candidate") << ""
                                         << "0.0.1" << false;
        // Twenty nines do not fit into 64 bits. The piece becomes 0 rather than wrapping or being
        // capped, and 0 is below 1.
        QTest::newRow("piece out of range is 0") << "1.99999999999999999999"
                                                 << "1.1" << false;
        QTest::newRow("plus separator as a dot") << "1+1"
                                                 << "1.0" << true;
    }
    void newer() {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(candidate, current), newer);
    }

    // The host's version (on Windows the executable's version resource) wins over this build's.
    void runningVersion() {
        // This literal has to follow the version built into the code under test whenever that
        // changes.
        QCOMPARE(velka::services::runningVersion(), "1.0.98+130");
        QCoreApplication::setApplicationVersion("1.0.99+131");
        QCOMPARE(velka::services::runningVersion(), "1.0.99+131");
        // Clearing the version must bring the built-in one back, and it also keeps the value set
        // above from reaching later slots.
        QCoreApplication::setApplicationVersion({});
        QCOMPARE(velka::services::runningVersion(), "1.0.98+130");
    }

    // A manifest is usable only when version, file and sha256 are all present as texts. Anything
    // else, down to a body that is not JSON, gives an empty optional.
    void manifest_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("usable");

        QTest::newRow("complete, extra keys ignored")
            << QByteArray("{'version':'1.0.99+131','file':'Velka-1.0.99.zip',"
                          "'sha256':'AB12','notes':'x'}")
            << true;
        QTest::newRow("missing sha256")
            << QByteArray("{'version':'1.0.99+131','file':'a.zip'}") << false;
        QTest::newRow("version not a text")
            << QByteArray("{'version':1.1,'file':'a.zip','sha256':'ab'}") << false;
        QTest::newRow("null file")
            << QByteArray("{'version':'1','file':null,'sha256':'ab'}") << false;
        QTest::newRow("not an object") << QByteArray("['1.0.99+131']") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
        QTest::newRow("truncated") << QByteArray("{'version':'1.0.99+131','fi") << false;
        // The byte 0xFF cannot occur in UTF-8, so the body is refused although its structure and
        // its three keys are in order.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"version\":\"1\xff\",\"file\":\"a\","
                                                     "\"sha256\":\"b\"}")
                                       << false;
    }
    void manifest() {
        QFETCH(QByteArray, body);
        QFETCH(bool, usable);
        const auto update = velka::services::readManifest(jsonText(body), "https://dl.example/pc/");
        QCOMPARE(update.has_value(), usable);
        // The expected update is written out here, so it fits just the one usable row; a second
        // usable row would need its own column. The location passed in comes back as the first
        // member, and the hash keeps its upper case.
        if (usable)
            QCOMPARE(*update, (AppUpdate{"https://dl.example/pc/", "1.0.99+131", "Velka-1.0.99.zip",
                                         "AB12"}));
    }

    // Settings become a list in the order 1, 2, with a slash added at the end where it is missing.
    // An unusable entry is dropped without an error, so the second location can move up to the
    // front.
    void locations_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("locations");

        QTest::newRow("both, slash added")
            << "UPDATE_BASE_URL_1=https://dl.example/pc/\nUPDATE_BASE_URL_2=https://www.example/pc"
            << QStringList{"https://dl.example/pc/", "https://www.example/pc/"};
        QTest::newRow("plain http on loopback only")
            << "UPDATE_BASE_URL_1=http://dl.example/pc/\n"
               "UPDATE_BASE_URL_2=http://127.0.0.1:47600/updates/secondary"
            << QStringList{"http://127.0.0.1:47600/updates/secondary/"};
        QTest::newRow("localhost and IPv6 loopback")
            << "UPDATE_BASE_URL_1=http://localhost:1/pc\nUPDATE_BASE_URL_2=http://[::1]:2/pc/"
            << QStringList{"http://localhost:1/pc/", "http://[::1]:2/pc/"};
        QTest::newRow("other schemes and junk left out")
            << "UPDATE_BASE_URL_1=file:///tmp/pc/\nUPDATE_BASE_URL_2=not a url" << QStringList{};
        QTest::newRow("first missing") << "UPDATE_BASE_URL_2=https://www.example/pc/"
                                       << QStringList{"https://www.example/pc/"};
        QTest::newRow("empty value") << "UPDATE_BASE_URL_1=\nAPI_KEY=k" << QStringList{};
    }
    void locations() {
        QFETCH(QString, settings);
        QFETCH(QStringList, locations);
        velka::config::DesktopEnv::loadFromText(settings);
        QCOMPARE(velka::services::updateLocations(), locations);
    }

    // The reset is needed because the settings loaded for the last row of locations() would
    // otherwise still be in place.
    void noSettingsMeansNoLocations() {
        velka::config::DesktopEnv::resetForTests();
        QCOMPARE(velka::services::updateLocations(), QStringList{});
    }
};

QTEST_GUILESS_MAIN(UpdateVersionTest)
#include "test_update_version.moc"
