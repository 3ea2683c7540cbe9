#pragma once

#include "models/desktop_theme.h"
#include "services/theme_board_service.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

namespace velka::clock {
class Clock;
class ClockTimer;
} // namespace velka::clock

namespace velka::desktop::board {

class PaintedPartButton;

// The starred themes that are not on the board, above the grid: one compact tile each, in the
// grid's columns, with the theme's name, "오늘 주도테마에 없음" and its first stocks' rates from
// the theme's stocks list. The lists are read again every 15 seconds (the periodic board's
// pace), only while the strip is on screen. A tile opens the theme's stocks panel; its star
// unstars the theme. Hidden while no starred theme is off the board.
class StarredStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kPollInterval{15};
    static inline const QString kTitle = QStringLiteral("관심 테마");
    static inline const QString kOffBoardText = QStringLiteral("오늘 주도테마에 없음");
    static inline const QString kLoadingText = QStringLiteral("불러오는 중…");
    static inline const QString kFailedText = QStringLiteral("시세를 불러오지 못했습니다");
    static inline const QString kNoStocksText = QStringLiteral("종목 없음");
    static constexpr int kStocksShown = 3;

    struct Metrics {
        static constexpr qreal titleHeight = 22; // times the text scale
        static constexpr qreal titleSize = 12;
        static constexpr qreal nameSize = 13.5;
        static constexpr qreal noteSize = 11.5;
        static constexpr qreal stockSize = 12.5;
        static constexpr qreal paddingX = 12;
        static constexpr qreal paddingY = 8;
        static constexpr qreal firstLine = 20; // times the text scale
        static constexpr qreal secondLine = 18;
        static constexpr qreal starIcon = 16;
        static constexpr qreal starGap = 4;
        static constexpr qreal stockGap = 12;
        static constexpr qreal radius = 10;
    };

    struct Entry {
        qint64 id = 0;
        QString name;
        enum class State { Loading, Loaded, Failed } state = State::Loading;
        QList<models::DesktopStock> stocks; // the last list read, kept through a failure
        std::optional<QDateTime> asOf;
    };

    // clock: the poll's (the current clock when null).
    explicit StarredStrip(services::TokenSource token, clock::Clock *clock = nullptr,
                          QWidget *parent = nullptr);

    // The board now shown: its starred themes are on it (their names are kept as it gives
    // them), the others come here.
    void setBoard(const QList<models::DesktopTheme> &board);

    [[nodiscard]] const QList<Entry> &entries() const { return entries_; }
    // Where the entry at index is drawn, and its star, in the strip's coordinates.
    [[nodiscard]] QRectF tileRect(int index) const;
    [[nodiscard]] QRectF starRect(int index) const;
    // Whether the lists are read on the clock now.
    [[nodiscard]] bool polling() const;
    // Whether a list is being read now (a theme's next read waits for its last).
    [[nodiscard]] bool reading() const { return !inFlight_.isEmpty(); }
    // The tiles' stand-ins for the keyboard and assistive tools: Space on a tile opens its
    // stocks panel, on its star unstars it.
    [[nodiscard]] PaintedPartButton *tileButton(int index) const {
        return tileButtons_.value(index);
    }
    [[nodiscard]] PaintedPartButton *starButton(int index) const {
        return starButtons_.value(index);
    }
    // What the tile's second line reads ("종목 +1.23%  …"), for tests and assistive tools.
    [[nodiscard]] QString stocksText(int index) const;

    // The height for a width: the title and the tiles' rows (0 with no entry).
    [[nodiscard]] int heightFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightFor(width())}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Columns {
        int columns = 1;
        qreal width = 0;
    };
    [[nodiscard]] Columns columnsAt(int width) const;
    [[nodiscard]] qreal textScale() const;
    [[nodiscard]] qreal tileHeight() const;
    [[nodiscard]] int indexAt(const QPointF &point) const;
    void followStars();
    void refreshEntries();
    // Reads every entry's list (due: on the clock) or only those never read.
    void poll(bool all);
    void fetch(qint64 id);
    void fitHeight();
    void makeButtons();
    void placeButtons();
    void openPanel(qint64 id);
    void unstar(qint64 id);

    services::TokenSource token_;
    clock::Clock *clock_;
    QPointer<clock::ClockTimer> pollTimer_;
    std::optional<QDateTime> lastPoll_;
    QList<models::DesktopTheme> board_;
    bool boardKnown_ = false;
    QList<Entry> entries_;
    QSet<qint64> inFlight_;
    QList<PaintedPartButton *> tileButtons_;
    QList<PaintedPartButton *> starButtons_;
    int hovered_ = -1;
    bool followingStars_ = false;
};

} // namespace velka::desktop::board
