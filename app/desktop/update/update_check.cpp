/*
 * Runs the repeated search for a newer version and turns a result into one open dialog. The first
 * show starts the timer and the start-up check; check() gives the finder a callback into found(),
 * which either ends the check or opens a dialog and waits for it to close. checking_ stays set
 * over that whole span, so timer ticks that fall while a dialog is open do nothing. Each path has
 * to reach finish(), or no later check could run.
 */
#include "update_check.h"

#include "clock/clock.h"
#include "console_log.h"
#include "desktop/update/update_dialog.h"
#include "providers/preferences_store.h"
#include "services/update_finder.h"
#include "widgets/overlay_host.h"

#include <QVBoxLayout>

namespace velka::desktop {

UpdateFinder defaultUpdateFinder() {
    return [](QObject *context, std::function<void(std::optional<models::AppUpdate>)> done) {
        services::findUpdate(context, std::move(done));
    };
}

UpdateCheck::UpdateCheck(QWidget *child, UpdateFinder finder, QWidget *parent,
                         UpdateInstallation installation)
    : QWidget(parent), child_(child), finder_(std::move(finder)),
      installation_(std::move(installation)) {
    setObjectName(QStringLiteral("updateCheck"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_ != nullptr)
        layout->addWidget(child_);
}

void UpdateCheck::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events come again after each hide. A live timer marks that the first one is past, so
    // later shows add neither a second timer nor another start-up check.
    if (timer_ != nullptr || !finder_)
        return;
    // The timer belongs to this wrapper, so removing the wrapper ends it.
    timer_ = clock::currentClock().every(kInterval, this, [this] { check(); });
    check(true);
}

void UpdateCheck::check(bool startup) {
    if (checking_ || !finder_)
        return;
    // Set before the finder is called: one that answers at once reaches finish() inside this call,
    // and setting the flag afterwards would leave it stuck.
    checking_ = true;
    finder_(this,
            [this, startup](std::optional<models::AppUpdate> update) { found(update, startup); });
}

void UpdateCheck::found(const std::optional<models::AppUpdate> &update, bool startup) {
    if (startup)
        consoleLine(update ? QStringLiteral("🔄 [Update] %1 runs; %2 is offered")
                                 .arg(services::runningVersion(), update->version)
                           : QStringLiteral("🔄 [Update] %1 runs; no newer version")
                                 .arg(services::runningVersion()));
    if (!update || update->version == shownVersion_)
        return finish();

    bool autoStart = false;
    if (startup) {
        // With 1.4.0 stored as attempted, an offer of 1.4.0 opens as a question, while 1.5.0
        // starts installing at once. Without this, an installation that fails would start itself
        // again at each launch. If the record can't be read, no dialog opens and shownVersion_
        // stays as it was, so a timer check can still ask.
        const QSettings preferences = providers::openPreferences();
        const QVariant attempted = preferences.value(QLatin1String(kUpdateAttemptedKey));
        if (const QString why = providers::preferencesError(preferences); !why.isEmpty()) {
            consoleLine(QStringLiteral("❌ [Update] Preferences unreadable: ") + why);
            return finish();
        }
        autoStart = attempted.toString() != update->version;
    }

    route_ = UpdateDialog::open(this, *update, autoStart, installation_);
    if (route_ == nullptr)
        return finish();
    // Only a dialog that really opened counts as offered; otherwise a later check offers it.
    shownVersion_ = update->version;
    connect(route_, &OverlayRoute::closed, this, [this] { finish(); });
}

void UpdateCheck::finish() {
    checking_ = false;
    emit checked();
}

} // namespace velka::desktop
