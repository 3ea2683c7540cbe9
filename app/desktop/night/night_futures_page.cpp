/*
 * Builds the night futures page: a scrolling column with a title row, a card for the futures quote
 * and its chart, and a card for three index quotes. The panel holds the data; when it reports a
 * change, showData hands one snapshot to both cards, and each sets its texts, visible parts and
 * accessible description from it. NightCard supplies the header band, the trailing widget and the
 * body that both cards fill. The small widgets take fonts and theme colours while painting, but
 * some colours are fixed when data is set, so a theme switch runs showData again. Showing the page
 * starts the panel, and the retry buttons lead back to its refresh.
 */
#include "desktop/night/night_futures_page.h"

#include "common/market_numbers.h"
#include "desktop/night/night_futures_chart.h"
#include "desktop/night/night_futures_format.h"
#include "desktop/night/night_futures_panel.h"
#include "desktop/window_fitting.h"
#include "net/iso_date_time.h"
#include "theme/app_style.h"
#include "theme/market_colors.h"
#include "theme/material_symbols.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"
#include "widgets/progress_ring.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velka::desktop::night {

namespace {

constexpr int kBodyPadding = 16;

QPushButton *textButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// code serves twice: as the cell's object name and as the key its quote is looked up by.
struct IndexColumn {
    const char *code;
    QString label;
};
// IndicesCard pairs its cells with these entries by position, so this order is also the order on
// screen.
const QList<IndexColumn> kIndexColumns = {{"US500", QStringLiteral("S&P 500")},
                                          {"IXIC", QStringLiteral("나스닥")},
                                          {"DJI", QStringLiteral("다우")}};

// Zero takes the neutral colour, and so does NaN, for which both comparisons are false.
QColor signColor(double value, const theme::DesktopPalette &palette) {
    return value > 0 ? palette.rise : value < 0 ? palette.fall : palette.textSecondary;
}

} // namespace

// --- NightCard --------------------------------------------------------------------------------

NightCard::NightCard(const QString &title, QWidget *parent) : QWidget(parent), title_(title) {
    // Assistive tools read the card by its title; each card describes what it shows.
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header widget holds only the trailing widget; the title is painted by paintEvent. The
    // stretch in its layout pushes the trailing widget to the right edge.
    auto *header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    header_ = new QHBoxLayout(header);
    header_->setContentsMargins(kHeaderPaddingX, 0, kHeaderPaddingX, 0);
    header_->addStretch(1);
    column->addWidget(header);
    auto *body = new QWidget(this);
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    body_->setSpacing(10);
    column->addWidget(body);
}

// Replaces the widget at the header's right end; null leaves it empty. Pass a new widget and not
// the one in place, since the one in place is scheduled for deletion. The header's layout gives
// the new one its parent, so a pill may be created without any.
void NightCard::setTrailing(QWidget *trailing) {
    if (trailing_ != nullptr) {
        header_->removeWidget(trailing_);
        // deleteLater waits for the event loop; hiding at once keeps the old widget from showing
        // beside its successor until then.
        trailing_->hide();
        trailing_->deleteLater();
    }
    trailing_ = trailing;
    if (trailing != nullptr) {
        header_->addWidget(trailing, 0, Qt::AlignVCenter);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        trailing->show();
    }
}

void NightCard::paintEvent(QPaintEvent *) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(card, context.surface);
    // The clip gives the header band the card's rounded upper corners while its lower edge stays
    // straight. It is lifted again before the title is drawn.
    painter.setClipPath(card);
    painter.fillRect(QRect(0, 0, width(), kHeaderHeight), context.palette.ink);
    painter.setClipping(false);
    const QFont font = context.font(kTitleSize, 700);
    painter.setFont(font);
    painter.setPen(context.palette.onInk);
    // The title stops 8 pixels before the trailing widget: one at x 300 ends it at 292. The
    // widget's x is relative to the header, which begins at the card's left edge because the
    // column has no margins, so it can be used here unchanged.
    const qreal end = trailing_ != nullptr ? trailing_->x() - 8 : width() - kHeaderPaddingX;
    // On a very narrow card the end can fall left of the start; the room is then 0 rather than
    // negative.
    const qreal room = qMax<qreal>(0, end - kHeaderPaddingX);
    painter.drawText(QRectF(kHeaderPaddingX, 0, room, kHeaderHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(title_, Qt::ElideRight, room));
}

