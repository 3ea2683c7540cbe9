/*
 * Shows a tile for each starred theme that is not on the board, with a few of its stocks. A new
 * board and a change of the stars both end in refreshEntries(), which rebuilds entries_ and the
 * buttons that go with them. While the strip is shown a clock timer polls the stocks, and each
 * answer finds its entry by id, since the list may have changed meanwhile. The tiles are painted
 * by the strip itself; painting, mouse handling and the child buttons all take their places from
 * tileRect() and starRect().
 */
#include "starred_strip.h"

#include "board_geometry.h"
#include "clock/clock.h"
#include "common/market_numbers.h"
#include "painted_part_button.h"
#include "providers/card_settings.h"
#include "providers/starred_themes.h"
#include "starred_order.h"
#include "theme/desktop_text_scale.h"
#include "theme/outside_text.h"
#include "theme/paint_context.h"
#include "theme_card.h"
#include "theme_card_renderer.h"
#include "theme_grid.h"
#include "theme_stocks_panel.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velka::desktop::board {

namespace {

constexpr qreal kTopPadding = 4;

// The default applies where no card settings are found for the widget.
int stocksPerCardOf(const QWidget *widget) {
    const providers::CardSettings *settings = providers::CardSettings::of(widget);
    return settings != nullptr ? settings->stocksPerCard()
                               : providers::CardSettings::kDefaultStocksPerCard;
}

} // namespace

StarredStrip::StarredStrip(services::TokenSource token, clock::Clock *clock, QWidget *parent)
    : QWidget(parent), token_(std::move(token)),
      clock_(clock != nullptr ? clock : &clock::currentClock()) {
    setObjectName(QStringLiteral("starredStrip"));
    setAccessibleName(kTitle);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hidden until refreshEntries() has a tile to show.
    setVisible(false);
}

void StarredStrip::followStars() {
    // Both setBoard() and showEvent() come through here; without the flag each call would add a
    // connection and one change would refresh several times. The flag stays false while no
    // StarredThemes is found, so a later call tries again.
    if (followingStars_)
        return;
    // On the root: a strip made before it is placed finds it when its board comes.
    if (providers::StarredThemes *stars = providers::StarredThemes::of(this)) {
        followingStars_ = true;
        connect(stars, &providers::StarredThemes::changed, this, &StarredStrip::refreshEntries);
    }
}

void StarredStrip::setBoard(const QList<models::DesktopTheme> &board) {
    // Stored before the loop below: should setStarred() emit changed, refreshEntries() already
    // compares with the new board.
    board_ = board;
    // Until the first board arrives every starred theme would seem to be off it, so
    // refreshEntries() makes no tiles before this is set.
    boardKnown_ = true;
    followStars();
    // A starred theme keeps the name the board last gave it, for the days it is off the board.
    if (providers::StarredThemes *stars = providers::StarredThemes::of(this))
        for (const models::DesktopTheme &theme : board)
            if (theme.themeId && stars->contains(*theme.themeId))
                stars->setStarred(*theme.themeId, theme.themeName, true);
    // Needed even if no star changed, because the board itself may have gained or lost a starred
    // theme.
    refreshEntries();
}

void StarredStrip::refreshEntries() {
    const providers::StarredThemes *stars = providers::StarredThemes::of(this);
    QList<Entry> entries;
    if (boardKnown_ && stars != nullptr) {
        for (const qint64 id : starredOffBoard(board_, stars->ids())) {
            const auto kept = std::find_if(entries_.cbegin(), entries_.cend(),
                                           [id](const Entry &entry) { return entry.id == id; });
            Entry entry;
            // An entry that stays keeps its stocks, time and state, so its tile does not fall back
            // to the loading text when another theme joins or leaves.
            if (kept != entries_.cend())
                entry = *kept;
            entry.id = id;
            entry.name = stars->nameOf(id);
            entries << entry;
        }
    }
    // Names count as well as ids, because the buttons carry the name as their label. When nothing
    // differs the buttons are left alone, and with them any keyboard focus they hold.
    const bool sameIds =
        std::equal(entries.cbegin(), entries.cend(), entries_.cbegin(), entries_.cend(),
                   [](const Entry &a, const Entry &b) { return a.id == b.id && a.name == b.name; });
    if (sameIds)
        return;
    entries_ = std::move(entries);
    // The old index may now belong to another tile, or to none.
    hovered_ = -1;
    // The buttons have to exist before fitHeight(), which also places them.
    makeButtons();
    fitHeight();
    // Showing the strip can run showEvent(), which polls by itself; the poll below then skips the
    // ids already in flight.
    setVisible(!entries_.isEmpty());
    update();
    // A theme that has just left the board is read at once; the rest keep the clock's pace.
    if (isVisible())
        poll(false);
}

