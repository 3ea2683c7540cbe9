#pragma once

#include "desktop/update/update_installation.h"
#include "models/app_update.h"
#include "widgets/overlay_host.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace velka::clock {
class ClockTimer;
}

namespace velka::desktop {

// Looks for an update; done runs once with it, or with none, unless context goes first.
using UpdateFinder = std::function<void(
    QObject *context, std::function<void(std::optional<models::AppUpdate>)> done)>;

// The application's own finder: the deployment's update locations against the running version.
UpdateFinder defaultUpdateFinder();

// An invisible wrapper around the first screen that looks for a newer version when first
// shown and every ten minutes after, and offers it in the update dialog. At start-up the
// dialog installs by itself, unless this version's installation was tried before. A version's
// dialog opens at most once per run.
class UpdateCheck : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kInterval{600};

    // Without a finder it only shows child.
    UpdateCheck(QWidget *child, UpdateFinder finder, QWidget *parent = nullptr,
                UpdateInstallation installation = UpdateInstallation::running());

    [[nodiscard]] QWidget *child() const { return child_; }
    [[nodiscard]] bool isChecking() const { return checking_; }
    [[nodiscard]] std::optional<QString> shownVersion() const { return shownVersion_; }
    // The dialog while it is open.
    [[nodiscard]] OverlayRoute *openDialog() const { return route_; }

    // One check; the start-up one may install by itself. Does nothing while one runs.
    void check(bool startup = false);

signals:
    // A check has ended, with or without a dialog.
    void checked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void found(const std::optional<models::AppUpdate> &update, bool startup);
    void finish();

    QWidget *child_;
    UpdateFinder finder_;
    UpdateInstallation installation_;
    QPointer<clock::ClockTimer> timer_;
    QPointer<OverlayRoute> route_;
    std::optional<QString> shownVersion_;
    bool checking_ = false;
};

} // namespace velka::desktop
