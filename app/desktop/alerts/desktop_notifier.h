#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace velka::desktop::alerts {

// One desktop notification: plain texts (names from the service are never markup).
struct DesktopNotice {
    QString title;
    QString body;
};

// Shows notifications outside the window, through whatever the desktop offers. onActivated
// runs at most once, when the user clicks the notification.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void notify(const DesktopNotice &notice, std::function<void()> onActivated) = 0;
};

} // namespace velka::desktop::alerts
