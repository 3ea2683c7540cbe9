/*
 * Maps a QSettings status to text that names the store's file or registry path.
 */
#include "preferences_store.h"

namespace velka::providers {

QString preferencesError(const QSettings &settings) {
    switch (settings.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("cannot access %1").arg(settings.fileName());
    case QSettings::FormatError:
        return QStringLiteral("malformed %1").arg(settings.fileName());
    }
    // Reached only for a status outside the three cases above.
    return QStringLiteral("unknown error");
}

} // namespace velka::providers
