#pragma once

// The real application root for UI tests: its theme, text scale, card settings and overlay
// host, shown at a size in one brightness. Needs velka_desktop.

#include "desktop_app.h"
#include "providers/theme_mode_provider.h"
#include "theme/theme_scope.h"
#include "widgets/overlay_host.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// Shown, with its stored preferences loaded, panels that appear at once and the theme switch
// finished; null when the window never showed. It looks for no updates, so that the screens
// under test have the clock to themselves.
inline std::unique_ptr<velka::app::VelkaDesktopApp>
showThemedRoot(QSize size, velka::theme::Brightness brightness) {
    auto root =
        std::make_unique<velka::app::VelkaDesktopApp>(nullptr, velka::desktop::UpdateFinder());
    root->overlayHost()->setTransitionsEnabled(false);
    root->resize(size);
    root->show();
    if (!QTest::qWaitForWindowExposed(root.get()))
        return nullptr;
    QCoreApplication::processEvents(); // the stored values load
    root->themeModeProvider()->setThemeMode(brightness == velka::theme::Brightness::Dark
                                                ? velka::providers::ThemeMode::Dark
                                                : velka::providers::ThemeMode::Light);
    root->themeScope()->transition()->finish();
    return root;
}
