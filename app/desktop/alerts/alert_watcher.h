#pragma once

#include "alert_rules.h"
#include "services/theme_board_service.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace velka::clock {
class Clock;
class ClockTimer;
} // namespace velka::clock

namespace velka::desktop::alerts {

class DesktopNotifier;

// Takes each board the client receives, finds what is worth an alert and hands it to the
// notifier, paced and remembered for the trading day. A click on a notification brings the
// window to the front and opens the theme's stocks panel over `context`.
class AlertWatcher : public QObject {
    Q_OBJECT

public:
    using StarredSource = std::function<QSet<qint64>()>;

    // notifier: taken over (parented to the watcher). starred: the starred theme ids, asked on
    // every board (none when empty).
    AlertWatcher(QWidget *context, DesktopNotifier *notifier, clock::Clock *clock = nullptr,
                 services::TokenSource token = services::storedSessionToken(),
                 StarredSource starred = {});

    [[nodiscard]] DesktopNotifier *notifier() const { return notifier_; }
    // Takes over notifier in place of the current one, which goes (tests watch the shell's).
    void setNotifier(DesktopNotifier *notifier);

    // The next board is a first board (a new page, a new sign-in).
    void restart();

    // A feed message's board; resumed: the first since the connection opened.
    void takeFeedBoard(const QList<models::DesktopTheme> &themes, bool marketOpen, bool resumed);
    // A periodic board; it counts as live only when its prices are of today's trading day.
    void takePeriodicBoard(const QList<models::DesktopTheme> &themes,
                           const std::optional<QDateTime> &asOf, bool resumed);

    // Opens what a click on the alert opens.
    void openAlert(const Alert &alert);

signals:
    // Alerts were found in a board (before pacing).
    void alertsFound(const QList<velka::desktop::alerts::Alert> &alerts);

private:
    void take(const QList<models::DesktopTheme> &themes, bool marketOpen, bool resumed);
    void flush();

    QPointer<QWidget> context_;
    DesktopNotifier *notifier_;
    clock::Clock *clock_;
    services::TokenSource token_;
    StarredSource starred_;

    std::optional<QList<models::DesktopTheme>> previous_;
    QDate alertedDay_;
    QSet<QString> alerted_;
    AlertPacer pacer_;
    QPointer<clock::ClockTimer> flushTimer_;
};

} // namespace velka::desktop::alerts
