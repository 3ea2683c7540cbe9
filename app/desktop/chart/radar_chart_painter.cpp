/*
 * Paints the radar chart in two layers: a base of grid, candles, averages and dates, and an
 * overlay of selection line and cross line. Both take their positions from one layout that
 * prepared() makes on first need and keeps in a RadarBaseWork behind a shared pointer. Copies of a
 * painter share that work, and reuseWorkOf() passes it on to a later painter of the same base. The
 * layout is made without a selection, so a pointer move only places the overlay on the scale
 * already there.
 */
#include "radar_chart_painter.h"

#include "device_pixel_snap.h"
#include "radar_chart_geometry.h"
#include "radar_chart_rules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <utility>

namespace velka::desktop::chart {

// Holds the layout for one size at a time: a paint at another size overwrites it for all painters
// that share it. The flag tells a work not yet filled from one whose size happens to equal the
// default.
struct RadarBaseWork {
    bool ready = false;
    QSizeF size;
    RadarChartGeometry geometry; // without selection and cross line
    double ascent = 0;           // of the label font
};

namespace {

// Replaces the colour's own alpha, it does not multiply it: 0.8 gives 204 of 255.
QColor withAlphaF(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The same on the scale of 0 to 255: 102 is 40 %, 191 about 75 %.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

constexpr double kWickWidth = 1.3;
constexpr double kAverageWidth = 1.5;

// The stretches of one average in one pane as one path, stroked once: a missing value starts
// a new sub-path, and every vertex keeps its join.
QPainterPath pathOf(const QList<QPolygonF> &stretches) {
    QPainterPath path;
    // A stretch of a single point adds a move without a line, so it leaves no mark.
    for (const QPolygonF &stretch : stretches)
        path.addPolygon(stretch);
    return path;
}

// Butt ends, so that a line stops exactly at its end points.
QPen averagePen(const QColor &color) {
    QPen pen(color, kAverageWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Counted in pen widths: at a sharp turn the tip reaches at most 4 × 1.5 = 6 pixels from the
    // join.
    pen.setMiterLimit(4);
    return pen;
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
      labelFont_(std::move(labelFont)), scheme_(scheme), work_(std::make_shared<RadarBaseWork>()) {}

// Const, yet it fills the shared work through the pointer, so whichever paint comes first at a
// size pays for the layout. The size must be compared here because sameBase() leaves it out.
const RadarBaseWork &RadarChartPainter::prepared(QSizeF size) const {
    if (!work_->ready || work_->size != size) {
        work_->ready = true;
        work_->size = size;
        // No selection and no cross line go in: otherwise painters that differ in just these could
        // not share the result.
        work_->geometry = radarChartGeometry(*candles_, *visible_, offset_, interval_, std::nullopt,
                                             std::nullopt, size.width());
        work_->ascent = QFontMetricsF(labelFont_).ascent();
    }
    return *work_;
}

// Must come before the first paint to save anything: the painter's own work is dropped for the
// earlier one. With another base nothing changes, and the next paint lays out afresh.
void RadarChartPainter::reuseWorkOf(const RadarChartPainter &earlier) {
    if (sameBase(earlier))
        work_ = earlier.work_;
}

// Text drawn at a point sits on its baseline, so the ascent is added to reach it from the top: a
// top of 94 and an ascent of 10 give a baseline at 104. The caller must have set labelFont_ on the
// painter.
void RadarChartPainter::label(QPainter &painter, const RadarBaseWork &work, const QString &text,
                              QPointF topLeft, const QColor &color) const {
    painter.setPen(color);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + work.ascent), text);
}

void RadarChartPainter::paint(QPainter &painter, QSizeF size) const {
    paintBase(painter, size);
    paintOverlay(painter, size);
}

void RadarChartPainter::paintBase(QPainter &painter, QSizeF size) const {
    if (!candles_ || !visible_)
        return;
    // The reference points into the shared work and holds for this paint, as nothing below asks
    // for another size.
    const RadarBaseWork &work = prepared(size);
    const RadarChartGeometry &g = work.geometry;
    if (g.isEmpty())
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont_);
    // Lines and boxes on whole device pixels: crisp, and filled without antialiasing work.
    const DevicePixelSnap snap(painter.deviceTransform());
    const double left = RadarPlot::left;
    const double right = g.plotRight();

    // The order of drawing is the order of depth: the grid lies under the candles, and the
    // averages go over both.
    for (const RadarGridLine &line : g.grid) {
        painter.fillRect(snap.horizontalLine(left, right, line.y, 1), grid_);
        label(painter, work, line.label, {RadarPlot::labelX, line.y - RadarPlot::labelRaise},
              label_);
    }
    painter.fillRect(snap.horizontalLine(left, right, RadarPlot::volumeLine, 1), grid_);
    label(painter, work, QStringLiteral("거래량"), {RadarPlot::labelX, RadarPlot::volumeLabelTop},
          label_);

    const QColor rising = QColor::fromRgba(kRising);
    const QColor falling = QColor::fromRgba(kFalling);
    // The bars are translucent, so the grid line they cross shows through.
    const QColor risingBar = withAlpha(rising, 191);
    const QColor fallingBar = withAlpha(falling, 191);
    for (const RadarCandleShape &candle : g.candles) {
        if (candle.drawable) {
            const QColor &color = candle.rising ? rising : falling;
            // The wick is snapped first and the body and bar are then placed around the result.
            // Snapped each on its own, they could round to different pixels and sit off centre.
            const QRectF wick =
                snap.verticalLine(candle.wick.x1(), candle.wick.y1(), candle.wick.y2(), kWickWidth);
            painter.fillRect(wick, color);
            painter.fillRect(snap.around(wick, candle.body), color);
            painter.fillRect(snap.around(wick, candle.volumeBar),
                             candle.rising ? risingBar : fallingBar);
        }
        // Outside the drawable test, so that a period opened by a candle with nothing to draw can
        // still be marked.
        if (candle.opensPeriod) {
            painter.fillRect(
                snap.verticalLine(candle.wick.x1(), RadarPlot::priceTop, RadarPlot::volumeBase, 1),
                separator_);
        }
    }

    // Stroked straight into the raster engine: an outline kept as a path costs more to build
    // and fill than the stroke, and a base is painted once per size anyway.
    for (const RadarAverageLine &average : g.averages) {
        const QPen pen = averagePen(average.color);
        painter.strokePath(pathOf(average.price), pen);
        painter.strokePath(pathOf(average.volume), pen);
    }

    // The dates lie below both panes, where neither overlay line reaches: drawing them with
    // the base changes no pixel.
    label(painter, work, g.firstDate, {left, RadarPlot::dateTop}, label_);
    // Right-aligned by measuring: with the plot ending at 590 and a text 60 wide, it starts at
    // 530.
    const double lastWidth = QFontMetricsF(labelFont_).horizontalAdvance(g.lastDate);
    label(painter, work, g.lastDate, {right - lastWidth, RadarPlot::dateTop}, label_);
    painter.restore();
}

// Sets up the painter itself and does not rely on paintBase() having run, since the canvas may
// copy a kept image of the base instead. Without a selection and cross line it returns before any
// layout.
void RadarChartPainter::paintOverlay(QPainter &painter, QSizeF size) const {
    if (!candles_ || !visible_ || (!selectedIndex_ && !hoverY_))
        return;
    const RadarBaseWork &work = prepared(size);
    const RadarOverlay overlay = radarOverlay(work.geometry, selectedIndex_, hoverY_);
    if (!overlay.selectionX && !overlay.crossY)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont_);
    const DevicePixelSnap snap(painter.deviceTransform());
    // This line runs through both panes and the gap between them, from 19 to 312; the cross line
    // below spans the plot's width.
    if (overlay.selectionX)
        painter.fillRect(
            snap.verticalLine(*overlay.selectionX, RadarPlot::priceTop, RadarPlot::volumeBase, 1),
            line_);
    if (overlay.crossY) {
        painter.fillRect(
            snap.horizontalLine(RadarPlot::left, work.geometry.plotRight(), *overlay.crossY, 1),
            line_);
        label(painter, work, overlay.crossLabel,
              {RadarPlot::labelX, *overlay.crossY - RadarPlot::labelRaise}, label_);
    }
    painter.restore();
}

// Lists are compared by pointer, which costs nothing but counts an equal list in a new object as
// different. Whoever wants the work reused must therefore keep the list objects.
bool RadarChartPainter::sameBase(const RadarChartPainter &other) const {
    return candles_ == other.candles_ && visible_ == other.visible_ && offset_ == other.offset_ &&
           interval_ == other.interval_ && scheme_ == other.scheme_ &&
           labelFont_ == other.labelFont_;
}

// Unlike sameBase(), this counts the selection and the cross line: after a pointer move both give
// true, and the canvas repaints over a base it already has.
bool RadarChartPainter::shouldRepaint(const RadarChartPainter &old) const {
    // Another font moves every label.
    return candles_ != old.candles_ || visible_ != old.visible_ ||
           selectedIndex_ != old.selectedIndex_ || hoverY_ != old.hoverY_ ||
           !(scheme_ == old.scheme_) || interval_ != old.interval_ || labelFont_ != old.labelFont_;
}

} // namespace velka::desktop::chart
