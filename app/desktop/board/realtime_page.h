#pragma once

#include "models/desktop_theme.h"
#include "net/feed_socket.h"
#include "realtime_status.h"
#include "services/theme_board_service.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace velka::clock {
class Clock;
class ClockTimer;
} // namespace velka::clock

namespace velka::services {
class ThemeNews;
}

namespace velka::models {
struct RealtimeMessage;
}

namespace velka::desktop::board {

class ColumnPresets;
class StarredStrip;
class ThemeGrid;
class ThemeLeadersPage;

// The realtime header's status: a dot and the status in its colour, then "마지막 체결 HH:mm:ss"
// in the remaining width, cut with an ellipsis.
class RealtimeStatusLine : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDot = 10;
    static inline const QString kLastTradePrefix = QStringLiteral("마지막 체결 ");

    explicit RealtimeStatusLine(QWidget *parent = nullptr);

    void setState(RealtimeStatus status, const std::optional<QDateTime> &asOf);
    [[nodiscard]] RealtimeStatus status() const { return status_; }
    [[nodiscard]] QString statusText() const { return realtimeStatusText(status_); }
    [[nodiscard]] QString lastTradeText() const;
    [[nodiscard]] QColor statusColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The status changed and assistive tools were told: once per change.
    void announced(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RealtimeStatus status_ = RealtimeStatus::Connecting;
    std::optional<QDateTime> asOf_;
};

// The theme board for accounts allowed the realtime feed: a WebSocket that pushes the board,
// with the periodic page in its place while the feed has nothing to show or the market is
// closed. It reconnects on its own with a growing wait, and hands a 401 to onUnauthorized and
// a refusal of the feed to onAccessDenied.
class RealtimePage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kTick{1};
    static constexpr int kHeaderHeight = 40;
    static constexpr int kHeaderPaddingX = 16;
    static inline const QString kTitle = QStringLiteral("실시간 주도테마");

    RealtimePage(std::function<void()> onUnauthorized, std::function<void()> onAccessDenied,
                 QWidget *parent = nullptr,
                 services::TokenSource token = services::storedSessionToken(),
                 clock::Clock *clock = nullptr);
    ~RealtimePage() override;

    [[nodiscard]] bool connected() const { return socket_ != nullptr; }
    [[nodiscard]] RealtimeStatus status() const;
    // The wait before the next reconnection, in seconds.
    [[nodiscard]] int backoff() const { return backoff_; }
    // Whether a reconnection is scheduled, and when it falls due.
    [[nodiscard]] bool reconnectPending() const;
    [[nodiscard]] std::optional<QDateTime> reconnectDue() const { return reconnectDue_; }

    [[nodiscard]] const std::optional<QList<models::DesktopTheme>> &themes() const {
        return themes_;
    }
    [[nodiscard]] const std::optional<QDateTime> &asOf() const { return asOf_; }
    [[nodiscard]] const std::optional<QDateTime> &lastMessage() const { return lastMessage_; }
    [[nodiscard]] bool marketOpen() const { return marketOpen_; }
    [[nodiscard]] bool live() const { return live_; }
    [[nodiscard]] services::ThemeNews *news() const { return news_; }

    // Whether the realtime board is on show rather than the periodic page.
    [[nodiscard]] bool showingLive() const;
    // The periodic page while it stands in; null while the realtime board shows.
    [[nodiscard]] ThemeLeadersPage *periodicPage() const { return periodic_; }
    [[nodiscard]] QLabel *titleLabel() const { return title_; }
    [[nodiscard]] RealtimeStatusLine *statusLine() const { return statusLine_; }
    [[nodiscard]] ColumnPresets *columnPresets() const { return presets_; }
    [[nodiscard]] ThemeGrid *grid() const { return grid_; }
    [[nodiscard]] StarredStrip *starredStrip() const { return strip_; }

    // Takes one feed message as the socket delivers it (the benchmark's way in as well).
    void receive(const QString &text);

signals:
    // The first board is on show: a message's, or the periodic page's first load.
    void settled();
    // A message was taken.
    void messageReceived();
    // A message's board, as the feed ranked it; resumed: the first since the connection opened.
    void boardReceived(const QList<velka::models::DesktopTheme> &themes, bool marketOpen,
                       bool resumed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void connectFeed();
    void opened(net::FeedSocket *socket);
    void openFailed();
    void scheduleReconnect();
    void apply(models::RealtimeMessage message);
    void redraw();
    void markSettled();

    std::function<void()> onUnauthorized_;
    std::function<void()> onAccessDenied_;
    services::TokenSource token_;
    clock::Clock *clock_;
    services::ThemeNews *news_;

    QPointer<net::FeedSocket> socket_;
    QPointer<clock::ClockTimer> reconnectTimer_;
    std::optional<QDateTime> reconnectDue_;
    clock::ClockTimer *tickTimer_ = nullptr;
    int backoff_ = 1;
    std::optional<QList<models::DesktopTheme>> themes_;
    std::optional<QDateTime> asOf_;
    std::optional<QDateTime> lastMessage_;
    bool marketOpen_ = true;
    bool live_ = false;
    bool settled_ = false;
    bool resumed_ = true;

    QStackedLayout *stack_;
    QWidget *liveView_;
    QLabel *title_;
    RealtimeStatusLine *statusLine_;
    ColumnPresets *presets_;
    StarredStrip *strip_;
    ThemeGrid *grid_;
    QPointer<ThemeLeadersPage> periodic_;
};

} // namespace velka::desktop::board
