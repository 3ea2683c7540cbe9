#include "radar_chart_painter.h"

#include "radar_chart_geometry.h"
#include "radar_chart_rules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <utility>

namespace velka::desktop::chart {

namespace {

QColor withAlphaF(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Butt ends, so that a line stops exactly at its end points.
QPen linePen(const QColor &color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(4);
    return pen;
}

constexpr double kWickWidth = 1.3;

// A vertical line of butt ends from top to bottom.
void drawVerticalLine(QPainter &painter, double x, double top, double bottom, const QPen &pen) {
    painter.setPen(pen);
    painter.drawLine(QLineF(x, top, x, bottom));
}

// The stretches of one average in one pane as one path, stroked once: a missing value starts
// a new sub-path, and every vertex keeps its join.
QPainterPath pathOf(const QList<QPolygonF> &stretches) {
    QPainterPath path;
    for (const QPolygonF &stretch : stretches)
        path.addPolygon(stretch);
    return path;
}

} // namespace

RadarChartPainter::RadarChartPainter(CandleList candles, CandleList visible, int offset,
                                     QString interval, std::optional<int> selectedIndex,
                                     std::optional<double> hoverY, const theme::ColorScheme &scheme,
                                     QFont labelFont)
    : candles_(std::move(candles)), visible_(std::move(visible)), offset_(offset),
      interval_(std::move(interval)), selectedIndex_(selectedIndex), hoverY_(hoverY),
      grid_(withAlphaF(scheme.outlineVariant, 0.8)), separator_(withAlpha(scheme.outline, 102)),
      label_(scheme.onSurfaceVariant), line_(withAlphaF(scheme.onSurfaceVariant, 0.65)),
      labelFont_(std::move(labelFont)), scheme_(scheme) {}

void RadarChartPainter::label(QPainter &painter, const QString &text, QPointF topLeft,
                              const QColor &color) const {
    painter.setPen(color);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(labelFont_).ascent()), text);
}

void RadarChartPainter::paint(QPainter &painter, QSizeF size) const {
    paintBase(painter, size);
    paintOverlay(painter, size);
}

void RadarChartPainter::paintBase(QPainter &painter, QSizeF size) const {
    if (!candles_ || !visible_)
        return;
    const RadarChartGeometry g = radarChartGeometry(*candles_, *visible_, offset_, interval_,
                                                    std::nullopt, std::nullopt, size.width());
    if (g.isEmpty())
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont_);
    const double left = RadarPlot::left;
    const double right = g.plotRight();

    const QPen gridPen = linePen(grid_, 1);
    for (const RadarGridLine &line : g.grid) {
        painter.setPen(gridPen);
        painter.drawLine(QLineF(left, line.y, right, line.y));
        label(painter, line.label, {RadarPlot::labelX, line.y - RadarPlot::labelRaise}, label_);
    }
    painter.setPen(gridPen);
    painter.drawLine(QLineF(left, RadarPlot::volumeLine, right, RadarPlot::volumeLine));
    label(painter, QStringLiteral("거래량"), {RadarPlot::labelX, RadarPlot::volumeLabelTop},
          label_);

    const QColor rising = QColor::fromRgba(kRising);
    const QColor falling = QColor::fromRgba(kFalling);
    const QColor risingBar = withAlpha(rising, 191);
    const QColor fallingBar = withAlpha(falling, 191);
    const QPen risingWick = linePen(rising, kWickWidth);
    const QPen fallingWick = linePen(falling, kWickWidth);
    const QPen separatorPen = linePen(separator_, 1);
    for (const RadarCandleShape &candle : g.candles) {
        if (candle.drawable) {
            painter.setPen(candle.rising ? risingWick : fallingWick);
            painter.drawLine(candle.wick);
            painter.fillRect(candle.body, candle.rising ? rising : falling);
            painter.fillRect(candle.volumeBar, candle.rising ? risingBar : fallingBar);
        }
        if (candle.opensPeriod) {
            drawVerticalLine(painter, candle.wick.x1(), RadarPlot::priceTop, RadarPlot::volumeBase,
                             separatorPen);
        }
    }

    for (const RadarAverageLine &average : g.averages) {
        const QPen pen = linePen(average.color, 1.5);
        painter.strokePath(pathOf(average.price), pen);
        painter.strokePath(pathOf(average.volume), pen);
    }

    // The dates lie below both panes, where neither overlay line reaches: drawing them with
    // the base changes no pixel.
    label(painter, g.firstDate, {left, RadarPlot::dateTop}, label_);
    const double lastWidth = QFontMetricsF(labelFont_).horizontalAdvance(g.lastDate);
    label(painter, g.lastDate, {right - lastWidth, RadarPlot::dateTop}, label_);
    painter.restore();
}

void RadarChartPainter::paintOverlay(QPainter &painter, QSizeF size) const {
    if (!candles_ || !visible_ || (!selectedIndex_ && !hoverY_))
        return;
    const RadarChartGeometry g = radarChartGeometry(*candles_, *visible_, offset_, interval_,
                                                    selectedIndex_, hoverY_, size.width());
    if (g.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont_);
    if (g.selectionX)
        drawVerticalLine(painter, *g.selectionX, RadarPlot::priceTop, RadarPlot::volumeBase,
                         linePen(line_, 1));
    if (g.crossY) {
        painter.setPen(linePen(line_, 1));
        painter.drawLine(QLineF(RadarPlot::left, *g.crossY, g.plotRight(), *g.crossY));
        label(painter, g.crossLabel, {RadarPlot::labelX, *g.crossY - RadarPlot::labelRaise},
              label_);
    }
    painter.restore();
}

bool RadarChartPainter::sameBase(const RadarChartPainter &other) const {
    return candles_ == other.candles_ && visible_ == other.visible_ && offset_ == other.offset_ &&
           interval_ == other.interval_ && scheme_ == other.scheme_ &&
           labelFont_ == other.labelFont_;
}

bool RadarChartPainter::shouldRepaint(const RadarChartPainter &old) const {
    // Another font moves every label.
    return candles_ != old.candles_ || visible_ != old.visible_ ||
           selectedIndex_ != old.selectedIndex_ || hoverY_ != old.hoverY_ ||
           !(scheme_ == old.scheme_) || interval_ != old.interval_ || labelFont_ != old.labelFont_;
}

} // namespace velka::desktop::chart
