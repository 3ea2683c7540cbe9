/*
 * Fills a side panel with the stocks of a theme. showThemeStocksPanel() puts a ThemeStocksPanel in
 * the frame; its first showing starts a load, and the answer becomes a card of rows with an
 * information text beneath, in a scroll area. A row takes its geometry from parts(), which sizing,
 * painting and the rectangle getters share, so a change there reaches them together. A stopped
 * flag and a generation number decide whether an arriving answer is still wanted. A left click on
 * a row opens the chart panel for its stock.
 */
#include "theme_stocks_panel.h"

#include "board_geometry.h"
#include "chart_request.h"
#include "common/market_numbers.h"
#include "side_panel.h"
#include "stock_day_bar.h"
#include "theme/outside_text.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "widgets/load_state_view.h"
#include "widgets/overlay_host.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velka::desktop::board {

namespace {

constexpr int kBold = 700;
constexpr qreal kCardRadius = 12;
constexpr int kListPadding = 16;
constexpr int kInfoGap = 12;
constexpr int kInfoIndent = 4;
// A slight elevation: a few faint rings, dropped a little.
constexpr int kShadowRings = 3;
constexpr qreal kShadowRingOpacity = 0.035;
constexpr qreal kShadowDrop = 1;

constexpr qreal kInfoSize = 12;
constexpr qreal kInfoLineHeight = 1.5;
// infoText() joins its lines with this, sizeHint() counts it and paintEvent() splits at it; the
// three have to agree or the height stops matching the lines drawn.
constexpr QChar kLineBreak = u'\n';

// The card behind the rows: the surface with rounded corners, the marked rows' background and
// the lines between rows, all inside the rounded outline.
class StockListCard : public QWidget {
public:
    explicit StockListCard(QWidget *parent) : QWidget(parent) {
        auto *layout = new QVBoxLayout(this);
        // Rows touch each other and the card's edge, so the bands and lines painted from their
        // geometry leave no gaps.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    void addRow(ThemeStockRow *row) {
        row->setParent(this);
        static_cast<QVBoxLayout *>(layout())->addWidget(row);
        // Kept in layout order: paintEvent() takes index 0 for the top row and draws no line above
        // it.
        rows_ << row;
    }

protected:
    // Qt paints a parent before its children, so the surface, bands and lines lie beneath what the
    // rows draw themselves.
    void paintEvent(QPaintEvent *) override {
        const theme::PaintContext context = theme::PaintContext::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        painter.fillPath(outline, theme::ThemeScope::themeOf(this).colorScheme.surface);

        for (qsizetype i = 0; i < rows_.size(); ++i) {
            const QRectF row = QRectF(rows_[i]->geometry());
            if (rows_[i]->isMarked()) {
                QPainterPath band;
                band.addRect(row);
                // Cutting the band to the outline keeps a marked first or last row out of the
                // rounded corners.
                painter.fillPath(outline.intersected(band), context.palette.softBackground);
            }
            // Each line lies on the top pixel of the lower row and is drawn after that row's band,
            // so the band cannot cover it. Three rows get two lines.
            if (i > 0)
                painter.fillRect(QRectF(row.left(), row.top(), row.width(), 1),
                                 context.palette.border);
        }
    }

private:
    QList<ThemeStockRow *> rows_;
};

// The scrolled content: the card with its shadow, and the information text under it.
class StockListPage : public QWidget {
public:
    StockListPage(StockListCard *card, ThemeStocksInfo *info, QWidget *parent)
        : QWidget(parent), card_(card) {
        auto *layout = new QVBoxLayout(this);
        // The padding also leaves room for the shadow, which this page paints because the card
        // cannot draw outside its own rectangle.
        layout->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
        layout->setSpacing(kInfoGap);
        layout->addWidget(card);
        layout->addWidget(info);
        // Takes the spare height, so a short list stays at the top.
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF card = QRectF(card_->geometry());
        // The rings lie inside one another and their shades add up: next to the card all three
        // overlap to about 10 percent black, then two give about 7, and the outermost alone 3.5.
        for (int ring = 1; ring <= kShadowRings; ++ring) {
            QColor shade(Qt::black);
            shade.setAlphaF(static_cast<float>(kShadowRingOpacity));
            painter.setBrush(shade);
            // Shifted down by the drop, ring 3 reaches 2 pixels above the card and 4 below it. The
            // radius grows with the ring so that the curves stay parallel to the card's corners.
            painter.drawRoundedRect(
                card.adjusted(-ring, -ring + kShadowDrop, ring, ring + kShadowDrop),
                kCardRadius + ring, kCardRadius + ring);
        }
    }

private:
    StockListCard *card_;
};

} // namespace

