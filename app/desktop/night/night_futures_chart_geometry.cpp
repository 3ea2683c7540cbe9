/*
 * Computes where each part of the night chart lies from prices, times, a size and text
 * measurements. nightChartGeometry first settles the plot size and the price scale, then derives
 * grid levels, time labels, dashes, path and area from them, so that all parts agree.
 * nightChartTooltip needs only a finished geometry and can therefore run again on a kept one at
 * each pointer move. Empty or overflowing data still yields a grid, around price 0.
 */
#include "desktop/night/night_futures_chart_geometry.h"

#include "desktop/night/night_futures_format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velka::desktop::night {

namespace {

constexpr double kPriceStrip = 52; // right of the plot, at text scale 1
constexpr double kTimeStrip = 20;  // below the plot
constexpr double kLabelGap = 8;    // from the plot to the price labels
constexpr double kTimeGap = 6;     // from the plot to the time labels
constexpr double kDashLength = 4;
constexpr double kDashPeriod = 8;
constexpr double kTooltipGap = 10; // from the point to the box
constexpr double kTooltipPadX = 6;
constexpr double kTooltipPadY = 4;
constexpr double kTooltipTop = 4;

} // namespace

// Price grows upward, y downward. Prices from 340 to 350 give pad 1, top 351 and range 12; in a
// height of 240, 350 lies at y 20 and 340 at 220.
double NightChartScale::y(double price) const {
    return (top - price) / range * height;
}

double NightChartScale::x(const QDateTime &time) const {
    if (sessionMs <= 0)
        return 0;
    const double offset = double(sessionStart.msecsTo(time));
    // Times outside the session stick to the nearer edge. In a 12-hour session 600 wide, three
    // hours after the start is x 150.
    return std::clamp(offset / double(sessionMs) * width, 0.0, width);
}

QString nightChartLevelText(double price) {
    const QString text = QString::number(price, 'f', 1);
    // A level just below zero rounds to "-0.0", which reads as a fault.
    return text == QLatin1String("-0.0") ? QStringLiteral("0.0") : text;
}

