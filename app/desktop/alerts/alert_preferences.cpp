/*
 * Keeps the alert switches and the list of alerts already given in the preferences store. Every
 * call opens the store anew and nothing is cached here, so a read reflects what was last written.
 * Unreadable values never fail: a switch falls back to its default and the ledger to an empty set.
 */
#include "alert_preferences.h"

#include "providers/preferences_store.h"

#include <QSettings>

namespace velka::desktop::alerts {

namespace {

constexpr AlertKind kKinds[] = {AlertKind::LimitUp, AlertKind::Surge, AlertKind::StarredTheme,
                                AlertKind::TopThree};

// A boolean as stored: a registry or INI boolean, or the INI's "true" / "false".
std::optional<bool> storedBool(const QVariant &value) {
    // An INI file hands booleans back as text, so both forms are read. Text must match exactly:
    // "True" or "1" gives none, and the caller then uses the default.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    if (value.toString() == QLatin1String("true"))
        return true;
    if (value.toString() == QLatin1String("false"))
        return false;
    return std::nullopt;
}

QString dayText(const QDate &day) {
    return day.toString(Qt::ISODate);
}

} // namespace

const char *AlertSwitches::keyOf(AlertKind kind) {
    switch (kind) {
    case AlertKind::LimitUp:
        return kLimitUpKey;
    case AlertKind::Surge:
        return kSurgeKey;
    case AlertKind::StarredTheme:
        return kStarredThemeKey;
    case AlertKind::TopThree:
        return kTopThreeKey;
    }
    return kLimitUpKey;
}

AlertKinds AlertSwitches::stored() {
    const QSettings settings = providers::openPreferences();
    AlertKinds kinds;
    for (const AlertKind kind : kKinds) {
        const std::optional<bool> on = storedBool(settings.value(QLatin1String(keyOf(kind))));
        // Each kind falls back on its own, so one bad value leaves the other switches as stored.
        kinds.setFlag(kind, on.value_or(kDefaultAlertKinds.testFlag(kind)));
    }
    return kinds;
}

void AlertSwitches::store(AlertKind kind, bool on) {
    // A failed write keeps the switch for this dialog only; nothing else depends on it.
    QSettings settings = providers::openPreferences();
    settings.setValue(QLatin1String(keyOf(kind)), on);
    settings.sync();
}

QSet<QString> AlertLedger::alertedOn(const QDate &day) {
    const QSettings settings = providers::openPreferences();
    const QVariant storedDay = settings.value(QLatin1String(kDayKey));
    const QVariant sent = settings.value(QLatin1String(kSentKey));
    // The keys count only together with their day; a mismatch makes the whole list empty, which is
    // how a new day starts over.
    if (storedDay.typeId() != QMetaType::QString || storedDay.toString() != dayText(day) ||
        sent.typeId() != QMetaType::QString)
        return {};
    QSet<QString> keys;
    for (const QString &key : sent.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (isAlertKey(key))
            keys.insert(key);
    return keys;
}

void AlertLedger::record(const QDate &day, const QList<Alert> &alerts) {
    // With nothing to add, the stored day and keys stay untouched, even if day is a new one.
    if (alerts.isEmpty())
        return;
    // Merges with what is stored for the same day: "1:A 2:B" plus alerts 2:B and 4:t7 becomes "1:A
    // 2:B 4:t7". For another day alertedOn() returns nothing, so the old keys are overwritten.
    QStringList keys = alertedOn(day).values();
    for (const Alert &alert : alerts)
        if (!keys.contains(alert.key))
            keys << alert.key;
    // A set has no fixed order; sorting makes the same keys always give the same text.
    keys.sort();
    QSettings settings = providers::openPreferences();
    settings.setValue(QLatin1String(kDayKey), dayText(day));
    settings.setValue(QLatin1String(kSentKey), keys.join(QLatin1Char(' ')));
    settings.sync();
}

} // namespace velka::desktop::alerts
