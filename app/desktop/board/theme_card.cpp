/*
 * Shows one theme as a card with a header, a news line and stock rows, and turns clicks, tooltips
 * and outside calls into starring and panels. New content enters through setContent(), which
 * rebuilds the rows, compares the renderer's inputs before and after, and repaints the parts that
 * differ. Painting gathers fresh inputs and hands them to the renderer, then adds the focus ring.
 * A row's position is a place counted in rows, blended from old to new by one animation, so hit
 * testing and the ring follow a row while it glides. The star's painted state changes in
 * setStarred(), not in the click that asks for it.
 */
#include "theme_card.h"

#include "chart_request.h"
#include "common/market_numbers.h"
#include "news_panel.h"
#include "news_rows.h"
#include "providers/starred_themes.h"
#include "theme/app_style.h"
#include "theme/desktop_text_scale.h"
#include "theme/outside_text.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "theme_stocks_panel.h"

#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>

namespace velka::desktop::board {

namespace {

using Metrics = ThemeCard::Metrics;

// Gives one registered theme per line; a missing list and an empty one get the same fixed text.
QString themeListTooltip(const models::DesktopStock &stock) {
    if (!stock.registeredThemes || stock.registeredThemes->isEmpty())
        return ThemeCard::kNoThemesTooltip;
    return theme::plainToolTip(stock.registeredThemes->join(u'\n'));
}

} // namespace

// An empty text hides the tip at once, so that one shown for another part does not linger over a
// spot that has none.
void showPartTip(const QHelpEvent &help, const QString &text, QWidget *widget) {
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help.globalPos(), text, widget);
}

ThemeCard::ThemeCard(int stocksPerCard, const models::DesktopTheme &theme,
                     const std::optional<models::NewsData> &headline, const QString &fallback,
                     QWidget *parent)
    : QWidget(parent), stocksPerCard_(stocksPerCard), token_(services::storedSessionToken()) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without tracking, move events come only while a button is held, and the hover marks and the
    // hand cursor would not follow the pointer.
    setMouseTracking(true);
    // The card is not visible yet, so the first rows are put in place without a glide.
    setContent(theme, headline, fallback);
}

// Changes what the card shows and does not tell StarredThemes. The label names what the next click
// does, so it has to flip together with the checked state.
void ThemeCard::setStarred(bool starred) {
    if (starred == starred_)
        return;
    starred_ = starred;
    if (starButton_ != nullptr) {
        starButton_->setChecked(starred);
        starButton_->setLabel(starred ? kUnstarTooltip : kStarTooltip);
    }
    update(headerRect().toAlignedRect());
}

// Asks StarredThemes to flip the theme and leaves starred_ as it is, so the painted star waits for
// setStarred(). Without an id or a StarredThemes for this widget nothing is asked.
void ThemeCard::toggleStar() {
    if (!theme_.themeId)
        return;
    if (providers::StarredThemes *starred = providers::StarredThemes::of(this))
        starred->toggle(*theme_.themeId, theme_.themeName);
}

// Keeps a real button over the painted star so that the keyboard can reach it. Runs after a resize
// and after new content, as the header layout is computed from the card's size and its average
// rate.
void ThemeCard::placeStarButton() {
    // Only a theme with an id can be starred; its id never changes for this card.
    if (!theme_.themeId) {
        delete starButton_;
        // Other methods test this pointer before using it, so it must not outlive the button.
        starButton_ = nullptr;
        return;
    }
    if (starButton_ == nullptr) {
        starButton_ = new PaintedPartButton(QStringLiteral("themeStar"),
                                            PaintedPartButton::Ring::Round, this);
        starButton_->setCheckable(true);
        starButton_->setChecked(starred_);
        starButton_->setLabel(starred_ ? kUnstarTooltip : kStarTooltip);
        // Tab stops at the star of the board's focused card only, not at forty of them.
        starButton_->setFocusPolicy(focus_.on ? Qt::TabFocus : Qt::NoFocus);
        connect(starButton_, &QAbstractButton::clicked, this, &ThemeCard::toggleStar);
        // A child created after its parent was shown stays hidden until it is shown itself.
        starButton_->show();
    }
    starButton_->setGeometry(starRect().toAlignedRect());
}

void ThemeCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeStarButton();
}

ThemeCard::~ThemeCard() = default;

