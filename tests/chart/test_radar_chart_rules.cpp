// The radar chart's plain rules in tables: the traded value in 억 원 on integers of any size,
// prices, the window's first date, the candle under the pointer and the labels.
#include "desktop/chart/radar_chart_rules.h"

#include <QTest>
#include <QTimeZone>

using namespace velka::desktop::chart;

// Checks the chart's free functions against fixed inputs and expected results, with no chart
// widget built. Qt Test calls each private slot as a test, except that a slot ending in _data
// first fills the table for the slot of the same name, which then runs once per row. QFETCH finds
// values by column name and type, so a column and its fetch must change together. The
// thousand-digit case and the labels need no table and run once. The tests share no state, so
// their order does not matter.
class TestRadarChartRules : public QObject {
    Q_OBJECT

private slots:
    // The expected texts come from rounding to whole millions, then placing the point two digits
    // from the right, as 억 is 100 million: 12345678901 gives 12346 millions, shown as 123.46. Text
    // that is no integer gives 미제공.
    void amount_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("shown");
        // Taking the optional as a parameter turns plain strings and nullopt into the column's
        // exact type; streaming a bare QString into that column would fail Qt's type check.
        const auto row = [](const char *name, std::optional<QString> text, const QString &shown) {
            QTest::newRow(name) << text << shown;
        };
        row("billions", u"12345678901"_qs, u"123.46억 원"_qs);
        row("under one 억", u"49000000"_qs, u"0.49억 원"_qs);
        row("half a million rounds up", u"500000"_qs, u"0.01억 원"_qs);
        row("just under half", u"499999"_qs, u"0.00억 원"_qs);
        row("zero", u"0"_qs, u"0.00억 원"_qs);
        row("hexadecimal", u"0x1F"_qs, u"0.00억 원"_qs);
        row("hexadecimal billions", u"0x2DFDC1C35"_qs, u"123.46억 원"_qs);
        row("white space around", u" 49000000 "_qs, u"0.49억 원"_qs);
        row("plus sign", u"+49000000"_qs, u"0.49억 원"_qs);
        // Too large for a 64-bit integer, and a double would lose the last digits, so this row
        // needs exact arithmetic on the digits.
        row("above 2^64", u"123456789012345678901234"_qs, u"1,234,567,890,123,456.79억 원"_qs);
        row("thousands of 억", u"123456789012345"_qs, u"1,234,567.89억 원"_qs);
        row("negative, rounded by its size", u"-49000000"_qs, u"-0.49억 원"_qs);
        // 0.4 million rounds to zero, and the minus sign must go with it: "-0.00" would fail.
        row("negative, too small to show", u"-400000"_qs, u"0.00억 원"_qs);
        row("zeros inside a long value", u"100000000000000000000000000000"_qs,
            u"1,000,000,000,000,000,000,000.00억 원"_qs);
        // One digit over the limit; thousandDigits holds the accepted side at 1000.
        row("longer is not a traded value", QString(1001, u'1'), u"미제공"_qs);
        row("fraction", u"12.5"_qs, u"미제공"_qs);
        row("exponent", u"5e8"_qs, u"미제공"_qs);
        row("grouped digits", u"49,000,000"_qs, u"미제공"_qs);
        row("empty", u""_qs, u"미제공"_qs);
        row("prefix only", u"0x"_qs, u"미제공"_qs);
        row("sign only", u"-"_qs, u"미제공"_qs);
        // A missing value and an empty string show the same text, though they reach the function
        // as different states.
        row("absent", std::nullopt, u"미제공"_qs);
    }
    void amount() {
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, shown);
        QCOMPARE(formatAmount(text), shown);
    }

    // A thousand nines still read as a value: rounded up to 10^994 millions, that is 1 and 992
    // zeros of 억.
    void thousandDigits() {
        const QString shown = formatAmount(QString(1000, u'9'));
        QCOMPARE(QString(shown).remove(u','), u"1"_qs + QString(992, u'0') + u".00억 원"_qs);
        // 993 digits make 331 full groups of three, hence 330 commas and a first group of "100".
        QCOMPARE(shown.count(u','), 330);
        QVERIFY(shown.startsWith(u"100,000,"_qs));
    }

    void price_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rounded up") << 71499.6 << u"71,500"_qs;
        // Rounding adds a digit here, so grouping has to follow rounding: 999.5 becomes 1000, then
        // 1,000.
        QTest::newRow("half away from zero") << 999.5 << u"1,000"_qs;
        QTest::newRow("zero") << 0.0 << u"0"_qs;
        QTest::newRow("millions") << 1234567.0 << u"1,234,567"_qs;
        QTest::newRow("negative") << -1234.4 << u"-1,234"_qs;
        // Values that are not finite show a dash instead of a number.
        QTest::newRow("not a number") << std::nan("") << u"-"_qs;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"-"_qs;
    }
    void price() {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QCOMPARE(formatPrice(value), shown);
    }

    // The first date of the window, from the time in UTC whatever zone it is given in.
    void cutoff_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QDate>("first");
        const QTimeZone utc = QTimeZone::utc();
        // 31 February does not exist, so the day drops to the month's last: the 29th here, the
        // 28th in the next row.
        QTest::newRow("31 May, 3 months, leap year")
            << QDateTime(QDate(2024, 5, 31), QTime(12, 0), utc) << 3 << kDaily
            << QDate(2024, 2, 29);
        QTest::newRow("31 May, 3 months, common year")
            << QDateTime(QDate(2023, 5, 31), QTime(12, 0), utc) << 3 << kDaily
            << QDate(2023, 2, 28);
        // Monthly windows start on the first of the month: 12 months back is 31 May 2023, moved to
        // 1 May.
        QTest::newRow("monthly, 12 months") << QDateTime(QDate(2024, 5, 31), QTime(12, 0), utc)
                                            << 12 << kMonthly << QDate(2023, 5, 1);
        // Weekly dates are not moved to the start of a week; 15 July 2023 is a Saturday.
        QTest::newRow("weekly, across the year") << QDateTime(QDate(2024, 1, 15), QTime(0, 0), utc)
                                                 << 6 << kWeekly << QDate(2023, 7, 15);
        QTest::newRow("five years of months") << QDateTime(QDate(2024, 3, 10), QTime(9, 0), utc)
                                              << 60 << kMonthly << QDate(2019, 3, 1);
        // 08:00 on 1 June at UTC+14 is still 31 May in UTC.
        QTest::newRow("a day ahead of UTC")
            << QDateTime(QDate(2024, 6, 1), QTime(8, 0), QTimeZone("Pacific/Kiritimati")) << 3
            << kDaily << QDate(2024, 2, 29);
        // 20:00 on 31 May at UTC−10 is already 1 June in UTC.
        QTest::newRow("a day behind UTC")
            << QDateTime(QDate(2024, 5, 31), QTime(20, 0), QTimeZone("Pacific/Honolulu")) << 3
            << kDaily << QDate(2024, 3, 1);
    }
    void cutoff() {
        QFETCH(QDateTime, now);
        QFETCH(int, months);
        QFETCH(QString, interval);
        QFETCH(QDate, first);
        QCOMPARE(cutoffDate(now, months, interval), first);
    }

    // The plot runs from x = 49 to the width less 10; the price pane from y = 19 to 217.
    void selection_data() {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("index");
        // An empty optional means no hover line. Rows spell out the optional type because the
        // streamed type must match the column's.
        QTest::addColumn<std::optional<double>>("hoverY");
        // Only the index is clamped to the first or last candle; the height is kept even with the
        // pointer outside the plot sideways.
        QTest::newRow("left of the plot")
            << QPointF(10, 100) << 10 << 459.0 << 0 << std::optional<double>(100);
        QTest::newRow("right of the plot")
            << QPointF(600, 100) << 10 << 459.0 << 9 << std::optional<double>(100);
        // The plot is 459 - 10 - 49 = 400 wide, so ten candles get 40 each; (149 - 49) / 40 = 2.5
        // falls in slot 2, counted from zero.
        QTest::newRow("third slot")
            << QPointF(149, 50) << 10 << 459.0 << 2 << std::optional<double>(50);
        QTest::newRow("volume pane clears the line")
            << QPointF(149, 250) << 10 << 459.0 << 2 << std::optional<double>();
        QTest::newRow("top of the pane")
            << QPointF(149, 19) << 10 << 459.0 << 2 << std::optional<double>(19);
        // Both edges belong to the pane, so 19 and 217 keep the line while 18 and 217.5 clear it.
        QTest::newRow("bottom of the pane")
            << QPointF(149, 217) << 10 << 459.0 << 2 << std::optional<double>(217);
        QTest::newRow("just below it")
            << QPointF(149, 217.5) << 10 << 459.0 << 2 << std::optional<double>();
        QTest::newRow("above it") << QPointF(149, 18) << 10 << 459.0 << 2
                                  << std::optional<double>();
        // Index 0 comes back even without candles, so it is no proof that a candle exists; a
        // caller must check the count before using it.
        QTest::newRow("no candles")
            << QPointF(149, 50) << 0 << 459.0 << 0 << std::optional<double>(50);
        // A width of 40 leaves 40 - 10 - 49 = -19 for the plot, and the index must still be 0.
        QTest::newRow("no plot") << QPointF(149, 50) << 10 << 40.0 << 0
                                 << std::optional<double>(50);
    }
    void selection() {
        QFETCH(QPointF, pointer);
        QFETCH(int, count);
        QFETCH(double, width);
        QFETCH(int, index);
        QFETCH(std::optional<double>, hoverY);
        const Selection selection = selectionAt(pointer, count, width);
        QCOMPARE(selection.index, index);
        QCOMPARE(selection.hoverY, hoverY);
    }

    // Periods below 12 months read in months; 12, 24 and 60 read as whole years.
    void labels() {
        QCOMPARE(periodLabel(3), u"3개월"_qs);
        QCOMPARE(periodLabel(11), u"11개월"_qs);
        QCOMPARE(periodLabel(12), u"1년"_qs);
        QCOMPARE(periodLabel(24), u"2년"_qs);
        QCOMPARE(periodLabel(60), u"5년"_qs);
        QCOMPARE(intervalLabel(u"hourly"_qs), u"일봉"_qs); // anything else is daily
        QCOMPARE(periodsOf(kMonthly), QList<int>({12, 36, 60}));
        QCOMPARE(movingAveragePeriods(u"hourly"_qs), QList<int>({5, 10, 20, 60, 100, 200}));
        QCOMPARE(movingAverageColor(5), QColor(0xF97316));
    }
};

// Supplies main without creating an application object, so the functions tested here must work
// without one. The moc include after it is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_APPLESS_MAIN(TestRadarChartRules)
#include "test_radar_chart_rules.moc"
