#pragma once

#include "models/night_futures.h"

#include <QDateTime>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// Where everything of the night session chart lies, computed without a painter, so that the
// painter only draws and the numbers can be checked on their own.
namespace velka::desktop::night {

// The size of texts in the chart's label font; the painter passes the font's metrics, tests
// pass fixed numbers.
struct NightChartTextMetrics {
    double height = 0;
    std::function<double(const QString &)> width;
};

// The plot's scales: prices to y, times to x.
struct NightChartScale {
    double width = 0; // the plot, without the label strips
    double height = 0;
    std::optional<double> previousClose;
    double lo = 0;
    double hi = 0;
    double pad = 0.5;
    double top = 0.5;
    double range = 1;
    QDateTime sessionStart;
    qint64 sessionMs = 0; // 0 or less: no horizontal scale, every x is 0

    [[nodiscard]] double y(double price) const;
    [[nodiscard]] double x(const QDateTime &time) const;
};

struct NightChartLevel {
    double y = 0; // of the grid line
    double price = 0;
    QString text;
    QPointF labelTopLeft;
};

struct NightChartTimeLabel {
    QString text;
    QPointF topLeft;
};

struct NightChartTooltip {
    int index = 0; // of the hovered point
    QPointF point;
    QString text;
    QRectF box;
    double radius = 6;
    QPointF textTopLeft;
};

struct NightChartGeometry {
    NightChartScale scale;
    std::array<NightChartLevel, 5> levels;
    std::array<NightChartTimeLabel, 5> times;
    QList<QLineF> previousCloseDashes; // empty without a previous close
    QPolygonF path;                    // one point per price point, in their order
    QPolygonF area;                    // the path closed along the plot's bottom
    std::optional<QPointF> endDot;
    std::optional<NightChartTooltip> tooltip;
};

// The chart of size at text scale textScale. An empty point list gives the grid of a price
// range around 0 and nothing else; hoverX beyond the plot (over the price labels) gives no
// tooltip.
NightChartGeometry nightChartGeometry(const QList<models::NightFuturePoint> &points,
                                      const QDateTime &sessionStart, const QDateTime &sessionEnd,
                                      QSizeF size, double textScale, std::optional<double> hoverX,
                                      const NightChartTextMetrics &metrics);

// The hovered point's tooltip text and its width in the label font.
struct NightChartTooltipText {
    QString text;
    double width = 0;
};

// What the tooltip says for point.
QString nightChartTooltipText(const models::NightFuturePoint &point);

// The tooltip for hoverX over g, laid out without one: a pointer move needs only this. textOf
// gives the text of the point at an index; none when g has no line or hoverX is beyond the plot.
std::optional<NightChartTooltip>
nightChartTooltip(const NightChartGeometry &g, double hoverX, double textHeight,
                  const std::function<NightChartTooltipText(int)> &textOf);

// The price scale's level as its label shows it: one decimal, ties away from zero.
QString nightChartLevelText(double price);

} // namespace velka::desktop::night