// --- ChangePill -------------------------------------------------------------------------------

ChangePill::ChangePill(double rate, QWidget *parent) : QWidget(parent), rate_(rate) {
    setObjectName(QStringLiteral("changePill"));
    setAccessibleName(text());
}

QString ChangePill::text() const {
    return market::signedPercent(rate_);
}

QColor ChangePill::color() const {
    return QColor::fromRgba(theme::changePillColor(rate_));
}

// Leaves 8 pixels at each side of the text and 3 above and below, rounded up so that the text is
// not cut. The font must stay the same as in paintEvent, or the measured size no longer fits what
// is drawn.
QSize ChangePill::sizeHint() const {
    const QFontMetricsF metrics(theme::PaintContext::of(this).font(12.5, 700));
    return {qCeil(metrics.horizontalAdvance(text()) + 16), qCeil(metrics.height() + 6)};
}

void ChangePill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    // Half the height as radius makes both ends full half circles at any text size.
    const qreal round = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), round, round);
    painter.setPen(Qt::white);
    painter.setFont(theme::PaintContext::of(this).font(12.5, 700));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- QuoteLine --------------------------------------------------------------------------------

QuoteLine::QuoteLine(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nightQuote"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask a widget without a layout of its own for heightForWidth only when its size
    // policy says so; without this flag a wrapped quote would get the height of a single line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuoteLine::setItems(const QString &price, const QString &change, const QColor &changeColor,
                         const QString &info) {
    price_ = price;
    change_ = change;
    changeColor_ = changeColor;
    info_ = info;
    // Built from texts(), which reads the fields, so it has to follow the assignments above.
    setAccessibleName(texts().join(QStringLiteral(", ")));
    // New texts can wrap differently and need another height, so the layout has to ask again; a
    // repaint alone would keep the old size.
    updateGeometry();
    update();
}

QStringList QuoteLine::texts() const {
    QStringList texts;
    for (const Item &item : items())
        texts << item.text;
    return texts;
}

// Made anew at each call, so fonts and palette colours are those of the current theme; only
// changeColor_ is kept from setItems. An empty change is left out so that it takes no gap, while
// price and info are present even when empty.
QList<QuoteLine::Item> QuoteLine::items() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QList<Item> list{{price_, context.font(32, 700), context.palette.textPrimary}};
    if (!change_.isEmpty())
        list.append({change_, context.font(17, 700), changeColor_});
    list.append({info_, context.font(12), context.palette.textSecondary});
    return list;
}

QList<QRectF> QuoteLine::place(const QList<Item> &items, int width) const {
    // Left to right, a new line when the next item would pass the width; each line's items
    // stand on one baseline at its bottom.
    QList<QRectF> rects;
    qreal x = 0;
    qreal top = 0;
    qreal lineHeight = 0;
    qsizetype lineStart = 0;
    // Items are first placed at the line's top, as its height is known only once its last item is
    // in. Closing the line then moves each of them down to the common bottom.
    const auto closeLine = [&](qsizetype end) {
        for (qsizetype i = lineStart; i < end; ++i)
            rects[i].moveBottom(top + lineHeight);
    };
    for (const Item &item : items) {
        const QFontMetricsF metrics(item.font);
        const QSizeF size(metrics.horizontalAdvance(item.text), metrics.height());
        // At width 300, an item 200 wide starting at 150 would end at 350, so it opens a new line.
        // The test for x above 0 leaves an item wider than the whole widget at the start of its
        // line; otherwise it would first leave an empty line behind.
        if (x > 0 && x + size.width() > width) {
            closeLine(rects.size());
            top += lineHeight + kLineGap;
            x = 0;
            lineHeight = 0;
            lineStart = rects.size();
        }
        rects.append(QRectF(QPointF(x, top), size));
        x += size.width() + kGap;
        lineHeight = qMax(lineHeight, size.height());
    }
    // The loop closes a line only when another begins, so the last one is closed here.
    closeLine(rects.size());
    return rects;
}

// Runs the same placement as paintEvent, so the reported height matches what is drawn at that
// width.
int QuoteLine::heightForWidth(int width) const {
    const QList<QRectF> rects = place(items(), width);
    qreal bottom = 0;
    for (const QRectF &rect : rects)
        bottom = qMax(bottom, rect.bottom());
    return qCeil(bottom);
}

