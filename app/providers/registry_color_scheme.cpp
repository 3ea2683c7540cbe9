#include "registry_color_scheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>

namespace velka::providers {

RegistryColorScheme::RegistryColorScheme(QObject *parent) : SystemColorScheme(parent) {
    read();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool RegistryColorScheme::eventFilter(QObject *watched, QEvent *event) {
    // Windows broadcasts a settings change when the app mode flips; Qt hands it to every window
    // as a theme change.
    if (event->type() == QEvent::ThemeChange && watched->isWindowType())
        read();
    return SystemColorScheme::eventFilter(watched, event);
}

void RegistryColorScheme::read() {
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    bool ok = false;
    const int useLight = personalize.value(QStringLiteral("AppsUseLightTheme")).toInt(&ok);
    setBrightness(ok && useLight == 0 ? theme::Brightness::Dark : theme::Brightness::Light);
}

std::unique_ptr<SystemColorScheme> createSystemColorScheme(QObject *parent) {
    return std::make_unique<RegistryColorScheme>(parent);
}

} // namespace velka::providers
