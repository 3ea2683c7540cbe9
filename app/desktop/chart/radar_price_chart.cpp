/*
 * Shows a stock's candles as a zoomable chart with interval and period buttons, a legend and a box
 * for the selected candle. Each input changes a few fields (interval, months, zoom, selection) and
 * then calls rebuild(), which brings the controls up to date and turns the interval's answer into
 * candle lists and a new painter for the canvas. The canvas reports pointer positions back through
 * a signal, and its keys arrive through an event filter. It keeps the painted base as an image, so
 * moving the selection redraws just the overlay, provided the candle lists remain the same
 * objects.
 */
#include "desktop/chart/radar_price_chart.h"

#include "clock/clock.h"
#include "desktop/chart/device_pixel_copy.h"
#include "desktop/chart/radar_chart_geometry.h"
#include "desktop/chart/radar_chart_rules.h"
#include "theme/app_style.h"
#include "theme/material_symbols.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"
#include "widgets/progress_ring.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace velka::desktop::chart {

namespace {

// The order of the interval buttons. rebuildControls() also counts on it: the first
// kIntervals.size() entries of options_ are these, the periods follow.
const QStringList kIntervals = {kDaily, kWeekly, kMonthly};

// The rounded box around the chart: the low container colour with an outline-variant border.
class ChartFrame : public QWidget {
public:
    explicit ChartFrame(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("chartFrame"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // Read at each paint, so no colour is kept here that a theme switch would leave stale.
        const theme::ColorScheme &scheme = theme::ThemeScope::themeOf(this).colorScheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(scheme.outlineVariant, 1));
        painter.setBrush(scheme.surfaceContainerLow);
        const qreal r = RadarPriceChart::kFrameRadius;
        // A pen 1 wide is centred on its path: half a pixel inwards, the border fills whole pixels
        // and is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// The button's text is an icon glyph, which tells a screen reader nothing; the tip therefore also
// serves as the accessible name.
QPushButton *zoomButton(char32_t glyph, const QString &fallback, const QString &tip,
                        QWidget *parent) {
    auto *button =
        new QPushButton(theme::symbolText(theme::SymbolStyle::Rounded, glyph, fallback), parent);
    button->setFont(theme::symbolFont(theme::SymbolStyle::Rounded, RadarPriceChart::kZoomIcon));
    button->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("outlined"));
    button->setProperty(theme::AppStyle::kCornerRadiusProperty, 6.0);
    button->setFixedSize(RadarPriceChart::kZoomButton, RadarPriceChart::kZoomButton);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The canvas for assistive tools: a chart named by its title whose value and description are
// the selected candle's text, the lines the selection box shows.
class CanvasAccessible : public QAccessibleWidget {
public:
    explicit CanvasAccessible(RadarChartCanvas *canvas)
        : QAccessibleWidget(canvas, QAccessible::Chart) {}

    // Other kinds, such as the name set by rebuildControls(), come from the base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return static_cast<const RadarChartCanvas *>(widget())->selectionText();
        return QAccessibleWidget::text(kind);
    }
};

// Qt asks a factory for each class name up the object's inheritance, so the name must match
// exactly; nullptr lets Qt go on looking. Qt owns the interface returned.
QAccessibleInterface *canvasAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String(RadarChartCanvas::staticMetaObject.className()) &&
        object->isWidgetType())
        return new CanvasAccessible(static_cast<RadarChartCanvas *>(object));
    return nullptr;
}

QLabel *centred(const QString &text, const theme::TextLook &look, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    theme::setTextLook(label, look);
    return label;
}

} // namespace

// --- RadarPriceChart --------------------------------------------------------------------------