QSize QuoteLine::sizeHint() const {
    // At Qt's largest widget width the items share one line, so the last one's right edge is the
    // full preferred width.
    const QList<QRectF> rects = place(items(), QWIDGETSIZE_MAX);
    return {rects.isEmpty() ? 0 : qCeil(rects.last().right()), heightForWidth(QWIDGETSIZE_MAX)};
}

QSize QuoteLine::minimumSizeHint() const {
    // A minimum width of 0 lets the page become narrower than the quote, which then wraps; the
    // height for that comes from heightForWidth.
    return {0, heightForWidth(QWIDGETSIZE_MAX)};
}

void QuoteLine::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QList<Item> list = items();
    const QList<QRectF> rects = place(list, width());
    for (qsizetype i = 0; i < list.size(); ++i) {
        painter.setFont(list[i].font);
        painter.setPen(list[i].color);
        const QFontMetricsF metrics(list[i].font);
        // The rectangle's bottom includes the descent, so the baseline lies that much above it.
        painter.drawText(QPointF(rects[i].left(), rects[i].bottom() - metrics.descent()),
                         list[i].text);
    }
}

// --- IndexCell --------------------------------------------------------------------------------

IndexCell::IndexCell(const QString &label, QWidget *parent) : QWidget(parent), label_(label) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void IndexCell::setQuote(const models::night::IndexQuote &quote) {
    quote_ = quote;
    // IndicesCard reads this name back right after the call to compose its own description, so it
    // must be up to date on return.
    setAccessibleName(label_ + u' ' + valueText() + u' ' + rateText());
    update();
}

QString IndexCell::valueText() const {
    return quote_.value ? formatPrice(*quote_.value) : QStringLiteral("—");
}

QString IndexCell::rateText() const {
    return quote_.changeRate ? market::signedPercent(*quote_.changeRate) : QStringLiteral("—");
}

QSize IndexCell::sizeHint() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    // Three text lines, 12 of padding above and below, and two gaps of 2 between the lines. These
    // numbers and fonts repeat those in paintEvent and have to change together with them.
    const qreal height = QFontMetricsF(context.font(12.5)).height() +
                         QFontMetricsF(context.font(18, 700)).height() +
                         QFontMetricsF(context.font(13, 700)).height() + 2 * 12 + 4;
    return {120, qCeil(height)};
}

QSize IndexCell::minimumSizeHint() const {
    // Cells may shrink to 40 wide; their texts are then elided and not wrapped, so the height
    // stays the same.
    return {40, sizeHint().height()};
}

void IndexCell::paintEvent(QPaintEvent *) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QPainter painter(this);
    constexpr qreal kPad = 12;
    const qreal width = qMax<qreal>(0, this->width() - 2 * kPad);
    qreal top = kPad;
    // Draws one elided line and moves top down by its height and a gap of 2, so the order of the
    // calls below is the order on screen.
    const auto line = [&](const QString &text, const QFont &font, const QColor &color) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(kPad, top, width, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, width));
        top += metrics.height() + 2;
    };
    line(label_, context.font(12.5), context.palette.textSecondary);
    line(valueText(), context.font(18, 700), context.palette.textPrimary);
    // A missing rate counts as 0 for the colour, which gives its dash the neutral one.
    line(rateText(), context.font(13, 700),
         signColor(quote_.changeRate.value_or(0), context.palette));
}

// --- FuturesCard ------------------------------------------------------------------------------

