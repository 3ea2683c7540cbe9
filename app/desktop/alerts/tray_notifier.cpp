#include "tray_notifier.h"

#include "console_log.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace velka::desktop::alerts {

TrayNotifier::TrayNotifier(QObject *parent) : DesktopNotifier(parent) {}

void TrayNotifier::notify(const DesktopNotice &notice, std::function<void()> onActivated) {
    // Without a tray (a bare X server, the offscreen platform) Qt's icon has nothing to hang
    // from and only complains: the notice has nowhere to go, which is said once.
    if (tray_ == nullptr && !QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!toldUnavailable_) {
            toldUnavailable_ = true;
            consoleLine(QStringLiteral("⚠️ [알림] 알림 서비스도 시스템 트레이도 없어 알림을 "
                                       "띄우지 못합니다"));
        }
        return;
    }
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
