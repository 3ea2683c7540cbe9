#pragma once

#include "system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace velka::providers {

// The freedesktop appearance setting: org.freedesktop.portal.Settings' "color-scheme" in
// "org.freedesktop.appearance" (1 prefers dark, 2 prefers light, 0 has no preference), read once
// and then followed through SettingChanged. No bus or no portal leaves it light.
class PortalColorScheme : public SystemColorScheme {
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.portal.Desktop";
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char kInterface[] = "org.freedesktop.portal.Settings";
    static constexpr char kNamespace[] = "org.freedesktop.appearance";
    static constexpr char kKey[] = "color-scheme";

    explicit PortalColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);

    // Whether the first answer (or the failure to get one) has come in.
    [[nodiscard]] bool isSettled() const { return settled_; }

signals:
    void settled();

private slots:
    void onSettingChanged(const QString &settingNamespace, const QString &key,
                          const QDBusVariant &value);

private:
    void apply(const QVariant &value);

    QDBusConnection bus_;
    bool settled_ = false;
};

} // namespace velka::providers
