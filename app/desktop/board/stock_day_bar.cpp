/*
 * Paints a stock's day as a thin bar and offers the same picture as a widget. One free function
 * does the drawing from a set of prices and a palette, so a caller with its own painter and the
 * widget's paint event give the same result. The widget keeps just the prices copied from the
 * stock and asks for a repaint when one of them differs. Positions are worked out from the bar's
 * width at each paint, so a resize needs no extra step.
 */
#include "stock_day_bar.h"

#include "theme/paint_context.h"

#include <QPainter>
#include <QPen>

namespace velka::desktop::board {

namespace {

// Half the height, so the ends of the track are half circles.
constexpr qreal kCornerRadius = kDayBarHeight / 2;

DayPrices pricesOf(const models::DesktopStock &stock) {
    return {.close = stock.close,
            .changeRate = stock.changeRate,
            .open = stock.open,
            .high = stock.high,
            .low = stock.low};
}

// Compares exactly, with no tolerance. A field added to DayPrices has to be added here and in
// pricesOf(), or a change in it alone would not repaint the bar.
bool samePrices(const DayPrices &a, const DayPrices &b) {
    return a.close == b.close && a.changeRate == b.changeRate && a.open == b.open &&
           a.high == b.high && a.low == b.low;
}

} // namespace

StockDayBar::StockDayBar(const models::DesktopStock &stock, QWidget *parent)
    : QWidget(parent), prices_(pricesOf(stock)) {
    setFixedHeight(static_cast<int>(kDayBarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StockDayBar::setStock(const models::DesktopStock &stock) {
    const DayPrices prices = pricesOf(stock);
    // Rows are refreshed with every ranking message; most stocks' prices stay as they were.
    if (samePrices(prices, prices_))
        return;
    prices_ = prices;
    update();
}

void StockDayBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintDayBar(painter, QRectF(0, 0, width(), kDayBarHeight), prices_,
                theme::PaintContext::of(this).palette);
}

void paintDayBar(QPainter &painter, const QRectF &bar, const DayPrices &prices,
                 const theme::DesktopPalette &palette) {
    const DayBarGeometry geometry = dayBarGeometry(bar.width(), prices);
    painter.save();
    // The geometry knows the bar's width but not its position, so the origin moves to the bar's
    // corner; restore() undoes this for the caller.
    painter.translate(bar.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.track);
    painter.drawRoundedRect(QRectF(0, 0, bar.width(), kDayBarHeight), kCornerRadius, kCornerRadius);

    if (geometry.candle) {
        const QColor color = geometry.candle->rising ? palette.rise : palette.fall;
        painter.setPen(QPen(color, kDayBarWickWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(geometry.candle->wick);
        // The body and the marker are fills; with the wick's pen still set they would grow by half
        // its width on each side.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRect(geometry.candle->body);
    }

    // Last, so that it stays visible over a body that crosses the previous close.
    painter.setBrush(palette.muted);
    painter.drawRect(geometry.marker);
    painter.restore();
}

DayPrices dayPricesOf(const models::DesktopStock &stock) {
    return pricesOf(stock);
}

} // namespace velka::desktop::board
