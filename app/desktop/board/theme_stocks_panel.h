#pragma once

#include "models/desktop_theme.h"
#include "services/theme_board_service.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

namespace velka::desktop {
class LoadStateView;
class OverlayRoute;
} // namespace velka::desktop

namespace velka::desktop::board {

class StockDayBar;

// One stock of a theme's full list: name and close on the left, change rate and traded value on
// the right, the day bar below. A row the theme card already shows is marked. Clicking it opens
// the stock's chart. The row paints its text only; the card behind it paints the background of
// a marked row and the line above it, so that both follow the card's rounded corners.
class ThemeStockRow : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int paddingX = 14;
        static constexpr int paddingY = 10;
        static constexpr qreal nameSize = 14;
        static constexpr qreal detailSize = 13; // close and traded value
        static constexpr qreal tagSize = 10.5;
        static constexpr qreal lineHeight = 1.3;
        static constexpr int lineGap = 2;
        static constexpr int barGap = 5;
        static constexpr int columnGap = 12; // between the name and the rate
        static constexpr int tagGap = 6;
        static constexpr int tagPaddingX = 5;
        static constexpr int rateBoxPaddingX = 5;
        static constexpr qreal boxRadius = 4;
    };

    ThemeStockRow(const models::DesktopStock &stock, bool marked, QWidget *parent = nullptr);

    [[nodiscard]] const models::DesktopStock &stock() const { return stock_; }
    [[nodiscard]] bool isMarked() const { return marked_; }
    [[nodiscard]] StockDayBar *dayBar() const { return bar_; }

    // Where the change rate is drawn, its box included when it has one.
    [[nodiscard]] QRectF rateRect() const;
    // Where the "카드" tag is drawn; empty for an unmarked row.
    [[nodiscard]] QRectF tagRect() const;
    [[nodiscard]] QRectF nameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Parts;
    [[nodiscard]] Parts parts() const;
    void updateHeight();

    models::DesktopStock stock_;
    bool marked_;
    StockDayBar *bar_;
    bool pressed_ = false;
};

// The two lines under the list: 12 px text at a line height of 1.5, in the board's secondary
// text colour, each line cut with an ellipsis should it not fit.
class ThemeStocksInfo : public QWidget {
    Q_OBJECT

public:
    explicit ThemeStocksInfo(const QString &text, QWidget *parent = nullptr);

    [[nodiscard]] const QString &text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] qreal lineHeight() const;

    QString text_;
};

// The body of a theme's stocks panel: every stock of the theme in the server's order, the ones
// on the theme card marked. It loads once, when first shown; a failure offers a retry.
class ThemeStocksPanel : public QWidget {
    Q_OBJECT

public:
    ThemeStocksPanel(const QSet<QString> &codesOnCard, qint64 themeId, services::TokenSource token,
                     QWidget *parent = nullptr);

    [[nodiscard]] LoadStateView *loadState() const { return state_; }
    [[nodiscard]] QList<ThemeStockRow *> rows() const { return rows_; }
    // Under the list; none until stocks have been shown.
    [[nodiscard]] ThemeStocksInfo *info() const { return info_; }

    // "12종목 · 시세 기준 3/5 14:30" and the note on the card's live prices, one per line.
    static QString infoText(qsizetype count, const std::optional<QDateTime> &asOf);

    // Drops the load under way and any later one: the panel is closing.
    void stop();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void showAnswer(const services::ThemeStocksAnswer &answer);

    QSet<QString> codesOnCard_;
    qint64 themeId_;
    services::TokenSource token_;
    LoadStateView *state_;
    QList<ThemeStockRow *> rows_;
    ThemeStocksInfo *info_ = nullptr;
    bool started_ = false;
    bool stopped_ = false;
    int generation_ = 0; // of the load whose answer is awaited
};

// Opens the full list of a theme's stocks at the window's right edge. The route completes when
// the panel has been closed.
OverlayRoute *showThemeStocksPanel(QWidget *context, const QSet<QString> &codesOnCard,
                                   qint64 themeId, const QString &themeName,
                                   services::TokenSource token = services::storedSessionToken());

} // namespace velka::desktop::board