NightChartGeometry nightChartGeometry(const QList<models::NightFuturePoint> &points,
                                      const QDateTime &sessionStart, const QDateTime &sessionEnd,
                                      QSizeF size, double textScale, std::optional<double> hoverX,
                                      const NightChartTextMetrics &metrics) {
    NightChartGeometry g;
    NightChartScale &s = g.scale;
    // A chart narrower than its label strips has no plot rather than a negative one.
    s.width = std::max(0.0, size.width() - kPriceStrip * textScale);
    // A height of 260 at text scale 1 leaves 240 for the plot; larger text takes a larger strip.
    s.height = std::max(0.0, size.height() - kTimeStrip * textScale);
    s.sessionStart = sessionStart;
    s.sessionMs =
        sessionStart.isValid() && sessionEnd.isValid() ? sessionStart.msecsTo(sessionEnd) : 0;

    const auto scaleTo = [&s](double lo, double hi) {
        s.lo = lo;
        s.hi = hi;
        // The minimum of 0.5 keeps the range at 1 or more, so y() does not divide by zero. A flat
        // series at 350 gets top 350.5 and runs through the middle.
        s.pad = std::max((s.hi - s.lo) * 0.1, 0.5);
        s.top = s.hi + s.pad;
        s.range = (s.hi - s.lo) + 2 * s.pad;
    };
    // Prices near the largest double can overflow on the way; a scale that is not finite
    // would put every coordinate at infinity or NaN, so such data counts as missing.
    bool drawn = !points.isEmpty();
    if (drawn) {
        const models::NightFuturePoint &last = points.constLast();
        if (last.change && std::isfinite(last.price - *last.change))
            s.previousClose = last.price - *last.change;
        double lo = points.constFirst().price;
        double hi = lo;
        for (const models::NightFuturePoint &point : points) {
            lo = std::min(lo, point.price);
            hi = std::max(hi, point.price);
        }
        // The previous close widens the range, so its dashed line falls inside the plot even when
        // no price came near it.
        if (s.previousClose) {
            lo = std::min(lo, *s.previousClose);
            hi = std::max(hi, *s.previousClose);
        }
        scaleTo(lo, hi);
        drawn = std::isfinite(s.lo) && std::isfinite(s.hi) && std::isfinite(s.top) &&
                std::isfinite(s.range);
    }
    if (!drawn) {
        // Cleared so that no dashes are drawn against the substitute scale, whose labels run from
        // 0.5 down to -0.5.
        s.previousClose.reset();
        scaleTo(0, 0);
    }

    const auto width = [&](const QString &text) {
        return metrics.width ? metrics.width(text) : 0.0;
    };
    for (int i = 0; i < 5; ++i) {
        NightChartLevel &level = g.levels[size_t(i)];
        level.y = s.height * i / 4;
        level.price = s.top - s.range * i / 4;
        level.text = nightChartLevelText(level.price);
        // Centred on its grid line, but the topmost label would begin above the chart: at y 0 with
        // text 14 high, -7 becomes 0.
        level.labelTopLeft =
            QPointF(s.width + kLabelGap, std::clamp(level.y - metrics.height / 2, 0.0, s.height));

        NightChartTimeLabel &time = g.times[size_t(i)];
        // Quarters of the session: from 18:00 over 12 hours the labels read 18:00, 21:00, 00:00,
        // 03:00 and 06:00.
        time.text = kstText(sessionStart.addMSecs(s.sessionMs * i / 4), QStringLiteral("HH:mm"));
        const double textWidth = width(time.text);
        const double centred = s.width * i / 4 - textWidth / 2;
        // The outer labels are pushed inside the plot. At width 400 with text 30 wide, the first
        // moves from -15 to 0 and the last from 385 to 370. In a plot narrower than the text, the
        // left edge wins.
        time.topLeft =
            QPointF(std::max(0.0, std::min(centred, s.width - textWidth)), s.height + kTimeGap);
    }

    if (s.previousClose) {
        const double y = s.y(*s.previousClose);
        // The last dash is cut at the plot's edge: at width 402 it runs from 400 to 402.
        for (double x = 0; x < s.width; x += kDashPeriod)
            g.previousCloseDashes.append(QLineF(x, y, std::min(x + kDashLength, s.width), y));
    }

    if (!drawn)
        return g;

    g.path.reserve(points.size());
    for (const models::NightFuturePoint &point : points)
        g.path.append(QPointF(s.x(point.snapshotMinute), s.y(point.price)));
    // Two corners on the bottom edge, under the last and then the first point, close the shape.
    g.area = g.path;
    g.area.append(QPointF(g.path.constLast().x(), s.height));
    g.area.append(QPointF(g.path.constFirst().x(), s.height));
    g.endDot = g.path.constLast();

    if (hoverX) {
        g.tooltip = nightChartTooltip(g, *hoverX, metrics.height, [&](int index) {
            QString text = nightChartTooltipText(points[index]);
            const double textWidth = width(text);
            return NightChartTooltipText{std::move(text), textWidth};
        });
    }
    return g;
}

QString nightChartTooltipText(const models::NightFuturePoint &point) {
    return kstText(point.snapshotMinute, QStringLiteral("HH:mm")) + QStringLiteral("  ") +
           formatPrice(point.price);
}

std::optional<NightChartTooltip>
nightChartTooltip(const NightChartGeometry &g, double hoverX, double textHeight,
                  const std::function<NightChartTooltipText(int)> &textOf) {
    const NightChartScale &s = g.scale;
    // Written as a negation so that a NaN hover is turned away too. A path with points is needed
    // for the search below.
    if (g.path.isEmpty() || !(hoverX <= s.width))
        return std::nullopt;
    int nearest = 0;
    double best = std::abs(g.path[0].x() - hoverX);
    for (int i = 1; i < g.path.size(); ++i) {
        const double distance = std::abs(g.path[i].x() - hoverX);
        if (distance < best) { // strictly nearer: of equals the earliest stays
            best = distance;
            nearest = i;
        }
    }
    NightChartTooltip tip;
    tip.index = nearest;
    tip.point = g.path[nearest];
    NightChartTooltipText text = textOf(nearest);
    tip.text = std::move(text.text);
    const double textWidth = text.width;
    const double boxWidth = textWidth + 2 * kTooltipPadX;
    double left = tip.point.x() + kTooltipGap;
    // The box flips to the left of the point when it would pass the plot. At width 600 with text
    // 80 wide, the point at 500 would put the box at 510 to 602, so it goes to 398 to 490.
    if (left + boxWidth > s.width)
        left = tip.point.x() - textWidth - 2 * kTooltipPadX - kTooltipGap;
    tip.box = QRectF(left, kTooltipTop, boxWidth, textHeight + 2 * kTooltipPadY);
    tip.textTopLeft = QPointF(left + kTooltipPadX, kTooltipTop + kTooltipPadY);
    return tip;
}

} // namespace velka::desktop::night
