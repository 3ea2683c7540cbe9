#pragma once

class QObject;

namespace velka::desktop::alerts {

class DesktopNotifier;

// The notifier of this desktop: the notification service on the session bus on Linux, with
// the system tray's messages where no service answers; the tray's messages elsewhere.
DesktopNotifier *createSystemNotifier(QObject *parent = nullptr);

} // namespace velka::desktop::alerts
