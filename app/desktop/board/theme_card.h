#pragma once

#include "board_geometry.h"
#include "models/desktop_theme.h"
#include "models/news_records.h"
#include "painted_part_button.h"
#include "services/theme_board_service.h"
#include "theme/desktop_palette.h"
#include "theme_card_renderer.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

#include <QVariantAnimation>

namespace velka::theme {
struct PaintContext;
}

class QHelpEvent;

namespace velka::desktop::board {

// The tip of a help event over a painted part of widget: text, or none when it is empty.
void showPartTip(const QHelpEvent &help, const QString &text, QWidget *widget);

// One stock line of a card (`_StockRow`): painted by the card, not a widget of its own, so
// that a board of 40 cards stays a board of 40 widgets. It keeps its identity by the stock's
// code; a change of order glides it from where it stands to its new place.
struct StockRow {
    models::DesktopStock stock;
    // In rows of the stock area: 0 for the first place.
    qreal fromPlace = 0; // where the running glide started
    qreal toPlace = 0;   // its place by rank

    // The row's place at a glide's eased progress.
    [[nodiscard]] qreal placeAt(qreal progress) const {
        return fromPlace + (toPlace - fromPlace) * progress;
    }
};

// Where the board's keyboard focus stands on a card. The card paints the ring over its
// renderer's pixels, so the renderer's inputs know nothing of it.
struct CardFocus {
    bool on = false;   // the card's theme is the board's focused one
    QString rowCode;   // the focused row's stock; empty for the card itself
    bool held = false; // the board holds the keyboard focus
    bool ring = false; // held, and the focus came from the keyboard

    bool operator==(const CardFocus &other) const = default;
};

// A theme of the board: the header strip with the name, the "more" button and the average
// badge; the newest headline; and the first n stocks. Its size is exactly its slot in the
// grid. Clicks open the theme's news, its full stock list and a stock's chart.
class ThemeCard : public QWidget {
    Q_OBJECT

public:
    using Metrics = CardMetrics;

    static inline const QString kNoIdNews = QStringLiteral("테마 카드에 없는 급등 종목");
    static inline const QString kNoNews = QStringLiteral("관련 뉴스 없음");
    static inline const QString kNewsFailed = QStringLiteral("뉴스를 불러오지 못했습니다");
    static inline const QString kNewsLoading = QStringLiteral("뉴스 불러오는 중…");
    static inline const QString kMoreTooltip = QStringLiteral("테마 종목 더보기");
    static inline const QString kNoThemesTooltip = QStringLiteral("등록된 테마가 없습니다");
    static inline const QString kStarTooltip = QStringLiteral("관심 테마로 표시");
    static inline const QString kUnstarTooltip = QStringLiteral("관심 테마에서 빼기");

    // headline: the theme's newest news item, or none; fallback: the news line's text without
    // one.
    ThemeCard(int stocksPerCard, const models::DesktopTheme &theme,
              const std::optional<models::NewsData> &headline, const QString &fallback,
              QWidget *parent = nullptr);
    ~ThemeCard() override;

    // New data for the same theme: rows that change rank glide to their new places.
    void setContent(const models::DesktopTheme &theme,
                    const std::optional<models::NewsData> &headline, const QString &fallback);
    void setTokenSource(services::TokenSource token) { token_ = std::move(token); }
    // Whether the theme is starred: the star filled, and what it offers to do.
    void setStarred(bool starred);
    [[nodiscard]] bool starred() const { return starred_; }
    // Off: rows jump to their places (screenshots, tests of the end state).
    void setGlidesEnabled(bool enabled) { glides_ = enabled; }

    [[nodiscard]] const models::DesktopTheme &theme() const { return theme_; }
    [[nodiscard]] int stocksPerCard() const { return stocksPerCard_; }
    [[nodiscard]] QList<models::DesktopStock> shownStocks() const;
    [[nodiscard]] double averageRate() const;
    // What the news line reads, and whether a click on it opens the news panel.
    [[nodiscard]] QString newsText() const;
    [[nodiscard]] bool newsOpensPanel() const;

