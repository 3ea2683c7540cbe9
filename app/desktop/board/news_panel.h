#pragma once

#include "news_rows.h"

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QTextLayout;

namespace velka::desktop {
class LoadStateView;
class OverlayRoute;
} // namespace velka::desktop

namespace velka::desktop::board {

// Opens the news of one theme in a side panel over the page that holds context. The route's
// closed() is the completion; the panel and its load go with it.
OverlayRoute *showNewsPanel(QWidget *context, const QList<NewsStockRef> &stocks, qint64 themeId,
                            const QString &title);

// The day label above a day's items.
class DayHeader : public QLabel {
    Q_OBJECT

public:
    explicit DayHeader(const QString &label, QWidget *parent = nullptr);
};

// One news item: a card with its time, its title (tag first) in at most three lines, and chips
// for the theme's stocks the title names. A tile with an http(s) link opens it when clicked.
class NewsTile : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int paddingX = 14;
        static constexpr int paddingY = 12;
        static constexpr int timeColumn = 48;
        static constexpr qreal radius = 12;
        static constexpr int maxLines = 3;
        static constexpr qreal timeSize = 13;
        static constexpr qreal headlineSize = 14;
        static constexpr qreal tagSize = 12.5;
        static constexpr qreal chipSize = 11.5;
        static constexpr int chipsGap = 8; // between the title and the chips
        static constexpr int chipPadX = 7;
        static constexpr int chipPadY = 2;
        static constexpr int chipSpacing = 6; // between chips, both ways
        static constexpr qreal chipRadius = 6;
        static constexpr qreal chipOpacity = 0.10;
        static constexpr qreal hoverOpacity = 0.04;
        static constexpr qreal pressOpacity = 0.10;
    };

    NewsTile(const models::NewsData &item, const std::optional<QDateTime> &time,
             const QList<NewsStockRef> &stocks, QWidget *parent = nullptr);
    ~NewsTile() override;

    [[nodiscard]] const NewsTitle &title() const { return title_; }
    [[nodiscard]] const std::optional<QDateTime> &time() const { return time_; }
    // "HH:mm", or empty when the item has no time.
    [[nodiscard]] const QString &timeText() const { return timeText_; }
    [[nodiscard]] const QList<NewsStockRef> &chips() const { return chips_; }
    [[nodiscard]] const std::optional<QUrl> &url() const { return url_; }
    [[nodiscard]] bool isOpenable() const { return url_.has_value(); }

    // Where the parts are painted at the current width, in tile coordinates.
    [[nodiscard]] QRect timeRect() const;
    [[nodiscard]] QRect textRect() const;
    [[nodiscard]] QRect chipRect(int index) const;
    // The shown text, with the ellipsis when the title is cut.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] int lineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Chip {
        QRectF rect;  // in the text column
        QString text; // cut to the column when a single chip is wider
        double changeRate = 0;
    };
    struct Layout {
        int width = -1;
        int height = 0;
        int timeColumn = Metrics::timeColumn;
        QRectF text; // the title's area
        qreal firstBaseline = 0;
        std::shared_ptr<QTextLayout> title;
        QString shown;
        QList<Chip> chips;
    };

    const Layout &layoutFor(int width) const;
    void open();

    NewsTitle title_;
    QString text_;            // the tag, two spaces and the headline, as one paragraph
    qsizetype tagLength_ = 0; // of the tag and its spaces in text_
    std::optional<QDateTime> time_;
    QString timeText_;
    QList<NewsStockRef> chips_;
    std::optional<QUrl> url_;
    bool hovered_ = false;
    bool pressed_ = false;
    mutable Layout layout_;
};

// The body of the news panel: the load of the theme's latest items and, once it has come, the
// items by day, newest first.
class NewsPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 kLimit = 20;
    static constexpr std::chrono::seconds kDeadline{20};
    static constexpr int kListPadding = 12;
    static constexpr int kTileGap = 8;

    NewsPanel(const QList<NewsStockRef> &stocks, qint64 themeId, QWidget *parent = nullptr);

    [[nodiscard]] LoadStateView *stateView() const { return state_; }
    // The list once items have come; null before.
    [[nodiscard]] QScrollArea *list() const;
    [[nodiscard]] QList<NewsTile *> tiles() const;
    [[nodiscard]] QList<DayHeader *> dayHeaders() const;
    [[nodiscard]] bool isLoading() const { return request_ != nullptr; }

    // Starts the load over; a load under way is dropped.
    void load();
    // Drops the load under way: its answer never reaches the panel.
    void stop();

private:
    void showItems(const QList<models::NewsData> &items);

    QList<NewsStockRef> stocks_;
    qint64 themeId_;
    LoadStateView *state_;
    QPointer<QScrollArea> list_;
    // The context of the request under way; deleting it cancels the request.
    QPointer<QObject> request_;
};

} // namespace velka::desktop::board