void ThemeCard::setContent(const models::DesktopTheme &theme,
                           const std::optional<models::NewsData> &headline,
                           const QString &fallback) {
    // The card shows of its headline only whether there is one and its title.
    const bool sameHeadline = headline.has_value() == headline_.has_value() &&
                              (!headline || headline->title == headline_->title);
    if (sameHeadline && fallback == fallback_ && theme == theme_)
        return;
    // What the card last painted, or was last given, against the new content in the same look:
    // a new look or size is painted whole by the change that brings it.
    if (!known_) {
        known_ = true;
        inputs_ = inputsOf(theme::PaintContext::of(this));
    }
    // Copied before any member changes. contentInto() later overwrites inputs_ but leaves its look
    // alone, so both sides of the comparison carry the same look.
    const CardInputs before = inputs_;
    theme_ = theme;
    headline_ = headline;
    fallback_ = fallback;
    headlineText_ = headline ? theme::oneParagraph(newsTitleText(headline->title)) : QString();
    // Needs the new theme_, from which the rows are taken, and must come before placeStarButton(),
    // whose header layout uses the average of the new rows. A hidden card skips the glide.
    placeRows(glides_ && isVisible());
    placeStarButton();

    // A message that moves a few prices repaints only their rows: the header, the news line
    // and the other rows stay on screen as they are.
    contentInto(inputs_);
    const CardInputs &after = inputs_;
    const CardChange change = ThemeCardRenderer::changeBetween(before, after);
    if (change.whole) {
        update();
        return;
    }
    // The header and the news line are repainted as one area from the top, so a changed average
    // needs no update of its own in this case.
    if (change.frame)
        update(QRectF(0, 0, width(), newsLineRect().bottom() + 1).toAlignedRect());
    else if (change.average)
        update(ThemeCardRenderer::pillRect(after).toAlignedRect().adjusted(-1, -1, 1, 1));
    for (const int index : change.rows)
        update(ThemeCardRenderer::rowRect(after, index).toAlignedRect().adjusted(0, -1, 0, 1));
}

// mid() stops at the end of the list: a theme with fewer stocks than stocksPerCard_ gives them
// all, and an empty one gives no rows.
QList<models::DesktopStock> ThemeCard::shownStocks() const {
    return theme_.stocks.mid(0, stocksPerCard_);
}

// Averages the rows on the card, not the theme's whole list: with five shown of twelve stocks, the
// other seven do not count.
double ThemeCard::averageRate() const {
    QList<double> rates;
    for (const StockRow &row : rows_)
        rates << row.stock.changeRate;
    return averageChangeRate(rates);
}

QString ThemeCard::newsText() const {
    return headline_ ? headlineText_ : fallback_;
}

// The fallback text opens nothing, and neither does a headline of a theme without an id, because
// activate() needs the id for the panel.
bool ThemeCard::newsOpensPanel() const {
    return headline_.has_value() && theme_.themeId.has_value();
}

CardSizes ThemeCard::sizes() const {
    return sizesAt(theme::DesktopTextScale::factorOf(this));
}

CardSizes ThemeCard::sizesAt(qreal textScale) const {
    return CardSizes(textScale, stocksPerCard_);
}

// Rebuilds rows_ and matches old rows to new ones by stock code. When A, B, C becomes C, A, B, C
// goes from place 2 to 0, A from 0 to 1 and B from 1 to 2. A stock that was not on the card starts
// at its final place and does not move.
void ThemeCard::placeRows(bool glide) {
    // Where each stock stands on screen now, even in the middle of a glide, so a new order
    // continues from there instead of jumping. It has to be read before rows_ and rowProgress_ are
    // replaced.
    QHash<QString, qreal> standing;
    for (const StockRow &row : std::as_const(rows_))
        standing.insert(row.stock.code, rowPlace(row));

    QList<StockRow> rows;
    bool moving = false;
    const QList<models::DesktopStock> shown = shownStocks();
    rows.reserve(shown.size());
    for (qsizetype index = 0; index < shown.size(); ++index) {
        StockRow row;
        row.stock = shown.at(index);
        row.toPlace = qreal(index);
        row.fromPlace = standing.value(row.stock.code, row.toPlace);
        moving = moving || row.fromPlace != row.toPlace;
        rows << row;
    }
    rows_ = std::move(rows);

    // Stopping the old glide keeps it from writing rowProgress_ again; equal places and a progress
    // of 1 leave each row at rest. A row caught in mid-glide has a fractional place, so it counts
    // as moving even if the order is unchanged.
    if (!glide || !moving) {
        if (rowGlide_ != nullptr)
            rowGlide_->stop();
        for (StockRow &row : rows_)
            row.fromPlace = row.toPlace;
        rowProgress_ = 1;
        return;
    }
    if (rowGlide_ == nullptr) {
        rowGlide_ = new QVariantAnimation(this);
        rowGlide_->setStartValue(0.0);
        rowGlide_->setEndValue(1.0);
        rowGlide_->setDuration(Metrics::glideMs);
        rowGlide_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(rowGlide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // Only the rows on the move change, within the span they travel: the header, the
            // news line and the rows beyond stay on screen as they are.
            const QRect before = glideSpan();
            // The old span is taken first: rowRect() follows the progress, and once that changes,
            // the area the rows have just left could no longer be found and repainted.
            rowProgress_ = value.toDouble();
            update(before.united(glideSpan()));
        });
    }
    // start() does nothing on a running animation, so it is stopped first. The progress goes back
    // to 0 before the start, so the first step measures its old span from the new starting places.
    rowGlide_->stop();
    rowProgress_ = 0;
    rowGlide_->start();
}

