/*
 * Holds the chosen theme mode and keeps it in the preferences store as one of three words. The
 * constructor only queues loadSettings, so the mode is Light until the event loop delivers that
 * call. setThemeMode updates the mode and notifies before it writes, and a storage error in either
 * direction goes to the console and leaves the mode in memory as it is.
 */
#include "theme_mode_provider.h"

#include "common/provider_lookup.h"
#include "console_log.h"
#include "preferences_store.h"

#include <QMetaObject>
#include <QMetaType>

namespace velka::providers {

namespace {
constexpr char kScopeProperty[] = "velka.themeModeProvider";
} // namespace

ThemeMode themeModeFromString(const QString &text) {
    if (text == QLatin1String("light"))
        return ThemeMode::Light;
    if (text == QLatin1String("dark"))
        return ThemeMode::Dark;
    if (text == QLatin1String("system"))
        return ThemeMode::System;
    return ThemeMode::Light;
}

QString themeModeToString(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        return QStringLiteral("system");
    case ThemeMode::Light:
        break;
    }
    return QStringLiteral("light");
}

ThemeModeProvider::ThemeModeProvider(QObject *parent) : QObject(parent) {
    // Queued so that the creator can connect to changed before the load emits it. Qt drops the
    // call if this object is destroyed first.
    QMetaObject::invokeMethod(this, &ThemeModeProvider::loadSettings, Qt::QueuedConnection);
}

void ThemeModeProvider::loadSettings() {
    QSettings settings = openPreferences();
    const QVariant stored = settings.value(QLatin1String(kKey));
    QString error = preferencesError(settings);
    // A value that is not text (a list, bytes) was not written by us; say so, keep the mode.
    if (error.isEmpty() && stored.isValid() && stored.typeId() != QMetaType::QString)
        error = QStringLiteral("\"%1\" holds a %2, not a string")
                    .arg(QLatin1String(kKey), QLatin1String(stored.typeName()));
    if (!error.isEmpty()) {
        consoleLine(QStringLiteral("다크모드 설정 로드 실패: ") + error);
        return;
    }
    // An absent key gives an invalid variant, whose empty text maps to Light. The signal is sent
    // even when the mode stays the same.
    themeMode_ = themeModeFromString(stored.toString());
    emit changed();
}

void ThemeModeProvider::setThemeMode(ThemeMode mode) {
    if (mode == themeMode_)
        return;
    themeMode_ = mode;
    emit changed();

    QSettings settings = openPreferences();
    settings.setValue(QLatin1String(kKey), themeModeToString(mode));
    settings.sync();
    // The new mode stays in force for this run although it could not be stored.
    if (const QString error = preferencesError(settings); !error.isEmpty())
        consoleLine(QStringLiteral("다크모드 설정 저장 실패: ") + error);
}

ThemeModeProvider *ThemeModeProvider::of(const QObject *node) {
    return lookUp<ThemeModeProvider>(node, kScopeProperty);
}

void ThemeModeProvider::publishOn(QObject *owner) {
    publish(owner, kScopeProperty, this);
}

} // namespace velka::providers