// Where every part of a row goes at the current width and text scale.
struct ThemeStockRow::Parts {
    QFont nameFont;
    QFont rateFont;
    QFont detailFont;
    QFont tagFont;
    QString name; // elided to fit
    QString rate;
    QString close;
    QString traded;
    bool boxed = false;
    QRectF nameRect;
    QRectF tagRect;
    QRectF rateRect; // the box, when there is one
    QRectF rateTextRect;
    QRectF closeRect;
    QRectF tradedRect;
    qreal barTop = 0;
    // Depends on the text scale but not on the width, which updateHeight() relies on.
    int height = 0;
};

ThemeStockRow::ThemeStockRow(const models::DesktopStock &stock, bool marked, QWidget *parent)
    : QWidget(parent), stock_(stock), marked_(marked), bar_(new StockDayBar(stock, this)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(stock.name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateHeight();
}

// Worked out afresh on each call, so there is no stored layout to go stale when the width, font or
// scale changes. It measures text several times, so take one result and reuse it, as paintEvent()
// does.
ThemeStockRow::Parts ThemeStockRow::parts() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const qreal scale = context.textScale;
    Parts l;
    l.nameFont = context.font(Metrics::nameSize, kBold);
    l.rateFont = l.nameFont;
    l.detailFont = context.font(Metrics::detailSize);
    l.tagFont = context.font(Metrics::tagSize);

    // Line heights come from the nominal sizes and the scale, not from font metrics, so a font
    // with taller letters does not change the row's height.
    const qreal firstLine = Metrics::nameSize * Metrics::lineHeight * scale;
    const qreal secondLine = Metrics::detailSize * Metrics::lineHeight * scale;
    const qreal firstTop = Metrics::paddingY;
    const qreal secondTop = firstTop + firstLine + Metrics::lineGap;
    // The bar on a whole pixel, with the row's padding exact beneath it.
    l.barTop = std::round(secondTop + secondLine + Metrics::barGap);
    l.height = static_cast<int>(l.barTop + kDayBarHeight) + Metrics::paddingY;

    const QFontMetricsF nameMetrics(l.nameFont);
    const QFontMetricsF detailMetrics(l.detailFont);
    const QFontMetricsF tagMetrics(l.tagFont);
    const qreal left = Metrics::paddingX;
    const qreal right = width() - Metrics::paddingX;

    // The right column takes what it needs; the name gets the rest.
    l.rate = market::signedPercent(stock_.changeRate);
    l.boxed = changeRateIsBoxed(stock_.changeRate);
    const qreal rateWidth = nameMetrics.horizontalAdvance(l.rate);
    // A box widens the rate by its padding on both sides. The box's edge then sits on the right
    // margin, and the text is inset from it.
    const qreal rateBoxWidth = rateWidth + (l.boxed ? 2 * Metrics::rateBoxPaddingX : 0);
    l.traded = tradedValueText(stock_.amount);
    const qreal tradedWidth = detailMetrics.horizontalAdvance(l.traded);
    l.rateRect = QRectF(right - rateBoxWidth, firstTop, rateBoxWidth, firstLine);
    l.rateTextRect = QRectF(right - rateBoxWidth + (l.boxed ? Metrics::rateBoxPaddingX : 0),
                            firstTop, rateWidth, firstLine);
    l.tradedRect = QRectF(right - tradedWidth, secondTop, tradedWidth, secondLine);

    // Both lines give up the width of the wider right-hand text: a rate of 60 over a traded value
    // of 90 reserves 90 plus the gap. In a very narrow row the result stops at zero instead of
    // turning negative.
    const qreal leftWidth =
        qMax<qreal>(0, right - qMax(rateBoxWidth, tradedWidth) - Metrics::columnGap - left);
    const QString tag = QStringLiteral("카드");
    const qreal tagWidth = tagMetrics.horizontalAdvance(tag) + 2 * Metrics::tagPaddingX;
    // The tag's room is set aside before the name is cut, so a long name gets an ellipsis while
    // the tag stays whole.
    const qreal nameRoom = qMax<qreal>(0, leftWidth - (marked_ ? tagWidth + Metrics::tagGap : 0));
    l.name = nameMetrics.elidedText(theme::oneParagraph(stock_.name), Qt::ElideRight, nameRoom);
    // Only as wide as the name shown, so the tag follows a short name directly instead of standing
    // at the column's end.
    const qreal nameWidth = qMin(nameRoom, nameMetrics.horizontalAdvance(l.name));
    l.nameRect = QRectF(left, firstTop, nameWidth, firstLine);
    if (marked_) {
        // On whole pixels, so that the hairline outline stays crisp.
        const qreal tagHeight = qMin(firstLine, std::ceil(tagMetrics.height()));
        l.tagRect = QRectF(std::round(left + nameWidth + Metrics::tagGap),
                           std::round(firstTop + (firstLine - tagHeight) / 2), std::ceil(tagWidth),
                           tagHeight);
    }

    l.close = market::groupedWhole(stock_.close);
    l.closeRect = QRectF(left, secondTop, leftWidth, secondLine);
    return l;
}

