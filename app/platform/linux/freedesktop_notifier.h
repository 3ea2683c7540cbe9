#pragma once

#include "desktop/alerts/desktop_notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace velka::platform {

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). It asks the service's capabilities first: a "default" action is offered
// only where actions are supported, and the body is escaped where the service reads markup.
// While no service answers, and for a notice the service fails, notices go to the fallback.
class FreedesktopNotifier : public desktop::alerts::DesktopNotifier {
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";
    static constexpr char kAppIcon[] = "kr.velka.pc"; // the installed icon's name
    static constexpr char kDefaultAction[] = "default";

    enum class State { Asking, Ready, Absent };

    // fallback: where notices go without a service (may be null: they are dropped).
    explicit FreedesktopNotifier(QDBusConnection bus,
                                 desktop::alerts::DesktopNotifier *fallback = nullptr,
                                 QObject *parent = nullptr);

    void notify(const desktop::alerts::DesktopNotice &notice,
                std::function<void()> onActivated) override;

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const QStringList &capabilities() const { return capabilities_; }

    // The picture sent along as the "image-data" hint, for a server that cannot find the
    // named icon (a run from the build folder).
    void setImage(const QImage &image) { image_ = image; }

signals:
    // The capabilities have been asked: the service answered (Ready) or not (Absent).
    void settled();

private slots:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    void capabilitiesAnswered(QDBusPendingCallWatcher *call);
    void send(const desktop::alerts::DesktopNotice &notice, std::function<void()> onActivated);

    QDBusConnection bus_;
    QPointer<desktop::alerts::DesktopNotifier> fallback_;
    State state_ = State::Asking;
    QStringList capabilities_;
    QImage image_;
    // Notices that came while the capabilities were being asked.
    QList<std::pair<desktop::alerts::DesktopNotice, std::function<void()>>> early_;
    QHash<uint, std::function<void()>> open_; // by the service's notification id
};

} // namespace velka::platform
