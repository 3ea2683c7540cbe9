#pragma once

#include "desktop/chart/radar_chart_painter.h"
#include "services/public_radar_service.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QKeyEvent;

namespace velka::desktop {
class ProgressRing;
}

namespace velka::desktop::chart {

class ChartLegend;
class RadarChartCanvas;
class SelectionBox;

// One stock's price history as a candle chart: the interval (일봉, 주봉, 월봉), the window in
// months, a horizontal zoom of 100 to 500 % and the selected candle with its values. Each
// interval is fetched once per chart; a failed fetch stays until "다시 시도".
class RadarPriceChart : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 5.0;
    static constexpr double kZoomStep = 0.5;
    static constexpr int kLoadingHeight = 340;
    static constexpr int kErrorHeight = 160;
    static constexpr int kNotEnoughMargin = 42;
    static constexpr int kButtonGap = 5;
    static constexpr int kZoomButton = 34;
    static constexpr int kZoomIcon = 17;
    static constexpr int kZoomTextWidth = 42;
    static constexpr qreal kFrameRadius = 9;
    static inline const QString kRetryText = QStringLiteral("다시 시도");
    static inline const QString kZoomOutTip = QStringLiteral("차트 축소");
    static inline const QString kZoomInTip = QStringLiteral("차트 확대");

    // What the data area shows.
    enum class View { Loading, Error, NotEnough, Chart };

    explicit RadarPriceChart(const QString &stockCode, QWidget *parent = nullptr);
    ~RadarPriceChart() override;

    [[nodiscard]] const QString &stockCode() const { return stockCode_; }
    [[nodiscard]] const QString &interval() const { return interval_; }
    [[nodiscard]] int months() const { return months_; }
    [[nodiscard]] double zoom() const { return zoom_; }
    [[nodiscard]] std::optional<int> selectedIndex() const { return selectedIndex_; }
    [[nodiscard]] std::optional<double> hoverY() const { return hoverY_; }
    [[nodiscard]] View view() const { return view_; }
    // The candles of the last rebuild: all of them, and those inside the window.
    [[nodiscard]] const CandleList &candles() const { return candles_; }
    [[nodiscard]] const CandleList &visible() const { return visible_; }
    // The selected candle, when the stored index lies inside the window.
    [[nodiscard]] std::optional<models::RadarCandle> selectedCandle() const;

    // The interval buttons ("일봉", "주봉", "월봉"), then the period buttons.
    [[nodiscard]] QList<QPushButton *> optionButtons() const { return options_; }
    [[nodiscard]] QPushButton *optionButton(const QString &label) const;
    [[nodiscard]] QPushButton *zoomOutButton() const { return zoomOut_; }
    [[nodiscard]] QPushButton *zoomInButton() const { return zoomIn_; }
    [[nodiscard]] QLabel *titleLabel() const { return title_; }
    [[nodiscard]] QLabel *zoomLabel() const { return zoomText_; }
    [[nodiscard]] QLabel *messageLabel() const { return message_; }
    [[nodiscard]] QPushButton *retryButton() const { return retry_; }
    [[nodiscard]] ChartLegend *legend() const { return legend_; }
    [[nodiscard]] RadarChartCanvas *canvas() const { return canvas_; }
    [[nodiscard]] QScrollArea *chartScroll() const { return chartScroll_; }
    // The selected candle's values over the canvas, or null while none is shown.
    [[nodiscard]] SelectionBox *selectionBox() const;

    // `_setInterval`: also for the current interval, which resets window, zoom and selection.
    void setInterval(const QString &interval);
    // A period button: the window changes, the zoom stays, the selection goes.
    void setMonths(int months);
    void zoomBy(double step);
    // `_select`: the pointer at pos on the canvas.
    void selectAt(QPointF pos);
    // "다시 시도": the current interval is fetched again.
    void retry();
    // The keyboard on the canvas: the candle step places away (the last one for a step back
    // and the first for a step on when none is selected), or the first or last one; the cross
    // line sits at the candle's close, where a pointer on it would put it.
    void selectStep(int step);
    void selectEdge(bool last);

    // The text lines of the selection box for candle.
    static QStringList selectionLines(const models::RadarCandle &candle);

signals:
    // Every rebuild: after each state change and each finished fetch.
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Fetch {
        bool finished = false;
        std::optional<services::ServiceResult<services::RadarRows>> result;
    };

