/*
 * Describes the board to screen readers as a tree: the grid holds cards, and a card holds its star
 * button and its painted rows. Qt asks boardInterfaces for an interface when it meets a grid or
 * card widget; rows are not widgets, so their card creates and registers them on demand. The
 * interfaces keep no copy of the board's data and read the widgets on each call. Focus travels the
 * other way, through announceBoardFocus, which names a row by the same child index that the card's
 * interface uses. spokenRow and spokenCard build the texts read aloud.
 */
#include "board_accessibility.h"

#include "board_geometry.h"
#include "common/market_numbers.h"
#include "theme/outside_text.h"
#include "theme_card.h"
#include "theme_grid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <QWindow>

namespace velka::desktop::board {

namespace {

// Climbs the parent chain, because a card need not be a direct child of the grid. Null when the
// card stands outside a grid.
ThemeGrid *gridOf(const QWidget *card) {
    for (QWidget *above = card->parentWidget(); above != nullptr; above = above->parentWidget())
        if (auto *grid = qobject_cast<ThemeGrid *>(above))
            return grid;
    return nullptr;
}

// A painted row of a card, by its place: it reads whichever stock stands there now.
class RowInterface : public QAccessibleInterface {
public:
    RowInterface(ThemeCard *card, int index) : card_(card), index_(index) {}

    [[nodiscard]] bool isValid() const override {
        // The card pointer clears itself when the widget is deleted, and the list can shrink under
        // a row already handed out. A row at index 4 is invalid while four stocks are shown and
        // valid again with five.
        return card_ != nullptr && index_ < card_->shownStocks().size();
    }
    // A row has no QObject behind it. CardInterface::indexOfChild relies on this null to tell rows
    // from the star button.
    [[nodiscard]] QObject *object() const override { return nullptr; }
    [[nodiscard]] QWindow *window() const override {
        return card_ != nullptr ? card_->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(card_.data());
    }
    [[nodiscard]] QAccessibleInterface *child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        // The stock is looked up on each call, so after a reorder the same interface speaks for
        // the new occupant of its place.
        const models::DesktopStock stock = card_->shownStocks().at(index_);
        if (kind == QAccessible::Name)
            return spokenRow(stock);
        if (kind == QAccessible::Description) {
            // The closing price in won comes first, followed by the theme label when the stock has
            // one.
            QStringList parts{market::groupedWhole(stock.close) + QStringLiteral("원")};
            if (const std::optional<QString> label = stock.themeLabel())
                parts << theme::oneParagraph(*label);
            return parts.join(QStringLiteral(", "));
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    [[nodiscard]] QRect rect() const override {
        if (!isValid())
            return {};
        // rowRect is fractional and in card coordinates. Rounding outwards keeps the whole row
        // inside: a top of 10.5 with height 20 becomes 10 to 31, height 21.
        const QRect local = card_->rowRect(index_).toAlignedRect();
        return QRect(card_->mapToGlobal(local.topLeft()), local.size());
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        // focusable is set even for a row that has gone, but focusMark is not read then, as the
        // card itself may no longer exist.
        if (!isValid() || !card_->isVisible()) {
            state.invisible = true;
            return state;
        }
        const CardFocus &focus = card_->focusMark();
        // focusedRow is negative when no row has the focus, so it cannot match index_. The card's
        // own state requires that negative value, which keeps the two from reporting focus
        // together.
        state.focused = focus.held && card_->focusedRow() == index_;
        return state;
    }

private:
    QPointer<ThemeCard> card_;
    int index_;
};

// A card: a group named by its theme, its star (a real button) first, then its rows.
class CardInterface : public QAccessibleWidget {
public:
    explicit CardInterface(ThemeCard *card) : QAccessibleWidget(card, QAccessible::Grouping) {}
    // Qt drops a widget's interface along with the widget, but rows have no object to follow, so
    // their registrations must be ended by hand.
    ~CardInterface() override {
        for (const QAccessible::Id id : std::as_const(rows_))
            QAccessible::deleteAccessibleInterface(id);
    }

