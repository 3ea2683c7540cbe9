#pragma once

#include <QSettings>
#include <QString>

namespace velka::providers {

// The per-user preferences store every preference object reads and writes: the registry on
// Windows, an INI file in the XDG config folder elsewhere.
inline constexpr char kPreferencesOrganization[] = "Velka";
inline constexpr char kPreferencesApplication[] = "Velka PC";

inline QSettings::Format preferencesFormat() {
    return QSettings::NativeFormat;
}

inline QSettings openPreferences() {
    return QSettings(preferencesFormat(), QSettings::UserScope,
                     QLatin1String(kPreferencesOrganization),
                     QLatin1String(kPreferencesApplication));
}

// Why the store failed, for console lines; empty when it did not.
QString preferencesError(const QSettings &settings);

} // namespace velka::providers