QRectF ThemeStockRow::rateRect() const {
    return parts().rateRect;
}

// Empty for an unmarked row, as parts() then leaves the rectangle at its default.
QRectF ThemeStockRow::tagRect() const {
    return parts().tagRect;
}

QRectF ThemeStockRow::nameRect() const {
    return parts().nameRect;
}

// Called from resizeEvent() although it sets the height itself: the height does not depend on the
// width, so a second resize asks for the same value and the calls come to rest.
void ThemeStockRow::updateHeight() {
    const Parts l = parts();
    setFixedHeight(l.height);
    // The bar is in no layout, so it has to be placed again whenever the width or the text scale
    // changes.
    bar_->setGeometry(Metrics::paddingX, static_cast<int>(l.barTop),
                      qMax(0, width() - 2 * Metrics::paddingX), static_cast<int>(kDayBarHeight));
}

void ThemeStockRow::resizeEvent(QResizeEvent *event) {
    updateHeight();
    QWidget::resizeEvent(event);
}

void ThemeStockRow::changeEvent(QEvent *event) {
    // The text scale arrives as a font change; the row's lines grow with it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateHeight();
    QWidget::changeEvent(event);
}

void ThemeStockRow::paintEvent(QPaintEvent *) {
    const theme::DesktopPalette palette = theme::PaintContext::of(this).palette;
    const Parts l = parts();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setFont(l.nameFont);
    painter.setPen(palette.textPrimary);
    painter.drawText(l.nameRect, Qt::AlignLeft | Qt::AlignVCenter, l.name);

    if (marked_) {
        painter.setPen(QPen(palette.muted, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen one pixel wide is centred on its path; the half-pixel inset puts the stroke on
        // exactly the whole pixels that parts() rounded the tag to.
        painter.drawRoundedRect(l.tagRect.adjusted(0.5, 0.5, -0.5, -0.5), Metrics::boxRadius,
                                Metrics::boxRadius);
        painter.setFont(l.tagFont);
        painter.setPen(palette.textSecondary);
        painter.drawText(l.tagRect, Qt::AlignCenter, QStringLiteral("카드"));
    }

    QColor rateColor = palette.textSecondary; // also for a rate that is not a number
    // Tested before the sign, so a boxed rate is white on the rise colour in any case. An unboxed
    // zero passes both comparisons and keeps the neutral colour.
    if (l.boxed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.rise);
        painter.drawRoundedRect(l.rateRect, Metrics::boxRadius, Metrics::boxRadius);
        rateColor = Qt::white;
    } else if (stock_.changeRate > 0) {
        rateColor = palette.rise;
    } else if (stock_.changeRate < 0) {
        rateColor = palette.fall;
    }
    painter.setFont(l.rateFont);
    painter.setPen(rateColor);
    painter.drawText(l.rateTextRect, Qt::AlignLeft | Qt::AlignVCenter, l.rate);

    painter.setFont(l.detailFont);
    painter.setPen(palette.textSecondary);
    painter.drawText(l.closeRect, Qt::AlignLeft | Qt::AlignVCenter, l.close);
    painter.drawText(l.tradedRect, Qt::AlignRight | Qt::AlignVCenter, l.traded);
}

void ThemeStockRow::mousePressEvent(QMouseEvent *event) {
    // Pressing another button while the left one is held clears this, so the later left release no
    // longer counts as a click.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ThemeStockRow::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the widget that got the press, even when the pointer has left it;
    // the position check lets a user drag off the row to cancel.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Opened last, with the press already cleared and the event accepted, so the row has nothing
    // left to do after the call.
    if (click)
        showChartPanel(this, stock_.code, stock_.name, stock_.changeRate, stock_.close);
}

ThemeStocksInfo::ThemeStocksInfo(const QString &text, QWidget *parent)
    : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

qreal ThemeStocksInfo::lineHeight() const {
    // Rounded so that stacked lines start on whole pixels: 18 at scale 1, and 23.4 becomes 23 at
    // scale 1.3.
    return std::round(kInfoSize * kInfoLineHeight * theme::PaintContext::of(this).textScale);
}

QSize ThemeStocksInfo::sizeHint() const {
    // One break makes two lines, so the text from infoText() is 36 pixels high at scale 1. The
    // width asks for the indents alone, as paintEvent() cuts long lines to whatever width there
    // is.
    const qsizetype lines = text_.count(kLineBreak) + 1;
    return {kInfoIndent * 2, static_cast<int>(lines * lineHeight())};
}

QSize ThemeStocksInfo::minimumSizeHint() const {
    return sizeHint();
}

void ThemeStocksInfo::changeEvent(QEvent *event) {
    // The text scale arrives as a font change.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ThemeStocksInfo::paintEvent(QPaintEvent *) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const QFont font = context.font(kInfoSize);
    const QFontMetricsF metrics(font);
    const qreal line = lineHeight();
    const qreal width = qMax<qreal>(0, this->width() - 2 * kInfoIndent);
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(context.palette.textSecondary);
    qreal top = 0;
    // split() keeps empty parts, so a blank line still takes its height, as sizeHint() counted it.
    for (const QString &text : text_.split(kLineBreak)) {
        painter.drawText(QRectF(kInfoIndent, top, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, width));
        top += line;
    }
}

ThemeStocksPanel::ThemeStocksPanel(const QSet<QString> &codesOnCard, qint64 themeId,
                                   services::TokenSource token, QWidget *parent)
    : QWidget(parent), codesOnCard_(codesOnCard), themeId_(themeId), token_(std::move(token)),
      state_(new LoadStateView(QStringLiteral("종목을 불러오지 못했습니다. 다시 시도"), this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(state_);
    connect(state_, &LoadStateView::retryRequested, this, &ThemeStocksPanel::load);
}

// A count of 12 gives "12종목", followed by the time when there is a valid one. The second line is
// added in either case, so the text has two lines.
QString ThemeStocksPanel::infoText(qsizetype count, const std::optional<QDateTime> &asOf) {
    QString first = QString::number(count) + QStringLiteral("종목");
    if (asOf && asOf->isValid())
        first += QStringLiteral(" · 시세 기준 ") + asOf->toString(QStringLiteral("M/d HH:mm"));
    return first + kLineBreak + QStringLiteral("카드의 실시간 시세와 시각이 다를 수 있습니다.");
}

// Final: nothing here lowers the flag again, so later calls to load(), a retry included, return at
// once. Raising the generation also makes a request still under way an old one.
void ThemeStocksPanel::stop() {
    stopped_ = true;
    ++generation_;
}

void ThemeStocksPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A panel hidden and shown again keeps what it has instead of loading anew.
    if (!started_) {
        started_ = true;
        load();
    }
}

void ThemeStocksPanel::load() {
    if (stopped_)
        return;
    // A retry replaces the load before it; only the newest answer is shown.
    const int generation = ++generation_;
    state_->showLoading();
    services::ThemeBoardService::getThemeStocks(
        themeId_, token_, this,
        [this, generation](services::ServiceResult<services::ThemeStocksAnswer> result) {
            if (stopped_ || generation != generation_)
                return;
            if (!result.ok()) {
                state_->showFailed();
                return;
            }
            showAnswer(result.value());
        });
}

void ThemeStocksPanel::showAnswer(const services::ThemeStocksAnswer &answer) {
    // Drops the pointers, not the widgets, which belong to the card's tree. Both members are reset
    // before the empty case returns, so they never describe an earlier answer.
    rows_.clear();
    info_ = nullptr;
    if (answer.stocks.isEmpty()) {
        state_->showMessage(QStringLiteral("종목 없음"));
        return;
    }

    // Starts without a parent, as the rows and the information text do. addRow() gives the rows to
    // the card, the page's layout takes the card and the text, and the scroll area takes the page.
    auto *card = new StockListCard(nullptr);
    for (const models::DesktopStock &stock : answer.stocks) {
        // The row is marked when its stock is among the codes handed in for the card.
        auto *row = new ThemeStockRow(stock, codesOnCard_.contains(stock.code));
        card->addRow(row);
        rows_ << row;
    }

    info_ = new ThemeStocksInfo(infoText(answer.stocks.size(), answer.asOf));
    info_->setObjectName(QStringLiteral("stocksInfo"));

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("stocksScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, so rows shorten their names instead of running out
    // sideways, and a horizontal bar has no use.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new StockListPage(card, info_, scroll);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    state_->showContent(scroll);
}

OverlayRoute *showThemeStocksPanel(QWidget *context, const QSet<QString> &codesOnCard,
                                   qint64 themeId, const QString &themeName,
                                   services::TokenSource token) {
    auto *frame = new SidePanel(themeName, QStringLiteral("테마 종목 · 등락률 순"));
    auto *panel = new ThemeStocksPanel(codesOnCard, themeId, std::move(token));
    frame->setBody(panel);
    OverlayRoute *route = SidePanel::open(context, frame);
    // The panel outlives its route while it slides out; an answer arriving then is dropped.
    if (route != nullptr)
        QObject::connect(route, &OverlayRoute::closed, panel, &ThemeStocksPanel::stop);
    // Null when SidePanel::open() gave no route, so callers have to check before using it.
    return route;
}

} // namespace velka::desktop::board