void StarredStrip::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    followStars();
    fitHeight();
    // Hiding and showing the strip within one interval does not fetch everything again.
    // poll(false) still asks for the entries that have nothing yet.
    const bool due =
        !lastPoll_ ||
        lastPoll_->msecsTo(clock_->now()) >=
            std::chrono::duration_cast<std::chrono::milliseconds>(kPollInterval).count();
    poll(due);
    if (pollTimer_ == nullptr)
        pollTimer_ = clock_->every(kPollInterval, this, [this] {
            // A minimised window is not on screen either.
            if (isVisible() && !window()->isMinimized())
                poll(true);
        });
}

void StarredStrip::hideEvent(QHideEvent *event) {
    // Requests already sent are not cancelled here; their answers still update the entries of a
    // hidden strip.
    QWidget::hideEvent(event);
    if (pollTimer_ != nullptr) {
        pollTimer_->stop();
        delete pollTimer_.data();
    }
}

bool StarredStrip::polling() const {
    return pollTimer_ != nullptr && pollTimer_->isActive();
}

// With all set, every entry is fetched and the interval counts from now. Otherwise just the
// entries still waiting for their first answer are fetched and lastPoll_ stays as it was, so a
// failed entry waits for the next full round.
void StarredStrip::poll(bool all) {
    if (all)
        lastPoll_ = clock_->now();
    for (const Entry &entry : std::as_const(entries_))
        if (all || (entry.state == Entry::State::Loading && entry.stocks.isEmpty()))
            fetch(entry.id);
}

void StarredStrip::fetch(qint64 id) {
    // One request per theme at a time: an answer slower than the poll interval is not overtaken by
    // a second request for the same id.
    if (inFlight_.contains(id))
        return;
    inFlight_.insert(id);
    services::ThemeBoardService::getThemeStocks(
        id, token_, this, [this, id](services::ServiceResult<services::ThemeStocksAnswer> result) {
            // Cleared before the entry is looked up, so a theme that left the strip can be fetched
            // again if it returns.
            inFlight_.remove(id);
            const auto found = std::find_if(entries_.begin(), entries_.end(),
                                            [id](const Entry &entry) { return entry.id == id; });
            if (found == entries_.end())
                return; // back on the board, or unstarred, meanwhile
            // Any failure (401 included: the board's own load handles a lost session) keeps
            // the last list and is tried again on the clock.
            if (result.ok()) {
                found->state = Entry::State::Loaded;
                found->stocks = std::move(result.value().stocks);
                found->asOf = result.value().asOf;
            } else {
                found->state = Entry::State::Failed;
            }
            // Repaints this one tile, a pixel wider on each side. A failure needs it too, since
            // the loading text may have to give way to the failed one.
            update(tileRect(int(found - entries_.begin())).toAlignedRect().adjusted(-1, -1, 1, 1));
        });
}

qreal StarredStrip::textScale() const {
    return theme::DesktopTextScale::factorOf(this);
}

StarredStrip::Columns StarredStrip::columnsAt(int width) const {
    // The grid's columns: each tile stands over a column of cards.
    const GridLayout grid = gridLayout(width - 2 * ThemeGrid::kPadding, textScale(),
                                       stocksPerCardOf(this), int(entries_.size()));
    return {grid.columns, grid.cardWidth};
}

