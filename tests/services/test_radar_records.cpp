/*
 * Checks the reading of price candles and the two static helpers of the radar service that build a
 * request path and pick the rows out of an answer. Candle rows are assembled as JSON text, parsed
 * and turned back into one line of text, where an empty line stands for a rejected candle. The
 * path cases pass in the current time, so their dates do not depend on the day of the run. The
 * interval decides both the path and the shape expected of the answer, and an unknown interval is
 * handled as daily in both.
 */
#include "models/radar_candle.h"
#include "services/public_radar_service.h"

#include "json_fixture.h"

#include <QTest>

using velka::models::Json;
using velka::models::RadarCandle;
using velka::services::PublicRadarService;

namespace {

// Double quotes pass through unchanged, so a fixture may mix them with the single-quoted style.
Json json(const QByteArray &text) {
    return Json::parse(jsonText(text));
}

// Seventeen significant digits are enough to tell any two doubles apart, so a price that is off in
// its last bits would show up here.
QString describe(const RadarCandle &c) {
    return QStringList{c.date,
                       QString::number(c.open, 'g', 17),
                       QString::number(c.high, 'g', 17),
                       QString::number(c.low, 'g', 17),
                       QString::number(c.close, 'g', 17),
                       QString::number(c.volume, 'g', 17),
                       c.amount.value_or("<none>")}
        .join(u'|');
}

// Values are inserted as raw JSON, so a caller adds the quotes for a text itself: "\"0\"" is a
// text, "0" a number.
QByteArray row(const QByteArray &date, const QByteArray &open, const QByteArray &high,
               const QByteArray &low, const QByteArray &close, const QByteArray &volume,
               const QByteArray &extra = {}) {
    QByteArray text = "{";
    const QList<QPair<QByteArray, QByteArray>> fields{{"date", date},   {"open", open},
                                                      {"high", high},   {"low", low},
                                                      {"close", close}, {"volume", volume}};
    for (const auto &[key, value] : fields) {
        // A default-constructed array is null and leaves the key out, while the four letters null
        // write a JSON null. That keeps missing and null as separate cases.
        if (value.isNull())
            continue;
        // The opening brace is one character, so anything longer already holds a field and needs a
        // comma.
        if (text.size() > 1)
            text += ',';
        text += '"' + key + "\":" + value;
    }
    if (!extra.isEmpty())
        text += (text.size() > 1 ? "," : "") + extra;
    return text + "}";
}

const QByteArray kDate = "\"2024-01-05\"";

} // namespace

class RadarRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void candle_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("expected"); // empty: rejected

        // The date is cut to its first ten characters, dropping the time. The amount has 30
        // digits, more than a double can hold, and has to survive as text.
        QTest::newRow("valid with a long amount")
            << row("\"2024-01-05T00:00:00\"", "100", "110", "90", "105", "1000",
                   "'amount':'123456789012345678901234567890'")
            << "2024-01-05|100|110|90|105|1000|123456789012345678901234567890";
        QTest::newRow("date of 8 characters") << row("\"2024-1-5\"", "1", "1", "1", "1", "1") << "";
        QTest::newRow("date missing") << row({}, "1", "1", "1", "1", "1") << "";
        QTest::newRow("date null") << row("null", "1", "1", "1", "1", "1") << "";
        // The text form of this number has ten characters, which is enough to be accepted: the
        // length matters here, not whether it names a calendar day.
        QTest::newRow("date as a 10-digit number")
            << row("2024010512", "1", "1", "1", "1", "1") << "2024010512|1|1|1|1|1|<none>";
        QTest::newRow("prices as texts of digits")
            << row(kDate, "\"71200\"", "\"72000\"", "\"70000\"", "\"71500\"", "\"0\"")
            << "2024-01-05|71200|72000|70000|71500|0|<none>";
        // Surrounding spaces, an exponent, a plus sign and a decimal point at either end are
        // accepted; 7.12e4 is 71200.
        QTest::newRow("text with surrounding space and exponent")
            << row(kDate, "\" 7.12e4 \"", "\"72000.\"", "\"+70000\"", "\"71500\"", "\".5\"")
            << "2024-01-05|71200|72000|70000|71500|0.5|<none>";
        QTest::newRow("thousands separator")
            << row(kDate, "\"71,200\"", "1e9", "1", "2", "1") << "";
        QTest::newRow("hex text") << row(kDate, "\"0x10\"", "100", "1", "2", "1") << "";
        // With open and high both infinite the order of the prices would still hold, so the text
        // itself has to be refused.
        QTest::newRow("inf text") << row(kDate, "\"inf\"", "\"inf\"", "1", "2", "1") << "";
        QTest::newRow("NaN text") << row(kDate, "1", "2", "1", "2", "\"NaN\"") << "";
        QTest::newRow("empty text") << row(kDate, "\"\"", "2", "1", "2", "1") << "";
        // Overflow gives infinity, which is above every other price and would pass as a high, so a
        // check for finite values must catch it.
        QTest::newRow("overflowing text is not finite")
            << row(kDate, "1", "\"1e999\"", "1", "1", "1") << "";
        // Underflow gives 0, which is a valid volume.
        QTest::newRow("underflowing volume reads as 0")
            << row(kDate, "1", "1", "1", "1", "\"1e-999\"") << "2024-01-05|1|1|1|1|0|<none>";
        QTest::newRow("boolean price") << row(kDate, "true", "2", "1", "1", "1") << "";
        QTest::newRow("null price") << row(kDate, "1", "2", "1", "null", "1") << "";
        QTest::newRow("missing volume") << row(kDate, "1", "2", "1", "1", {}) << "";
        // The price limits are inclusive: all four prices may be equal.
        QTest::newRow("doji without range")
            << row(kDate, "500", "500", "500", "500", "7") << "2024-01-05|500|500|500|500|7|<none>";
        // The high of 104 is below the close of 105. The next three rows break one other limit
        // each.
        QTest::newRow("high one won below close")
            << row(kDate, "100", "104", "90", "105", "1") << "";
        QTest::newRow("high below open") << row(kDate, "106", "105", "90", "100", "1") << "";
        QTest::newRow("low above open") << row(kDate, "95", "110", "96", "105", "1") << "";
        QTest::newRow("low above close") << row(kDate, "105", "110", "101", "100", "1") << "";
        QTest::newRow("volume 0") << row(kDate, "1", "1", "1", "1", "0")
                                  << "2024-01-05|1|1|1|1|0|<none>";
        QTest::newRow("negative volume") << row(kDate, "1", "1", "1", "1", "-1") << "";
        // Volume may be 0 but prices may not. A low above 0 that is not above the open also rules
        // out an open of 0, as the next row shows.
        QTest::newRow("low 0") << row(kDate, "1", "1", "0", "1", "1") << "";
        QTest::newRow("open 0") << row(kDate, "0", "1", "0.5", "1", "1") << "";
        QTest::newRow("negative open") << row(kDate, "-1", "1", "0.5", "1", "1") << "";
        // A present 0 becomes the text 0 and stays distinct from a null amount.
        QTest::newRow("amount number 0")
            << row(kDate, "1", "1", "1", "1", "1", "'amount':0") << "2024-01-05|1|1|1|1|1|0";
        QTest::newRow("amount null") << row(kDate, "1", "1", "1", "1", "1", "'amount':null")
                                     << "2024-01-05|1|1|1|1|1|<none>";
        QTest::newRow("amount not validated")
            << row(kDate, "1", "1", "1", "1", "1", "'amount':'많음'")
            << "2024-01-05|1|1|1|1|1|많음";
        QTest::newRow("not an object") << QByteArray("['2024-01-05',1,1,1,1,1]") << "";
    }
    void candle() {
        QFETCH(QByteArray, row);
        QFETCH(QString, expected);
        const auto candle = RadarCandle::fromJson(json(row));
        // A rejected candle becomes an empty string. An accepted one always contains separators,
        // so the two cannot be confused.
        QCOMPARE(candle ? describe(*candle) : QString(), expected);
    }

    void path_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");

        const QDateTime march2(QDate(2026, 3, 2), QTime(1, 0), Qt::UTC);
        QTest::newRow("weekly") << "005930"
                                << "weekly" << march2 << "/stocks/005930/weekly-prices?limit=104";
        QTest::newRow("monthly") << "005930"
                                 << "monthly" << march2 << "/stocks/005930/monthly-prices?limit=60";
        QTest::newRow("daily") << "005930"
                               << "daily" << march2
                               << "/stocks/005930/detail?from=2025-03-02&to=2026-03-02"
                                  "&limit=250&priceBasis=INTEGRATED";
        // The interval names are case-sensitive, so the capital W does not select the weekly path.
        QTest::newRow("anything else is daily")
            << "005930"
            << "Weekly" << march2
            << "/stocks/005930/detail?from=2025-03-02&to=2026-03-02&limit=250&priceBasis="
               "INTEGRATED";
        // 2023 has no 29 February, so the start moves on to 1 March; QDate::addYears would go back
        // to 28 February.
        QTest::newRow("29 February asks from 1 March")
            << "005930"
            << "daily" << QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC)
            << "/stocks/005930/detail?from=2023-03-01&to=2024-02-29&limit=250&priceBasis="
               "INTEGRATED";
        // 08:00 at nine hours ahead of UTC is 23:00 on 1 March in UTC, so both dates are a day
        // earlier than the local one.
        QTest::newRow("the UTC date, not the local one")
            << "005930"
            << "daily" << QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::OffsetFromUTC, 9 * 3600)
            << "/stocks/005930/detail?from=2025-03-01&to=2026-03-01&limit=250&priceBasis="
               "INTEGRATED";
        // An unescaped slash would split the code into two path segments.
        QTest::newRow("space and slash escaped")
            << "A B/C"
            << "weekly" << march2 << "/stocks/A%20B%2FC/weekly-prices?limit=104";
        // The percent sign is escaped too, as %25, or the server would take it for the start of an
        // escape.
        QTest::newRow("query characters escaped")
            << "1?2&3#4%"
            << "monthly" << march2 << "/stocks/1%3F2%263%234%25/monthly-prices?limit=60";
        QTest::newRow("URI component marks kept")
            << "a-_.!~*'()Z9"
            << "weekly" << march2 << "/stocks/a-_.!~*'()Z9/weekly-prices?limit=104";
        // Each of the two syllables takes three bytes in UTF-8, which makes six escapes.
        QTest::newRow("non-ASCII as UTF-8 escapes")
            << "삼성"
            << "weekly" << march2 << "/stocks/%EC%82%BC%EC%84%B1/weekly-prices?limit=104";
    }
    void path() {
        QFETCH(QString, code);
        QFETCH(QString, interval);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(PublicRadarService::pricesPath(code, interval, now), expected);
    }

    void rows_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<int>("rows"); // -1: "Invalid radar prices"

        // Six elements, two of them objects: the others are skipped without an error.
        QTest::newRow("daily unwraps dailyPrices, objects only")
            << QByteArray("{'dailyPrices':[{'date':'a'},'x',null,3,[],{'date':'b'}]}") << "daily"
            << 2;
        // The shapes are not interchangeable: daily needs the wrapping object, while weekly and
        // monthly need a bare array.
        QTest::newRow("daily bare array") << QByteArray("[{'date':'a'}]") << "daily" << -1;
        QTest::newRow("daily without dailyPrices") << QByteArray("{'rows':[]}") << "daily" << -1;
        QTest::newRow("daily dailyPrices null")
            << QByteArray("{'dailyPrices':null}") << "daily" << -1;
        QTest::newRow("daily dailyPrices object")
            << QByteArray("{'dailyPrices':{'date':'a'}}") << "daily" << -1;
        QTest::newRow("weekly array") << QByteArray("[{},{}]") << "weekly" << 2;
        QTest::newRow("weekly wrapped") << QByteArray("{'dailyPrices':[{}]}") << "weekly" << -1;
        // A list without a single object is still a valid answer with no rows, unlike an answer
        // that is not a list.
        QTest::newRow("monthly of non-objects") << QByteArray("[1,'2']") << "monthly" << 0;
        QTest::newRow("monthly text") << QByteArray("'[]'") << "monthly" << -1;
        QTest::newRow("other interval read as daily")
            << QByteArray("{'dailyPrices':[{}]}") << "yearly" << 1;
    }
    void rows() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, interval);
        QFETCH(int, rows);
        auto result = PublicRadarService::rowsFrom(json(answer), interval);
        // The error is read only for a failed result and the value only for a good one, hence the
        // early return.
        if (rows < 0) {
            QVERIFY(!result);
            QCOMPARE(result.error().message, "Invalid radar prices");
            QCOMPARE(result.error().kind, velka::services::ServiceError::Kind::Format);
            return;
        }
        QVERIFY(result);
        QCOMPARE(int(result.value().size()), rows);
        for (const auto &element : result.value())
            QVERIFY(element.is_object());
    }
};

QTEST_GUILESS_MAIN(RadarRecordsTest)
#include "test_radar_records.moc"
