/*
 * Keeps one card per theme on a scrolling canvas, in a grid that follows the feed, the stars, the
 * card settings and the text scale. A change of any of these runs rebuild(), which reuses cards by
 * identity, deletes the unclaimed ones, then has place() give each card a slot and showFocus()
 * mark the focused one. place() stores where each card starts and ends, and applyGlide() turns
 * these and a progress into geometry. Focus is held as a theme key and a stock code rather than as
 * a card, so it outlives the cards. Keys go through handleKey() to moveFocus(), which marks first
 * and scrolls after.
 */
#include "theme_grid.h"

#include "board_accessibility.h"
#include "platform/freed_memory.h"
#include "providers/card_settings.h"
#include "providers/starred_themes.h"
#include "services/theme_news.h"
#include "starred_order.h"
#include "theme/app_style.h"
#include "theme/desktop_text_scale.h"
#include "theme_card.h"

#include <QFocusEvent>
#include <QHashFunctions>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

namespace velka::desktop::board {

namespace {

QRect pixelRect(const QRectF &rect) {
    // Both edges rounded, so that neighbouring cards keep their 10-pixel gap exactly.
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    return QRect(left, top, qRound(rect.right()) - left, qRound(rect.bottom()) - top);
}

// Only the position moves with t; the size is b's from the start, so a card lays out at its final
// size once instead of at each frame.
QRectF lerp(const QRectF &a, const QRectF &b, qreal t) {
    return QRectF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t,
                  b.width(), b.height());
}

} // namespace

// Equal identities must give equal hashes, so a field may be mixed in here only if the comparison
// of identities looks at it too.
size_t qHash(const CardIdentity &identity, size_t seed) {
    return qHashMulti(seed, identity.themeId, identity.stocksPerCard, identity.height);
}

// The order of the checks matters: an id present in headlines() wins over one in failed(). With no
// news service, a theme with an id keeps the loading text.
QString newsFallback(const models::DesktopTheme &theme, const services::ThemeNews *news) {
    if (!theme.themeId)
        return ThemeCard::kNoIdNews;
    if (news != nullptr) {
        if (news->headlines().contains(*theme.themeId))
            return ThemeCard::kNoNews;
        if (news->failed().contains(*theme.themeId))
            return ThemeCard::kNewsFailed;
    }
    return ThemeCard::kNewsLoading;
}

ThemeGrid::ThemeGrid(services::ThemeNews *news, QWidget *parent)
    : QScrollArea(parent), news_(news), canvas_(new QWidget),
      token_(services::storedSessionToken()) {
    // Before anything here asks for the grid's interface and keeps the plain one.
    installBoardAccessibility();
    setObjectName(QStringLiteral("themeGrid"));
    setFrameShape(QFrame::NoFrame);
    setProperty(theme::AppStyle::kOverlayScrollBarsProperty, true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // place() sets the canvas's geometry itself, so the scroll area must not fit the canvas to the
    // viewport.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    canvas_->setObjectName(QStringLiteral("themeGridCanvas"));
    canvas_->setAutoFillBackground(false);
    // The scroll area takes ownership of the canvas here, and the cards are the canvas's children.
    setWidget(canvas_);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("테마 보드"));
    if (news_ != nullptr)
        connect(news_, &services::ThemeNews::changed, this, &ThemeGrid::rebuild);
    followSettings();
}

ThemeGrid::~ThemeGrid() = default;

// Can be called repeatedly: the two flags keep each signal from being connected twice. The stars
// are looked up apart from the rest, while settings and scale are connected together or not at
// all, and tried again at the next show.
void ThemeGrid::followSettings() {
    if (!followingStars_)
        if (providers::StarredThemes *starred = providers::StarredThemes::of(this)) {
            followingStars_ = true;
            connect(starred, &providers::StarredThemes::changed, this, &ThemeGrid::rebuild);
        }
    if (following_)
        return;
    // Both live on the root; a grid built before it is placed finds them when first shown.
    providers::CardSettings *settings = providers::CardSettings::of(this);
    theme::DesktopTextScale *scale = theme::DesktopTextScale::of(this);
    if (settings == nullptr || scale == nullptr)
        return;
    following_ = true;
    connect(settings, &providers::CardSettings::changed, this, &ThemeGrid::rebuild);
    connect(scale, &theme::DesktopTextScale::changed, this, &ThemeGrid::rebuild);
}