// Only the two text lines grow with the text scale; the padding stays fixed.
qreal StarredStrip::tileHeight() const {
    return 2 * Metrics::paddingY + (Metrics::firstLine + Metrics::secondLine) * textScale();
}

int StarredStrip::heightFor(int width) const {
    if (entries_.isEmpty())
        return 0;
    const int columns = qMax(1, columnsAt(width).columns);
    // Rounds up: 5 tiles in 3 columns give (5 + 3 - 1) / 3 = 2 rows, with one gap between them.
    const int rows = int((entries_.size() + columns - 1) / columns);
    return qCeil(kTopPadding + Metrics::titleHeight * textScale() + rows * tileHeight() +
                 (rows - 1) * kGridGap);
}

QSize StarredStrip::sizeHint() const {
    return {width(), heightFor(width())};
}

void StarredStrip::fitHeight() {
    // The height never depends on the current height, so the resize this may cause comes back to
    // fitHeight() with the same value and ends there. The buttons are placed even when the height
    // stays, because a new width moves the columns.
    setFixedHeight(heightFor(width()));
    placeButtons();
}

void StarredStrip::makeButtons() {
    qDeleteAll(tileButtons_);
    qDeleteAll(starButtons_);
    tileButtons_.clear();
    starButtons_.clear();
    // Made in tile order, a tile before its star: the order Tab takes them in.
    for (const Entry &entry : std::as_const(entries_)) {
        // The clicks carry the theme's id and not its position in the strip.
        const qint64 id = entry.id;
        auto *tile = new PaintedPartButton(QStringLiteral("starredTile"),
                                           PaintedPartButton::Ring::Tile, this);
        tile->setLabel(entry.name);
        tile->setAccessibleDescription(kOffBoardText);
        connect(tile, &QAbstractButton::clicked, this, [this, id] { openPanel(id); });
        auto *star = new PaintedPartButton(QStringLiteral("starredTileStar"),
                                           PaintedPartButton::Ring::Round, this);
        star->setLabel(ThemeCard::kUnstarTooltip);
        connect(star, &QAbstractButton::clicked, this, [this, id] { unstar(id); });
        // Both lists run parallel to entries_: index n is the same theme in all three, which
        // placeButtons() relies on.
        tileButtons_ << tile;
        starButtons_ << star;
        // Children added to a parent that is already visible stay hidden until shown explicitly.
        tile->show();
        star->show();
    }
}

void StarredStrip::placeButtons() {
    for (int index = 0; index < tileButtons_.size(); ++index) {
        tileButtons_.at(index)->setGeometry(tileRect(index).toAlignedRect());
        starButtons_.at(index)->setGeometry(starRect(index).toAlignedRect());
        // Over the tile's button, which would otherwise take its place for Tab and the
        // assistive tools' hit tests.
        starButtons_.at(index)->raise();
    }
}

// Looks the entry up again for its current name; an id no longer in the strip opens nothing.
void StarredStrip::openPanel(qint64 id) {
    for (const Entry &entry : std::as_const(entries_))
        if (entry.id == id) {
            showThemeStocksPanel(this, {}, entry.id, entry.name, token_);
            return;
        }
}

void StarredStrip::unstar(qint64 id) {
    // The tile is not removed here: entries_ is replaced in refreshEntries(), which the stars'
    // changed signal runs.
    if (providers::StarredThemes *stars = providers::StarredThemes::of(this))
        stars->setStarred(id, QString(), false);
}

void StarredStrip::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

// Tiles fill row by row: with 3 columns, index 4 is column 1 of row 1. An index out of range gives
// an empty rectangle, which starRect() passes on.
QRectF StarredStrip::tileRect(int index) const {
    if (index < 0 || index >= entries_.size())
        return {};
    const Columns columns = columnsAt(width());
    const int column = index % qMax(1, columns.columns);
    const int row = index / qMax(1, columns.columns);
    return QRectF(ThemeGrid::kPadding + column * (columns.width + kGridGap),
                  kTopPadding + Metrics::titleHeight * textScale() +
                      row * (tileHeight() + kGridGap),
                  columns.width, tileHeight());
}

