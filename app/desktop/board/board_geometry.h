#pragma once

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <optional>

// The theme board's sizes, layout and number rules as plain values, so that the grid, the
// cards, the stock rows and the realtime page share one definition of each.
namespace velka::desktop::board {

inline constexpr qreal kGridGap = 10;       // between cards, both ways
inline constexpr qreal kMinCardWidth = 260; // per column, before the width scale
inline constexpr qreal kMaxCardWidth = 360; // before the width scale
inline constexpr int kMaxColumns = 4;
inline constexpr qreal kDayBarHeight = 6;
inline constexpr qreal kDayBarWickWidth = 1.5;

// `_widthScale`: larger text widens the cards, smaller text does not narrow them.
qreal widthScale(qreal textScale);

// `_CardSizes`: the heights of a card's parts in logical pixels at a text scale.
struct CardSizes {
    CardSizes(qreal textScale, int stocksPerCard);

    qreal header;
    qreal newsLine;
    qreal stockRow;
    int stocksPerCard;

    // The stock area always has room for stocksPerCard rows, also when fewer are shown.
    qreal cardHeight() const { return header + newsLine + stocksPerCard * stockRow + 4; }
};

struct GridLayout {
    int columns = 1;
    qreal cardWidth = 0;
    qreal cardHeight = 0;
    int rows = 0;

    // The slot of the theme at index (0-based, in list order), filled row by row.
    QRectF slot(int index) const;
    qreal height() const { return rows * (cardHeight + kGridGap); }
};

// The grid for an available width (the scroll view's width less its padding). Cards stop
// growing at 360 · w; the spare width stays empty on the right.
GridLayout gridLayout(qreal availableWidth, qreal textScale, int stocksPerCard, int themeCount);

// What a column preset (`_fit`) asks of the window, in the order fitWindowToPage takes it.
struct FitContent {
    qreal height = 0;
    qreal width = 0;
};

// The content size at which the grid shows exactly `columns` cards of 300 · w; a page taller
// than one row of cards keeps its height. aboveGrid: what stands between the header and the
// grid (the starred strip), which one row of cards is given on top.
FitContent fitContent(int columns, qreal textScale, int stocksPerCard, qreal pageHeight,
                      qreal aboveGrid = 0);

// The stock fields that the day bar reads, as DesktopStock holds them.
struct DayPrices {
    double close = 0;
    double changeRate = 0; // percent against the previous close
    double open = 0;
    double high = 0;
    double low = 0;
};

struct DayCandle {
    QLineF wick; // at half height, kDayBarWickWidth wide
    QRectF body; // over the full height
    bool rising = true;
};

// `_DayCandlePainter`'s shapes for a bar of width barWidth and height kDayBarHeight: the
// middle is the previous close and each end 30 % away from it.
struct DayBarGeometry {
    std::optional<DayCandle> candle; // none unless the previous close and the prices are > 0
    QRectF marker;                   // the previous close, painted last
};

DayBarGeometry dayBarGeometry(qreal barWidth, const DayPrices &prices);

// The numbers themselves read as market::signedPercent and market::groupedWhole give them.

// The traded value in units of 100 million won: "1,200억".
QString tradedValueText(double amount);
// From 1,000억 on the traded value is bold.
bool tradedValueIsBold(double amount);

// A change from 29.5 % on (at or near the 30 % daily limit) shows white on a box.
bool changeRateIsBoxed(double changeRate);

// The mean of the shown stocks' change rates; 0 when none are shown; its pill takes
// theme::changePillColor.
double averageChangeRate(const QList<double> &changeRates);

} // namespace velka::desktop::board