RadarPriceChart::RadarPriceChart(const QString &stockCode, QWidget *parent)
    : QWidget(parent), stockCode_(stockCode), interval_(kDaily) {
    setObjectName(QStringLiteral("radarPriceChart"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("chartTitle"));
    theme::setTextLook(title_, {.role = theme::TextRole::TitleMedium, .weight = 700});
    column->addWidget(title_);
    column->addSpacing(10);

    // The options sit at the right end and scroll sideways when the sheet is narrow.
    controlsScroll_ = new QScrollArea(this);
    controlsScroll_->setObjectName(QStringLiteral("chartOptions"));
    // The scroll areas are no stops of Tab: the buttons and the canvas are.
    controlsScroll_->setFocusPolicy(Qt::NoFocus);
    controlsScroll_->setFrameShape(QFrame::NoFrame);
    controlsScroll_->setWidgetResizable(true);
    controlsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controlsScroll_->setProperty(theme::AppStyle::kOverlayScrollBarsProperty, true);
    controlsScroll_->viewport()->setAutoFillBackground(false);
    // No parent is needed: setWidget() below takes ownership.
    auto *controls = new QWidget;
    controlsRow_ = new QHBoxLayout(controls);
    controlsRow_->setContentsMargins(0, 0, 0, 0);
    controlsRow_->setSpacing(kButtonGap);
    // The stretch comes first and takes the spare width, which pushes the buttons added after it
    // to the right.
    controlsRow_->addStretch(1);
    controlsScroll_->setWidget(controls);
    // Must follow setWidget(), which turns the widget's background filling on.
    controls->setAutoFillBackground(false);
    column->addWidget(controlsScroll_);
    column->addSpacing(10);

    auto *zoomRow = new QHBoxLayout;
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(0);
    zoomRow->addStretch(1);
    zoomOut_ = zoomButton(theme::symbols::remove, QStringLiteral("−"), kZoomOutTip, this);
    zoomOut_->setObjectName(QStringLiteral("chartZoomOut"));
    zoomText_ = centred(QString(), {.role = theme::TextRole::BodySmall}, this);
    zoomText_->setObjectName(QStringLiteral("chartZoom"));
    zoomText_->setWordWrap(false);
    // At least this wide, so that the row does not shift between zoom steps; wider when a
    // large text size needs it.
    zoomText_->setMinimumWidth(kZoomTextWidth);
    // Makes the size hint a lower bound, so the row cannot squeeze the text below what it needs.
    zoomText_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    zoomIn_ = zoomButton(theme::symbols::add, QStringLiteral("+"), kZoomInTip, this);
    zoomIn_->setObjectName(QStringLiteral("chartZoomIn"));
    connect(zoomOut_, &QPushButton::clicked, this, [this] { zoomBy(-kZoomStep); });
    connect(zoomIn_, &QPushButton::clicked, this, [this] { zoomBy(kZoomStep); });
    zoomRow->addWidget(zoomOut_);
    zoomRow->addWidget(zoomText_);
    zoomRow->addWidget(zoomIn_);
    column->addLayout(zoomRow);
    column->addSpacing(8);

    legend_ = new ChartLegend(this);
    column->addWidget(legend_);
    column->addSpacing(9);

    // The data area: one of four pages at a time.
    loadingPage_ = new QWidget(this);
    loadingPage_->setFixedHeight(kLoadingHeight);
    auto *loadingLayout = new QVBoxLayout(loadingPage_);
    ring_ = new ProgressRing(loadingPage_);
    loadingLayout->addWidget(ring_, 0, Qt::AlignCenter);
    column->addWidget(loadingPage_);

    errorPage_ = new QWidget(this);
    errorPage_->setFixedHeight(kErrorHeight);
    auto *errorLayout = new QVBoxLayout(errorPage_);
    errorLayout->addStretch(1);
    error_ = centred(QString(), {.role = theme::TextRole::BodyMedium}, errorPage_);
    error_->setObjectName(QStringLiteral("chartError"));
    errorLayout->addWidget(error_);
    retry_ = new QPushButton(kRetryText, errorPage_);
    retry_->setObjectName(QStringLiteral("chartRetry"));
    retry_->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("text"));
    retry_->setCursor(Qt::PointingHandCursor);
    connect(retry_, &QPushButton::clicked, this, &RadarPriceChart::retry);
    errorLayout->addWidget(retry_, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    column->addWidget(errorPage_);

    messagePage_ = new QWidget(this);
    auto *messageLayout = new QVBoxLayout(messagePage_);
    messageLayout->setContentsMargins(0, kNotEnoughMargin, 0, kNotEnoughMargin);
    message_ = centred(QString(), {.role = theme::TextRole::BodyMedium}, messagePage_);
    message_->setObjectName(QStringLiteral("chartMessage"));
    messageLayout->addWidget(message_);
    column->addWidget(messagePage_);

    chartFrame_ = new ChartFrame(this);
    // One pixel above and below for the border, matched by the margins of 1: 342 in all leaves the
    // canvas its 340.
    chartFrame_->setFixedHeight(RadarPlot::height + 2);
    auto *frameLayout = new QVBoxLayout(chartFrame_);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    chartScroll_ = new QScrollArea(chartFrame_);
    chartScroll_->setObjectName(QStringLiteral("chartScroll"));
    chartScroll_->setFocusPolicy(Qt::NoFocus);
    chartScroll_->setFrameShape(QFrame::NoFrame);
    // The canvas gets its width from layoutCanvas(). A resizable one would be fitted to the
    // viewport, and zooming would have no effect.
    chartScroll_->setWidgetResizable(false);
    chartScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chartScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chartScroll_->setProperty(theme::AppStyle::kOverlayScrollBarsProperty, true);
    chartScroll_->viewport()->setAutoFillBackground(false);
    // The viewport's resize sets the canvas width, and its wheel events are sorted into sideways
    // and plain ones; see eventFilter().
    chartScroll_->viewport()->installEventFilter(this);
    canvas_ = new RadarChartCanvas;
    chartScroll_->setWidget(canvas_);
    // After setWidget() again, for the same reason as with the controls; otherwise the canvas
    // would cover the frame's colour.
    canvas_->setAutoFillBackground(false);
    connect(canvas_, &RadarChartCanvas::pointerAt, this, &RadarPriceChart::selectAt);
    canvas_->installEventFilter(this);
    // The focus ring goes around the part in view, which a scroll moves.
    connect(chartScroll_->horizontalScrollBar(), &QScrollBar::valueChanged, canvas_, [this] {
        if (canvas_->hasFocus())
            canvas_->update();
    });
    frameLayout->addWidget(chartScroll_);
    column->addWidget(chartFrame_);
    // A taller chart keeps its spacing; what is left goes below it.
    column->addStretch(1);

    // Last, because it touches nearly all the widgets made above. It also sends the first request,
    // for daily candles.
    rebuild();
}

RadarPriceChart::~RadarPriceChart() = default;

// Returns the interval's entry whether it is still waiting, answered or failed, so a rebuild never
// sends a second request for it. A failure stays until retry() removes the entry.
std::shared_ptr<RadarPriceChart::Fetch> RadarPriceChart::request() {
    std::shared_ptr<Fetch> &entry = requests_[interval_];
    if (entry)
        return entry;
    // In the map before the request goes out, so that a rebuild in the meantime finds it.
    entry = std::make_shared<Fetch>();
    // The callback must not keep the entry alive: when retry() has dropped it, a late answer finds
    // nothing to fill and is ignored.
    const std::weak_ptr<Fetch> weak = entry;
    // The chart is the request's context: once it is gone, the answer is never seen.
    services::PublicRadarService::prices(
        stockCode_, interval_, this,
        [this, weak](services::ServiceResult<services::RadarRows> result) {
            const std::shared_ptr<Fetch> fetch = weak.lock();
            if (!fetch)
                return;
            fetch->result = std::move(result);
            fetch->finished = true;
            // An answer for an interval the user has since left is stored without a rebuild; going
            // back to that interval finds it ready.
            if (requests_.value(interval_) == fetch)
                rebuild();
        });
    return entry;
}

void RadarPriceChart::setInterval(const QString &interval) {
    // An unknown interval falls back to daily, so the buttons, the request and the labels agree on
    // one of the three.
    interval_ = kIntervals.contains(interval) ? interval : kDaily;
    months_ = monthsAfterSwitch(interval_);
    zoom_ = 1.0;
    // The index counts within the visible candles, so under another interval it would point at an
    // unrelated one.
    selectedIndex_.reset();
    hoverY_.reset();
    // Before rebuild(), which places the selection box by the canvas's width and needs the one for
    // zoom 1.
    layoutCanvas();
    rebuild();
}

// Clears the selection because the first visible candle changes and with it the meaning of the
// index. The zoom stays as it is.
void RadarPriceChart::setMonths(int months) {
    months_ = months;
    selectedIndex_.reset();
    hoverY_.reset();
    rebuild();
}

void RadarPriceChart::zoomBy(double step) {
    // A step past a limit lands exactly on it; at the limit nothing changes and the rebuild is
    // spared. The selection is kept, since zooming leaves the candles as they are.
    const double zoom = std::clamp(zoom_ + step, kMinZoom, kMaxZoom);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    layoutCanvas();
    rebuild();
}

// Takes canvas coordinates, so the whole zoomed width counts, not the part in view. On a canvas
// 659 wide the plot is 600; with 60 candles, x = 172 gives (172 − 49) / 600 × 60 = 12.3, so candle
// 12. Positions beside the plot go to the first or last candle.
void RadarPriceChart::selectAt(QPointF pos) {
    const int count = visible_ ? int(visible_->size()) : 0;
    const Selection selection = selectionAt(pos, count, canvas_->width());
    // A drag sends many positions; those that change neither the candle nor the cross line end
    // here.
    if (selectedIndex_ == selection.index && hoverY_ == selection.hoverY)
        return;
    selectedIndex_ = selection.index;
    hoverY_ = selection.hoverY;
    rebuild();
}

void RadarPriceChart::selectStep(int step) {
    const int count = visible_ ? int(visible_->size()) : 0;
    if (view_ != View::Chart || count == 0)
        return;
    // Without a selection, a step left starts past the end and a step right before the start: of
    // 60 candles, left picks 60 − 1 = 59 and right picks −1 + 1 = 0. At either end the clamp keeps
    // the selection where it is.
    const int from = selectedIndex_.value_or(step < 0 ? count : -1);
    selectByKey(std::clamp(from + step, 0, count - 1));
}

void RadarPriceChart::selectEdge(bool last) {
    const int count = visible_ ? int(visible_->size()) : 0;
    if (view_ == View::Chart && count > 0)
        selectByKey(last ? count - 1 : 0);
}

// Selects a candle without a pointer, with the cross line at its closing price. The index must lie
// within the visible candles and the chart page must be showing, as the lists are used unchecked;
// the callers see to both.
void RadarPriceChart::selectByKey(int index) {
    // Laid out here just to learn where the candle and its close lie at the present width.
    const RadarChartGeometry geometry = radarChartGeometry(*candles_, *visible_, offset_, interval_,
                                                           index, std::nullopt, canvas_->width());
    const double x = geometry.x(index);
    const double y = geometry.priceY(visible_->at(index).close);
    // A close outside the price pane, or one that is no number, gives no cross line, as a pointer
    // there would.
    const std::optional<double> hoverY =
        y >= RadarPlot::priceTop && y <= RadarPlot::priceBottom ? std::optional(y) : std::nullopt;
    // A zoomed chart scrolls the candle into view, with room for a few beside it.
    chartScroll_->ensureVisible(qRound(x), RadarPlot::height / 2, qRound(4 * geometry.step) + 1, 0);
    // Tested after the scroll, not before: a key pressed on the candle already selected still
    // brings it back into view when it was scrolled away. The margin beside it is four steps, so
    // 41 pixels for a step of 10.
    if (selectedIndex_ == index && hoverY_ == hoverY)
        return;
    selectedIndex_ = index;
    hoverY_ = hoverY;
    rebuild();
}

// Returns whether the key was used; the event filter passes that on, so other keys take their
// normal way.
bool RadarPriceChart::canvasKey(const QKeyEvent *key) {
    // Shift is let through because plus needs it on many keyboards, and the keypad flag because
    // the keypad has both signs. Combinations with Ctrl, Alt or Meta are left to others.
    if ((key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != 0)
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
        selectStep(-1);
        return true;
    case Qt::Key_Right:
        selectStep(1);
        return true;
    case Qt::Key_Home:
        selectEdge(false);
        return true;
    case Qt::Key_End:
        selectEdge(true);
        return true;
    // The equals sign and the underscore share a key with plus and minus on common layouts, so
    // zooming works with or without Shift. These cases break instead of returning, to reach the
    // scroll below the switch.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(kZoomStep);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoomBy(-kZoomStep);
        break;
    default:
        return false;
    }
    // After a zoom the selected candle stays in view.
    if (const std::optional<int> index = selectedIndex_; index && view_ == View::Chart)
        selectByKey(*index);
    // Used up even at a zoom limit. With a candle selected, the call above has also put the cross
    // line back at its close.
    return true;
}

void RadarPriceChart::retry() {
    // With the entry gone, rebuild() sends a new request. The failed answer is still held in
    // shown_, so the error page stays until the new one arrives.
    requests_.remove(interval_);
    rebuild();
}

// Checks the bounds as well, because selectAt() stores index 0 even when there are no candles.
std::optional<models::RadarCandle> RadarPriceChart::selectedCandle() const {
    if (!selectedIndex_ || !visible_ || *selectedIndex_ < 0 || *selectedIndex_ >= visible_->size())
        return std::nullopt;
    return visible_->at(*selectedIndex_);
}

QPushButton *RadarPriceChart::optionButton(const QString &label) const {
    for (QPushButton *button : options_) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

SelectionBox *RadarPriceChart::selectionBox() const {
    auto *box = canvas_->findChild<SelectionBox *>();
    // Asks whether the box itself is shown within the canvas, so the answer does not depend on the
    // window being on screen.
    return box != nullptr && box->isVisibleTo(canvas_) ? box : nullptr;
}

QStringList RadarPriceChart::selectionLines(const models::RadarCandle &candle) {
    // Also the text given to assistive tools, joined line by line. A missing traded value is
    // worded by formatAmount(), so the number of lines stays the same.
    return {candle.date,
            QStringLiteral("시 ") + formatPrice(candle.open) + QStringLiteral("  고 ") +
                formatPrice(candle.high),
            QStringLiteral("저 ") + formatPrice(candle.low) + QStringLiteral("  종 ") +
                formatPrice(candle.close),
            QStringLiteral("거래량 ") + formatPrice(candle.volume),
            QStringLiteral("거래대금 ") + formatAmount(candle.amount)};
}

QPushButton *RadarPriceChart::option(const QString &label) {
    // Without a parent at first: the layout gives it one when rebuildControls() adds it to the
    // row.
    auto *button = new QPushButton(label);
    button->setProperty(theme::AppStyle::kCornerRadiusProperty, 6.0);
    button->setProperty(theme::AppStyle::kCompactProperty, true);
    button->setMinimumHeight(theme::ControlMetrics::compactButtonHeight);
    button->setCursor(Qt::PointingHandCursor);
    theme::setTextLook(button, {.role = theme::TextRole::LabelLarge, .size = 12});
    return button;
}

void RadarPriceChart::rebuildControls() {
    const QString label = intervalLabel(interval_);
    // The title doubles as the canvas's accessible name, so a screen reader hears which interval
    // is shown.
    title_->setText(label + QStringLiteral(" 차트"));
    canvas_->setAccessibleName(title_->text());

    // The period buttons differ by interval: the row is made again only when its labels
    // change (a pointer move must not rebuild it); otherwise the buttons change their look.
    QStringList wanted;
    for (const QString &interval : kIntervals)
        wanted << intervalLabel(interval);
    const QList<int> periods = periodsOf(interval_);
    for (const int months : periods)
        wanted << periodLabel(months);
    // The labels on the buttons serve as the record of what the row was built for.
    QStringList shown;
    for (const QPushButton *button : std::as_const(options_))
        shown << button->text();
    if (shown != wanted) {
        for (QPushButton *button : std::as_const(options_)) {
            controlsRow_->removeWidget(button);
            button->hide();
            // Not deleted at once: the click that led here may come from one of these buttons,
            // which is still sending its signal. Hiding it first takes it off the row until then.
            button->deleteLater();
        }
        options_.clear();
        for (const QString &interval : kIntervals) {
            QPushButton *button = option(intervalLabel(interval));
            connect(button, &QPushButton::clicked, this,
                    [this, interval] { setInterval(interval); });
            options_.append(button);
        }
        for (const int months : periods) {
            QPushButton *button = option(periodLabel(months));
            connect(button, &QPushButton::clicked, this, [this, months] { setMonths(months); });
            options_.append(button);
        }
        int height = 0;
        for (QPushButton *button : std::as_const(options_)) {
            controlsRow_->addWidget(button);
            // At once, not on the layout's later turn: the row must be whole when it paints.
            button->show();
            height = qMax(height, button->sizeHint().height());
        }
        // Fitted to the tallest button, since the area would otherwise claim a height of its own
        // in the column.
        controlsScroll_->setFixedHeight(height);
        // New buttons join the end of the focus chain: Tab goes along the row as it shows.
        QList<QWidget *> chain(options_.begin(), options_.end());
        chain << zoomOut_ << zoomIn_ << canvas_;
        for (qsizetype i = 1; i < chain.size(); ++i)
            setTabOrder(chain[i - 1], chain[i]);
    }
    // The first three positions are intervals, the rest periods: for daily candles with 6 months,
    // position 4 reads periods[4 − 3] = 6 and is filled. Exactly one interval is marked, and a
    // period when months_ is among those offered.
    for (qsizetype i = 0; i < options_.size(); ++i) {
        const bool selected = i < kIntervals.size()
                                  ? kIntervals[i] == interval_
                                  : periods.value(i - kIntervals.size()) == months_;
        const QString kind = selected ? QStringLiteral("filled") : QStringLiteral("outlined");
        // Compared first, so a pointer move restyles nothing. A changed property does not repaint
        // a widget by itself, hence the update().
        if (options_[i]->property(theme::AppStyle::kButtonProperty).toString() != kind) {
            options_[i]->setProperty(theme::AppStyle::kButtonProperty, kind);
            options_[i]->update();
        }
    }

    // Rounded, because repeated steps leave fractions: 1.1 × 100 is slightly over 110 in floating
    // point.
    zoomText_->setText(QString::number(qRound(zoom_ * 100)) + u'%');
    // The plain comparisons work because zoomBy() clamps to the limits exactly.
    zoomOut_->setEnabled(zoom_ > kMinZoom);
    zoomIn_->setEnabled(zoom_ < kMaxZoom);

    QStringList names;
    QList<QColor> colors;
    const QList<int> averages = movingAveragePeriods(interval_);
    // A colour belongs to a position in the list, not to a period: the 5-day and the 3-month
    // average both take the first one. The daily names read "5일선", "10일선" and so on.
    for (qsizetype i = 0; i < averages.size(); ++i) {
        names << QString::number(averages[i]) + legendUnit(interval_) + QStringLiteral("선");
        colors << movingAverageColor(int(i));
    }
    legend_->setEntries(names, colors);
}

// Picks the page to show and, for the chart page, gives the canvas a new painter and the selection
// box its text. It may run on its own when the theme or font changes and the controls can stay.
void RadarPriceChart::rebuildData() {
    const std::shared_ptr<Fetch> current = request();
    // Replaced only by a finished answer: while another request runs, the earlier one stays on
    // show. The loading page therefore appears only before the first answer.
    if (current->finished)
        shown_ = current;
    const QString label = intervalLabel(interval_);

    View view = View::Loading;
    if (shown_ && !shown_->result->ok()) {
        view = View::Error;
        error_->setText(label + QStringLiteral(" 차트를 불러오지 못했습니다."));
    } else if (shown_) {
        // The cutoff is text in ISO form, in which the order of letters is the order of dates, so
        // it compares directly with dates written the same way. For daily candles, 31 May less
        // three months gives the last day of February.
        const QString cutoff = cutoffDate(clock::currentClock().now().toUTC(), months_, interval_)
                                   .toString(Qt::ISODate);
        const CandleSource source{shown_, interval_, cutoff};
        // The lists are made again only for another answer, interval or cutoff. Keeping the
        // objects matters beyond the time saved: painters compare lists by pointer, and new ones
        // on each pointer move would discard the layout and the base image. The cutoff is in the
        // key so that the window moves on with the day.
        if (source != candleSource_ || !candles_) {
            auto candles = std::make_shared<QList<models::RadarCandle>>();
            for (const nlohmann::json &row : shown_->result->value()) {
                // A row that does not give a candle is left out; the others still show.
                if (std::optional<models::RadarCandle> candle = models::RadarCandle::fromJson(row))
                    candles->append(std::move(*candle));
            }
            // Needed for the visible candles to be the tail of the list. Stable, so candles of the
            // same date keep the order in which they came.
            std::stable_sort(candles->begin(), candles->end(),
                             [](const auto &a, const auto &b) { return a.date < b.date; });
            auto visible = std::make_shared<QList<models::RadarCandle>>();
            for (const models::RadarCandle &candle : std::as_const(*candles)) {
                if (candle.date >= cutoff)
                    visible->append(candle);
            }
            // The candles before the window, kept for the averages: of 250 candles with 60
            // visible, the offset is 190.
            offset_ = int(candles->size() - visible->size());
            // Set together with the offset and the key: the painter uses the offset to find the
            // visible candles within the full list.
            candles_ = candles;
            visible_ = visible;
            candleSource_ = source;
        }
        // A single candle makes no chart, and the painter expects at least two.
        if (visible_->size() < 2) {
            view = View::NotEnough;
            message_->setText(label + QStringLiteral(" 가격 이력이 아직 충분하지 않습니다."));
        } else {
            view = View::Chart;
        }
    }
    view_ = view;
    loadingPage_->setVisible(view == View::Loading);
    errorPage_->setVisible(view == View::Error);
    messagePage_->setVisible(view == View::NotEnough);
    chartFrame_->setVisible(view == View::Chart);
    // Off the chart page the canvas must hold neither a painter nor a text, or assistive tools
    // would still be told of a candle no longer shown.
    if (view != View::Chart) {
        canvas_->setPainter(std::nullopt);
        canvas_->setSelectionText(QString());
        return;
    }

    // The labels sit in a layout of fixed pixels: size 10 whatever the text scale.
    theme::PaintContext context = theme::PaintContext::of(this);
    context.textScale = 1;
    // A fresh painter each time; setPainter() hands it the layout of the one before when the base
    // is the same.
    canvas_->setPainter(RadarChartPainter(candles_, visible_, offset_, interval_, selectedIndex_,
                                          hoverY_, theme::ThemeScope::themeOf(this).colorScheme,
                                          context.font(RadarPlot::labelSize)));
    auto *box = canvas_->findChild<SelectionBox *>();
    // Made at first need as a child of the canvas, which owns it; later rebuilds find that one and
    // fill it again.
    if (box == nullptr)
        box = new SelectionBox(canvas_);
    if (const std::optional<models::RadarCandle> candle = selectedCandle()) {
        // The order counts: the lines decide the size, and the box hangs from the canvas's right
        // edge, so it can be moved only once its width is final.
        box->setLines(selectionLines(*candle));
        box->resize(box->sizeHint());
        box->move(canvas_->width() - SelectionBox::kInset - box->width(), SelectionBox::kInset);
        box->show();
        canvas_->setSelectionText(box->lines().join(u'\n'));
    } else {
        box->hide();
        canvas_->setSelectionText(QString());
    }
}

// Runs for every change of the selection, so both halves skip what has not changed. The signal
// comes last, when the whole chart is up to date; a theme or font change calls rebuildData() alone
// and does not send it.
void RadarPriceChart::rebuild() {
    rebuildControls();
    rebuildData();
    emit rebuilt();
}

void RadarPriceChart::layoutCanvas() {
    const int available = chartScroll_->viewport()->width();
    // A viewport 600 wide at zoom 1.5 gives a canvas of 900, which the scroll area then scrolls.
    // At least 1 wide, for a viewport that has no width yet.
    canvas_->resize(qMax(1, qRound(available * zoom_)), RadarPlot::height);
    // The box is placed from the right edge, so it has to follow whenever the width changes.
    if (auto *box = canvas_->findChild<SelectionBox *>())
        box->move(canvas_->width() - SelectionBox::kInset - box->width(), SelectionBox::kInset);
}

void RadarPriceChart::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutCanvas();
}

void RadarPriceChart::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The painter holds the colours of its rebuild; a theme switch makes a new one.
    if (theme::ThemeScope *scope = theme::ThemeScope::of(this);
        scope != nullptr && !followsTheme_) {
        // The connection is made once, however often the chart is hidden and shown. Without a
        // scope the next show tries again.
        followsTheme_ = true;
        // The candle lists stay; the new colours alone make the base differ, so the canvas paints
        // its image again.
        connect(scope, &theme::ThemeScope::themeChanged, this, [this] { rebuildData(); });
    }
}

