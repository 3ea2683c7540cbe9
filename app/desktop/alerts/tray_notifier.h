#pragma once

#include "desktop_notifier.h"

class QSystemTrayIcon;

namespace velka::desktop::alerts {

// The portable way: a balloon or toast from an icon in the system tray (Windows, and Linux
// without a notification service). Only the latest message can be clicked.
class TrayNotifier : public DesktopNotifier {
    Q_OBJECT

public:
    explicit TrayNotifier(QObject *parent = nullptr);

    void notify(const DesktopNotice &notice, std::function<void()> onActivated) override;

    // Null until the first notice.
    [[nodiscard]] QSystemTrayIcon *trayIcon() const { return tray_; }

private:
    QSystemTrayIcon *tray_ = nullptr;
    std::function<void()> onActivated_;
    bool toldUnavailable_ = false;
};

} // namespace velka::desktop::alerts
