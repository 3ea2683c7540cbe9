/*
 * Checks the board's pure arithmetic and text formatting against fixed tables: card heights, grid
 * slots, the content size for a chosen column count, the day bar's marker and candle, and the
 * numbers, percentages and pill colours drawn from market values. Qt Test runs each check once for
 * every row of the table function that shares its name with `_data` added, and `QTEST` compares a
 * result with the column named in its second argument. The checks share no state and can run in
 * any order. Several build on the same card height, so a change to one card measure moves expected
 * values in the size, grid and preset tables together.
 */
#include "common/market_numbers.h"
#include "desktop/board/board_geometry.h"
#include "theme/market_colors.h"

#include <QTest>

#include <limits>

using namespace velka::desktop::board;

// Lets a whole `DayPrices` be one column of the day bar table, so each row there states its prices
// as a single value.
Q_DECLARE_METATYPE(velka::desktop::board::DayPrices)

namespace {

// Fed to the formatters and to the candle, box and number checks, where a value that is not finite
// has to end in a dash, no candle or no box.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The slots reuse names from the board's namespace, such as `gridLayout`. Inside the class the
// member hides the free function, which is why calls to that one are written with the full
// namespace.
class BoardGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void cardSizes_data() {
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<qreal>("widthScale");
        QTest::addColumn<qreal>("header");
        QTest::addColumn<qreal>("newsLine");
        QTest::addColumn<qreal>("stockRow");
        QTest::addColumn<int>("stocksPerCard");
        QTest::addColumn<qreal>("cardHeight");

        QTest::newRow("1, four stocks") << 1.0 << 1.0 << 42.0 << 48.0 << 67.0 << 4 << 362.0;
        // The text measures shrink below scale 1 but the width scale does not: 39.8 + 44.4 + 4 ×
        // 63.2 + 4 = 341, with the width scale held at 1.
        QTest::newRow("0.9: cards shorter, width scale stays 1")
            << 0.9 << 1.0 << 39.8 << 44.4 << 63.2 << 4 << 341.0;
        QTest::newRow("1.5, three stocks") << 1.5 << 1.5 << 53.0 << 66.0 << 86.0 << 3 << 381.0;
        QTest::newRow("2, five stocks") << 2.0 << 2.0 << 64.0 << 84.0 << 105.0 << 5 << 677.0;
    }

    void cardSizes() {
        QFETCH(qreal, textScale);
        QFETCH(int, stocksPerCard);
        const CardSizes sizes(textScale, stocksPerCard);
        QTEST(widthScale(textScale), "widthScale");
        QTEST(sizes.header, "header");
        QTEST(sizes.newsLine, "newsLine");
        QTEST(sizes.stockRow, "stockRow");
        QCOMPARE(sizes.stocksPerCard, stocksPerCard);
        QTEST(sizes.cardHeight(), "cardHeight");
    }