    // Where things are, in the card's coordinates (for hit tests and for tests).
    [[nodiscard]] CardSizes sizes() const;
    [[nodiscard]] QRectF headerRect() const;
    [[nodiscard]] QRectF nameRect() const;
    [[nodiscard]] QRectF moreButtonRect() const; // empty for the theme without an id
    [[nodiscard]] QRectF starRect() const;       // empty for the theme without an id
    // The star's stand-in for the keyboard and assistive tools: it paints nothing itself (the
    // renderer paints the star), takes focus and toggles on Space; none without an id.
    [[nodiscard]] PaintedPartButton *starButton() const { return starButton_; }
    [[nodiscard]] QRectF averageBadgeRect() const;
    [[nodiscard]] QRectF newsLineRect() const;
    // The row of the shown stock at index where it stands now (mid-glide included).
    [[nodiscard]] QRectF rowRect(int index) const;
    [[nodiscard]] QRectF rowRect(const QString &code) const;
    [[nodiscard]] QVariantAnimation *rowGlide() const { return rowGlide_; }
    // The board's focus on this card (see ThemeGrid); repaints what the ring covers.
    void setFocusMark(const CardFocus &focus);
    [[nodiscard]] const CardFocus &focusMark() const { return focus_; }
    // The focused row's index, or -1 for none or for the card itself.
    [[nodiscard]] int focusedRow() const;
    // What the keyboard opens, by the paths a click takes: the news, the theme's stocks, a
    // row's chart. The news opens for any theme with an id, a headline loaded or not.
    void openNews();
    void openStocks();
    void openRow(int index);
    // For a card at rest: keeps only the picture of its present size, or none when it is out
    // of view.
    void trimPictures(bool inView);
    // What the card paints with now: the one list of its paint inputs (see CardInputs).
    [[nodiscard]] CardInputs paintInputs();
    [[nodiscard]] const ThemeCardRenderer &renderer() const { return renderer_; }

signals:
    // A press of the left button anywhere on the card: the board's focus comes here.
    void pressed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Target { None, Star, More, News, Row };
    struct Hit {
        Target target = Target::None;
        int row = -1;
        bool operator==(const Hit &other) const = default;
    };

    void placeRows(bool glide);
    [[nodiscard]] qreal rowPlace(const StockRow &row) const;
    // Where the gliding rows stand now, with the pixel they paint beyond either edge.
    [[nodiscard]] QRect glideSpan() const;
    [[nodiscard]] CardSizes sizesAt(qreal textScale) const;
    [[nodiscard]] CardHeaderLayout headerLayoutNow() const;
    [[nodiscard]] Hit hitAt(const QPointF &point) const;
    [[nodiscard]] QRectF labelRect(int index, const theme::PaintContext &context) const;
    void activate(const Hit &hit);
    // Stars or unstars the theme in the starred list the card finds above it.
    void toggleStar();
    void placeStarButton();
    void paintFocusRing(QPainter &painter) const;
    [[nodiscard]] CardInputs inputsOf(const theme::PaintContext &context);
    // The inputs that follow from the card's content and size into inputs, the look left.
    void contentInto(CardInputs &inputs) const;

    int stocksPerCard_;
    models::DesktopTheme theme_;
    std::optional<models::NewsData> headline_;
    QString fallback_;
    QString headlineText_; // decoded and made one paragraph once per change, not per paint
    QList<StockRow> rows_; // the shown stocks, in rank order
    services::TokenSource token_;
    QPointer<QVariantAnimation> rowGlide_;
    qreal rowProgress_ = 1;
    bool glides_ = true;
    Hit pressed_;
    bool hoverMore_ = false;
    bool hoverStar_ = false;
    bool starred_ = false;
    PaintedPartButton *starButton_ = nullptr;
    CardFocus focus_;
    // The painting, and all it keeps between paints.
    ThemeCardRenderer renderer_;
    // The inputs last painted, or given by setContent since, once known_.
    CardInputs inputs_;
    bool known_ = false;
};

} // namespace velka::desktop::board