// The null test leaves out a font change that comes before the frame is made, when there is no
// page to fill.
void RadarPriceChart::changeEvent(QEvent *event) {
    // The text scale arrives as a font change: the selection box takes the new size.
    if (event->type() == QEvent::FontChange && chartFrame_ != nullptr)
        rebuildData();
    QWidget::changeEvent(event);
}

// Returning true ends the event here; false lets it go on to the object watched.
bool RadarPriceChart::eventFilter(QObject *watched, QEvent *event) {
    if (watched == canvas_ && event->type() == QEvent::KeyPress)
        return canvasKey(static_cast<QKeyEvent *>(event));
    if (watched == chartScroll_->viewport()) {
        if (event->type() == QEvent::Resize) {
            // No return here, so the scroll area still handles its resize.
            layoutCanvas();
        } else if (event->type() == QEvent::Wheel) {
            // Shift and the wheel, or a sideways wheel, move a zoomed chart; a plain wheel
            // scrolls the sheet around it.
            auto *wheel = static_cast<QWheelEvent *>(event);
            const QPoint delta = wheel->angleDelta();
            const bool sideways =
                (wheel->modifiers() & Qt::ShiftModifier) != 0 || qAbs(delta.x()) > qAbs(delta.y());
            if (!sideways)
                return false;
            QScrollBar *bar = chartScroll_->horizontalScrollBar();
            // Takes the larger axis, since a wheel turned with Shift may arrive as either. One
            // notch is 120, which moves the chart 120 pixels: a positive delta goes left, to
            // earlier candles. The bar keeps the value within its range.
            const int amount = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
            bar->setValue(bar->value() - amount);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- ChartLegend ------------------------------------------------------------------------------

ChartLegend::ChartLegend(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartLegend"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    theme::setTextLook(this, {.role = theme::TextRole::LabelSmall});
}

void ChartLegend::setEntries(const QStringList &names, const QList<QColor> &colors) {
    // Called on each pointer move, mostly with the same entries, which then cost neither a layout
    // nor a repaint.
    if (names == names_ && colors == colors_)
        return;
    names_ = names;
    colors_ = colors;
    // Other names can need more or fewer lines, so the layout has to ask for the height again.
    updateGeometry();
    update();
}

// Lays the entries in lines from the left, for painting and measuring alike, so the height asked
// for is the height used. With entries 40 wide and, say, 10 between them, a width of 100 takes two
// (0 to 40, 50 to 90); the third would end at 140 and starts a new line.
QList<QRect> ChartLegend::entryRects(int width) const {
    const QFontMetrics metrics(font());
    QList<QRect> rects;
    int x = 0;
    int y = 0;
    const int height = metrics.height();
    for (const QString &name : names_) {
        const int entry = kBarWidth + kBarGap + metrics.horizontalAdvance(name);
        // An entry wider than the whole line stays at its start: without x > 0 it would leave an
        // empty line above itself.
        if (x > 0 && x + entry > width) {
            x = 0;
            y += height + kLineGap;
        }
        rects.append(QRect(x, y, entry, height));
        x += entry + kEntryGap;
    }
    return rects;
}

int ChartLegend::heightForWidth(int width) const {
    const QList<QRect> rects = entryRects(width);
    // QRect::bottom() is the last row inside, hence the 1: a second line at y = 16 and 12 high has
    // its bottom at 27, so the height is 28.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

QSize ChartLegend::sizeHint() const {
    // Measured at a width no line reaches, so the hint is that of all entries in one line.
    const QList<QRect> rects = entryRects(QWIDGETSIZE_MAX);
    return {rects.isEmpty() ? 0 : rects.last().right() + 1, heightForWidth(QWIDGETSIZE_MAX)};
}

QSize ChartLegend::minimumSizeHint() const {
    // No least width, so a narrow sheet can shrink the legend and make it wrap.
    return {0, QFontMetrics(font()).height()};
}

void ChartLegend::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QList<QRect> rects = entryRects(width());
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRect &at = rects[i];
        // value() gives an invalid colour instead of failing when there are fewer colours than
        // names.
        painter.fillRect(
            QRect(at.left(), at.center().y() - kBarHeight / 2 + 1, kBarWidth, kBarHeight),
            colors_.value(i));
        painter.drawText(at.adjusted(kBarWidth + kBarGap, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, names_[i]);
    }
}

// --- RadarChartCanvas -------------------------------------------------------------------------

RadarChartCanvas::RadarChartCanvas(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartCanvas"));
    setCursor(Qt::CrossCursor);
    // Focus by Tab and by click, so the arrow keys work straight after a candle was picked with
    // the pointer.
    setFocusPolicy(Qt::StrongFocus);
    // The factory belongs to the whole application; the static makes the first canvas install it
    // and the later ones skip it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(canvasAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void RadarChartCanvas::setSelectionText(const QString &text) {
    // While the pointer moves within one candle the text stays the same, and readers are not told
    // again.
    if (text == selectionText_)
        return;
    selectionText_ = text;
    // Readers follow either the value or the description; both carry the text.
    QAccessibleValueChangeEvent changed(this, text);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void RadarChartCanvas::focusInEvent(QFocusEvent *event) {
    // The ring is meant for keyboard users: focus by a click, or by the window becoming active
    // again, sets this to false and shows none.
    keyboardFocus_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void RadarChartCanvas::focusOutEvent(QFocusEvent *event) {
    // Wipes the focus ring, which the canvas draws itself.
    update();
    QWidget::focusOutEvent(event);
}

void RadarChartCanvas::setPainter(std::optional<RadarChartPainter> painter) {
    // Decided before painter_ is replaced, as it compares with the old one. Where either side is
    // missing, a repaint is due.
    const bool changed = !painter_ || !painter || painter->shouldRepaint(*painter_);
    // Also before the replacement: the old painter still holds the layout to be taken over.
    if (painter && painter_)
        painter->reuseWorkOf(*painter_);
    painter_ = std::move(painter);
    if (changed)
        update();
}

void RadarChartCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintCanvas(painter);
    if (hasFocus() && keyboardFocus_) {
        // Around the part in view: a zoomed canvas is wider than its viewport.
        const QRect shown = visibleRegion().boundingRect() & rect();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::ThemeScope::themeOf(this).colorScheme.primary,
                            theme::ControlMetrics::focusRing));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half its width inwards keeps the ring inside. The
        // radius shrinks by that and by the frame's border of 1, which keeps the corners parallel
        // to the frame's.
        const qreal inset = theme::ControlMetrics::focusRing / 2.0;
        const qreal radius = RadarPriceChart::kFrameRadius - 1 - inset;
        painter.drawRoundedRect(QRectF(shown).adjusted(inset, inset, -inset, -inset), radius,
                                radius);
    }
}

// Paints the base into an image once and copies it from then on, with the overlay drawn fresh on
// top. A canvas too large to keep as an image is painted directly.
void RadarChartCanvas::paintCanvas(QPainter &painter) {
    if (!painter_)
        return;
    const QSizeF area(size());
    // The ratio of what is painted on, so that the kept base is copied pixel for pixel.
    const qreal ratio = painter.device()->devicePixelRatioF();
    // 600 × 340 at a ratio of 1.5 makes an image of 900 × 510.
    const QSize pixels = (area * ratio).toSize();
    // Multiplied in 64 bits, so a very wide canvas cannot overflow the product. Above the limit
    // the old image is let go as well, and its memory with it.
    if (qint64(pixels.width()) * pixels.height() > kMaxKeptPixels) {
        base_ = QImage();
        basePainter_.reset();
        painter_->paint(painter, area);
        return;
    }
    // The image is reused when its pixels, its ratio and the base all match. The ratio is tested
    // apart from the size because the same number of pixels can stand for another logical size.
    if (base_.size() != pixels || base_.devicePixelRatio() != ratio || !basePainter_ ||
        !painter_->sameBase(*basePainter_)) {
        base_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before a painter opens on the image, so that paintBase() works in logical pixels as
        // it does on the widget.
        base_.setDevicePixelRatio(ratio);
        // A new image holds undefined pixels. It is cleared to transparent, not to a colour, so
        // that the frame behind the canvas shows through.
        base_.fill(Qt::transparent);
        QPainter basePainter(&base_);
        painter_->paintBase(basePainter, area);
        // The copy records what the image shows. It also keeps the candle lists alive, so a new
        // list cannot turn up at the address of an old one and pass for it.
        basePainter_ = painter_;
    }
    // Falls back to an ordinary image draw when the direct copy reports that it was not done.
    if (!drawOnDevicePixels(painter, base_))
        painter.drawImage(QPointF(0, 0), base_);
    painter_->paintOverlay(painter, area);
}

void RadarChartCanvas::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        emit pointerAt(event->position());
    // Accepted for other buttons too, so a press on the canvas does not travel on to the widgets
    // around it.
    event->accept();
}

void RadarChartCanvas::mouseMoveEvent(QMouseEvent *event) {
    // A move carries no button of its own, so the buttons held down are asked: dragging with the
    // left one moves the selection.
    if ((event->buttons() & Qt::LeftButton) != 0)
        emit pointerAt(event->position());
    event->accept();
}

// --- SelectionBox -----------------------------------------------------------------------------

SelectionBox::SelectionBox(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartSelectionBox"));
    // Pointer moves go on to the canvas below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont SelectionBox::textFont() const {
    // Uses the context as it is, so the box follows the text scale, whereas rebuildData() fixes
    // the scale of the canvas's labels at 1.
    return theme::PaintContext::of(this).font(kTextSize);
}

// Does not resize the box: the caller does so afterwards from sizeHint().
void SelectionBox::setLines(const QStringList &lines) {
    if (lines == lines_)
        return;
    lines_ = lines;
    updateGeometry();
    update();
}

QSize SelectionBox::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    qreal width = 0;
    for (const QString &line : lines_)
        width = qMax(width, metrics.horizontalAdvance(line));
    const qreal lineHeight = metrics.height() * kLineHeight;
    return {qCeil(width) + 2 * kPadding + 1, qCeil(lineHeight * lines_.size()) + 2 * kPadding};
}

void SelectionBox::paintEvent(QPaintEvent *) {
    const theme::ColorScheme &scheme = theme::ThemeScope::themeOf(this).colorScheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = scheme.surface;
    // Only the fill is translucent; the border and the text keep their full colour over the
    // candles behind.
    fill.setAlphaF(static_cast<float>(kOpacity));
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    // The same height as in sizeHint(); if the two differed, the last lines would run out of the
    // box or leave a gap.
    const qreal lineHeight = metrics.height() * kLineHeight;
    painter.setFont(font);
    painter.setPen(scheme.onSurface);
    qreal top = kPadding;
    for (const QString &line : lines_) {
        painter.drawText(QRectF(kPadding, top, width() - 2 * kPadding, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        // Added up unrounded, so the lines together take the height sizeHint() worked out before
        // rounding.
        top += lineHeight;
    }
}

} // namespace velka::desktop::chart