QRect ThemeCard::glideSpan() const {
    QRectF span;
    for (int index = 0; index < rows_.size(); ++index) {
        const StockRow &row = rows_.at(index);
        if (row.fromPlace != row.toPlace)
            span = span.united(rowRect(index));
    }
    // A row paints a pixel beyond its rectangle at either edge.
    return span.isEmpty() ? QRect() : span.toAlignedRect().adjusted(0, -1, 0, 1);
}

// One progress value serves all rows, so they set off and arrive together.
qreal ThemeCard::rowPlace(const StockRow &row) const {
    return row.placeAt(rowProgress_);
}

QRectF ThemeCard::headerRect() const {
    return QRectF(0, 0, width(), sizes().header);
}

// Worked out anew on each call, so hit tests and tooltips hold no rectangles that could go stale
// when the size, the text scale or the average changes.
CardHeaderLayout ThemeCard::headerLayoutNow() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    return ThemeCardRenderer::headerLayout(size(), context.textScale,
                                           context.font(Metrics::badgeSize, 700),
                                           theme_.themeId.has_value(), averageRate());
}

QRectF ThemeCard::averageBadgeRect() const {
    return headerLayoutNow().pill;
}

QRectF ThemeCard::moreButtonRect() const {
    return headerLayoutNow().more;
}

QRectF ThemeCard::starRect() const {
    return headerLayoutNow().star;
}

QRectF ThemeCard::nameRect() const {
    return headerLayoutNow().name;
}

QRectF ThemeCard::newsLineRect() const {
    const CardSizes card = sizes();
    return QRectF(0, card.header, width(), card.newsLine);
}

// A place may be a fraction during a glide: with a header of 40, a news line of 30 and rows of 50,
// place 1.5 starts at 40 + 30 + 75 = 145. An index out of range gives an empty rectangle, which
// contains no point.
QRectF ThemeCard::rowRect(int index) const {
    if (index < 0 || index >= rows_.size())
        return {};
    const CardSizes card = sizes();
    return QRectF(0, card.header + card.newsLine + rowPlace(rows_.at(index)) * card.stockRow,
                  width(), card.stockRow);
}

QRectF ThemeCard::rowRect(const QString &code) const {
    for (qsizetype index = 0; index < rows_.size(); ++index)
        if (rows_.at(index).stock.code == code)
            return rowRect(int(index));
    return {};
}

// The gap on the row's second line between the price and the traded value, 6 away from each. In a
// row 300 wide with a padding of 12, a price 50 wide and a value 60 wide, it runs from 68 to 222.
// The value is measured in its own weight, as bold text is usually wider.
QRectF ThemeCard::labelRect(int index, const theme::PaintContext &context) const {
    const QRectF row = rowRect(index);
    if (row.isEmpty() || !rows_.at(index).stock.themeLabel())
        return {};
    const models::DesktopStock &stock = rows_.at(index).stock;
    const qreal scale = context.textScale;
    const QFontMetricsF price(context.font(Metrics::priceSize));
    const QFontMetricsF value(
        context.font(Metrics::priceSize, tradedValueIsBold(stock.amount) ? 700 : 400));
    const qreal top = row.top() + Metrics::rowPaddingTop + Metrics::rowFirstLine * scale;
    const qreal left =
        Metrics::paddingX + price.horizontalAdvance(market::groupedWhole(stock.close)) + 6;
    const qreal right = row.right() - Metrics::paddingX -
                        value.horizontalAdvance(tradedValueText(stock.amount)) - 6;
    // When the two texts leave no room the width stops at 0, so the rectangle contains no point
    // and shows no tooltip.
    return QRectF(left, top, qMax<qreal>(0, right - left), Metrics::rowSecondLine * scale);
}

