#pragma once

#include "models/radar_candle.h"
#include "theme/color_scheme.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace velka::desktop::chart {

using CandleList = std::shared_ptr<const QList<models::RadarCandle>>;

struct RadarBaseWork;

// Draws the radar chart's canvas: the price pane with candles and price moving averages, the
// volume pane with bars and volume averages, the grid and its labels, month (or year)
// separators, the selection line, the price cross line and the first and last dates. A value
// made anew on every rebuild of the chart. The laid-out canvas its paints at one size share it
// makes on the first and keeps, shared with its copies and with later painters of the same base.
class RadarChartPainter {
public:
    // candles: every candle, ascending by date (for the moving averages); visible: the last
    // ones, inside the window, at least 2; offset: how many candles come before the first
    // visible one. labelFont: the family and size of every text (size 10, whatever the text
    // scale).
    RadarChartPainter(CandleList candles, CandleList visible, int offset, QString interval,
                      std::optional<int> selectedIndex, std::optional<double> hoverY,
                      const theme::ColorScheme &scheme, QFont labelFont);

    // The base, then the overlay.
    void paint(QPainter &painter, QSizeF size) const;
    // The grid and its labels, candles, volume bars, separators, moving averages and dates:
    // all that stays while only the selection or the cross line moves.
    void paintBase(QPainter &painter, QSizeF size) const;
    // The selection line and the price cross line with its label.
    void paintOverlay(QPainter &painter, QSizeF size) const;
    // Whether other paints the same base: the same lists (by object), offset, interval,
    // colours and font.
    [[nodiscard]] bool sameBase(const RadarChartPainter &other) const;
    // Whether a canvas painted by old must be painted again: other candle lists (by object),
    // another selection, cross line, colour scheme or interval.
    [[nodiscard]] bool shouldRepaint(const RadarChartPainter &old) const;
    // Takes over earlier's shared work when both paint the same base: a pointer move then lays
    // out nothing again.
    void reuseWorkOf(const RadarChartPainter &earlier);

    [[nodiscard]] const CandleList &candles() const { return candles_; }
    [[nodiscard]] const CandleList &visible() const { return visible_; }
    [[nodiscard]] int offset() const { return offset_; }
    [[nodiscard]] const QString &interval() const { return interval_; }
    [[nodiscard]] std::optional<int> selectedIndex() const { return selectedIndex_; }
    [[nodiscard]] std::optional<double> hoverY() const { return hoverY_; }

private:
    // The work shared by paints at size, made when missing.
    [[nodiscard]] const RadarBaseWork &prepared(QSizeF size) const;
    // text at size 10 with its top-left corner at topLeft.
    void label(QPainter &painter, const RadarBaseWork &work, const QString &text, QPointF topLeft,
               const QColor &color) const;

    CandleList candles_;
    CandleList visible_;
    int offset_;
    QString interval_;
    std::optional<int> selectedIndex_;
    std::optional<double> hoverY_;
    QColor grid_;      // outline variant at 80 %
    QColor separator_; // outline at alpha 102
    QColor label_;     // on-surface variant
    QColor line_;      // on-surface variant at 65 %
    QFont labelFont_;
    theme::ColorScheme scheme_;
    std::shared_ptr<RadarBaseWork> work_;
};

} // namespace velka::desktop::chart
