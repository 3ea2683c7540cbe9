#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace velka::desktop::chart {

// The radar chart's canvas, in logical pixels: the plot runs from x = left to the width less
// rightInset; every vertical position is fixed on a canvas `height` high.
struct RadarPlot {
    static constexpr double left = 49;
    static constexpr double rightInset = 10;
    static constexpr double priceTop = 19;
    static constexpr double priceBottom = 217;
    static constexpr double priceHeight = priceBottom - priceTop; // 198
    static constexpr double volumeLine = 230;
    static constexpr double volumeLabelTop = 238;
    static constexpr double volumeBase = 312;
    static constexpr double volumeHeight = 69;
    static constexpr double dateTop = 322;
    static constexpr double labelX = 3;
    static constexpr double labelRaise = 6; // a grid label's top lies this far above its line
    static constexpr double labelSize = 10;
    static constexpr int height = 340;
};

// The three intervals, as the service names them. Any other text counts as daily.
inline const QString kDaily = QStringLiteral("daily");
inline const QString kWeekly = QStringLiteral("weekly");
inline const QString kMonthly = QStringLiteral("monthly");

// "일봉", "주봉" or "월봉".
QString intervalLabel(const QString &interval);
// The windows offered, in months: daily 3, 6, 12; weekly 6, 12, 24; monthly 12, 36, 60.
QList<int> periodsOf(const QString &interval);
// The window after switching to interval: 6, 12 or 36 months.
int monthsAfterSwitch(const QString &interval);
// The moving averages: daily 5, 10, 20, 60, 100, 200; weekly 5, 10, 20, 60; monthly 3, 6, 12, 24.
QList<int> movingAveragePeriods(const QString &interval);
// The legend's unit: "일", "주" or "월".
QString legendUnit(const QString &interval);
// The colour of the moving average at position index of its interval's list.
QColor movingAverageColor(int index);
// "3개월", "6개월" … up to 11 months; whole years ("1년", "3년") from 12 months on.
QString periodLabel(int months);

inline constexpr QRgb kRising = 0xFFDC2626;
inline constexpr QRgb kFalling = 0xFF2563EB;

// The first date of the window: day 1 of the month `months` before nowUtc's month for monthly
// candles, otherwise the same day of that month (the month's last day when it is shorter).
QDate cutoffDate(const QDateTime &nowUtc, int months, const QString &interval);

// The candle under a pointer at pos on a canvas of width with count candles, and the price
// cross line's height (none outside the price pane).
struct Selection {
    int index = 0;
    std::optional<double> hoverY;
    bool operator==(const Selection &) const = default;
};
Selection selectionAt(QPointF pos, int count, double width);

// A whole number of won grouped by commas ("#,###"): 71499.6 → "71,500".
QString formatPrice(double value);
// A traded value in 억 원 with two decimals, from its text (any size of integer, decimal or
// "0x" hexadecimal, with an optional sign): 12345678901 → "123.46억 원"; "미제공" when the text
// is absent or not an integer.
QString formatAmount(const std::optional<QString> &amount);

} // namespace velka::desktop::chart