void ThemeGrid::showEvent(QShowEvent *event) {
    followSettings();
    QScrollArea::showEvent(event);
}

void ThemeGrid::setThemes(const QList<models::DesktopTheme> &themes) {
    // The feed repeats its board between trades: an equal list must not touch the cards.
    if (themes == themes_)
        return;
    themes_ = themes;
    rebuild();
}

void ThemeGrid::setTokenSource(services::TokenSource token) {
    // Kept as well as passed on, because cards that rebuild() creates later take it from here.
    token_ = std::move(token);
    for (ThemeCard *card : std::as_const(order_))
        card->setTokenSource(token_);
}

// The switch covers both the grid's moves, through rebuild(), and the cards' own glides. A grid
// glide already running is left to finish.
void ThemeGrid::setGlidesEnabled(bool enabled) {
    glides_ = enabled;
    for (ThemeCard *card : std::as_const(order_))
        card->setGlidesEnabled(enabled);
}

int ThemeGrid::stocksPerCard() const {
    const providers::CardSettings *settings = providers::CardSettings::of(this);
    return settings != nullptr ? settings->stocksPerCard()
                               : providers::CardSettings::kDefaultStocksPerCard;
}

qreal ThemeGrid::textScale() const {
    return theme::DesktopTextScale::factorOf(this);
}

qreal ThemeGrid::availableWidth() const {
    return viewport()->width() - 2 * kPadding;
}

void ThemeGrid::rebuild() {
    const int n = stocksPerCard();
    const qreal cardHeight = CardSizes(textScale(), n).cardHeight();
    // The height in whole hundredths, so that identities hash and compare an integer: 187.256
    // becomes 18726. A text scale that changes this number makes every card a new one.
    const qint64 heightKey = qRound64(cardHeight * 100);

    const providers::StarredThemes *stars = providers::StarredThemes::of(this);
    const QSet<qint64> starred = stars != nullptr ? stars->idSet() : QSet<qint64>();
    const QList<models::DesktopTheme> shown = starredFirst(themes_, starred);

    QHash<CardIdentity, QList<ThemeCard *>> kept;
    QList<ThemeCard *> order;
    order.reserve(shown.size());
    for (const models::DesktopTheme &theme : shown) {
        const CardIdentity identity{theme.themeId.value_or(-1), n, heightKey};
        std::optional<models::NewsData> headline;
        // Gives no headline both for an id that is missing and for one stored without news;
        // newsFallback() tells the two apart.
        if (theme.themeId && news_ != nullptr)
            headline = news_->headlines().value(*theme.themeId, std::nullopt);
        const QString fallback = newsFallback(theme, news_);

        // Two entries with one identity should not come, but each still gets a card.
        QList<ThemeCard *> &pool = cardsById_[identity];
        // Taking the card out of the old map marks it as claimed: whatever cardsById_ still holds
        // after the loop belongs to no theme. With two cards under one identity and one theme
        // left, the first is reused and the second deleted.
        ThemeCard *card = pool.isEmpty() ? nullptr : pool.takeFirst();
        if (card != nullptr) {
            card->setContent(theme, headline, fallback);
        } else {
            card = new ThemeCard(n, theme, headline, fallback, canvas_);
            card->setTokenSource(token_);
            card->setGlidesEnabled(glides_);
            connect(card, &ThemeCard::pressed, this, [this, card] { followPress(card); });
        }
        // Set on reused cards too, since a change of stars alone also comes through here.
        card->setStarred(theme.themeId && starred.contains(*theme.themeId));
        kept[identity] << card;
        order << card;
    }
    // Cards of themes that left the board, or of another count or text size.
    for (const QList<ThemeCard *> &pool : std::as_const(cardsById_)) {
        for (ThemeCard *gone : pool) {
            // Placements are keyed by pointer, so the entry must go with its card; a later card
            // allocated at the same address would otherwise glide in from the old one's place.
            placements_.remove(gone);
            delete gone;
        }
    }
    // Until the next two moves, order_ still lists the cards just deleted, so both must come
    // before place() and showFocus(), which walk it.
    cardsById_ = std::move(kept);
    order_ = std::move(order);
    place(glides_ && isVisible());
    showFocus();
}

void ThemeGrid::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    // The window is being resized: cards follow it at once rather than trailing behind.
    place(false);
}