    std::shared_ptr<Fetch> request();
    void rebuild();
    void rebuildControls();
    void rebuildData();
    void layoutCanvas();
    // `_option`: one control button; rebuildControls gives it its selected look.
    QPushButton *option(const QString &label);
    void selectByKey(int index);
    bool canvasKey(const QKeyEvent *key);

    QString stockCode_;
    QHash<QString, std::shared_ptr<Fetch>> requests_;
    // The finished fetch the data area showed last: shown while a newer one runs.
    std::shared_ptr<Fetch> shown_;
    QString interval_;
    int months_ = 6;
    double zoom_ = 1.0;
    std::optional<int> selectedIndex_;
    std::optional<double> hoverY_;
    View view_ = View::Loading;
    // What the candle lists were made from: the same rows, interval and window give the same
    // lists (and so the same base picture) on a rebuild that only moves the selection.
    struct CandleSource {
        std::shared_ptr<const Fetch> fetch;
        QString interval;
        QString cutoff;
        bool operator==(const CandleSource &) const = default;
    };
    CandleSource candleSource_;
    bool followsTheme_ = false;
    CandleList candles_;
    CandleList visible_;
    int offset_ = 0;

    QLabel *title_;
    QScrollArea *controlsScroll_;
    QHBoxLayout *controlsRow_;
    QList<QPushButton *> options_;
    QPushButton *zoomOut_;
    QLabel *zoomText_;
    QPushButton *zoomIn_;
    ChartLegend *legend_;
    QWidget *loadingPage_;
    ProgressRing *ring_;
    QWidget *errorPage_;
    QLabel *error_;
    QPushButton *retry_;
    QWidget *messagePage_;
    QLabel *message_;
    QWidget *chartFrame_ = nullptr;
    QScrollArea *chartScroll_;
    RadarChartCanvas *canvas_;
};

// The moving averages' legend: a 13 × 2 bar in each average's colour and its name, wrapping.
class ChartLegend : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarWidth = 13;
    static constexpr int kBarHeight = 2;
    static constexpr int kBarGap = 4;
    static constexpr int kEntryGap = 10;
    static constexpr int kLineGap = 4;

    explicit ChartLegend(QWidget *parent = nullptr);
    void setEntries(const QStringList &names, const QList<QColor> &colors);
    [[nodiscard]] const QStringList &names() const { return names_; }
    // Where each entry lies at a width.
    [[nodiscard]] QList<QRect> entryRects(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList names_;
    QList<QColor> colors_;
};

// The canvas the painter draws; a press or a pressed move on it selects. It takes the keyboard's
// focus and shows a ring around its visible part while the keyboard put it there. Assistive
// tools see a chart whose value is the selected candle's text.
class RadarChartCanvas : public QWidget {
    Q_OBJECT

public:
    explicit RadarChartCanvas(QWidget *parent = nullptr);
    // Takes the new painter; repaints only when it draws something else than the last one.
    void setPainter(std::optional<RadarChartPainter> painter);
    [[nodiscard]] const std::optional<RadarChartPainter> &painter() const { return painter_; }
    // The selected candle's text; a change is told to assistive tools.
    void setSelectionText(const QString &text);
    [[nodiscard]] const QString &selectionText() const { return selectionText_; }
    // What a paint event draws: the base from a picture kept while it stays the same (a pointer
    // move changes only the lines over it), then the selection and the cross line.
    void paintCanvas(QPainter &painter);

    // Above this many device pixels the base is painted every time instead of kept.
    static constexpr qint64 kMaxKeptPixels = 8'000'000;

signals:
    void pointerAt(QPointF pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::optional<RadarChartPainter> painter_;
    bool keyboardFocus_ = false;
    QString selectionText_;
    QImage base_;
    // The painter whose base base_ holds.
    std::optional<RadarChartPainter> basePainter_;
};

// The selected candle's values, laid over the canvas at its top right.
class SelectionBox : public QWidget {
    Q_OBJECT

public:
    static constexpr int kInset = 6;
    static constexpr int kPadding = 7;
    static constexpr qreal kRadius = 7;
    static constexpr qreal kTextSize = 10;
    static constexpr qreal kLineHeight = 1.35;
    static constexpr qreal kOpacity = 0.93;

    explicit SelectionBox(QWidget *parent = nullptr);
    void setLines(const QStringList &lines);
    [[nodiscard]] const QStringList &lines() const { return lines_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont textFont() const;
    QStringList lines_;
};

} // namespace velka::desktop::chart
