#pragma once

#include "services/theme_board_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QHBoxLayout;

namespace velka::clock {
class Clock;
class ClockTimer;
} // namespace velka::clock

namespace velka::desktop {

namespace alerts {
class AlertWatcher;
}

class DesktopSidebar;
class SidebarShadow;

// The signed-in screen: the sidebar and the selected page beside it. It asks once per sign-in
// whether the account may use the realtime feed and, once it may, shows the realtime board in
// place of the periodic one.
class DesktopShell : public QWidget {
    Q_OBJECT

public:
    static inline const QString kThemesLabel = QStringLiteral("주도테마");
    static inline const QString kNightFuturesLabel = QStringLiteral("코스피 야간선물");
    static constexpr char kCollapsedKey[] = "desktop_sidebar_collapsed";
    static constexpr std::chrono::seconds kRealtimeRetry{10};

    // onLogout and onExpired: the gate's handlers. token and clock: what the pages and the
    // access check use (the stored session and the current clock by default).
    DesktopShell(std::function<void()> onLogout, std::function<void()> onExpired,
                 QWidget *parent = nullptr,
                 services::TokenSource token = services::storedSessionToken(),
                 clock::Clock *clock = nullptr);
    ~DesktopShell() override;

    [[nodiscard]] QString selected() const { return selected_; }
    void select(const QString &label);
    [[nodiscard]] bool collapsed() const { return collapsed_; }
    // Flips the sidebar and stores the new state.
    void toggleSidebar();
    [[nodiscard]] bool realtimeAllowed() const { return realtimeAllowed_; }
    // Whether a realtime access check is waiting for its retry.
    [[nodiscard]] bool realtimeRetryPending() const;

    [[nodiscard]] DesktopSidebar *sidebar() const { return sidebar_; }
    // The page on show: the realtime or periodic board, or the night futures page.
    [[nodiscard]] QWidget *page() const { return page_; }
    // What Tab visits, in order: the sidebar's toggle and entries, the page's own controls
    // (its header, then its board), and the account button last.
    [[nodiscard]] QList<QWidget *> tabStops() const;
    // Turns the boards the pages receive into desktop alerts.
    [[nodiscard]] alerts::AlertWatcher *alertWatcher() const { return alerts_; }

    // The stored collapsed state; false when absent or unreadable.
    static bool storedCollapsed();

signals:
    // The board is at rest: the first access check has answered (or failed) and the board page
    // it chose has shown its first board (or its first failure).
    void settled();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void checkRealtime();
    void realtimeDenied();
    void showPage();
    void placeShadow();
    void pageSettled();

    std::function<void()> onLogout_;
    std::function<void()> onExpired_;
    services::TokenSource token_;
    clock::Clock *clock_;

    QString selected_;
    bool collapsed_ = false;
    bool realtimeAllowed_ = false;
    bool started_ = false;
    bool accessAnswered_ = false;
    bool pageSettled_ = false;
    QPointer<clock::ClockTimer> realtimeRetry_;

    QHBoxLayout *row_;
    DesktopSidebar *sidebar_;
    SidebarShadow *shadow_;
    alerts::AlertWatcher *alerts_;
    QPointer<QWidget> page_;
};

} // namespace velka::desktop
