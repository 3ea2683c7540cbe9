#pragma once

#include "board_geometry.h"
#include "models/desktop_theme.h"

#include <QRectF>

#include <QWidget>

class QPainter;

namespace velka::theme {
struct DesktopPalette;
}

namespace velka::desktop::board {

// `_DayCandlePainter`: the track, the day's candle and the previous-close marker, painted into
// the bar's rectangle (its height is kDayBarHeight). Theme cards paint their rows' bars with it
// directly; the panel rows use the widget below.
DayPrices dayPricesOf(const models::DesktopStock &stock);
void paintDayBar(QPainter &painter, const QRectF &bar, const DayPrices &prices,
                 const theme::DesktopPalette &palette);

// One line picture of a stock's day: the range from low to high and the open-to-close body,
// placed around the previous close in the middle of the bar. As wide as its parent. Colours are
// read on every paint; the application palette moves with each step of a theme switch, and
// QWidget repaints on that change.
class StockDayBar : public QWidget {
    Q_OBJECT

public:
    explicit StockDayBar(const models::DesktopStock &stock, QWidget *parent = nullptr);

    [[nodiscard]] const DayPrices &prices() const { return prices_; }
    // Repaints only when a price the bar draws from changed.
    void setStock(const models::DesktopStock &stock);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DayPrices prices_;
};

} // namespace velka::desktop::board