FuturesCard::FuturesCard(std::function<void()> refresh, QWidget *parent)
    : NightCard(QStringLiteral("코스피200 야간선물"), parent), refresh_(std::move(refresh)) {
    setObjectName(QStringLiteral("futuresCard"));
    // The body holds three pages, for a message, for loading and for the quote; setData shows one
    // of them and hides the others.
    messagePage_ = new QWidget(this);
    messagePage_->setFixedHeight(kMessageHeight);
    auto *messageLayout = new QVBoxLayout(messagePage_);
    messageLayout->addStretch(1);
    message_ = new QLabel(messagePage_);
    message_->setObjectName(QStringLiteral("futuresMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    theme::setTextLook(message_, {.role = theme::TextRole::BodyMedium});
    messageLayout->addWidget(message_);
    retry_ = textButton(QStringLiteral("다시 시도"), messagePage_);
    retry_->setObjectName(QStringLiteral("futuresRetry"));
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (refresh_)
            refresh_();
    });
    messageLayout->addWidget(retry_, 0, Qt::AlignHCenter);
    messageLayout->addStretch(1);
    body()->addWidget(messagePage_);

    loadingPage_ = new QWidget(this);
    // The same height as the message page, so going from loading to a message does not move the
    // card below.
    loadingPage_->setFixedHeight(kMessageHeight);
    auto *loadingLayout = new QVBoxLayout(loadingPage_);
    loadingLayout->addWidget(new ProgressRing(loadingPage_), 0, Qt::AlignCenter);
    body()->addWidget(loadingPage_);

    quotePage_ = new QWidget(this);
    auto *quoteLayout = new QVBoxLayout(quotePage_);
    quoteLayout->setContentsMargins(0, 0, 0, 0);
    quoteLayout->setSpacing(12);
    quote_ = new QuoteLine(quotePage_);
    quoteLayout->addWidget(quote_);
    body()->addWidget(quotePage_);
    // Comes last because setData touches the pages and labels built above; it leaves just one page
    // visible before real data arrives.
    setData(models::NightFuturesData{});
}

// The trailing widget is the only record of the pill, so this gives null when the latest data had
// no rate.
ChangePill *FuturesCard::pill() const {
    return qobject_cast<ChangePill *>(trailing());
}

QColor FuturesCard::changeColor(const models::NightFuturePoint &last,
                                const theme::DesktopPalette &palette) {
    // The change in points decides, then the rate, then neutral. With no change and a rate of -0.4
    // the colour is that of a fall; a change of exactly 0 counts as present and stays neutral
    // whatever the rate.
    return signColor(last.change.value_or(last.changeRate.value_or(0)), palette);
}

void FuturesCard::setData(const models::NightFuturesData &data) {
    const theme::DesktopPalette palette = theme::PaintContext::of(this).palette;
    const std::optional<models::NightFuturePoint> last =
        data.points.isEmpty() ? std::nullopt : std::optional(data.points.last());
    // Done before the view is chosen, so the pill follows the last point even while a message or
    // the loading ring is shown.
    setTrailing(last && last->changeRate ? new ChangePill(*last->changeRate) : nullptr);

    QString message;
    bool retry = false;
    View view = View::Quote;
    // The first match wins: an error hides points that are still in the data, and it also goes
    // before loading. Only data with both session times and at least one point keeps View::Quote,
    // and the dereferences further down rely on that. Retry is offered after an error and for
    // missing times, but not when the service is unconfigured or has no points yet.
    if (data.futuresError) {
        message = kFailed;
        retry = true;
        view = View::Message;
    } else if (data.loading) {
        view = View::Loading;
    } else if (data.status == QLatin1String("UNCONFIGURED")) {
        message = kUnconfigured;
        view = View::Message;
    } else if (!data.sessionStart || !data.sessionEnd) {
        message = kNoTimes;
        retry = true;
        view = View::Message;
    } else if (!last) {
        message = kNoPoints;
        view = View::Message;
    }
    view_ = view;
    message_->setText(message);
    retry_->setVisible(retry);
    messagePage_->setVisible(view == View::Message);
    loadingPage_->setVisible(view == View::Loading);
    quotePage_->setVisible(view == View::Quote);
    if (view != View::Quote) {
        setAccessibleDescription(view == View::Loading ? QStringLiteral("불러오는 중") : message);
        // An existing chart keeps its earlier data here, hidden with its page until the next
        // quote.
        return;
    }

    const QColor color = changeColor(*last, palette);
    changeColor_ = color;
    QStringList info;
    // The close is worked back from the last point, as the chart does for its dashed line: 350.25
    // with a change of 1.25 reads "전일 349.00".
    if (last->change)
        info << QStringLiteral("전일 ") + formatPrice(last->price - *last->change);
    // A missing or unreadable time ends up as an empty optional, which kstText shows as "—"; the
    // label itself stays.
    const std::optional<QDateTime> traded =
        last->tradedAt ? net::parseIsoDateTime(*last->tradedAt) : std::nullopt;
    info << QStringLiteral("최근 체결 ") + kstText(traded, QStringLiteral("M.d HH:mm"));
    quote_->setItems(formatPrice(last->price),
                     last->change ? formatSigned(*last->change) + u'p' : QString(), color,
                     info.join(QStringLiteral(" · ")));
    // Price, change in points and in percent, then the previous close and the trade's time.
    QStringList reading{formatPrice(last->price)};
    if (last->change)
        reading << formatSigned(*last->change) + u'p';
    // The pill was already replaced at the top of this method, so its text belongs to the new
    // data.
    if (const ChangePill *shown = pill())
        reading << shown->text();
    reading << info;
    setAccessibleDescription(reading.join(QStringLiteral(", ")));
    // The chart needs the session times, so it is made with the first complete data. Later data
    // goes into the same widget, which keeps the pointer position and so the crosshair across a
    // refresh.
    if (chart_ == nullptr) {
        chart_ = new NightFuturesChart(data.points, *data.sessionStart, *data.sessionEnd, color,
                                       quotePage_);
        quotePage_->layout()->addWidget(chart_);
    } else {
        chart_->setData(data.points, *data.sessionStart, *data.sessionEnd, color);
    }
}

