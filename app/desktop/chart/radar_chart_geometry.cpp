/*
 * Turns candles into the shapes and labels of the radar chart without painting anything.
 * radarChartGeometry first fixes the horizontal step, then computes the moving averages over all
 * candles, derives the price and volume ranges, and only then places grid, candles and average
 * lines, since x, priceY and volumeTop read those fields. NaN stands for a missing average
 * throughout: it is left out of the ranges and breaks the lines. radarOverlay works on a finished
 * geometry, so selection and crosshair can be renewed without computing the rest again.
 */
#include "radar_chart_geometry.h"

#include "radar_chart_rules.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace velka::desktop::chart {

namespace {

using models::RadarCandle;

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

bool isDrawable(const RadarCandle &candle) {
    return std::isfinite(candle.open) && std::isfinite(candle.high) && std::isfinite(candle.low) &&
           std::isfinite(candle.close) && std::isfinite(candle.volume);
}

// The N-candle averages of close and volume over all candles, NaN before the N-th candle.
struct Averages {
    std::vector<double> price;
    std::vector<double> volume;
};
// Keeps running sums, adding the new candle and dropping the one that leaves the window. For
// period 3 and closes 10, 11, 12, 13, index 2 gets 33 / 3 = 11 and index 3 gets 36 / 3 = 12. The
// period must be above 0, which the caller checks.
Averages averagesOf(const QList<RadarCandle> &candles, int period) {
    const auto size = static_cast<std::size_t>(candles.size());
    Averages result{std::vector<double>(size, kMissing), std::vector<double>(size, kMissing)};
    double closes = 0;
    double volumes = 0;
    for (std::size_t j = 0; j < size; ++j) {
        closes += candles[qsizetype(j)].close;
        volumes += candles[qsizetype(j)].volume;
        if (j >= std::size_t(period)) {
            closes -= candles[qsizetype(j - period)].close;
            volumes -= candles[qsizetype(j - period)].volume;
        }
        if (j + 1 >= std::size_t(period)) {
            result.price[j] = closes / period;
            result.volume[j] = volumes / period;
        }
    }
    return result;
}

// An index outside the list counts as missing, which also covers the empty averages of a period
// that is not positive.
double valueAt(const std::vector<double> &values, qsizetype index) {
    if (index < 0 || index >= qsizetype(values.size()))
        return kMissing;
    return values[std::size_t(index)];
}

// Stretches of existing values as polylines: a missing one lifts the pen.
template <typename PointAt>
QList<QPolygonF> polylinesOf(const std::vector<double> &values, int offset, int count,
                             PointAt pointAt) {
    // The values NaN, 5, 6, NaN, 7 give two lines, one of two points and one of a single point.
    QList<QPolygonF> lines;
    bool penDown = false;
    for (int j = 0; j < count; ++j) {
        const double value = valueAt(values, qsizetype(offset) + j);
        if (!std::isfinite(value)) {
            penDown = false;
            continue;
        }
        if (!penDown) {
            lines.append(QPolygonF());
            lines.last().reserve(count - j);
            penDown = true;
        }
        lines.last().append(pointAt(j, value));
    }
    return lines;
}

} // namespace

double RadarChartGeometry::plotRight() const {
    return width - RadarPlot::rightInset;
}

// The centre of the candle's slot: at a step of 10, index 0 lies 5 to the right of the plot's left
// edge.
double RadarChartGeometry::x(int index) const {
    return RadarPlot::left + (index + 0.5) * step;
}

// The price lo lies on priceBottom and lo + range a full priceHeight above it; y grows downwards.
double RadarChartGeometry::priceY(double price) const {
    return RadarPlot::priceBottom - (price - lo) / range * RadarPlot::priceHeight;
}

double RadarChartGeometry::volumeTop(double volume) const {
    return RadarPlot::volumeBase - volume / vmax * RadarPlot::volumeHeight;
}

// An index outside the shown candles gives no selection, and an empty base gives an empty overlay,
// which keeps the division by the plot's scale out of reach.
RadarOverlay radarOverlay(const RadarChartGeometry &base, std::optional<int> selectedIndex,
                          std::optional<double> hoverY) {
    RadarOverlay overlay;
    if (base.isEmpty())
        return overlay;
    if (selectedIndex && *selectedIndex >= 0 && *selectedIndex < base.count)
        overlay.selectionX = base.x(*selectedIndex);
    if (hoverY && std::isfinite(*hoverY)) {
        // The label inverts priceY: a pointer halfway up the price area reads lo + range / 2.
        overlay.crossY = *hoverY;
        overlay.crossLabel = formatPrice(base.lo + (RadarPlot::priceBottom - *hoverY) /
                                                       RadarPlot::priceHeight * base.range);
    }
    return overlay;
}

