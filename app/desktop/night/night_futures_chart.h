#pragma once

#include "desktop/night/night_futures_chart_geometry.h"
#include "models/night_futures.h"
#include "theme/desktop_palette.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QPainter;

namespace velka::desktop::night {

// Draws the night session chart: grid and labels, the previous close dashed, the shaded area,
// the price line with its end dot, and the crosshair with its tooltip. Made anew on every
// paint; it keeps nothing between paints.
class NightChartPainter {
public:
    // labelFont: the 11-pixel label type, already at textScale.
    NightChartPainter(QList<models::NightFuturePoint> points, QDateTime sessionStart,
                      QDateTime sessionEnd, QColor lineColor, QColor surface,
                      theme::DesktopPalette palette, QFont labelFont, double textScale,
                      std::optional<double> hoverX);

    // The base, then the overlay.
    void paint(QPainter &painter, QSizeF size) const;
    // Grid, labels, the previous close, the area, the line and its end dot: all that stays
    // while only the mouse moves.
    void paintBase(QPainter &painter, QSizeF size) const;
    // The crosshair, its dot and the tooltip.
    void paintOverlay(QPainter &painter, QSizeF size) const;

    // Where everything lies at size, without the crosshair: for a caller that keeps it.
    [[nodiscard]] NightChartGeometry layout(QSizeF size) const;
    // paintBase over a layout made by layout().
    void paintBase(QPainter &painter, const NightChartGeometry &g,
                   const QFontMetricsF &metrics) const;
    // The crosshair at tip over the layout g; hoverX is not looked at.
    void paintCrosshair(QPainter &painter, const NightChartGeometry &g,
                        const NightChartTooltip &tip, const QFontMetricsF &metrics) const;

private:
    [[nodiscard]] NightChartGeometry geometry(QSizeF size, std::optional<double> hoverX) const;

    QList<models::NightFuturePoint> points_;
    QDateTime sessionStart_;
    QDateTime sessionEnd_;
    QColor lineColor_;
    QColor surface_;
    theme::DesktopPalette palette_;
    QFont labelFont_;
    double textScale_;
    std::optional<double> hoverX_;
};

// The price of the current night session over its whole length, full width and a fixed
// height; the crosshair follows the mouse.
class NightFuturesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 260;

    NightFuturesChart(QList<models::NightFuturePoint> points, QDateTime sessionStart,
                      QDateTime sessionEnd, QColor lineColor, QWidget *parent = nullptr);

    // After every refresh of the page's data.
    void setData(QList<models::NightFuturePoint> points, QDateTime sessionStart,
                 QDateTime sessionEnd, QColor lineColor);

    // Where the mouse is over the chart; none when it is elsewhere.
    [[nodiscard]] std::optional<double> hoverX() const { return hoverX_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // What the kept base was painted with; a mouse move changes none of it.
    struct BaseLook {
        QSize size;
        qreal devicePixelRatio = 1;
        theme::DesktopPalette palette;
        QColor surface;
        QFont font;
        qreal textScale = 1;
        bool operator==(const BaseLook &other) const = default;
    };

    QList<models::NightFuturePoint> points_;
    QDateTime sessionStart_;
    QDateTime sessionEnd_;
    QColor lineColor_;
    std::optional<double> hoverX_;
    // What the kept layout was made with; the palette and the ratio do not move anything.
    struct LayoutLook {
        QSize size;
        QFont font;
        qreal textScale = 1;
        bool operator==(const LayoutLook &other) const = default;
    };
    // The layout, the label font's metrics and the tooltip texts met so far (by point), kept
    // between pointer moves so that a move works out only the crosshair.
    struct KeptLayout {
        LayoutLook look;
        QFontMetricsF metrics;
        NightChartGeometry geometry;
        QList<std::optional<NightChartTooltipText>> tooltipTexts;
    };

    const KeptLayout &keptLayout(const LayoutLook &look, const QFont &font,
                                 const NightChartPainter &chart);

    QImage base_; // null after new data
    BaseLook baseLook_;
    std::optional<KeptLayout> layout_; // none after new data
};

} // namespace velka::desktop::night
