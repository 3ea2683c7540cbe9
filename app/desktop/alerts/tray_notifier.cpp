#include "tray_notifier.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace velka::desktop::alerts {

TrayNotifier::TrayNotifier(QObject *parent) : DesktopNotifier(parent) {}

void TrayNotifier::notify(const DesktopNotice &notice, std::function<void()> onActivated) {
    // The message needs a visible icon to hang from; it appears with the first alert only.
    if (tray_ == nullptr) {
        tray_ = new QSystemTrayIcon(QGuiApplication::windowIcon(), this);
        tray_->setToolTip(QGuiApplication::applicationDisplayName());
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
            if (auto action = std::exchange(onActivated_, nullptr))
                action();
        });
        tray_->show();
    }
    onActivated_ = std::move(onActivated);
    tray_->showMessage(notice.title, notice.body, QGuiApplication::windowIcon());
}

} // namespace velka::desktop::alerts