RadarChartGeometry radarChartGeometry(const QList<RadarCandle> &candles,
                                      const QList<RadarCandle> &visible, int offset,
                                      const QString &interval, std::optional<int> selectedIndex,
                                      std::optional<double> hoverY, double width) {
    RadarChartGeometry g;
    const auto n = int(std::min<qsizetype>(visible.size(), std::numeric_limits<int>::max()));
    if (n < 1 || !std::isfinite(width))
        return g;
    g.width = width;
    g.step = (width - RadarPlot::rightInset - RadarPlot::left) / n;
    // A width that leaves no room for the plot returns before count is set.
    if (!(g.step > 0))
        return g;
    g.count = n;
    // At a step of 5 the body is 3.2 wide; at 1 it is held at 1, and at 20 it is cut from 12.8 to
    // 9.
    g.bodyWidth = std::clamp(0.64 * g.step, 1.0, 9.0);

    const QList<int> periods = movingAveragePeriods(interval);
    std::vector<Averages> averages;
    averages.reserve(std::size_t(periods.size()));
    // A period that is not positive still gets an entry, so that averages and periods share their
    // indices below.
    for (const int period : periods)
        averages.push_back(period > 0 ? averagesOf(candles, period) : Averages{});

    // Ranges: the visible candles and every existing average from the window on.
    double min = std::numeric_limits<double>::infinity();
    double max = -min;
    // Starting at 1 keeps vmax above 0, so volumeTop can divide by it even when no volume was
    // traded.
    double volumeMax = 1;
    const auto collectPrice = [&](double value) {
        if (std::isfinite(value)) {
            min = std::min(min, value);
            max = std::max(max, value);
        }
    };
    const auto collectVolume = [&](double value) {
        if (std::isfinite(value))
            volumeMax = std::max(volumeMax, value);
    };
    for (const RadarCandle &candle : visible) {
        collectPrice(candle.low);
        collectPrice(candle.high);
        collectVolume(candle.volume);
    }
    // The averages are indexed by all candles, the shapes by the visible ones: visible[j] has to
    // be candles[offset + j] for lines and candles to match.
    const qsizetype from = std::max(0, offset);
    for (const Averages &average : averages)
        for (qsizetype k = from; k < qsizetype(average.price.size()); ++k) {
            collectPrice(average.price[std::size_t(k)]);
            collectVolume(average.volume[std::size_t(k)]);
        }
    if (min > max)
        min = max = 0; // nothing finite to show
    g.min = min;
    g.max = max;
    // Prices from 100 to 200 give a pad of 8, a range of 116 and lo 92. When all prices are 50 the
    // pad is 1 and the range 2, so priceY does not divide by 0.
    g.pad = std::max((max - min) * 0.08, 1.0);
    g.range = (max - min) + 2 * g.pad;
    g.lo = min - g.pad;
    // The headroom keeps the tallest bar at 1 / 1.12, about 89 percent, of the volume area.
    g.vmax = volumeMax * 1.12;

    // Three lines at the top, middle and bottom of the price area; for prices from 100 to 200 they
    // are labelled with 208, 150 and 92.
    const double top = max + g.pad;
    for (int i = 0; i < 3; ++i)
        g.grid[std::size_t(i)] = {RadarPlot::priceTop + RadarPlot::priceHeight / 2 * i,
                                  formatPrice(top - g.range * i / 2)};

    // The number of leading date characters compared between neighbours; in ISO dates 4 cover the
    // year and 7 the year and month.
    const int prefix = interval == kMonthly ? 4 : 7;
    g.candles.reserve(n);
    for (int i = 0; i < n; ++i) {
        const RadarCandle &candle = visible[i];
        const double x = g.x(i);
        RadarCandleShape shape;
        shape.opensPeriod = i > 0 && QStringView(candle.date).left(prefix) !=
                                         QStringView(visible[i - 1].date).left(prefix);
        if (!isDrawable(candle)) {
            // The shape is still appended, so that an index into candles keeps matching its slot,
            // and opensPeriod is already set.
            shape.drawable = false;
            g.candles.append(shape);
            continue;
        }
        // An unchanged price counts as rising.
        shape.rising = candle.close >= candle.open;
        shape.wick = QLineF(x, g.priceY(candle.high), x, g.priceY(candle.low));
        const double bodyTop = g.priceY(std::max(candle.open, candle.close));
        const double bodyBottom = g.priceY(std::min(candle.open, candle.close));
        const double left = x - g.bodyWidth / 2;
        // The minimum height of 1.4 keeps a candle that closed where it opened visible as a dash.
        shape.body = QRectF(left, bodyTop, g.bodyWidth, std::max(bodyBottom - bodyTop, 1.4));
        const double barTop = g.volumeTop(candle.volume);
        shape.volumeBar = QRectF(left, barTop, g.bodyWidth, RadarPlot::volumeBase - barTop);
        g.candles.append(shape);
    }

    g.averages.reserve(periods.size());
    for (qsizetype p = 0; p < periods.size(); ++p) {
        const Averages &average = averages[std::size_t(p)];
        RadarAverageLine line{periods[p], movingAverageColor(int(p)), {}, {}};
        line.price = polylinesOf(average.price, offset, n, [&g](int j, double value) {
            return QPointF(g.x(j), g.priceY(value));
        });
        line.volume = polylinesOf(average.volume, offset, n, [&g](int j, double value) {
            return QPointF(g.x(j), g.volumeTop(value));
        });
        g.averages.append(line);
    }

    // Needs step, count, lo and range, so it comes after they are set.
    RadarOverlay overlay = radarOverlay(g, selectedIndex, hoverY);
    g.selectionX = overlay.selectionX;
    g.crossY = overlay.crossY;
    g.crossLabel = std::move(overlay.crossLabel);
    // At least one visible candle is certain here, as n below 1 returned early.
    g.firstDate = visible.first().date;
    g.lastDate = visible.last().date;
    return g;
}

} // namespace velka::desktop::chart
