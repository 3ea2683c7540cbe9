/*
 * Draws the night session's price chart and keeps repaints cheap while the mouse moves.
 * NightChartPainter turns a computed geometry into strokes in two layers: a base that depends on
 * data, size and look, and a crosshair that depends on the pointer. NightFuturesChart owns the
 * data and the pointer position, builds a painter in paintEvent, and keeps a layout and an image
 * of the base between paints. New data drops both; a changed size, font or theme is found by
 * comparing the look stored beside each. A paint gets the layout first, because the tooltip and
 * the base are both drawn from it.
 */
#include "desktop/night/night_futures_chart.h"

#include "desktop/chart/device_pixel_copy.h"
#include "desktop/night/night_futures_chart_geometry.h"
#include "theme/paint_context.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <utility>

namespace velka::desktop::night {

using chart::drawOnDevicePixels;

namespace {

constexpr double kLabelSize = 11;
constexpr double kLineWidth = 1.6;
constexpr double kEndDotRadius = 3.5;
constexpr double kHoverDotRadius = 4;
constexpr double kAreaAlpha = 0.18;

// Flat caps end the stroke exactly at the line's ends, so a dash of 4 stays 4 long and does not
// grow into its gap. The pen stays set on the painter afterwards.
void drawLine(QPainter &painter, const QLineF &line, const QColor &color) {
    painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(line);
}

// QPainter places text by its baseline while the geometry gives top-left corners, so the ascent is
// added: top 20 with ascent 9 draws at 29.
void drawText(QPainter &painter, const QFontMetricsF &metrics, const QString &text,
              QPointF topLeft) {
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

// Without a pen the outline adds nothing to the radius. The painter is left with no pen and this
// brush, so whoever draws next sets its own.
void drawDot(QPainter &painter, QPointF centre, double radius, const QColor &color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

NightChartPainter::NightChartPainter(QList<models::NightFuturePoint> points, QDateTime sessionStart,
                                     QDateTime sessionEnd, QColor lineColor, QColor surface,
                                     theme::DesktopPalette palette, QFont labelFont,
                                     double textScale, std::optional<double> hoverX)
    : points_(std::move(points)), sessionStart_(std::move(sessionStart)),
      sessionEnd_(std::move(sessionEnd)), lineColor_(lineColor), surface_(surface),
      palette_(std::move(palette)), labelFont_(std::move(labelFont)), textScale_(textScale),
      hoverX_(hoverX) {}

// The measuring callback refers to the local metrics; that holds because nightChartGeometry calls
// it only before it returns and the result does not keep it.
NightChartGeometry NightChartPainter::geometry(QSizeF size, std::optional<double> hoverX) const {
    const QFontMetricsF metrics(labelFont_);
    const NightChartTextMetrics textMetrics{metrics.height(), [&metrics](const QString &text) {
                                                return metrics.horizontalAdvance(text);
                                            }};
    return nightChartGeometry(points_, sessionStart_, sessionEnd_, size, textScale_, hoverX,
                              textMetrics);
}

// With a hover set this works out the geometry twice, once per layer. The widget avoids that by
// calling the overloads that take a layout it already has.
void NightChartPainter::paint(QPainter &painter, QSizeF size) const {
    paintBase(painter, size);
    paintOverlay(painter, size);
}

NightChartGeometry NightChartPainter::layout(QSizeF size) const {
    return geometry(size, std::nullopt);
}

void NightChartPainter::paintBase(QPainter &painter, QSizeF size) const {
    paintBase(painter, layout(size), QFontMetricsF(labelFont_));
}

// metrics must belong to the label font g was laid out with: the label positions in g come from
// text sizes measured in that font.
void NightChartPainter::paintBase(QPainter &painter, const NightChartGeometry &g,
                                  const QFontMetricsF &metrics) const {
    const double w = g.scale.width;
    const double h = g.scale.height;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont_);

    // Lines and texts go in separate loops because drawLine replaces the pen; the text pen is then
    // set once and serves both label loops.
    for (const NightChartLevel &level : g.levels)
        drawLine(painter, QLineF(0, level.y, w, level.y), palette_.border);
    painter.setPen(palette_.textSecondary);
    for (const NightChartLevel &level : g.levels)
        drawText(painter, metrics, level.text, level.labelTopLeft);
    for (const NightChartTimeLabel &time : g.times)
        drawText(painter, metrics, time.text, time.topLeft);

    // Drawn before the area and the price line, which therefore lie over the dashes.
    for (const QLineF &dash : g.previousCloseDashes)
        drawLine(painter, dash, palette_.muted);

    // The path is empty when there are no points or their scale is not finite. The gradient spans
    // the whole plot height, not the line's own, and its alpha multiplies the line colour's: an
    // opaque line shades from 0.18 at the top through 0.09 halfway to 0 at the bottom.
    if (!g.path.isEmpty()) {
        QColor top = lineColor_;
        top.setAlphaF(float(kAreaAlpha * lineColor_.alphaF()));
        QColor bottom = lineColor_;
        bottom.setAlpha(0);
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawPolygon(g.area);

        // One stroke: pieces of it would overlap where they meet and darken there.
        painter.setPen(QPen(lineColor_, kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(g.path);
    }
    if (g.endDot)
        drawDot(painter, *g.endDot, kEndDotRadius, lineColor_);
    painter.restore();
}

void NightChartPainter::paintOverlay(QPainter &painter, QSizeF size) const {
    if (!hoverX_)
        return;
    const NightChartGeometry g = geometry(size, hoverX_);
    // There is no tooltip when the pointer is right of the plot or no line was drawn.
    if (g.tooltip)
        paintCrosshair(painter, g, *g.tooltip, QFontMetricsF(labelFont_));
}

void NightChartPainter::paintCrosshair(QPainter &painter, const NightChartGeometry &g,
                                       const NightChartTooltip &tip,
                                       const QFontMetricsF &metrics) const {
    const double h = g.scale.height;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont_);
    QPen hairline(palette_.muted, 0); // cosmetic: one device pixel at any scale
    painter.setPen(hairline);
    painter.drawLine(QLineF(tip.point.x(), 0, tip.point.x(), h));
    drawDot(painter, tip.point, kHoverDotRadius, lineColor_);
    // The box is filled with the text colour and its text drawn in the card's surface colour, the
    // reverse of the card, so it stands out in either theme. It comes after the hairline and dot
    // and covers them where they meet.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette_.textPrimary);
    painter.drawRoundedRect(tip.box, tip.radius, tip.radius);
    painter.setPen(surface_);
    drawText(painter, metrics, tip.text, tip.textTopLeft);
    painter.restore();
}

NightFuturesChart::NightFuturesChart(QList<models::NightFuturePoint> points, QDateTime sessionStart,
                                     QDateTime sessionEnd, QColor lineColor, QWidget *parent)
    : QWidget(parent), points_(std::move(points)), sessionStart_(std::move(sessionStart)),
      sessionEnd_(std::move(sessionEnd)), lineColor_(lineColor) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::CrossCursor);
    // Without tracking, Qt sends move events only while a button is held, and a plain hover would
    // show no crosshair.
    setMouseTracking(true);
}

void NightFuturesChart::setData(QList<models::NightFuturePoint> points, QDateTime sessionStart,
                                QDateTime sessionEnd, QColor lineColor) {
    points_ = std::move(points);
    sessionStart_ = std::move(sessionStart);
    sessionEnd_ = std::move(sessionEnd);
    lineColor_ = lineColor;
    // The stored looks hold neither points, times nor line colour, so comparing them cannot notice
    // new data; both kept results are dropped by hand. The tooltip texts go with the layout, as
    // they are indexed by the old points. The hover stays, so a resting mouse keeps its crosshair.
    base_ = QImage();
    layout_.reset();
    update();
}

// Returns the stored layout, made again if new data dropped it or the look differs. chart must be
// built from the current points and font. The reference holds until the layout is next replaced or
// reset.
const NightFuturesChart::KeptLayout &NightFuturesChart::keptLayout(const LayoutLook &look,
                                                                   const QFont &font,
                                                                   const NightChartPainter &chart) {
    if (!layout_ || !(layout_->look == look)) {
        layout_.emplace(KeptLayout{look, QFontMetricsF(font), chart.layout(QSizeF(look.size)), {}});
        // One empty slot per point, so each index nightChartTooltip asks for has its place.
        layout_->tooltipTexts.resize(points_.size());
    }
    return *layout_;
}

void NightFuturesChart::paintEvent(QPaintEvent * /*event*/) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QPainter painter(this);
    const QFont font = context.font(kLabelSize);
    const NightChartPainter chart(points_, sessionStart_, sessionEnd_, lineColor_, context.surface,
                                  context.palette, font, context.textScale, hoverX_);
    const KeptLayout &kept = keptLayout({size(), font, context.textScale}, font, chart);
    std::optional<NightChartTooltip> tip;
    if (hoverX_) {
        // A text is formatted and measured when its point is first hovered, then reused. The write
        // goes through layout_ because kept is a const reference to the same object.
        tip = nightChartTooltip(kept.geometry, *hoverX_, kept.metrics.height(), [&](int index) {
            std::optional<NightChartTooltipText> &text = layout_->tooltipTexts[index];
            if (!text) {
                QString words = nightChartTooltipText(points_[index]);
                const double textWidth = kept.metrics.horizontalAdvance(words);
                text = NightChartTooltipText{std::move(words), textWidth};
            }
            return *text;
        });
    }
    // A copy matches painting in place only where it lands on whole device pixels at the
    // painter's own scale (a render into an image has its own, not the screen's), and only
    // over the card's opaque surface: blended once onto it, not through a transparent copy.
    const QTransform device = painter.deviceTransform();
    // Horizontal scale of the painter. The test below demands the same vertical scale and no
    // rotation or shear. At ratio 1.5 a widget offset of 3 lands on 4.5 device pixels, so the
    // chart is painted directly; an offset of 10 lands on 15 and the copy is used.
    const qreal ratio = device.m11();
    const auto whole = [](qreal value) { return value == std::floor(value); };
    if (device.type() > QTransform::TxScale || device.m22() != ratio || !whole(device.dx()) ||
        !whole(device.dy()) || context.surface.alpha() != 255) {
        chart.paintBase(painter, kept.geometry, kept.metrics);
        if (tip)
            chart.paintCrosshair(painter, kept.geometry, *tip, kept.metrics);
        return;
    }
    const BaseLook look{size(), ratio, context.palette, context.surface, font, context.textScale};
    // Every mouse move repaints: the line is painted once per data, size or theme, and only
    // the crosshair on each move.
    if (base_.isNull() || !(look == baseLook_)) {
        // Opaque, as its surface is: copied without blending, at half the cost.
        base_ = QImage(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)),
                       QImage::Format_RGB32);
        // Set before the painter is opened, so that the base is drawn in the widget's logical
        // coordinates. The size was rounded up: 333 wide at 1.5 is 499.5, hence 500 pixels.
        base_.setDevicePixelRatio(ratio);
        base_.fill(context.surface);
        QPainter basePainter(&base_);
        chart.paintBase(basePainter, kept.geometry, kept.metrics);
        baseLook_ = look;
    }
    if (!drawOnDevicePixels(painter, base_))
        painter.drawImage(QPointF(0, 0), base_);
    // Drawn on the widget and not into base_, where earlier crosshairs would pile up.
    if (tip)
        chart.paintCrosshair(painter, kept.geometry, *tip, kept.metrics);
}

void NightFuturesChart::mouseMoveEvent(QMouseEvent *event) {
    // The plot starts at the widget's left edge, so the event's x is already a plot x.
    hoverX_ = event->position().x();
    update();
    QWidget::mouseMoveEvent(event);
}

void NightFuturesChart::leaveEvent(QEvent *event) {
    hoverX_.reset();
    update();
    QWidget::leaveEvent(event);
}

} // namespace velka::desktop::night