    [[nodiscard]] ThemeCard *card() const { return static_cast<ThemeCard *>(widget()); }
    // Where a row stands among the card's children.
    [[nodiscard]] int rowOffset() const { return card()->starButton() != nullptr ? 1 : 0; }

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const ThemeGrid *grid = gridOf(card());
            // Rank 0 stands for a card outside a grid, and spokenCard then leaves the rank out.
            return spokenCard(*card(), grid != nullptr ? grid->rankOf(card()) : 0);
        }
        return QAccessibleWidget::text(kind);
    }
    [[nodiscard]] QAccessibleInterface *parent() const override {
        // Names the grid itself as parent, skipping widgets in between, so that going up matches
        // BoardInterface::child going down.
        if (ThemeGrid *grid = gridOf(card()))
            return QAccessible::queryAccessibleInterface(grid);
        return QAccessibleWidget::parent();
    }
    [[nodiscard]] int childCount() const override {
        // With a star and five stocks there are six children: the star at 0 and rows 0 to 4 at 1
        // to 5. child, indexOfChild and announceBoardFocus must keep to this numbering.
        return rowOffset() + int(card()->shownStocks().size());
    }
    [[nodiscard]] QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (index < rowOffset())
            return QAccessible::queryAccessibleInterface(card()->starButton());
        const int row = index - rowOffset();
        const auto known = rows_.constFind(row);
        // Reusing the registered interface gives a row a steady identity between calls. If Qt no
        // longer knows the id, a new interface is made and its id replaces the old one.
        if (known != rows_.constEnd())
            if (QAccessibleInterface *kept = QAccessible::accessibleInterface(*known))
                return kept;
        auto *made = new RowInterface(card(), row);
        rows_.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override {
        if (child == nullptr)
            return -1;
        if (child->object() != nullptr)
            return child->object() == card()->starButton() ? 0 : -1;
        // Rows are recognised by registered id, so only those handed out by child are found. The
        // cast is there because uniqueId takes a non-const pointer.
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
            if (it.value() == id)
                return rowOffset() + it.key();
        return -1;
    }
    [[nodiscard]] QAccessibleInterface *focusChild() const override {
        const int row = card()->focusedRow();
        // Null means the focus is not on a row; the board's focusChild then falls back to the
        // card.
        return card()->focusMark().held && row >= 0 ? child(rowOffset() + row) : nullptr;
    }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const CardFocus &focus = card()->focusMark();
        state.focusable = true;
        state.focused = focus.on && focus.held && card()->focusedRow() < 0;
        return state;
    }

private:
    // Row index to registered id. Mutable because child is const yet fills it on first use.
    mutable QHash<int, QAccessible::Id> rows_;
};

// The board: its cards in the order shown, the scroll area's parts left out.
class BoardInterface : public QAccessibleWidget {
public:
    explicit BoardInterface(ThemeGrid *grid) : QAccessibleWidget(grid, QAccessible::Pane) {}

    [[nodiscard]] ThemeGrid *grid() const { return static_cast<ThemeGrid *>(widget()); }

    [[nodiscard]] int childCount() const override { return int(grid()->cards().size()); }
    [[nodiscard]] QAccessibleInterface *child(int index) const override {
        const QList<ThemeCard *> cards = grid()->cards();
        if (index < 0 || index >= cards.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(cards.at(index));
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override {
        if (child == nullptr)
            return -1;
        // An interface without a card behind it, such as a row, casts to null and gives -1.
        return int(grid()->cards().indexOf(qobject_cast<ThemeCard *>(child->object())));
    }
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override {
        for (ThemeCard *card : grid()->cards())
            if (card->isVisible() &&
                QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(card);
        return nullptr;
    }
    [[nodiscard]] QAccessibleInterface *focusChild() const override {
        ThemeCard *card = grid()->focusedCard();
        if (!grid()->hasFocus() || card == nullptr)
            return nullptr;
        QAccessibleInterface *cardInterface = QAccessible::queryAccessibleInterface(card);
        QAccessibleInterface *row = cardInterface->focusChild();
        // Goes straight to the focused row when there is one, so a reader need not descend through
        // the card.
        return row != nullptr ? row : cardInterface;
    }
};

QAccessibleInterface *boardInterfaces(const QString &, QObject *object) {
    if (auto *card = qobject_cast<ThemeCard *>(object))
        return new CardInterface(card);
    if (auto *grid = qobject_cast<ThemeGrid *>(object))
        return new BoardInterface(grid);
    // Null lets Qt try its other factories for the remaining widgets.
    return nullptr;
}

} // namespace

void installBoardAccessibility() {
    // The static initialiser runs once, however often this is called. Install before interfaces
    // are requested: Qt caches them per object, so a card queried earlier would keep its generic
    // one.
    static const bool installed = [] {
        QAccessible::installFactory(boardInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

QString spokenRow(const models::DesktopStock &stock) {
    QString text = theme::oneParagraph(stock.name) + u' ' +
                   market::signedPercent(stock.changeRate) + u' ' + tradedValueText(stock.amount);
    // Marks follow the figures after a comma. A stock that is both new and surging ends in ", 신규,
    // 급증"; one with neither gets no trailing comma.
    QStringList marks;
    if (stock.isNew)
        marks << QStringLiteral("신규");
    if (stock.surge)
        marks << QStringLiteral("급증");
    if (!marks.isEmpty())
        text += QStringLiteral(", ") + marks.join(QStringLiteral(", "));
    return text;
}

QString spokenCard(const ThemeCard &card, int rank) {
    QStringList parts;
    const QString name = theme::oneParagraph(card.theme().themeName);
    // Rank 3 gives "3위" and then the name. The name is filled in last, so a "%1" inside it is left
    // as it is.
    parts << (rank > 0 ? QStringLiteral("%1위 %2").arg(rank).arg(name) : name);
    parts << QStringLiteral("평균 ") + market::signedPercent(card.averageRate());
    parts << card.newsText();
    return parts.join(QStringLiteral(", "));
}

void announceBoardFocus(ThemeCard *card, int row) {
    QAccessibleInterface *cardInterface = QAccessible::queryAccessibleInterface(card);
    if (cardInterface == nullptr)
        return;
    QAccessibleEvent event(card, QAccessible::Focus);
    // A negative row announces the card itself. With a star button, row 2 is child 3; without one
    // it is child 2.
    if (row >= 0)
        event.setChild((dynamic_cast<CardInterface *>(cardInterface) != nullptr
                            ? dynamic_cast<CardInterface *>(cardInterface)->rowOffset()
                            : 0) +
                       row);
    QAccessible::updateAccessibility(&event);
}

} // namespace velka::desktop::board
