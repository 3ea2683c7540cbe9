/*
 * Lays out and paints a stock's chart sheet: an ink strip of text with a close button, above a
 * scroll area holding the price chart. headerHeight is the common base: placeHeader puts the
 * button and the body by it, headerLayout centres the texts in it, heightForWidth adds it to the
 * chart's height, and paintEvent fills the strip with it. headerLayout reads the button's
 * position, so placeHeader has to run whenever the width or the font changes. The sheet does not
 * close itself; it emits closeRequested, which showChartSheet connects to the overlay route.
 */
#include "desktop/chart/chart_sheet.h"

#include "common/market_numbers.h"
#include "desktop/chart/radar_price_chart.h"
#include "theme/app_style.h"
#include "theme/market_colors.h"
#include "theme/outside_text.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "widgets/close_button.h"
#include "widgets/overlay_host.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velka::desktop::chart {

namespace {

constexpr qreal kCodeOpacity = 0.7;

} // namespace

// The chart is built with bodyContent_ as its parent, so bodyContent_ has to stay declared before
// chart_ in the class: members are initialised in the order of declaration.
ChartSheet::ChartSheet(const QString &code, const QString &name, double changeRate, double price,
                       QWidget *parent)
    : QWidget(parent), code_(code), name_(name), changeRate_(changeRate), price_(price),
      close_(createCloseButton(this, Metrics::closeIcon, Metrics::closeButton)),
      body_(new QScrollArea(this)), bodyContent_(new QWidget),
      chart_(new RadarPriceChart(code, bodyContent_)) {
    setObjectName(QStringLiteral("chartSheet"));
    // Qt no longer clears the background before painting, so paintEvent must cover the whole rect
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    close_->setObjectName(QStringLiteral("chartSheetClose"));
    // Over the ink header; the style reads the colour as it paints, so it follows the theme.
    close_->setProperty(theme::AppStyle::kIconColorProperty,
                        theme::AppStyle::iconColor(theme::AppStyle::IconColor::OnInk));
    connect(close_, &QToolButton::clicked, this, &ChartSheet::closeRequested);

    auto *content = new QVBoxLayout(bodyContent_);
    content->setContentsMargins(Metrics::bodyPadding, Metrics::bodyPadding, Metrics::bodyPadding,
                                Metrics::bodyPadding);
    content->addWidget(chart_);
    body_->setObjectName(QStringLiteral("chartSheetBody"));
    body_->setFocusPolicy(Qt::NoFocus); // Tab goes to the chart's buttons and canvas
    body_->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so the chart is laid out anew for each width and
    // needs no horizontal scroll bar.
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of bodyContent_, which had no parent until here.
    body_->setWidget(bodyContent_);
    // setWidget turns the content's background filling on; the sheet paints the surface.
    bodyContent_->setAutoFillBackground(false);

    // The data area changes height as the chart loads: once the chart's layout has taken the
    // change, the sheet asks for its new height.
    chart_->installEventFilter(this);
    placeHeader();
}

QString ChartSheet::changeText(double changeRate) {
    return market::signedPercent(changeRate);
}

// NaN compares false with 0 and so gets the falling colour.
QColor ChartSheet::pillColor(double changeRate) {
    return QColor::fromRgba(changeRate >= 0 ? theme::kFixedRise : theme::kFixedFall);
}

// Both the measuring in headerLayout and the drawing in paintEvent go through here, so the box
// fits the text that is drawn.
QString ChartSheet::shownCode() const {
    return theme::oneParagraph(code_);
}

// The taller of the name's line and the close button decides. While the name is lower than the 36
// px button, the header is 36 + 2 * 12 = 60 px; a larger text scale makes it grow.
int ChartSheet::headerHeight() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const qreal text = QFontMetricsF(context.font(Metrics::nameSize, 700)).height();
    return qCeil(qMax<qreal>(text, Metrics::closeButton) + 2 * Metrics::headerPaddingY);
}

// Places the parts from left to right, each centred vertically on the header's middle. The widths
// come from the same fonts that paintEvent sets, so a change to a font has to be made in both
// places.
ChartSheet::HeaderLayout ChartSheet::headerLayout() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const QFontMetricsF nameMetrics(context.font(Metrics::nameSize, 700));
    const QFontMetricsF codeMetrics(context.font(Metrics::codeSize));
    const QFontMetricsF priceMetrics(context.font(Metrics::priceSize, 700));
    const QFontMetricsF pillMetrics(context.font(Metrics::pillSize, 700));
    const qreal header = headerHeight();
    const qreal mid = header / 2;

    const QString price = market::groupedWhole(price_);
    const qreal codeWidth = codeMetrics.horizontalAdvance(shownCode());
    const qreal priceWidth = priceMetrics.horizontalAdvance(price);
    const qreal pillWidth =
        pillMetrics.horizontalAdvance(changeText(changeRate_)) + 2 * Metrics::pillPaddingX;
    const qreal pillHeight = pillMetrics.height() + 2 * Metrics::pillPaddingY;

    // The name gives way first: the code, the price and the pill keep their width.
    const qreal end = close_->x() - Metrics::gap;
    // With the close button at x 1054, end is 1044. A code 50 wide, a price of 60 and a pill of 80
    // make rest 3 * 10 + 190 = 220, which leaves the name 1044 - 20 - 220 = 804.
    const qreal rest = 3 * Metrics::gap + codeWidth + priceWidth + pillWidth;
    const qreal nameRoom = qMax<qreal>(0, end - Metrics::headerPaddingX - rest);
    HeaderLayout layout;
    layout.shownName = nameMetrics.elidedText(theme::oneParagraph(name_), Qt::ElideRight, nameRoom);
    // A short name takes only its own width, so the code follows it directly instead of standing
    // at the end of the free room.
    const qreal nameWidth = qMin(nameRoom, nameMetrics.horizontalAdvance(layout.shownName));
    qreal x = Metrics::headerPaddingX;
    layout.name = QRectF(x, mid - nameMetrics.height() / 2, nameWidth, nameMetrics.height());
    x += nameWidth + Metrics::gap;
    layout.code = QRectF(x, mid - codeMetrics.height() / 2, codeWidth, codeMetrics.height());
    x += codeWidth + Metrics::gap;
    layout.price = QRectF(x, mid - priceMetrics.height() / 2, priceWidth, priceMetrics.height());
    x += priceWidth + Metrics::gap;
    layout.pill = QRectF(x, mid - pillHeight / 2, pillWidth, pillHeight);
    return layout;
}

