/*
 * Picks the notifier at compile time: on Linux a session-bus one that is given a tray notifier,
 * elsewhere the tray one alone.
 */
#include "system_notifier.h"

#include <QtGlobal>

#include "theme/app_images.h"
#include "tray_notifier.h"

#ifdef Q_OS_LINUX
#include "platform/linux/freedesktop_notifier.h"
#endif

namespace velka::desktop::alerts {

DesktopNotifier *createSystemNotifier(QObject *parent) {
#ifdef Q_OS_LINUX
    auto *tray = new TrayNotifier;
    auto *notifier = new platform::FreedesktopNotifier(QDBusConnection::sessionBus(), tray, parent);
    // The constructor needed the tray first; adopting it here ties its life to the notifier.
    tray->setParent(notifier);
    notifier->setImage(theme::appIconPixmap(64, 1.0).toImage());
    return notifier;
#else
    return new TrayNotifier(parent);
#endif
}

} // namespace velka::desktop::alerts
