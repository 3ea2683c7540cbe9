/*
 * Asks the desktop portal over D-Bus for the colour preference and turns it into a light or dark
 * brightness. The constructor subscribes to changes, then sends one asynchronous Read; the reply
 * and later signals both end in apply, which unwraps the value. The reply is handled only once the
 * event loop runs.
 */
#include "portal_color_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velka::providers {

namespace {

// Portals before version 2 of the interface wrap the answer of Read in one more variant.
QVariant unwrap(QVariant value) {
    // A variant holding a variant holding 1 takes one more pass than a plain one; the cap of four
    // bounds the work on nested input.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalColorScheme::PortalColorScheme(const QDBusConnection &bus, QObject *parent)
    : SystemColorScheme(parent), bus_(bus) {
    if (!bus_.isConnected()) {
        // No signal here, since nothing can be connected during construction; callers check
        // isSettled() first.
        settled_ = true;
        return;
    }
    // Subscribing before the Read keeps a change made in between from being missed.
    bus_.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                 QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Read"));
    call << QLatin1String(kNamespace) << QLatin1String(kKey);
    // Asked without waiting: a portal that hangs must not hold up the first frame.
    constexpr int kTimeoutMs = 3000;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (!reply.isError())
                    apply(reply.argumentAt<0>().variant());
                finished->deleteLater();
                // Set on errors too, and before the signal, so its receivers already see
                // isSettled() as true.
                settled_ = true;
                emit settled();
            });
}

void PortalColorScheme::onSettingChanged(const QString &settingNamespace, const QString &key,
                                         const QDBusVariant &value) {
    if (settingNamespace == QLatin1String(kNamespace) && key == QLatin1String(kKey))
        apply(value.variant());
}

void PortalColorScheme::apply(const QVariant &value) {
    const QVariant scheme = unwrap(value);
    bool ok = false;
    const uint preference = scheme.toUInt(&ok);
    // 1 gives Dark; 0, 2 and anything that is not a number give Light.
    setBrightness(ok && preference == 1 ? theme::Brightness::Dark : theme::Brightness::Light);
}

std::unique_ptr<SystemColorScheme> createSystemColorScheme(QObject *parent) {
    return std::make_unique<PortalColorScheme>(QDBusConnection::sessionBus(), parent);
}

} // namespace velka::providers