QRectF StarredStrip::starRect(int index) const {
    const QRectF tile = tileRect(index);
    if (tile.isEmpty())
        return {};
    const qreal line = Metrics::firstLine * textScale();
    // A little more than the icon, so that it is easy to hit.
    const qreal size = Metrics::starIcon + 2 * Metrics::starGap;
    // Shifted left by the gap that widens the hit area, so the icon in its centre still starts
    // exactly at the tile's padding, where paintEvent() assumes it when placing the name.
    return QRectF(tile.left() + Metrics::paddingX - Metrics::starGap,
                  tile.top() + Metrics::paddingY + line / 2 - size / 2, size, size);
}

int StarredStrip::indexAt(const QPointF &point) const {
    for (int index = 0; index < entries_.size(); ++index)
        if (tileRect(index).contains(point))
            return index;
    // The title and the gaps between tiles belong to no tile.
    return -1;
}

QString StarredStrip::stocksText(int index) const {
    if (index < 0 || index >= entries_.size())
        return {};
    const Entry &entry = entries_.at(index);
    // The state matters only without stocks: after a failed refresh the earlier list is still what
    // the tile shows.
    if (entry.stocks.isEmpty()) {
        switch (entry.state) {
        case Entry::State::Loading:
            return kLoadingText;
        case Entry::State::Failed:
            return kFailedText;
        case Entry::State::Loaded:
            return kNoStocksText;
        }
    }
    QStringList parts;
    for (const models::DesktopStock &stock : entry.stocks.mid(0, kStocksShown))
        parts << theme::oneParagraph(stock.name) + u' ' + market::signedPercent(stock.changeRate);
    return parts.join(QStringLiteral("  "));
}