// --- IndicesCard ------------------------------------------------------------------------------

IndicesCard::IndicesCard(std::function<void()> refresh, QWidget *parent)
    : NightCard(QStringLiteral("미장 주요 지수"), parent) {
    setObjectName(QStringLiteral("indicesCard"));
    // No side margins, so the row of cells reaches the card's edges.
    body()->setContentsMargins(0, 4, 0, 4);
    row_ = new QWidget(this);
    auto *cells = new QHBoxLayout(row_);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(1); // the 1-pixel lines between the cells
    for (const IndexColumn &column : kIndexColumns) {
        auto *cell = new IndexCell(column.label, row_);
        cell->setObjectName(QLatin1String(column.code));
        cells->addWidget(cell, 1);
        cells_.append(cell);
    }
    body()->addWidget(row_);
    // This button is both the failure message and the way to try again; it takes the row's place
    // when there is nothing to show.
    failure_ = textButton(kFailed, this);
    failure_->setObjectName(QStringLiteral("indicesRetry"));
    connect(failure_, &QPushButton::clicked, this, [refresh] {
        if (refresh)
            refresh();
    });
    body()->addWidget(failure_, 0, Qt::AlignHCenter);
    setData(models::NightFuturesData{});
}

// Null when the header has no note; setData uses that to tell whether one is already in place.
QLabel *IndicesCard::staleNote() const {
    return qobject_cast<QLabel *>(trailing());
}

void IndicesCard::setData(const models::NightFuturesData &data) {
    // Three cases: an error without quotes shows only the retry button, an error with quotes from
    // before keeps them and adds the stale note, and without an error the row stands alone.
    const bool failedEmpty = data.indicesError && data.indices.isEmpty();
    row_->setVisible(!failedEmpty);
    failure_->setVisible(failedEmpty);
    if (data.indicesError && !data.indices.isEmpty()) {
        // After repeated failures the note in place is kept; making another each time would only
        // delete and rebuild the same label.
        if (staleNote() == nullptr) {
            auto *note = new QLabel(kStale, this);
            note->setObjectName(QStringLiteral("indicesStale"));
            // A look of its own, so that a theme switch or a new text size reaches it too.
            theme::setTextLook(note, {.role = theme::TextRole::BodySmall,
                                      .size = 12,
                                      .weight = 400,
                                      .color = theme::TextColor::OnInk});
            setTrailing(note);
        }
    } else {
        setTrailing(nullptr);
    }
    QStringList reading;
    for (qsizetype i = 0; i < cells_.size(); ++i) {
        cells_[i]->setQuote(
            models::night::indexQuote(data.indices, QLatin1String(kIndexColumns[i].code)));
        reading << cells_[i]->accessibleName();
    }
    // The row is hidden in this case, so the dashes collected from its cells are replaced by the
    // message and not read out along with it.
    if (failedEmpty)
        reading = QStringList{kFailed};
    else if (staleNote() != nullptr)
        reading << kStale;
    setAccessibleDescription(reading.join(QStringLiteral(", ")));
}