// Gives every card its slot in the current layout. With glide, a card that already had a placement
// starts from where it stands now; a new card appears in its slot directly.
void ThemeGrid::place(bool glide) {
    layout_ = gridLayout(availableWidth(), textScale(), stocksPerCard(), int(order_.size()));
    canvas_->setGeometry(0, 0, viewport()->width(), qCeil(layout_.height()) + 2 * kPadding);
    // Read before the animation is stopped below, as it tells how far the cards have come. The
    // value is already eased, so it can go straight into lerp().
    const qreal progress = glide_ != nullptr && glide_->state() == QAbstractAnimation::Running
                               ? glide_->currentValue().toDouble()
                               : 1.0;

    bool moving = false;
    for (qsizetype index = 0; index < order_.size(); ++index) {
        ThemeCard *card = order_.at(index);
        const QRectF slot = layout_.slot(int(index)).translated(kPadding, kPadding);
        Placement placement{slot, slot};
        const auto standing = placements_.constFind(card);
        // A card caught halfway from y 0 to y 200 stands at 100; if its new slot is at 300, it now
        // glides from 100 to 300 without a jump.
        if (glide && standing != placements_.constEnd()) {
            const QRectF now = lerp(standing->from, standing->to, progress);
            placement.from = QRectF(now.topLeft(), slot.size());
            moving = moving || placement.from.topLeft() != slot.topLeft();
        }
        // The standing entry has been read by now; inserting may invalidate the iterator to it.
        placements_.insert(card, placement);
        // A child added to a visible parent stays hidden until it is shown explicitly.
        card->show();
    }

    if (!moving) {
        if (glide_ != nullptr)
            glide_->stop();
        applyGlide(1.0);
        return;
    }
    if (glide_ == nullptr) {
        glide_ = new QVariantAnimation(this);
        glide_->setStartValue(0.0);
        glide_->setEndValue(1.0);
        glide_->setDuration(kGlideMs);
        glide_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(glide_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { applyGlide(value.toDouble()); });
    }
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    // Progress 0 matches where the cards stand, because their starting points were just rewritten.
    glide_->stop();
    applyGlide(0.0);
    // A feed that moves ranks faster than a glide lasts never lets one end, where pictures are
    // trimmed: cards that left the view on the way let theirs go here.
    trimPictures();
    glide_->start();
}

void ThemeGrid::applyGlide(qreal progress) {
    for (ThemeCard *card : std::as_const(order_)) {
        const Placement placement = placements_.value(card);
        card->setGeometry(pixelRect(lerp(placement.from, placement.to, progress)));
    }
    // Reached at the last frame of a glide, and at once from place() when nothing moves.
    if (progress >= 1)
        trimPictures();
}

void ThemeGrid::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    // During a glide the trimming is left to its last frame.
    if (glide_ == nullptr || glide_->state() != QAbstractAnimation::Running)
        trimPictures();
}

void ThemeGrid::trimPictures() {
    // The view in canvas coordinates: scrolled down by 300 pixels, the canvas is at y -300, so the
    // view starts at y 300.
    const QRect inView(-canvas_->pos(), viewport()->size());
    for (ThemeCard *card : std::as_const(order_))
        card->trimPictures(card->geometry().intersects(inView));
    platform::releaseFreedMemory();
}

} // namespace velka::desktop::board

