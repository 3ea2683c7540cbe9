#pragma once

#include "models/radar_candle.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

// Where everything of the radar chart's canvas lies, computed without a painter, so that the
// painter only draws and the numbers can be checked on their own.
namespace velka::desktop::chart {

struct RadarGridLine {
    double y = 0;
    QString label;
};

// One visible candle, in the order drawn.
struct RadarCandleShape {
    QLineF wick;
    QRectF body;
    QRectF volumeBar; // zero high for a volume of 0
    bool rising = true;
    bool drawable = true;     // false for a candle with a non-finite number: nothing to draw
    bool opensPeriod = false; // a separator runs through its centre (new month, or year)
};

// One moving average: each polyline is a stretch without a missing value.
struct RadarAverageLine {
    int period = 0;
    QColor color;
    QList<QPolygonF> price;
    QList<QPolygonF> volume;
};

struct RadarChartGeometry {
    int count = 0; // visible candles laid out; 0 when there is nothing to draw
    double width = 0;
    double step = 0;
    double bodyWidth = 0;

    // Price range: min and max of what was collected, lo = min − pad at the pane's bottom.
    double min = 0;
    double max = 0;
    double pad = 1;
    double range = 2;
    double lo = 0;
    double vmax = 1.12;

    std::array<RadarGridLine, 3> grid;
    QList<RadarCandleShape> candles; // one per visible candle
    QList<RadarAverageLine> averages;
    std::optional<double> selectionX;
    std::optional<double> crossY;
    QString crossLabel;
    QString firstDate;
    QString lastDate;

    [[nodiscard]] bool isEmpty() const { return count == 0; }
    [[nodiscard]] double plotRight() const;
    [[nodiscard]] double x(int index) const;
    [[nodiscard]] double priceY(double price) const;
    [[nodiscard]] double volumeTop(double volume) const;
};

// The selection line and the price cross line over a laid-out canvas: a pointer move changes
// only these, so they are placed on the base's scale without laying out the rest again.
struct RadarOverlay {
    std::optional<double> selectionX;
    std::optional<double> crossY;
    QString crossLabel;
};
RadarOverlay radarOverlay(const RadarChartGeometry &base, std::optional<int> selectedIndex,
                          std::optional<double> hoverY);

// The canvas of width for visible (the tail of candles, offset candles in), with the
// averages of interval's periods. Input the widget never sends (no visible candle, a canvas
// narrower than the plot's margins, non-finite numbers) gives an empty or partial geometry
// rather than a crash.
RadarChartGeometry radarChartGeometry(const QList<models::RadarCandle> &candles,
                                      const QList<models::RadarCandle> &visible, int offset,
                                      const QString &interval, std::optional<int> selectedIndex,
                                      std::optional<double> hoverY, double width);

} // namespace velka::desktop::chart