// The news line answers for its whole width, with no hit when it opens nothing. Rows are tried by
// index, so where two overlap during a glide the lower index wins.
ThemeCard::Hit ThemeCard::hitAt(const QPointF &point) const {
    const CardHeaderLayout header = headerLayoutNow();
    if (header.star.contains(point))
        return {Target::Star, -1};
    if (header.more.contains(point))
        return {Target::More, -1};
    if (newsLineRect().contains(point))
        return newsOpensPanel() ? Hit{Target::News, -1} : Hit{};
    for (int index = 0; index < rows_.size(); ++index)
        if (rowRect(index).contains(point))
            return {Target::Row, index};
    return {};
}

// The More and News cases read the theme's id without a test, so such a hit must not be passed in
// for a theme without one. openNews() and openStocks() check the id first, and hitAt() does so for
// News through newsOpensPanel().
void ThemeCard::activate(const Hit &hit) {
    switch (hit.target) {
    case Target::Star:
        toggleStar();
        break;
    case Target::More: {
        QSet<QString> codes;
        for (const StockRow &row : std::as_const(rows_))
            codes.insert(row.stock.code);
        showThemeStocksPanel(this, codes, *theme_.themeId, theme_.themeName, token_);
        break;
    }
    case Target::News: {
        // Every stock of the theme, not only the shown ones: a headline may name any of them.
        QList<NewsStockRef> stocks;
        for (const models::DesktopStock &stock : std::as_const(theme_.stocks))
            stocks << NewsStockRef{stock.changeRate, stock.name};
        showNewsPanel(this, stocks, *theme_.themeId, theme_.themeName);
        break;
    }
    case Target::Row: {
        // The row must be a valid index into rows_ as it is now: openRow() checks the range, and a
        // mouse release gets here only after a new hitAt().
        const models::DesktopStock &stock = rows_.at(hit.row).stock;
        showChartPanel(this, stock.code, stock.name, stock.changeRate, stock.close);
        break;
    }
    case Target::None:
        break;
    }
}

void ThemeCard::setFocusMark(const CardFocus &focus) {
    if (focus == focus_)
        return;
    if (starButton_ != nullptr)
        starButton_->setFocusPolicy(focus.on ? Qt::TabFocus : Qt::NoFocus);
    // True if a ring was showing or will be, since the old one has to be erased just as the new
    // one has to be drawn. Focus that moves without a ring costs no repaint.
    const bool painted = focus_.ring || focus.ring;
    focus_ = focus;
    if (painted)
        update();
}

// Focus is held by stock code, so it stays with the stock when the order changes. The result is -1
// when the card as a whole has the focus, and also when the stock is no longer among the shown
// rows.
int ThemeCard::focusedRow() const {
    if (!focus_.on || focus_.rowCode.isEmpty())
        return -1;
    for (qsizetype index = 0; index < rows_.size(); ++index)
        if (rows_.at(index).stock.code == focus_.rowCode)
            return int(index);
    return -1;
}

// Asks for the id but not for a headline, so unlike a click on the line it opens the panel while
// the fallback text is showing too.
void ThemeCard::openNews() {
    if (theme_.themeId)
        activate({Target::News, -1});
}

void ThemeCard::openStocks() {
    if (theme_.themeId)
        activate({Target::More, -1});
}

// An index out of range, such as the -1 from focusedRow(), does nothing.
void ThemeCard::openRow(int index) {
    if (index >= 0 && index < rows_.size())
        activate({Target::Row, index});
}

void ThemeCard::paintFocusRing(QPainter &painter) const {
    const theme::ColorScheme &colors = theme::ThemeScope::themeOf(this).colorScheme;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.primary, theme::ControlMetrics::focusRing));
    // A pen is centred on its path, so the path moves in by half the pen's width to keep the whole
    // ring inside the card: a ring 2 wide runs 1 inside the edge. The corner radius shrinks by the
    // same amount to stay parallel to the card's corners.
    const qreal inset = theme::ControlMetrics::focusRing / 2.0;
    const int row = focusedRow();
    if (row < 0) {
        const qreal radius = Metrics::radius - inset;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius,
                                radius);
    } else {
        // Inside the row's own band, clear of the card's edge and of its neighbours.
        const qreal radius = 4;
        painter.drawRoundedRect(
            rowRect(row).adjusted(Metrics::paddingX / 2.0, inset, -Metrics::paddingX / 2.0, -inset),
            radius, radius);
    }
    painter.restore();
}