namespace velka::desktop::board {

namespace {

qint64 themeKey(const ThemeCard *card) {
    return card->theme().themeId.value_or(-1);
}

} // namespace

// Searches by key, so the focus finds its theme again even when a new stock count or text scale
// has replaced the card.
ThemeCard *ThemeGrid::focusedCard() const {
    if (!focusTheme_)
        return nullptr;
    for (ThemeCard *card : order_)
        if (themeKey(card) == *focusTheme_)
            return card;
    return nullptr;
}

int ThemeGrid::focusedRow() const {
    const ThemeCard *card = focusedCard();
    return card != nullptr ? card->focusedRow() : -1;
}

// Counts from 1 in the feed's own order, not in the order shown, which depends on the stars: the
// third theme of the feed has rank 3 wherever its card stands. Gives 0 for a theme that is not in
// the feed.
int ThemeGrid::rankOf(const ThemeCard *card) const {
    for (qsizetype index = 0; index < themes_.size(); ++index)
        if (themes_.at(index).themeId.value_or(-1) == themeKey(card))
            return int(index) + 1;
    return 0;
}

// An empty rowCode puts the focus on the card itself. The index is clamped, so 7 among 5 cards
// means the last, 4. showFocus() has to come first: it sets the index and the card's mark that
// scrollToFocus() reads.
void ThemeGrid::moveFocus(int index, const QString &rowCode) {
    if (order_.isEmpty())
        return;
    index = qBound(0, index, int(order_.size()) - 1);
    focusTheme_ = themeKey(order_.at(index));
    focusRow_ = rowCode;
    showFocus();
    scrollToFocus();
}

void ThemeGrid::showFocus(bool tell) {
    ThemeCard *focused = focusedCard();
    // For example, with the focus on index 3 and only two cards left, the index is clamped to 1
    // and that card takes over, without a row.
    if (focused == nullptr && focusTheme_ && !order_.isEmpty()) {
        // The theme left the board: the card that took its slot takes the focus.
        focused = order_.at(qBound(0, focusIndex_, int(order_.size()) - 1));
        focusTheme_ = themeKey(focused);
        focusRow_.clear();
    }
    if (focused != nullptr)
        focusIndex_ = int(order_.indexOf(focused));
    // Every card gets a mark, so the one that had the focus before loses it.
    for (ThemeCard *card : std::as_const(order_)) {
        CardFocus mark;
        if (card == focused) {
            mark = CardFocus{.on = true,
                             .rowCode = focusRow_,
                             .held = hasFocus(),
                             .ring = hasFocus() && keyboardFocus_};
        }
        card->setFocusMark(mark);
    }
    // A row whose stock left the card gives the focus back to the card.
    if (focused != nullptr && !focusRow_.isEmpty() && focused->focusedRow() < 0) {
        focusRow_.clear();
        CardFocus mark = focused->focusMark();
        mark.rowCode.clear();
        focused->setFocusMark(mark);
    }
    const int row = focused != nullptr ? focused->focusedRow() : -1;
    // Rebuilds come with every feed change, so the focus is announced only when its card or row
    // differs from the last one told. Both are stored before the announcement, so a listener that
    // leads back here does not repeat it.
    if (!tell || !hasFocus() || focused == nullptr || (focused == toldCard_ && row == toldRow_))
        return;
    toldCard_ = focused;
    toldRow_ = row;
    announceBoardFocus(focused, row);
    emit focusMoved(focused, row);
}

void ThemeGrid::followPress(const ThemeCard *card) {
    // The keys go on from the card the mouse chose; the ring waits for them.
    focusTheme_ = themeKey(card);
    focusRow_.clear();
    keyboardFocus_ = false;
    showFocus();
}

void ThemeGrid::scrollToFocus() {
    const ThemeCard *card = focusedCard();
    if (card == nullptr)
        return;
    // Its slot, not where a glide has it now.
    const QRectF slot = layout_.slot(focusIndex_).translated(kPadding, kPadding);
    const int row = card->focusedRow();
    const QRectF target =
        row < 0 ? slot
                : card->rowRect(row).translated(slot.topLeft()).adjusted(0, -kPadding, 0, kPadding);
    const QPointF centre = target.center();
    // The margins are half the target's size around its centre, which brings all of it into view.
    // The vertical one stops at half the viewport: in a view 300 high it is at most 150, however
    // tall the card.
    ensureVisible(qRound(centre.x()), qRound(centre.y()), qCeil(target.width() / 2),
                  qMin(qCeil(target.height() / 2) + kPadding, viewport()->height() / 2));
}

// Returns whether the key was used; an unused one goes on to the scroll area. The keypad flag is
// dropped so that its Enter and arrows count, and any modifier but Shift leaves the key alone.
bool ThemeGrid::handleKey(const QKeyEvent &key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if ((modifiers & ~Qt::ShiftModifier) != Qt::NoModifier || order_.isEmpty())
        return false;
    ThemeCard *card = focusedCard();
    // With no card focused yet, the key first takes the first card and then acts from there, so
    // Right lands on the second where the line has one.
    if (card == nullptr) {
        moveFocus(0, {});
        card = focusedCard();
    }
    const int index = int(order_.indexOf(card));
    // At least 1, since the column count divides below.
    const int columns = qMax(1, layout_.columns);
    const int count = int(order_.size());
    const int row = card->focusedRow();
    const int rows = int(card->shownStocks().size());
    const bool shift = modifiers == Qt::ShiftModifier;
    const auto rowCode = [card](int at) { return card->shownStocks().at(at).code; };

    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shift)
            card->openStocks();
        else if (row >= 0)
            card->openRow(row);
        else
            card->openNews();
        return true;
    case Qt::Key_Space:
        if (row < 0 && rows > 0)
            moveFocus(index, rowCode(0));
        return true;
    case Qt::Key_Escape:
        // Unused on a card itself, so Escape can still reach whatever lies above the board.
        if (row < 0)
            return false;
        moveFocus(index, {});
        return true;
    case Qt::Key_Left:
        // Within the grid's line; from a row, the rows are left as well.
        moveFocus(index % columns > 0 ? index - 1 : index, {});
        return true;
    case Qt::Key_Right:
        // With 3 columns, index 2 ends its line and stays, while 3 goes to 4; with 5 cards in all,
        // 4 stays as well.
        moveFocus(index % columns < columns - 1 && index + 1 < count ? index + 1 : index, {});
        return true;
    case Qt::Key_Up:
        if (row > 0)
            moveFocus(index, rowCode(row - 1));
        else if (row == 0)
            moveFocus(index, {});
        else if (index >= columns)
            moveFocus(index - columns, {});
        return true;
    case Qt::Key_Down:
        // Inside a card, Down stops at the last row. Between cards, with 3 columns and 7 cards,
        // index 5 has nothing at 8 but a line below it, so it goes to 6; from 6 it stays.
        if (row >= 0) {
            if (row + 1 < rows)
                moveFocus(index, rowCode(row + 1));
        } else if (index + columns < count) {
            moveFocus(index + columns, {});
        } else if (index / columns < (count - 1) / columns) {
            // The line below is shorter: its last card.
            moveFocus(count - 1, {});
        }
        return true;
    case Qt::Key_Home:
        moveFocus(row >= 0 ? index : 0, row >= 0 ? rowCode(0) : QString());
        return true;
    case Qt::Key_End:
        moveFocus(row >= 0 ? index : count - 1, row >= 0 ? rowCode(rows - 1) : QString());
        return true;
    default:
        return false;
    }
}