void IndicesCard::paintEvent(QPaintEvent *event) {
    // The card's surface has to be painted first, or it would cover the lines drawn below.
    NightCard::paintEvent(event);
    if (!row_->isVisible())
        return;
    // The 1-pixel lines between the cells, in `border`.
    QPainter painter(this);
    const QColor border = theme::PaintContext::of(this).palette.border;
    // Starts at the second cell, as each line belongs to the left side of a cell: three cells give
    // two lines. Cell positions are relative to the row and are moved into the card's coordinates;
    // a cell starting at 134 there has its line at 133, in the pixel the layout's spacing leaves
    // free.
    for (qsizetype i = 1; i < cells_.size(); ++i) {
        const QRect cell = cells_[i]->geometry().translated(row_->mapTo(this, QPoint(0, 0)));
        painter.fillRect(QRect(cell.left() - 1, cell.top(), 1, cell.height()), border);
    }
}

// --- NightFuturesPage -------------------------------------------------------------------------

NightFuturesPage::NightFuturesPage(QWidget *parent, clock::Clock *clock)
    : QWidget(parent), panel_(new NightFuturesPanel(this, clock)) {
    setObjectName(QStringLiteral("nightFuturesPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the buttons, which it scrolls into view
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, so the cards shrink and their texts wrap or elide;
    // there is no horizontal bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // The column takes the width up to 900 at the top left; what is left stays empty.
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto *row = new QHBoxLayout;
    content_ = new QWidget(holder);
    content_->setObjectName(QStringLiteral("nightContent"));
    content_->setMaximumWidth(kMaxWidth);
    row->addWidget(content_, 1, Qt::AlignTop);
    // Takes the width that is left once the content has reached its maximum, which keeps the
    // column at the left.
    row->addStretch(0);
    holderLayout->addLayout(row);
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    // QScrollArea::setWidget turns background filling on, so this has to come after it. With
    // viewport and holder both unfilled, the background painted by the page shows through.
    holder->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCardGap);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(kTitle, content_);
    title->setObjectName(QStringLiteral("nightTitle"));
    theme::setTextLook(title, {.role = theme::TextRole::TitleLarge});
    header->addWidget(title, 1);
    fit_ = textButton(kFitLabel, content_);
    fit_->setObjectName(QStringLiteral("nightFit"));
    fit_->setIconSize(QSize(18, 18));
    // The content's size is read at the click, so it includes cards that have changed their height
    // since the page was built.
    connect(fit_, &QPushButton::clicked, this,
            [this] { fitWindowToPage(this, content_->height() + 16, content_->width() + 16); });
    header->addWidget(fit_);
    column->addLayout(header);

    // Both cards get the same callback, so either retry button asks the panel for a refresh. The
    // cards are children of the page, which keeps the captured pointer valid while their buttons
    // can be clicked.
    const auto refresh = [this] { panel_->refresh(); };
    futures_ = new FuturesCard(refresh, content_);
    indices_ = new IndicesCard(refresh, content_);
    column->addWidget(futures_);
    column->addWidget(indices_);
    connect(panel_, &NightFuturesPanel::changed, this, &NightFuturesPage::showData);
}

void NightFuturesPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::PaintContext::of(this).pageBackground);
}

void NightFuturesPage::showData() {
    // One copy feeds both cards, so they show the same state of the panel.
    const models::NightFuturesData data = panel_->data();
    futures_->setData(data);
    indices_->setData(data);
}

// The icon is made with the theme's primary colour built in, so it has to be made again after a
// theme switch.
void NightFuturesPage::showFitIcon() {
    fit_->setIcon(theme::symbolIcon(theme::SymbolStyle::Rounded, theme::symbols::fitScreen, 18,
                                    theme::ThemeScope::themeOf(this).colorScheme.primary));
}

void NightFuturesPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Guards the connection: a page can be shown many times, and each further connection would run
    // the handler once more per theme switch. Without a theme scope the page still shows its data
    // and only does not follow switches.
    if (!followsTheme_) {
        // Colours that cards took at their last build follow a theme switch.
        followsTheme_ = true;
        if (theme::ThemeScope *scope = theme::ThemeScope::of(this))
            connect(scope, &theme::ThemeScope::themeChanged, this, [this] {
                showData();
                showFitIcon();
            });
        showData();
        showFitIcon();
    }
    // Outside the guard, so it runs at each show and not only the first.
    panel_->start();
}

} // namespace velka::desktop::night