bool ThemeCard::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPointF at = help->pos();
        QString text;
        if (starRect().contains(at)) {
            text = starred_ ? kUnstarTooltip : kStarTooltip;
        } else if (moreButtonRect().contains(at)) {
            text = kMoreTooltip;
        } else if (nameRect().contains(at)) {
            text = theme::plainToolTip(theme_.themeName);
        } else {
            // Fetched once for all rows, because labelRect() measures text with the context's
            // fonts.
            const theme::PaintContext context = theme::PaintContext::of(this);
            for (int index = 0; index < rows_.size(); ++index)
                if (labelRect(index, context).contains(at))
                    text = themeListTooltip(rows_.at(index).stock);
        }
        // Handled here even with an empty text, which hides the last tip, so the event does not go
        // on to QWidget's own tooltip.
        showPartTip(*help, text, this);
        return true;
    }
    return QWidget::event(event);
}

// Only notes the part under the pointer; the action waits for the release. A press of another
// button clears the note. The signal goes out for a left press beside the parts as well.
void ThemeCard::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton ? hitAt(event->position()) : Hit{};
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit pressed();
}

// Acts only if the release finds the same hit as the press, so sliding off a part cancels the
// click. The note is cleared before activate() runs, so no old press is left behind whatever that
// opens.
void ThemeCard::mouseReleaseEvent(QMouseEvent *event) {
    const Hit pressed = pressed_;
    pressed_ = {};
    if (event->button() != Qt::LeftButton || pressed.target == Target::None)
        return;
    if (hitAt(event->position()) == pressed)
        activate(pressed);
}

void ThemeCard::mouseMoveEvent(QMouseEvent *event) {
    const Hit hit = hitAt(event->position());
    setCursor(hit.target == Target::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const bool overMore = hit.target == Target::More;
    // Repaints only when the pointer crosses the part's edge, not on each move within it.
    if (overMore != hoverMore_) {
        hoverMore_ = overMore;
        update(moreButtonRect().toAlignedRect());
    }
    const bool overStar = hit.target == Target::Star;
    if (overStar != hoverStar_) {
        hoverStar_ = overStar;
        update(starRect().toAlignedRect());
    }
}

// Once the pointer is outside, no further move would turn the hover marks off, so they are cleared
// here.
void ThemeCard::leaveEvent(QEvent *event) {
    if (hoverMore_ || hoverStar_) {
        hoverMore_ = false;
        hoverStar_ = false;
        update();
    }
    QWidget::leaveEvent(event);
}

CardInputs ThemeCard::inputsOf(const theme::PaintContext &context) {
    CardInputs inputs{.look = renderer_.lookOf(context, QSize(logicalDpiX(), logicalDpiY())),
                      .size = {},
                      .stocksPerCard = 0,
                      .frame = {},
                      .rows = {}};
    // Fills in the fields left empty above; only the look comes from the renderer.
    contentInto(inputs);
    return inputs;
}

// Writes each field except the look. setContent() relies on that to compare old and new content
// under one look.
void ThemeCard::contentInto(CardInputs &inputs) const {
    inputs.size = size();
    inputs.stocksPerCard = stocksPerCard_;
    // A theme without an id is passed on as not starred, even if setStarred(true) was called on
    // the card.
    inputs.frame = CardFrame{.name = theme_.themeName,
                             .withId = theme_.themeId.has_value(),
                             .hoverMore = hoverMore_,
                             .starred = starred_ && theme_.themeId.has_value(),
                             .hoverStar = hoverStar_,
                             .news = newsText(),
                             .withHeadline = headline_.has_value()};
    inputs.rows.resize(rows_.size());
    for (qsizetype index = 0; index < rows_.size(); ++index)
        inputs.rows[index] = CardRow::of(rows_.at(index).stock, rowPlace(rows_.at(index)));
}

// What a paint would use now; the record in inputs_ is not touched.
CardInputs ThemeCard::paintInputs() {
    return inputsOf(theme::PaintContext::of(this));
}

void ThemeCard::paintEvent(QPaintEvent *event) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QPainter painter(this);
    // Kept as the record of what is on screen, against which the next setContent() compares.
    inputs_ = inputsOf(context);
    known_ = true;
    renderer_.paint(painter, inputs_, event->rect());
    // Drawn over the renderer's work and not part of its inputs, which is why setFocusMark() asks
    // for its own repaint.
    if (focus_.on && focus_.ring)
        paintFocusRing(painter);
}

void ThemeCard::trimPictures(bool inView) {
    renderer_.trim(size(), inView);
}

} // namespace velka::desktop::board