bool ThemeGrid::event(QEvent *event) {
    // The board's keys stay the board's while it holds the focus, before any shortcut above.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool inRow = focusedRow() >= 0;
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
        // shortcut. Escape is claimed only inside a row, the one case where handleKey() uses it.
        const bool ours =
            (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
             key->key() == Qt::Key_Space || (key->key() == Qt::Key_Escape && inRow));
        if (ours && !order_.isEmpty()) {
            event->accept();
            return true;
        }
    }
    return QScrollArea::event(event);
}

void ThemeGrid::keyPressEvent(QKeyEvent *event) {
    const bool wasKeyboard = keyboardFocus_;
    // Set before the key is handled, because showFocus() reads it to draw the ring, and put back
    // below if the key was not used. After a mouse press, a key that moves nothing still brings
    // the ring out.
    keyboardFocus_ = true;
    if (handleKey(*event)) {
        if (!wasKeyboard)
            showFocus();
        event->accept();
        return;
    }
    keyboardFocus_ = wasKeyboard;
    QScrollArea::keyPressEvent(event);
}

void ThemeGrid::focusInEvent(QFocusEvent *event) {
    keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                     event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QScrollArea::focusInEvent(event);
    if (!focusTheme_ && !order_.isEmpty())
        focusTheme_ = themeKey(order_.first());
    // Forgetting the card last told lets the queued call below announce it again even if it is the
    // same one; the call right here only updates the marks.
    toldCard_.clear();
    showFocus(false);
    if (keyboardFocus_)
        scrollToFocus();
    // Told after the event that the board itself took the focus, which comes once this returns:
    // the card is what a screen reader should read last.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus())
                showFocus();
        },
        Qt::QueuedConnection);
}

void ThemeGrid::focusOutEvent(QFocusEvent *event) {
    QScrollArea::focusOutEvent(event);
    // hasFocus() is false by now, so the card keeps its mark but loses the held state and the
    // ring, and nothing is announced.
    showFocus();
}

} // namespace velka::desktop::board
