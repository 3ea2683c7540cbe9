#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QScrollArea;
class QToolButton;

namespace velka::desktop {
class OverlayRoute;
}

namespace velka::desktop::chart {

class RadarPriceChart;

// One stock's chart in a sheet that rises from the bottom of the window: a header in `ink`
// with the name, the code, the price and the change on a pill, and below it the stock's
// radar price chart, which loads its own candles.
class ChartSheet : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int maxWidth = 1100;
        static constexpr qreal maxHeightShare = 0.92;
        static constexpr int headerPaddingX = 20;
        static constexpr int headerPaddingY = 12;
        static constexpr qreal nameSize = 17;
        static constexpr qreal codeSize = 13;
        static constexpr qreal priceSize = 15;
        static constexpr qreal pillSize = 13;
        static constexpr int pillPaddingX = 10;
        static constexpr int pillPaddingY = 3;
        static constexpr int gap = 10;
        static constexpr int closeButton = 36;
        static constexpr int closeIcon = 22;
        static constexpr int bodyPadding = 20;
    };
    ChartSheet(const QString &code, const QString &name, double changeRate, double price,
               QWidget *parent = nullptr);

    [[nodiscard]] RadarPriceChart *chart() const { return chart_; }
    [[nodiscard]] QToolButton *closeButton() const { return close_; }
    [[nodiscard]] QScrollArea *body() const { return body_; }

    // As market::signedPercent writes it: "+1.50%", "-2.00%", "0.00%".
    static QString changeText(double changeRate);
    // The fixed red for 0 and above (-0.0 too), the fixed blue below, in both themes.
    static QColor pillColor(double changeRate);

    // Where the header's parts lie, for the text as it is cut to fit.
    struct HeaderLayout {
        QRectF name;
        QString shownName;
        QRectF code;
        QRectF price;
        QRectF pill;
    };
    [[nodiscard]] HeaderLayout headerLayout() const;
    [[nodiscard]] int headerHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeHeader();
    // The code as the header shows it: it comes from outside like the name.
    [[nodiscard]] QString shownCode() const;

    QString code_;
    QString name_;
    double changeRate_;
    double price_;
    QToolButton *close_;
    QScrollArea *body_;
    QWidget *bodyContent_;
    RadarPriceChart *chart_;
};

// Opens the sheet over the window that holds context; the route closes with the sheet (its
// close button, Escape or a click on the dimmed page). Null without an overlay host.
OverlayRoute *showChartSheet(QWidget *context, const QString &code, const QString &name,
                             double changeRate, double price);

} // namespace velka::desktop::chart
