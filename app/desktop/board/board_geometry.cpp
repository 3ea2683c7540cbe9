/*
 * Turns a text scale, a width or a day's prices into rectangles, window sizes and number rules,
 * keeping no state between calls. widthScale and CardSizes feed both gridLayout and fitContent, so
 * the window size asked for and the columns later derived from it follow the same scale.
 * dayBarGeometry stands apart from these and maps prices to positions on a bar centred on the
 * previous close.
 */
#include "board_geometry.h"

#include "common/market_numbers.h"

#include <algorithm>
#include <cmath>

namespace velka::desktop::board {

namespace {

constexpr qreal kPresetCardWidth = 300;
constexpr qreal kPageHeaderHeight = 56;
constexpr qreal kGridPadding = 8; // on every side of the scroll view
// Each end of the day bar is this far from the previous close, as a fraction of it.
constexpr double kDayBarHalfRange = 0.3;
constexpr qreal kMinBodyWidth = 2;
constexpr qreal kMarkerWidth = 1.5;

} // namespace

qreal widthScale(qreal textScale) {
    return textScale > 1 ? textScale : 1;
}

CardSizes::CardSizes(qreal textScale, int stocks)
    : header(22 * textScale + 20), newsLine(36 * textScale + 12), stockRow(38 * textScale + 29),
      stocksPerCard(stocks) {}

QRectF GridLayout::slot(int index) const {
    const int column = index % columns;
    const int row = index / columns;
    return {column * (cardWidth + kGridGap), row * (cardHeight + kGridGap), cardWidth, cardHeight};
}

GridLayout gridLayout(qreal availableWidth, qreal textScale, int stocksPerCard, int themeCount) {
    const qreal w = widthScale(textScale);
    GridLayout grid;
    // Worked in floating point, so that a huge or non-numeric width cannot overflow an int.
    const qreal fitting = std::floor(availableWidth / (kMinCardWidth * w));
    // At w = 1 a width of 1100 gives 1100 / 260 = 4.2, so 4 columns of (1100 - 30) / 4 = 267.5
    // each. NaN fails both comparisons and falls to 1 column, which keeps the division below away
    // from zero.
    grid.columns = fitting >= kMaxColumns ? kMaxColumns : fitting >= 1 ? int(fitting) : 1;
    const qreal width = (availableWidth - kGridGap * (grid.columns - 1)) / grid.columns;
    grid.cardWidth = width > 0 ? std::min(width, kMaxCardWidth * w) : 0;
    grid.cardHeight = CardSizes(textScale, stocksPerCard).cardHeight();
    // Rounds up so that a part-filled last row counts: 9 themes in 4 columns give (9 + 3) / 4 = 3
    // rows.
    grid.rows = themeCount > 0 ? (themeCount + grid.columns - 1) / grid.columns : 0;
    return grid;
}

FitContent fitContent(int columns, qreal textScale, int stocksPerCard, qreal pageHeight,
                      qreal aboveGrid) {
    const qreal w = widthScale(textScale);
    const qreal wanted = CardSizes(textScale, stocksPerCard).cardHeight() + kPageHeaderHeight +
                         2 * kGridPadding + aboveGrid;
    // Three columns at w = 1 ask for 900 + 20 + 16 = 936; less the padding that is 920, from which
    // gridLayout gets 3 columns of 300 again.
    return {std::max(wanted, pageHeight),
            columns * kPresetCardWidth * w + kGridGap * (columns - 1) + 2 * kGridPadding};
}

DayBarGeometry dayBarGeometry(qreal barWidth, const DayPrices &prices) {
    DayBarGeometry bar;
    bar.marker = QRectF(barWidth / 2 - kMarkerWidth / 2, -1, kMarkerWidth, kDayBarHeight + 2);

    // Undoes the day's change: a close of 110 at +10 % gives 100.
    const double previousClose = prices.close / (1 + prices.changeRate / 100);
    // A change of -100 % leaves no previous close to measure against.
    if (!(std::isfinite(previousClose) && previousClose > 0 && prices.open > 0 && prices.high > 0 &&
          prices.low > 0))
        return bar;

    const auto x = [&](double value) {
        // With a previous close of 100, a price of 115 lands at 0.15 / 0.6 + 0.5 = 0.75 of the
        // bar.
        const double offset = (value / previousClose - 1) / (2 * kDayBarHalfRange) + 0.5;
        return std::clamp(offset, 0.0, 1.0) * barWidth;
    };
    DayCandle candle;
    candle.rising = prices.close >= prices.open;
    candle.wick = QLineF(x(prices.low), kDayBarHeight / 2, x(prices.high), kDayBarHeight / 2);

    qreal left = x(std::min(prices.open, prices.close));
    qreal right = x(std::max(prices.open, prices.close));
    if (right - left < kMinBodyWidth) {
        // Widened about its middle, then moved back inside: a day pinned at either end still
        // shows its 2 pixels within the bar.
        const qreal middle = (left + right) / 2;
        // The inner max keeps the upper bound at 0 or more on a bar under 2 pixels, as std::clamp
        // needs ordered bounds.
        left = std::clamp(middle - kMinBodyWidth / 2, 0.0, std::max(barWidth - kMinBodyWidth, 0.0));
        right = std::min(left + kMinBodyWidth, barWidth);
    }
    candle.body = QRectF(QPointF(left, 0), QPointF(right, kDayBarHeight));
    bar.candle = candle;
    return bar;
}

QString tradedValueText(double amount) {
    return market::groupedWhole(amount / 100'000'000) + QStringLiteral("억");
}

bool tradedValueIsBold(double amount) {
    return amount >= 100'000'000'000.0;
}

bool changeRateIsBoxed(double changeRate) {
    return changeRate >= 29.5;
}

double averageChangeRate(const QList<double> &changeRates) {
    if (changeRates.isEmpty())
        return 0;
    double sum = 0;
    for (const double rate : changeRates)
        sum += rate;
    return sum / double(changeRates.size());
}

} // namespace velka::desktop::board
