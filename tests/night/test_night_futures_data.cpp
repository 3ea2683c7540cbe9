// The night futures answers in tables: which answers count, how numbers, times and points are
// read, the index cells, and the page's formats, Korea time included on any machine's zone.
#include "desktop/night/night_futures_format.h"
#include "models/night_futures.h"

#include <QTest>
#include <QTimeZone>

using velka::models::Json;
using velka::models::NightFuturesData;
namespace night = velka::models::night;
namespace format = velka::desktop::night;

Q_DECLARE_METATYPE(Json)

class TestNightFuturesData : public QObject {
    Q_OBJECT

private slots:
    // An empty optional means the value was not readable, so a wrong reading of 0 fails the row
    // instead of passing as "nothing there".
    void number_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<double>>("read");
        QTest::newRow("number") << R"({"v": 2350.5})" << std::optional<double>(2350.5);
        QTest::newRow("integer") << R"({"v": 12})" << std::optional<double>(12);
        QTest::newRow("decimal text") << R"({"v": "2350.25"})" << std::optional<double>(2350.25);
        // Blanks around a figure are ignored, so " 12 " reads as 12.
        QTest::newRow("text with spaces") << R"({"v": " 12 "})" << std::optional<double>(12);
        QTest::newRow("not a number") << R"({"v": "abc"})" << std::optional<double>();
        QTest::newRow("null") << R"({"v": null})" << std::optional<double>();
        QTest::newRow("missing") << R"({})" << std::optional<double>();
        // Text conversions often take "NaN" as a number and turn "1e999" into infinity. Both must
        // come out as no value, so neither can reach a price or a sum.
        QTest::newRow("NaN text") << R"({"v": "NaN"})" << std::optional<double>();
        QTest::newRow("too large") << R"({"v": "1e999"})" << std::optional<double>();
        // A JSON true is not counted as 1; numbers and numeric text are what these rows accept.
        QTest::newRow("boolean") << R"({"v": true})" << std::optional<double>();
    }
    void number() {
        QFETCH(QString, json);
        QFETCH(std::optional<double>, read);
        const Json object = Json::parse(json.toStdString());
        // The "missing" row has no "v" at all, so number() must also cope with what member() gives
        // for an absent key.
        QCOMPARE(night::number(velka::models::member(object, "v")), read);
    }

    // An answer counts when it is an object, its status is one of the known upper-case words and
    // its points are an array. The array may be empty, since a session without trades is still an
    // answer.
    void futuresAnswer_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ready") << R"({"status": "READY", "points": []})" << true;
        QTest::newRow("empty, no points") << R"({"status": "EMPTY", "points": []})" << true;
        QTest::newRow("unconfigured") << R"({"status": "UNCONFIGURED", "points": []})" << true;
        // A status outside the known words fails the whole answer, even though its points are well
        // formed.
        QTest::newRow("unknown status") << R"({"status": "OPEN", "points": []})" << false;
        QTest::newRow("lower case") << R"({"status": "ready", "points": []})" << false;
        QTest::newRow("status a number") << R"({"status": 1, "points": []})" << false;
        // The points array is required even when it would hold nothing: leaving it out is not the
        // same as sending [].
        QTest::newRow("no points") << R"({"status": "READY"})" << false;
        QTest::newRow("points an object") << R"({"status": "READY", "points": {}})" << false;
        QTest::newRow("an array") << R"([])" << false;
    }
    void futuresAnswer() {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QCOMPARE(night::isValidFutures(Json::parse(json.toStdString())), valid);
    }

    // Points keep their order; one without a minute or a price is skipped.
    void points() {
        // Eight entries go in and three come out: the first, the second and the last. The other
        // five lack a readable price ("n/a", or none), lack a readable minute (none, or "not a
        // time"), or are not objects.
        const Json futures = Json::parse(R"({"status": "READY", "points": [
            {"snapshotMinute": "2024-03-14T12:00:00Z", "price": 350.25, "change": 1.5,
             "changeRate": 0.43, "tradedAt": "2024-03-14T12:00:31Z"},
            {"snapshotMinute": "2024-03-14T12:01:00Z", "price": "350.75"},
            {"snapshotMinute": "2024-03-14T12:02:00Z", "price": "n/a"},
            {"snapshotMinute": "2024-03-14T12:03:00Z"},
            {"price": 351},
            {"snapshotMinute": "not a time", "price": 351},
            "a text",
            {"snapshotMinute": "2024-03-14T21:04:00+09:00", "price": 351.5, "tradedAt": 5,
             "change": "x"}
        ]})");
        const QList<velka::models::NightFuturePoint> points = night::points(futures);
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[0].price, 350.25);
        QCOMPARE(points[0].change, std::optional<double>(1.5));
        QCOMPARE(points[0].changeRate, std::optional<double>(0.43));
        QCOMPARE(points[0].tradedAt, std::optional<QString>(u"2024-03-14T12:00:31Z"_qs));
        // The second price was sent as text and is read by the same rule as a plain number.
        QCOMPARE(points[1].price, 350.75);
        // A missing change stays empty and is not filled in with 0 or worked out from the
        // neighbouring prices.
        QCOMPARE(points[1].change, std::nullopt);
        // The offset in the text counts: 21:04 at +09:00 less nine hours is 12:04 UTC.
        QCOMPARE(points[2].snapshotMinute.toUTC(),
                 QDateTime(QDate(2024, 3, 14), QTime(12, 4), QTimeZone::utc()));
        // Only the minute and the price decide whether a point is kept. Here a numeric tradedAt is
        // turned into the text "5" and the unreadable change is left empty, while the point itself
        // stays.
        QCOMPARE(points[2].tradedAt, std::optional<QString>(u"5"_qs));
        QCOMPARE(points[2].change, std::nullopt);
    }

    void indicesAnswer_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        // The value goes in without quotes of its own, so the caller decides its JSON type:
        // "38000" makes a number, and "\"38000.5\"" makes a text.
        const auto row = [](const char *code, const char *provider, const char *value) {
            return QStringLiteral(
                       R"({"index_code": "%1", "source_provider": "%2", "index_value": %3, "change_rate": 0.5})")
                .arg(QLatin1String(code), QLatin1String(provider), QLatin1String(value));
        };
        // These three rows make the smallest valid answer; the cases below each leave one out,
        // spoil one or add to them.
        const QString spx = row("US500", "KIS", "5100.5");
        const QString ixic = row("IXIC", "KIS", "16000");
        const QString dji = row("DJI", "KIS", "38000");
        QTest::newRow("all three")
            << u"["_qs + spx + u","_qs + ixic + u","_qs + dji + u"]"_qs << true;
        QTest::newRow("value as text")
            << u"["_qs + spx + u","_qs + ixic + u","_qs + row("DJI", "KIS", "\"38000.5\"") + u"]"_qs
            << true;
        // Two good indices are not enough, as the answer is judged as a whole.
        QTest::newRow("no DJI") << u"["_qs + spx + u","_qs + ixic + u"]"_qs << false;
        // Zero is a readable number but does not count as an index level, so one such row fails
        // the answer.
        QTest::newRow("DJI at 0") << u"["_qs + spx + u","_qs + ixic + u","_qs +
                                         row("DJI", "KIS", "0") + u"]"_qs
                                  << false;
        // The code and the value are both fine here; the row fails to count only because of its
        // provider.
        QTest::newRow("IXIC from elsewhere only")
            << u"["_qs + spx + u","_qs + row("IXIC", "YAHOO", "16000") + u","_qs + dji + u"]"_qs
            << false;
        // Extra entries do no harm: the row from the other provider and the bare 7 are passed
        // over, and the KIS row for IXIC is still found behind them.
        QTest::newRow("IXIC from elsewhere and from KIS")
            << u"["_qs + spx + u","_qs + row("IXIC", "YAHOO", "1") + u","_qs + ixic + u","_qs +
                   dji + u", 7]"_qs
            << true;
        QTest::newRow("an object") << u"{}"_qs << false;
    }
    void indicesAnswer() {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QCOMPARE(night::isValidIndices(Json::parse(json.toStdString())), valid);
    }

    // A cell reads the first object from KIS with its code; another provider's is ignored.
    void indexCell() {
        const Json answer = Json::parse(R"([
            {"index_code": "IXIC", "source_provider": "YAHOO", "index_value": 1, "change_rate": 9},
            {"index_code": "IXIC", "source_provider": "KIS", "index_value": "16000.25",
             "change_rate": -0.4},
            {"index_code": "US500", "source_provider": "KIS", "index_value": 5100,
             "change_rate": "n/a"},
            3
        ])");
        // Only the bare 3 is dropped at this step. The other provider's object is still in the
        // list, because the choice by provider is made later, in indexQuote().
        const QList<Json> indices = night::indexObjects(answer);
        QCOMPARE(indices.size(), 3);
        const night::IndexQuote ixic = night::indexQuote(indices, u"IXIC"_qs);
        // The other provider's row comes first with 1 and 9, so a lookup by code alone would fail
        // here.
        QCOMPARE(ixic.value, std::optional<double>(16000.25));
        QCOMPARE(ixic.changeRate, std::optional<double>(-0.4));
        const night::IndexQuote spx = night::indexQuote(indices, u"US500"_qs);
        QCOMPARE(spx.value, std::optional<double>(5100));
        // The value and the rate are read separately, so an unreadable rate leaves the 5100
        // standing.
        QCOMPARE(spx.changeRate, std::nullopt);
        // A code that is not in the list gives an empty quote, not an error.
        QCOMPARE(night::indexQuote(indices, u"DJI"_qs).value, std::nullopt);
    }

    void sessionTimes() {
        const Json futures = Json::parse(R"({"status": "EMPTY", "points": [],
            "sessionStart": "2024-03-14T18:00:00+09:00", "sessionEnd": null})");
        // Of the three flags only the last is set, and it is expected back as indicesError below.
        const NightFuturesData data = NightFuturesData::from(futures, {}, false, false, true);
        QCOMPARE(data.status, std::optional<QString>(u"EMPTY"_qs));
        // 18:00 at +09:00 is 09:00 UTC. The null sessionEnd in the same answer must stay empty and
        // leave the start readable.
        QCOMPARE(data.sessionStart->toUTC(),
                 QDateTime(QDate(2024, 3, 14), QTime(9, 0), QTimeZone::utc()));
        QCOMPARE(data.sessionEnd, std::nullopt);
        QVERIFY(data.indicesError);
        // With no futures answer at all, the points, the status and the session start are simply
        // empty.
        const NightFuturesData none = NightFuturesData::from(std::nullopt, {}, false, true, true);
        QVERIFY(none.points.isEmpty() && !none.status && !none.sessionStart);
    }

    void formats() {
        QCOMPARE(format::formatPrice(2350.5), u"2,350.50"_qs);
        QCOMPARE(format::formatPrice(0), u"0.00"_qs);
        // Thousands are grouped and the fraction is rounded to two places, so .891 becomes .89.
        QCOMPARE(format::formatPrice(1234567.891), u"1,234,567.89"_qs);
        QCOMPARE(format::formatPrice(-1234.5), u"-1,234.50"_qs);
        // The value rounds to zero, and the minus must go with it so that no price shows as
        // "-0.00".
        QCOMPARE(format::formatPrice(-0.001), u"0.00"_qs);
        QCOMPARE(format::formatSigned(1.25), u"+1.25"_qs);
        QCOMPARE(format::formatSigned(-0.5), u"-0.50"_qs);
        // Zero takes no sign; the plus is for rises only.
        QCOMPARE(format::formatSigned(0), u"0.00"_qs);
    }

    // Korea time from UTC plus nine hours; this test also runs under other zones.
    void koreaTime_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTC") << "2024-03-14T12:34:00Z"
                             << "M.d HH:mm"
                             << "3.14 21:34";
        // 20:00 at -05:00 is 01:00 UTC on the 15th, and nine hours more make 10:00, so the date
        // moves as well as the hour.
        QTest::newRow("an offset") << "2024-03-14T20:00:00-05:00"
                                   << "M.d HH:mm"
                                   << "3.15 10:00";
        QTest::newRow("Korea") << "2024-03-14T21:34:00+09:00"
                               << "HH:mm"
                               << "21:34";
        // 15:00 UTC plus nine hours is midnight, which must roll the day, the month and the year
        // together.
        QTest::newRow("across the year") << "2023-12-31T15:00:00Z"
                                         << "M.d HH:mm"
                                         << "1.1 00:00";
    }
    void koreaTime() {
        QFETCH(QString, time);
        QFETCH(QString, pattern);
        QFETCH(QString, shown);
        // dateTime() takes a pointer to a Json value, so the row's text is wrapped in one that
        // lives until the end of the test.
        const Json value = time.toStdString();
        QCOMPARE(format::kstText(night::dateTime(&value), pattern), shown);
        // No time gives the dash whatever the pattern is, so this is checked again with each row's
        // pattern.
        QCOMPARE(format::kstText(std::nullopt, pattern), u"—"_qs);
    }
};

// This main creates no application object, which is enough because the tests only read and format
// values.
QTEST_APPLESS_MAIN(TestNightFuturesData)
#include "test_night_futures_data.moc"
