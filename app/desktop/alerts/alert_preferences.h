#pragma once

#include "alert_rules.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

namespace velka::desktop::alerts {

// Which kinds of alert are on, one switch each in the preferences store; a missing or
// unreadable value is the kind's default.
class AlertSwitches {
public:
    AlertSwitches() = delete;

    static constexpr char kLimitUpKey[] = "desktop_alert_limit_up";
    static constexpr char kSurgeKey[] = "desktop_alert_surge";
    static constexpr char kStarredThemeKey[] = "desktop_alert_starred_theme";
    static constexpr char kTopThreeKey[] = "desktop_alert_top_three";

    static const char *keyOf(AlertKind kind);
    static AlertKinds stored();
    static void store(AlertKind kind, bool on);
};

// The alerts already given on the stored trading day, so that a restart does not repeat the
// morning's. Stored as the day ("yyyy-MM-dd") and the keys separated by spaces; keys of
// another day, or values that do not read, count as none.
class AlertLedger {
public:
    AlertLedger() = delete;

    static constexpr char kDayKey[] = "desktop_alerts_day";
    static constexpr char kSentKey[] = "desktop_alerts_sent";

    static QSet<QString> alertedOn(const QDate &day);
    // Adds the alerts' keys to the day's, starting over on a new day.
    static void record(const QDate &day, const QList<Alert> &alerts);
};

} // namespace velka::desktop::alerts
