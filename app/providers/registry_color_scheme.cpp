#include "registry_color_scheme.h"

#include "platform/win32/personalization.h"

#include <QCoreApplication>
#include <QEvent>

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
    // Light unless the user chose dark; an unreadable choice counts as light.
    const std::optional<bool> light = platform::win32::appsUseLightTheme();
    setBrightness(light && !*light ? theme::Brightness::Dark : theme::Brightness::Light);
}

std::unique_ptr<SystemColorScheme> createSystemColorScheme(QObject *parent) {
    return std::make_unique<RegistryColorScheme>(parent);
}

} // namespace velka::providers
