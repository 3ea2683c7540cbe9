// The one reader of server times: every form servers send, and what it must refuse.
#include "net/iso_date_time.h"

#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using velka::net::parseIsoDateTime;

// Each row sets a time zone, parses one text and compares the local time that results. TZ belongs
// to the whole process, so the value found at the start is kept in tzBefore_ and put back at the
// end.
class IsoDateTimeTest : public QObject {
    Q_OBJECT

    QByteArray tzBefore_;

    // Setting the variable is not enough: tzset() makes the C library read it again.
    static void useZone(const QByteArray &zone) {
        qputenv("TZ", zone);
        tzset();
    }

private slots:
    // A fixed zone east of UTC, so that a wrong conversion shows as a wrong hour or day.
    void initTestCase() {
        tzBefore_ = qgetenv("TZ");
        useZone("Asia/Seoul");
    }
    // Runs after a failed row too, so a New York row does not leave its zone behind.
    void cleanup() { useZone("Asia/Seoul"); }
    void cleanupTestCase() {
        if (tzBefore_.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", tzBefore_);
        tzset();
    }

    void forms_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("local"); // yyyy-MM-dd HH:mm:ss.zzz in the zone, or "" for none
        const auto row = [](const char *name, const char *text, const char *local) {
            QTest::newRow(name) << QByteArray("Asia/Seoul") << QString::fromUtf8(text)
                                << QString::fromUtf8(local);
        };
        // New York springs forward on 2027-03-14 (02:00 to 03:00) and falls back on 2027-11-07.
        const auto newYork = [](const char *name, const char *text, const char *local) {
            QTest::newRow(name) << QByteArray("America/New_York") << QString::fromUtf8(text)
                                << QString::fromUtf8(local);
        };
        row("KST offset", "2024-06-14T10:21:05+09:00", "2024-06-14 10:21:05.000");
        row("UTC with millis", "2024-06-14T01:21:05.123Z", "2024-06-14 10:21:05.123");
        row("offset without colon", "2024-06-14T10:21:05+0900", "2024-06-14 10:21:05.000");
        // Missing seconds are read as zero, and "+09" means +09:00.
        row("hours-only offset", "2024-06-14T10:21+09", "2024-06-14 10:21:00.000");
        // 20:21:05 at -05:00 is 01:21:05 UTC on the 14th, and nine hours more give 10:21:05 in
        // Seoul.
        row("negative offset", "2024-06-13T20:21:05-05:00", "2024-06-14 10:21:05.000");
        row("space separator", "2024-06-14 10:21:05", "2024-06-14 10:21:05.000");
        row("no zone is local", "2024-06-14T10:21:05", "2024-06-14 10:21:05.000");
        // The result holds milliseconds, so .123456 comes out as .123.
        row("microseconds", "2024-06-14T01:21:05.123456Z", "2024-06-14 10:21:05.123");
        row("date only", "2024-06-14", "2024-06-14 00:00:00.000");
        // 23:30 plus nine hours passes midnight, so the date must move along with the hour.
        row("UTC evening is the next day here", "2025-03-05T23:30:00Z", "2025-03-06 08:30:00.000");
        row("surrounding spaces", "  2024-06-14T10:21:05+09:00 ", "2024-06-14 10:21:05.000");
        row("empty", "", "");
        row("words", "yesterday", "");
        row("no such day", "2024-02-30T10:00:00Z", "");
        row("no such hour", "2024-06-14T25:00:00Z", "");
        row("offset out of range", "2024-06-14T10:00:00+24:00", "");
        row("trailing garbage", "2024-06-14T10:00:00Zjunk", "");
        row("fraction without digits", "2024-06-14T10:00:00.Z", "");
        row("short year", "24-06-14T10:00:00Z", "");
        // Clocks jump from 02:00 to 03:00, so 02:30 never exists that day. It is refused, not
        // moved to a neighbouring time.
        newYork("local time in the spring gap", "2027-03-14T02:30:00", "");
        newYork("local midnight before the gap", "2027-03-14", "2027-03-14 00:00:00.000");
        newYork("local time after the gap", "2027-03-14T03:30:00", "2027-03-14 03:30:00.000");
        // The change happens at 07:00 UTC, so at 07:30 the offset is already -04:00 and the local
        // time is 03:30.
        newYork("UTC instant in the gap's hour", "2027-03-14T07:30:00Z", "2027-03-14 03:30:00.000");
        // 01:30 comes once at -04:00 and again at -05:00. The row requires a result but compares
        // only the clock reading, which is the same for both.
        newYork("local time that happens twice", "2027-11-07T01:30:00", "2027-11-07 01:30:00.000");
    }
    void forms() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        QFETCH(QString, local);
        useZone(zone);
        const auto parsed = parseIsoDateTime(text);
        if (local.isEmpty()) {
            // If a text that should be refused is accepted, the message shows what it was read as.
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODateWithMs) : ""));
            return;
        }
        QVERIFY(parsed);
        QVERIFY(parsed->isValid());
        // The result must be in local time whatever offset the text carried, because toString
        // below prints the value in its own time spec.
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        QCOMPARE(parsed->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), local);
    }
};

QTEST_GUILESS_MAIN(IsoDateTimeTest)
#include "test_iso_date_time.moc"
