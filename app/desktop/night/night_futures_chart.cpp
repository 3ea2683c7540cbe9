#include "desktop/night/night_futures_chart.h"

#include "desktop/night/night_futures_chart_geometry.h"
#include "theme/paint_context.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <utility>

namespace velka::desktop::night {

namespace {

constexpr double kLabelSize = 11;
constexpr double kLineWidth = 1.6;
constexpr double kEndDotRadius = 3.5;
constexpr double kHoverDotRadius = 4;
constexpr double kAreaAlpha = 0.18;

// Qt's rasterizer slows down more than linearly with the length of an antialiased wide stroke
// (3.3 ms for a whole session in one call, 1.5 ms in pieces of 16 points on this machine).
// Pieces share their end points; round caps close the joins between them.
constexpr int kPointsPerPiece = 16;

// An antialiased 1-pixel line through the full raster path costs ~40 µs; the same pixels as a
// rect take a few.
void fillLine(QPainter &painter, const QLineF &line, const QColor &color) {
    painter.fillRect(QRectF(line.x1(), line.y1() - 0.5, line.x2() - line.x1(), 1), color);
}

void drawText(QPainter &painter, const QFontMetricsF &metrics, const QString &text,
              QPointF topLeft) {
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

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

NightChartGeometry NightChartPainter::geometry(QSizeF size, std::optional<double> hoverX) const {
    const QFontMetricsF metrics(labelFont_);
    const NightChartTextMetrics textMetrics{metrics.height(), [&metrics](const QString &text) {
                                                return metrics.horizontalAdvance(text);
                                            }};
    return nightChartGeometry(points_, sessionStart_, sessionEnd_, size, textScale_, hoverX,
                              textMetrics);
}

void NightChartPainter::paint(QPainter &painter, QSizeF size) const {
    paintBase(painter, size);
    paintOverlay(painter, size);
}

void NightChartPainter::paintBase(QPainter &painter, QSizeF size) const {
    const QFontMetricsF metrics(labelFont_);
    const NightChartGeometry g = geometry(size, std::nullopt);
    const double w = g.scale.width;
    const double h = g.scale.height;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont_);

    for (const NightChartLevel &level : g.levels)
        fillLine(painter, QLineF(0, level.y, w, level.y), palette_.border);
    painter.setPen(palette_.textSecondary);
    for (const NightChartLevel &level : g.levels)
        drawText(painter, metrics, level.text, level.labelTopLeft);
    for (const NightChartTimeLabel &time : g.times)
        drawText(painter, metrics, time.text, time.topLeft);

    for (const QLineF &dash : g.previousCloseDashes)
        fillLine(painter, dash, palette_.muted);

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
        // The area's only slanted edge lies under the line, which covers it: an aliased fill
        // looks the same and costs a fifth.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawPolygon(g.area);
        painter.setRenderHint(QPainter::Antialiasing);

        painter.setPen(QPen(lineColor_, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        for (qsizetype start = 0; start + 1 < g.path.size(); start += kPointsPerPiece - 1)
            painter.drawPolyline(g.path.constData() + start,
                                 int(std::min<qsizetype>(kPointsPerPiece, g.path.size() - start)));
    }
    if (g.endDot)
        drawDot(painter, *g.endDot, kEndDotRadius, lineColor_);
    painter.restore();
}

void NightChartPainter::paintOverlay(QPainter &painter, QSizeF size) const {
    if (!hoverX_)
        return;
    const NightChartGeometry g = geometry(size, hoverX_);
    if (!g.tooltip)
        return;
    const QFontMetricsF metrics(labelFont_);
    const double h = g.scale.height;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont_);
    const NightChartTooltip &tip = *g.tooltip;
    QPen hairline(palette_.muted, 0); // cosmetic: one device pixel at any scale
    painter.setPen(hairline);
    painter.drawLine(QLineF(tip.point.x(), 0, tip.point.x(), h));
    drawDot(painter, tip.point, kHoverDotRadius, lineColor_);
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
    setMouseTracking(true);
}

void NightFuturesChart::setData(QList<models::NightFuturePoint> points, QDateTime sessionStart,
                                QDateTime sessionEnd, QColor lineColor) {
    points_ = std::move(points);
    sessionStart_ = std::move(sessionStart);
    sessionEnd_ = std::move(sessionEnd);
    lineColor_ = lineColor;
    base_ = QImage();
    update();
}

void NightFuturesChart::paintEvent(QPaintEvent * /*event*/) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const BaseLook look{size(),          devicePixelRatioF(),      context.palette,
                        context.surface, context.font(kLabelSize), context.textScale};
    const NightChartPainter chart(points_, sessionStart_, sessionEnd_, lineColor_, context.surface,
                                  context.palette, look.font, context.textScale, hoverX_);
    // Every mouse move repaints: the line (over a millisecond for a whole session) is painted
    // once per data, size or theme, and only the crosshair on each move.
    if (base_.isNull() || !(look == baseLook_)) {
        base_ = QImage((QSizeF(size()) * look.devicePixelRatio).toSize(),
                       QImage::Format_ARGB32_Premultiplied);
        base_.setDevicePixelRatio(look.devicePixelRatio);
        base_.fill(Qt::transparent);
        QPainter basePainter(&base_);
        chart.paintBase(basePainter, QSizeF(size()));
        baseLook_ = look;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), base_);
    chart.paintOverlay(painter, QSizeF(size()));
}

void NightFuturesChart::mouseMoveEvent(QMouseEvent *event) {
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