// Half the header's padding is left to the right of the button. The body gets the rest of the
// height, or none when the sheet is lower than its header.
void ChartSheet::placeHeader() {
    const int header = headerHeight();
    close_->move(width() - Metrics::headerPaddingX / 2 - close_->width(),
                 (header - close_->height()) / 2);
    body_->setGeometry(0, header, width(), qMax(0, height() - header));
}

// At a width of 1100 the chart gets 1060 between the paddings; if it wants 600 px there under a 60
// px header, the sheet asks for 60 + 600 + 40 = 700.
int ChartSheet::heightForWidth(int width) const {
    const int inner = qMax(0, width - 2 * Metrics::bodyPadding);
    const int chart =
        chart_->hasHeightForWidth() ? chart_->heightForWidth(inner) : chart_->sizeHint().height();
    return headerHeight() + chart + 2 * Metrics::bodyPadding;
}

QSize ChartSheet::sizeHint() const {
    return {Metrics::maxWidth, heightForWidth(Metrics::maxWidth)};
}

// The event is only observed: passing it to the base class lets the chart still handle it.
bool ChartSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == chart_ && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void ChartSheet::resizeEvent(QResizeEvent *event) {
    placeHeader();
    QWidget::resizeEvent(event);
}

void ChartSheet::changeEvent(QEvent *event) {
    // The text scale reaches the sheet as a font change; the header grows with it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A font change need not bring a resize, so the button and the body are moved here as
        // well.
        placeHeader();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

// The surface goes down first, then the ink strip over it, then the texts. The layout is computed
// anew at each paint, so it needs no cache to invalidate.
void ChartSheet::paintEvent(QPaintEvent *) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme::ThemeScope::themeOf(this).colorScheme.surface);
    const int header = headerHeight();
    painter.fillRect(QRect(0, 0, width(), header), context.palette.ink);

    const HeaderLayout layout = headerLayout();
    const QColor onInk(Qt::white);
    painter.setPen(onInk);
    painter.setFont(context.font(Metrics::nameSize, 700));
    painter.drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter, layout.shownName);

    QColor dim = onInk;
    dim.setAlphaF(static_cast<float>(kCodeOpacity));
    painter.setPen(dim);
    painter.setFont(context.font(Metrics::codeSize));
    painter.drawText(layout.code, Qt::AlignLeft | Qt::AlignVCenter, shownCode());

    painter.setPen(onInk);
    painter.setFont(context.font(Metrics::priceSize, 700));
    painter.drawText(layout.price, Qt::AlignLeft | Qt::AlignVCenter, market::groupedWhole(price_));

    // Switched on only now: the two fills above are whole-pixel rectangles and need no smoothing,
    // while the pill's curves do.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pillColor(changeRate_));
    // Half the height as the radius turns both ends of the pill into half circles.
    const qreal round = layout.pill.height() / 2;
    painter.drawRoundedRect(layout.pill, round, round);
    painter.setPen(onInk);
    painter.setFont(context.font(Metrics::pillSize, 700));
    painter.drawText(layout.pill, Qt::AlignCenter, changeText(changeRate_));
}

// The host is looked up before the sheet is created, so nothing has to be freed when there is
// none. Callers must be ready for a null route.
OverlayRoute *showChartSheet(QWidget *context, const QString &code, const QString &name,
                             double changeRate, double price) {
    OverlayHost *host = OverlayHost::of(context);
    if (host == nullptr)
        return nullptr;
    auto *sheet = new ChartSheet(code, name, changeRate, price);
    OverlayRoute *route =
        host->open(sheet,
                   OverlayOptions::bottomSheet(ChartSheet::Metrics::maxWidth,
                                               ChartSheet::Metrics::maxHeightShare),
                   context);
    // With the route as the context object, Qt drops the connection when the route is destroyed,
    // so the lambda cannot run on a dangling pointer.
    QObject::connect(sheet, &ChartSheet::closeRequested, route, [route] { route->close(); });
    return route;
}

} // namespace velka::desktop::chart