void StarredStrip::paintEvent(QPaintEvent *) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const theme::DesktopPalette &palette = context.palette;
    const qreal scale = textScale();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QFont titleFont = context.font(Metrics::titleSize, 700);
    painter.setFont(titleFont);
    painter.setPen(palette.textSecondary);
    painter.drawText(QRectF(ThemeGrid::kPadding + 2, kTopPadding, width() - 2 * ThemeGrid::kPadding,
                            Metrics::titleHeight * scale),
                     Qt::AlignLeft | Qt::AlignVCenter, kTitle);

    const QFont nameFont = context.font(Metrics::nameSize, 700);
    const QFont noteFont = context.font(Metrics::noteSize);
    const QFont stockFont = context.font(Metrics::stockSize);
    const QFont rateFont = context.font(Metrics::stockSize, 700);
    const QFontMetricsF name(nameFont);
    const QFontMetricsF note(noteFont);
    const QFontMetricsF stock(stockFont);
    const QFontMetricsF rate(rateFont);
    for (int index = 0; index < entries_.size(); ++index) {
        const Entry &entry = entries_.at(index);
        const QRectF tile = tileRect(index);
        QPainterPath shape;
        // The half pixel inset puts the middle of the 1 pixel border on pixel centres, so straight
        // edges stay sharp under antialiasing.
        shape.addRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), Metrics::radius, Metrics::radius);
        painter.fillPath(shape, index == hovered_ ? palette.softBackground : context.surface);
        painter.strokePath(shape, QPen(palette.border, 1));

        const QRectF first(tile.left() + Metrics::paddingX, tile.top() + Metrics::paddingY,
                           tile.width() - 2 * Metrics::paddingX, Metrics::firstLine * scale);
        const QRectF second(first.left(), first.bottom(), first.width(),
                            Metrics::secondLine * scale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(context.warning);
        painter.drawPath(starGlyph(Metrics::starIcon, true).translated(starRect(index).center()));

        // The note keeps its room; the name takes what is left.
        const qreal noteWidth = note.horizontalAdvance(kOffBoardText);
        const qreal nameLeft = first.left() + Metrics::starIcon + Metrics::starGap;
        // Leaves 8 pixels before the note. With the line ending at 212, a note 60 wide and the
        // name starting at 34, the name gets 212 - 60 - 8 - 34 = 110; on a narrow tile it gets 0.
        const qreal nameRoom = qMax<qreal>(0, first.right() - noteWidth - 8 - nameLeft);
        painter.setFont(nameFont);
        painter.setPen(palette.textPrimary);
        painter.drawText(
            QRectF(nameLeft, first.top(), nameRoom, first.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            name.elidedText(theme::oneParagraph(entry.name), Qt::ElideRight, nameRoom));
        painter.setFont(noteFont);
        painter.setPen(palette.textSecondary);
        painter.drawText(first, Qt::AlignRight | Qt::AlignVCenter,
                         note.elidedText(kOffBoardText, Qt::ElideRight, first.width()));

        if (entry.stocks.isEmpty()) {
            painter.setFont(stockFont);
            painter.setPen(palette.textSecondary);
            painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                             stock.elidedText(stocksText(index), Qt::ElideRight, second.width()));
            continue;
        }
        // Whole stocks, as many as fit: a name and its rate are never parted.
        qreal x = second.left();
        for (const models::DesktopStock &shown : entry.stocks.mid(0, kStocksShown)) {
            const QString label = theme::oneParagraph(shown.name) + u' ';
            const QString percent = market::signedPercent(shown.changeRate);
            const qreal labelWidth = stock.horizontalAdvance(label);
            const qreal percentWidth = rate.horizontalAdvance(percent);
            if (x + labelWidth + percentWidth > second.right() && x > second.left())
                break;
            // The rate's width is set aside first, so a cut falls on the name and not on the
            // number.
            const qreal labelRoom = qMax<qreal>(0, second.right() - x - percentWidth);
            painter.setFont(stockFont);
            painter.setPen(palette.textPrimary);
            const QString shownLabel = stock.elidedText(label, Qt::ElideRight, labelRoom);
            painter.drawText(QRectF(x, second.top(), labelRoom, second.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, shownLabel);
            // Moves on by the text as drawn, cut or not, so the rate follows the name directly.
            x += stock.horizontalAdvance(shownLabel);
            painter.setFont(rateFont);
            painter.setPen(shown.changeRate > 0   ? palette.rise
                           : shown.changeRate < 0 ? palette.fall
                                                  : palette.textSecondary);
            painter.drawText(QRectF(x, second.top(), percentWidth + 1, second.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, percent);
            x += percentWidth + Metrics::stockGap;
        }
    }
}

void StarredStrip::mouseMoveEvent(QMouseEvent *event) {
    const int index = indexAt(event->position());
    setCursor(index < 0 ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Mouse tracking sends a move for each small step; repainting waits until another tile is
    // under the pointer.
    if (index != hovered_) {
        hovered_ = index;
        update();
    }
}

void StarredStrip::leaveEvent(QEvent *event) {
    // No move event arrives once the pointer is outside, so the highlight has to be cleared here.
    if (hovered_ >= 0) {
        hovered_ = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

void StarredStrip::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position());
    if (index < 0)
        return;
    // Copied out first, because unstar() can lead to refreshEntries(), which replaces entries_.
    const qint64 id = entries_.at(index).id;
    // The star is tested first, as its area overlaps the tile that would open the panel.
    if (starRect(index).contains(event->position()))
        unstar(id);
    else
        openPanel(id);
}

bool StarredStrip::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        // Stays empty away from the tiles, and showPartTip() is called all the same.
        QString text;
        if (index >= 0)
            text = starRect(index).contains(help->pos())
                       ? ThemeCard::kUnstarTooltip
                       : theme::plainToolTip(entries_.at(index).name);
        showPartTip(*help, text, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace velka::desktop::board
