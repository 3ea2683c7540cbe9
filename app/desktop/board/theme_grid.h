#pragma once

#include "board_geometry.h"
#include "models/desktop_theme.h"
#include "services/theme_board_service.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <optional>
#include <tuple>

#include <QVariantAnimation>

namespace velka::services {
class ThemeNews;
}

namespace velka::desktop::board {

class ThemeCard;

// A card's identity on the board: the theme (−1 for the one without an id), the stocks per
// card and the card height in hundredths of a pixel. A theme that changes rank keeps its card
// and glides; a new count or text size builds new cards.
struct CardIdentity {
    qint64 themeId = -1;
    int stocksPerCard = 0;
    qint64 height = 0;

    bool operator==(const CardIdentity &other) const = default;
};
size_t qHash(const CardIdentity &identity, size_t seed = 0);

// The news line's text for a theme, from what the headline loader knows of it.
QString newsFallback(const models::DesktopTheme &theme, const services::ThemeNews *news);

// The board's themes as equal cards, the starred ones first, in one to four columns, in a
// vertically scrolling area with 8 pixels of padding. Cards are placed absolutely in one
// fixed-height canvas, so a new ranking moves them rather than laying the list out again.
class ThemeGrid : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kPadding = 8;
    static constexpr int kGlideMs = 600;

    // news: the page's headline loader; the grid follows its changes.
    explicit ThemeGrid(services::ThemeNews *news, QWidget *parent = nullptr);
    ~ThemeGrid() override;

    void setThemes(const QList<models::DesktopTheme> &themes);
    void setTokenSource(services::TokenSource token);
    // Off: cards jump to their slots (screenshots, tests of the end state).
    void setGlidesEnabled(bool enabled);

    // In the board's rank order.
    [[nodiscard]] const QList<models::DesktopTheme> &themes() const { return themes_; }
    // The cards as shown: the starred themes first (see starredFirst), each part in rank order.
    [[nodiscard]] QList<ThemeCard *> cards() const { return order_; }
    [[nodiscard]] QWidget *canvas() const { return canvas_; }
    [[nodiscard]] GridLayout layoutNow() const { return layout_; }
    [[nodiscard]] QVariantAnimation *glide() const { return glide_; }
    // Rebuilds every card from the themes and the headlines (also what news changes do).
    void rebuild();

    // The keyboard's focus on the board: a theme's card, and in it a row or none. It follows
    // the theme through new rankings; a theme that leaves hands it to the card in its place.
    [[nodiscard]] ThemeCard *focusedCard() const;
    [[nodiscard]] int focusedRow() const; // -1: the card itself
    // The theme's place in the board's rank order, from 1; 0 for a card not on the board.
    [[nodiscard]] int rankOf(const ThemeCard *card) const;

signals:
    // The focus moved to another card or row while the board holds it: what assistive tools
    // are told as well.
    void focusMoved(velka::desktop::board::ThemeCard *card, int row);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Placement {
        QRectF from;
        QRectF to;
    };

    void followSettings();
    void place(bool glide);
    void applyGlide(qreal progress);
    // Cards keep pictures of themselves only while in view.
    void trimPictures();
    [[nodiscard]] qreal availableWidth() const;
    [[nodiscard]] int stocksPerCard() const;
    [[nodiscard]] qreal textScale() const;
    // A key the board's focus answers to: moves, opens, or leaves the rows.
    bool handleKey(const QKeyEvent &key);
    void moveFocus(int index, const QString &rowCode);
    // Marks the focused card and, with tell, tells assistive tools when the focus moved to
    // another card or row.
    void showFocus(bool tell = true);
    void scrollToFocus();
    void followPress(const ThemeCard *card);

    QPointer<services::ThemeNews> news_;
    QWidget *canvas_;
    QList<models::DesktopTheme> themes_;
    QHash<CardIdentity, QList<ThemeCard *>> cardsById_;
    QList<ThemeCard *> order_;
    QHash<ThemeCard *, Placement> placements_;
    GridLayout layout_;
    services::TokenSource token_;
    QPointer<QVariantAnimation> glide_;
    bool glides_ = true;
    bool following_ = false;
    bool followingStars_ = false;
    std::optional<qint64> focusTheme_; // the theme's id, −1 for the one without
    QString focusRow_;                 // the row's stock code, empty for the card
    int focusIndex_ = 0;               // its slot, for when the theme leaves the board
    bool keyboardFocus_ = false;       // the ring shows for the keyboard's focus only
    QPointer<ThemeCard> toldCard_;     // what assistive tools were last told is focused
    int toldRow_ = -1;
};

} // namespace velka::desktop::board