    // Cards stand 10 apart, and the height counts a gap after the last row too: two rows at scale
    // 1 are 2 × (362 + 10) = 744. At 600 wide, two columns share 600 - 10, which gives 295 each.
    void gridLayout_data() {
        QTest::addColumn<qreal>("availableWidth");
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<int>("themeCount");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cardWidth");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<int>("lastIndex");
        QTest::addColumn<QRectF>("lastSlot"); // the slot of the theme at lastIndex

        // Four stocks per card throughout: card height 362 at 1, 341 at 0.9, 467 at 1.5.
        QTest::newRow("600: two columns of 295")
            << 600.0 << 1.0 << 3 << 2 << 295.0 << 2 << 744.0 << 2 << QRectF(0, 372, 295, 362);
        // An equal share would be (2000 - 30) / 4 = 492.5, so the cap of 360 decides the width and
        // the rest stays empty on the right. Index 5 is the second card of the second row, at x =
        // 360 + 10 and y = 362 + 10.
        QTest::newRow("2000: four columns of 360, left-aligned")
            << 2000.0 << 1.0 << 6 << 4 << 360.0 << 2 << 744.0 << 5 << QRectF(370, 372, 360, 362);
        // The narrowest width that still gives two columns: 2 × 255 + 10 = 520. The next row, one
        // pixel less, drops to a single column.
        QTest::newRow("520: two columns of 255")
            << 520.0 << 1.0 << 2 << 2 << 255.0 << 1 << 372.0 << 1 << QRectF(265, 0, 255, 362);
        QTest::newRow("519: one column, capped at 360")
            << 519.0 << 1.0 << 2 << 1 << 360.0 << 2 << 744.0 << 1 << QRectF(0, 372, 360, 362);
        QTest::newRow("200: one column as wide as W")
            << 200.0 << 1.0 << 2 << 1 << 200.0 << 2 << 744.0 << 1 << QRectF(0, 372, 200, 362);
        // A width of zero must still give one column, so that nothing divides by zero columns and
        // the row count stays defined.
        QTest::newRow("no width: one empty column")
            << 0.0 << 1.0 << 1 << 1 << 0.0 << 1 << 372.0 << 0 << QRectF(0, 0, 0, 362);
        QTest::newRow("0.9: columns as at 1, shorter cards")
            << 600.0 << 0.9 << 3 << 2 << 295.0 << 2 << 702.0 << 2 << QRectF(0, 351, 295, 341);
        // Column and cap widths grow with the width scale: 1000 / 390 leaves room for two columns
        // of (1000 - 10) / 2 = 495. Five themes take three rows, 3 × (467 + 10) = 1431, and the
        // fifth starts at 2 × 477 = 954.
        QTest::newRow("1.5: 390 per column")
            << 1000.0 << 1.5 << 5 << 2 << 495.0 << 3 << 1431.0 << 4 << QRectF(0, 954, 495, 467);
        QTest::newRow("1.5: cards stop at 540")
            << 2500.0 << 1.5 << 4 << 4 << 540.0 << 1 << 477.0 << 3 << QRectF(1650, 0, 540, 467);
        // Columns and card width do not depend on the theme count, so slot 0 has a place even when
        // there are no rows and the height is 0.
        QTest::newRow("no themes")
            << 600.0 << 1.0 << 0 << 2 << 295.0 << 0 << 0.0 << 0 << QRectF(0, 0, 295, 362);
    }

    void gridLayout() {
        QFETCH(qreal, availableWidth);
        QFETCH(qreal, textScale);
        QFETCH(int, themeCount);
        QFETCH(int, lastIndex);

        // Four stocks per card are fixed here, as the card heights in the table assume.
        const GridLayout grid =
            velka::desktop::board::gridLayout(availableWidth, textScale, 4, themeCount);
        QTEST(grid.columns, "columns");
        QTEST(grid.cardWidth, "cardWidth");
        QTEST(grid.rows, "rows");
        QTEST(grid.height(), "height");
        QTEST(grid.slot(lastIndex), "lastSlot");

        // Slots never overlap and never reach past the available width or the grid's height.
        for (int i = 0; i < themeCount; ++i) {
            // Each slot is held against the one before it, which covers neighbours in a row and
            // the step from a row's end to the next row's start. The message carries the index, so
            // a failure names the slot.
            const QRectF slot = grid.slot(i);
            QVERIFY2(slot.right() <= availableWidth, qPrintable(QString::number(i)));
            QVERIFY2(slot.bottom() <= grid.height(), qPrintable(QString::number(i)));
            if (i > 0)
                QVERIFY2(!slot.intersects(grid.slot(i - 1)), qPrintable(QString::number(i)));
        }
    }

    // Expected width is columns × 300 × width scale, plus 10 between columns, plus 16 of padding:
    // for three at scale 1, 900 + 20 + 16 = 936. Expected height is the larger of the page height
    // and the space above the grid plus one card plus 72: 362 + 72 = 434 beats a page of 300.
    void columnPresets_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<int>("stocksPerCard");
        QTest::addColumn<qreal>("pageHeight");
        QTest::addColumn<qreal>("aboveGrid");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("width");

