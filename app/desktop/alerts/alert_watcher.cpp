/*
 * Turns successive boards into desktop notifications. Feed and periodic boards both end in take(),
 * which compares the new board with the one kept from the call before, records the alerts it finds
 * and passes them to the pacer. flush() then shows one batch, or sets a timer that calls it again
 * when the gap is over. A click on the notification comes back through openAlert().
 */
#include "alert_watcher.h"

#include "alert_preferences.h"
#include "clock/clock.h"
#include "desktop/board/theme_stocks_panel.h"
#include "desktop/window_fitting.h"
#include "desktop_notifier.h"
#include "providers/card_settings.h"

#include <QSet>

namespace velka::desktop::alerts {

AlertWatcher::AlertWatcher(QWidget *context, DesktopNotifier *notifier, clock::Clock *clock,
                           services::TokenSource token, StarredSource starred)
    : QObject(context), context_(context), notifier_(notifier),
      clock_(clock != nullptr ? clock : &clock::currentClock()), token_(std::move(token)),
      starred_(std::move(starred)) {
    notifier_->setParent(this);
}

void AlertWatcher::setNotifier(DesktopNotifier *notifier) {
    delete notifier_;
    notifier_ = notifier;
    notifier_->setParent(this);
}

void AlertWatcher::restart() {
    previous_.reset();
}

void AlertWatcher::takeFeedBoard(const QList<models::DesktopTheme> &themes, bool marketOpen,
                                 bool resumed) {
    take(themes, marketOpen, resumed);
}

void AlertWatcher::takePeriodicBoard(const QList<models::DesktopTheme> &themes,
                                     const std::optional<QDateTime> &asOf, bool resumed) {
    // The board's answer does not say whether the market is open; prices of an earlier day
    // are the last session's snapshot.
    const bool live = asOf && tradingDay(*asOf) == tradingDay(clock_->now());
    take(themes, live, resumed);
}

void AlertWatcher::take(const QList<models::DesktopTheme> &themes, bool marketOpen, bool resumed) {
    // Neither a snapshot nor an empty board is a baseline: against them everything would be
    // new, so the first live board after them is the state.
    BoardUpdate update{resumed ? std::nullopt : previous_, themes, marketOpen};
    // update already holds its copy of the old board, so the baseline can move on before the early
    // returns below.
    if (marketOpen && !themes.isEmpty())
        previous_ = themes;
    else
        previous_.reset();
    if (!update.before || !update.marketOpen)
        return;

    const QDate day = tradingDay(clock_->now());
    // alertedDay_ starts as a null date, so the first comparison loads the ledger too; later ones
    // do so only when the date in Korea changes.
    if (day != alertedDay_) {
        alertedDay_ = day;
        alerted_ = AlertLedger::alertedOn(day);
    }
    const providers::CardSettings *cards = providers::CardSettings::of(context_);
    const AlertContext context{
        .starred = starred_ ? starred_() : QSet<qint64>(),
        .enabled = AlertSwitches::stored(),
        .alreadyAlerted = alerted_,
        .stocksPerCard = cards != nullptr ? cards->stocksPerCard()
                                          : providers::CardSettings::kDefaultStocksPerCard,
    };
    const QList<Alert> alerts = findAlerts(update, context);
    if (alerts.isEmpty())
        return;
    // The keys count as alerted from here, even while the alerts still wait in the pacer, so the
    // next board cannot raise them again.
    for (const Alert &alert : alerts)
        alerted_.insert(alert.key);
    AlertLedger::record(day, alerts);
    emit alertsFound(alerts);
    pacer_.add(alerts);
    flush();
}

void AlertWatcher::flush() {
    const QDateTime now = clock_->now();
    if (const std::optional<AlertPacer::Batch> batch = pacer_.take(now)) {
        notifier_->notify({AlertPacer::batchTitle(*batch), batch->first.body},
                          [this, alert = batch->first] { openAlert(alert); });
        return;
    }
    // A running timer already covers whatever waits: after a notification at 10:00:00, an alert at
    // 10:00:02 sets a 3-second timer, and one at 10:00:04 just joins the batch.
    const std::optional<QDateTime> due = pacer_.due();
    if (!due || (flushTimer_ != nullptr && flushTimer_->isActive()))
        return;
    const std::chrono::milliseconds wait{qMax<qint64>(0, now.msecsTo(*due))};
    flushTimer_ = clock_->singleShot(wait, this, [this] { flush(); });
}

void AlertWatcher::openAlert(const Alert &alert) {
    // A QPointer reads null once the window is destroyed, which may happen before the click.
    if (context_ == nullptr)
        return;
    activateAppWindow(context_);
    if (alert.themeId)
        board::showThemeStocksPanel(
            context_, QSet<QString>(alert.codesOnCard.begin(), alert.codesOnCard.end()),
            *alert.themeId, alert.themeName, token_);
}

} // namespace velka::desktop::alerts
