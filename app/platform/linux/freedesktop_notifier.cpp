/*
 * Sends desktop notices with asynchronous D-Bus calls and runs a notice's callback when the user
 * activates it. The constructor subscribes to the service's signals and asks for its capabilities;
 * notices that come before the answer wait in a queue, which is then replayed through the ordinary
 * route. The answer settles the state that picks the service or the fallback. Callbacks are kept
 * under the id the service returns and leave the table on activation or closing.
 */
#include "freedesktop_notifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace velka::platform {

namespace {

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, bytes.
QVariant imageHint(const QImage &image) {
    // Fixing the format makes the constants below true for any source picture: alpha present, 8
    // bits per sample, 4 channels. A picture 64 pixels wide has a stride of 256 bytes.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(rgba.constBits()),
                           qsizetype(rgba.sizeInBytes()));
    argument.endStructure();
    return QVariant::fromValue(argument);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus,
                                         desktop::alerts::DesktopNotifier *fallback,
                                         QObject *parent)
    : DesktopNotifier(parent), bus_(std::move(bus)), fallback_(fallback) {
    // Without a bus the state is final at once and settled() is not emitted, so a caller has to
    // look at state() after construction.
    if (!bus_.isConnected()) {
        state_ = State::Absent;
        return;
    }
    bus_.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                 QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus_.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                 QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
        QStringLiteral("GetCapabilities"));
    auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            &FreedesktopNotifier::capabilitiesAnswered);
}

void FreedesktopNotifier::capabilitiesAnswered(QDBusPendingCallWatcher *call) {
    call->deleteLater();
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
        state_ = State::Absent;
    } else {
        state_ = State::Ready;
        capabilities_ = reply.value();
    }
    // The state must be set before this replay, since notify() would queue the notices again while
    // it is still Asking.
    for (auto &[notice, action] : std::exchange(early_, {}))
        notify(notice, std::move(action));
    emit settled();
}

void FreedesktopNotifier::notify(const desktop::alerts::DesktopNotice &notice,
                                 std::function<void()> onActivated) {
    switch (state_) {
    case State::Asking:
        early_.append({notice, std::move(onActivated)});
        return;
    case State::Absent:
        // The pointer also turns null when the fallback is destroyed; the notice is then dropped
        // and its callback never runs.
        if (fallback_ != nullptr)
            fallback_->notify(notice, std::move(onActivated));
        return;
    case State::Ready:
        send(notice, std::move(onActivated));
        return;
    }
}

void FreedesktopNotifier::send(const desktop::alerts::DesktopNotice &notice,
                               std::function<void()> onActivated) {
    const bool actions = capabilities_.contains(QStringLiteral("actions"));
    // Names from the service are plain text; a server that reads markup must not see tags.
    const QString body = capabilities_.contains(QStringLiteral("body-markup"))
                             ? notice.body.toHtmlEscaped()
                             : notice.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kAppIcon));
    if (!image_.isNull())
        hints.insert(QStringLiteral("image-data"), imageHint(image_));
    QDBusMessage message =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // Types and order must match the service's signature, hence the explicit uint and int. Id 0
    // asks for a new notice instead of replacing one, and -1 leaves the display time to the
    // service.
    message << QGuiApplication::applicationDisplayName() << uint(0) << QString::fromLatin1(kAppIcon)
            << notice.title << body
            << (actions ? QStringList{QLatin1String(kDefaultAction), notice.title} : QStringList())
            << hints << int(-1);
    auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, notice, action = std::move(onActivated)](QDBusPendingCallWatcher *done) mutable {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                // state_ stays Ready after a failure, so the next notice tries the service again.
                if (reply.isError()) {
                    // The service has gone since it answered (a desktop restarting it).
                    if (fallback_ != nullptr)
                        fallback_->notify(notice, std::move(action));
                } else if (action) {
                    open_.insert(reply.value(), std::move(action));
                }
            });
}

void FreedesktopNotifier::actionInvoked(uint id, const QString &action) {
    // The signal reaches every client of the service: only our own ids count.
    if (action != QLatin1String(kDefaultAction))
        return;
    // take() removes the entry before the callback runs, so a repeated signal for the same id does
    // nothing; an unknown id yields an empty function.
    if (auto run = open_.take(id))
        run();
}

// Dropping the callback unrun frees what it captured; after an activation the entry is already
// gone and this does nothing.
void FreedesktopNotifier::notificationClosed(uint id, uint) {
    open_.remove(id);
}

} // namespace velka::platform