        QTest::newRow("2 at 1, short page") << 2 << 1.0 << 4 << 300.0 << 0.0 << 434.0 << 626.0;
        QTest::newRow("3 at 1, taller page kept")
            << 3 << 1.0 << 4 << 900.0 << 0.0 << 900.0 << 936.0;
        // Three stocks make a card of 42 + 48 + 3 × 67 + 4 = 295, and 295 + 72 = 367.
        QTest::newRow("4 at 1, three stocks") << 4 << 1.0 << 3 << 0.0 << 0.0 << 367.0 << 1246.0;
        QTest::newRow("3 at 0.9: width as at 1") << 3 << 0.9 << 4 << 0.0 << 0.0 << 413.0 << 936.0;
        QTest::newRow("4 at 1.5, five stocks") << 4 << 1.5 << 5 << 600.0 << 0.0 << 625.0 << 1846.0;
        QTest::newRow("2 at 2") << 2 << 2.0 << 4 << 0.0 << 0.0 << 644.0 << 1226.0;
        // The starred strip above the grid: a whole row of cards still fits below it, at the
        // same width.
        QTest::newRow("3 at 1, strip over a short page")
            << 3 << 1.0 << 4 << 300.0 << 80.0 << 514.0 << 936.0;
        // The strip does not add to a page that already has room: 80 + 434 = 514 is below 900, so
        // 900 stays.
        QTest::newRow("3 at 1, strip on a tall page")
            << 3 << 1.0 << 4 << 900.0 << 80.0 << 900.0 << 936.0;
    }

    void columnPresets() {
        QFETCH(int, columns);
        QFETCH(qreal, textScale);
        QFETCH(int, stocksPerCard);
        QFETCH(qreal, pageHeight);
        QFETCH(qreal, aboveGrid);

        // The result is fed back into the grid layout below, so the two calculations cannot drift
        // apart unnoticed: a width that yields another column count fails even if the table was
        // updated to match it.
        const FitContent content =
            fitContent(columns, textScale, stocksPerCard, pageHeight, aboveGrid);
        QTEST(content.height, "height");
        QTEST(content.width, "width");

        // At that width, less the grid's padding of 8 on each side, the grid shows exactly
        // that many columns of 300 · w.
        const GridLayout grid = velka::desktop::board::gridLayout(content.width - 16, textScale,
                                                                  stocksPerCard, columns);
        QCOMPARE(grid.columns, columns);
        QCOMPARE(grid.cardWidth, 300 * widthScale(textScale));
        QCOMPARE(grid.rows, 1);
    }

    // The candle is placed by each price's distance from the previous close, which is derived from
    // the close and the day's change. Prices that give no usable previous close, or a missing open
    // or low, leave the marker alone. The zeros in the rows without a candle are fillers that are
    // not compared.
    void dayBar_data() {
        QTest::addColumn<DayPrices>("prices");
        QTest::addColumn<bool>("hasCandle");
        QTest::addColumn<bool>("rising");
        QTest::addColumn<qreal>("wickFrom");
        QTest::addColumn<qreal>("wickTo");
        QTest::addColumn<qreal>("bodyLeft");
        QTest::addColumn<qreal>("bodyRight");

        // A bar of 200: the previous close at 100, each 3 % a further 20 pixels.
        QTest::newRow("low 0: only the marker") << DayPrices{10'000, 0, 10'000, 10'100, 0} << false
                                                << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("open 0: only the marker")
            << DayPrices{10'000, 1, 0, 10'100, 9'900} << false << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("close 0: no previous close")
            << DayPrices{0, 0, 10'000, 10'100, 9'900} << false << false << 0.0 << 0.0 << 0.0 << 0.0;
        // A change of -100 % would divide the close by zero when working back to the previous
        // close.
        QTest::newRow("-100 %: no previous close") << DayPrices{5'000, -100, 10'000, 10'100, 4'900}
                                                   << false << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("not a number") << DayPrices{10'000, kNaN, 10'000, 10'100, 9'900} << false
                                      << false << 0.0 << 0.0 << 0.0 << 0.0;
        // The previous close is 10,600 / 1.06 = 10,000. The low, 3 % under it, lands at 90 and the
        // high, 9 % over it, at 130. The body runs from the open at 100 to the close, 6 % up, at
        // 120.
        QTest::newRow("rising day") << DayPrices{10'600, 6, 10'000, 10'900, 9'700} << true << true
                                    << 90.0 << 130.0 << 100.0 << 120.0;
        QTest::newRow("falling day") << DayPrices{9'700, -3, 10'300, 10'600, 9'400} << true << false
                                     << 80.0 << 120.0 << 90.0 << 110.0;
        // Open and close fall on the same pixel, so the body is widened to 2 around it, from 99 to
        // 101. A close equal to the open counts as rising.
        QTest::newRow("at the opening price: rising, 2 px")
            << DayPrices{10'000, 0, 10'000, 10'300, 9'700} << true << true << 90.0 << 110.0 << 99.0
            << 101.0;
        // Open and close, 32 % and 35 % up, both lie past the right end and are held at 200. The
        // minimum body of 2 then has to grow inwards, to 198. The low, 27 % up, still fits at 190.
        QTest::newRow("+35 %: pinned right, body kept inside")
            << DayPrices{13'500, 35, 13'200, 13'600, 12'700} << true << true << 190.0 << 200.0
            << 198.0 << 200.0;
        // The mirror case: open and close are held at 0 and the body grows right to 2. The high,
        // 29.4 % down, sits at 2.
        QTest::newRow("-35 %: pinned left") << DayPrices{6'500, -35, 6'900, 7'060, 6'400} << true
                                            << false << 0.0 << 2.0 << 0.0 << 2.0;
    }

    void dayBar() {
        QFETCH(DayPrices, prices);
        QFETCH(bool, hasCandle);

        const DayBarGeometry bar = dayBarGeometry(200, prices);
        // Compared before the candle is looked at, because the marker is the same for every row:
        // 1.5 wide, centred on 100, and reaching 1 beyond the body above and below.
        QCOMPARE(bar.marker, QRectF(99.25, -1, 1.5, 8));
        QCOMPARE(bar.candle.has_value(), hasCandle);
        // Leaves before the optional candle is dereferenced.
        if (!hasCandle)
            return;
        QTEST(bar.candle->rising, "rising");
        QTEST(bar.candle->wick.x1(), "wickFrom");
        QTEST(bar.candle->wick.x2(), "wickTo");
        // The wick is a horizontal line through the middle of the body, which spans 0 to 6.
        QCOMPARE(bar.candle->wick.y1(), 3.0);
        QCOMPARE(bar.candle->wick.y2(), 3.0);
        QTEST(bar.candle->body.left(), "bodyLeft");
        QTEST(bar.candle->body.right(), "bodyRight");
        QCOMPARE(bar.candle->body.top(), 0.0);
        QCOMPARE(bar.candle->body.bottom(), 6.0);
    }

    void number_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("three digits") << 999.0 << "999";
        QTest::newRow("four digits") << 1000.0 << "1,000";
        QTest::newRow("price") << 1'234'567.4 << "1,234,567";
        // Halves go away from zero; rounding halves to even would give 2 here.
        QTest::newRow("half up") << 2.5 << "3";
        // Rounding has to come before grouping, or the carry into a fourth digit would miss its
        // comma.
        QTest::newRow("rounds into a group") << 999.5 << "1,000";
        QTest::newRow("negative half away from zero") << -1'234.5 << "-1,235";
        QTest::newRow("small negative: no -0") << -0.4 << "0";
        // Larger than a 64-bit integer can hold, so the formatter must not pass the value through
        // one.
        QTest::newRow("beyond 64 bits") << 1e20 << "100,000,000,000,000,000,000";
        QTest::newRow("not a number") << kNaN << "-";
        QTest::newRow("infinite") << -kInf << "-";
    }

    void number() {
        QFETCH(double, value);
        QTEST(velka::market::groupedWhole(value), "text");
    }

    // One formatter for the card rows, the average pill, the news chips, the chart sheet and
    // the night page. Its sign follows the value as each place's colour does, so a tiny change
    // keeps it; only an exact zero of either sign has none.
    void signedPercent_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("positive") << 1.234 << "+1.23%";
        QTest::newRow("negative, ASCII minus") << -0.5 << "-0.50%";
        QTest::newRow("zero") << 0.0 << "0.00%";
        QTest::newRow("negative zero: no -0.00") << -0.0 << "0.00%";
        // The sign is taken from the value and the digits from its rounding to two places, so
        // 29.996 reads as a full 30.
        QTest::newRow("rounds up") << 29.996 << "+30.00%";
        QTest::newRow("tiny negative keeps its minus") << -0.001 << "-0.00%";
        QTest::newRow("tiny positive keeps its plus") << 0.004 << "+0.00%";
        QTest::newRow("large, not grouped") << 1234.5 << "+1234.50%";
        QTest::newRow("not a number") << kNaN << "-";
        QTest::newRow("infinite") << -kInf << "-";
    }

    void signedPercent() {
        QFETCH(double, value);
        QTEST(velka::market::signedPercent(value), "text");
    }

    // The text counts in units of 100,000,000, rounded to a whole number, so 120,000,000,000 gives
    // 1,200.
    void tradedValue_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");

        QTest::newRow("1,200억") << 120'000'000'000.0 << "1,200억" << true;
        // Text and weight can differ: 999.99999999 units round to 1,000 in the text, while
        // boldness is decided on the unrounded amount, which is still below the limit of
        // 100,000,000,000.
        QTest::newRow("just under 1,000억") << 99'999'999'999.0 << "1,000억" << false;
        QTest::newRow("exactly 1,000억") << 100'000'000'000.0 << "1,000억" << true;
        QTest::newRow("half rounds up") << 150'000'000.0 << "2억" << false;
        QTest::newRow("none") << 0.0 << "0억" << false;
    }

    void tradedValue() {
        QFETCH(double, amount);
        QTEST(tradedValueText(amount), "text");
        QTEST(tradedValueIsBold(amount), "bold");
    }

    void changeRateBox_data() {
        QTest::addColumn<double>("changeRate");
        QTest::addColumn<bool>("boxed");

        QTest::newRow("+29.99") << 29.99 << true;
        // The limit itself is boxed. Only rises qualify, so a fall of 30 % stays plain.
        QTest::newRow("+29.5") << 29.5 << true;
        QTest::newRow("+29.49") << 29.49 << false;
        QTest::newRow("-30") << -30.0 << false;
        QTest::newRow("not a number") << kNaN << false;
    }

    void changeRateBox() {
        QFETCH(double, changeRate);
        QTEST(changeRateIsBoxed(changeRate), "boxed");
    }

    void averageBadge_data() {
        QTest::addColumn<QList<double>>("changeRates");
        QTest::addColumn<double>("average");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("color");

        // No rates give a mean of 0, not the result of 0 / 0, so the pill shows the neutral colour
        // and a plain zero instead of a dash.
        QTest::newRow("none shown") << QList<double>{} << 0.0 << "0.00%" << QRgb(0xFF6B7684);
        QTest::newRow("two of four")
            << QList<double>{2.5, 4.0} << 3.25 << "+3.25%" << QRgb(0xFFE5323F);
        QTest::newRow("falling") << QList<double>{1.0, -3.0, -4.0} << -2.0 << "-2.00%"
                                 << QRgb(0xFF1B6FE0);
        QTest::newRow("cancelling out")
            << QList<double>{1.5, -1.5} << 0.0 << "0.00%" << QRgb(0xFF6B7684);
        // Text and pill agree on a mean that rounds to zero.
        QTest::newRow("tiny rise") << QList<double>{0.004} << 0.004 << "+0.00%" << QRgb(0xFFE5323F);
        // The mean of -0.008 and 0 is -0.004: its digits round to zero, yet the minus and the
        // falling colour both remain because both follow the unrounded mean.
        QTest::newRow("tiny fall")
            << QList<double>{-0.008, 0.0} << -0.004 << "-0.00%" << QRgb(0xFF1B6FE0);
    }

    void averageBadge() {
        QFETCH(QList<double>, changeRates);
        QFETCH(double, average);
        // One mean feeds both the text and the colour, as the pill needs them to agree.
        const double mean = averageChangeRate(changeRates);
        QCOMPARE(mean, average);
        QTEST(velka::market::signedPercent(mean), "text");
        QTEST(velka::theme::changePillColor(mean), "color");
    }
};

// Runs without a GUI application, so the code checked here has to stay free of widgets, fonts and
// screens.
QTEST_GUILESS_MAIN(BoardGeometryTest)
#include "test_board_geometry.moc"
