#pragma once

#include "common/brightness.h"
#include "desktop/update/update_check.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace velka::providers {
class CardSettings;
class StarredThemes;
class SystemColorScheme;
class ThemeModeProvider;
} // namespace velka::providers

namespace velka::theme {
class DesktopTextScale;
class ThemeScope;
} // namespace velka::theme

namespace velka::desktop {
class OverlayHost;
} // namespace velka::desktop

namespace velka::desktop::auth {
class DesktopAuthGate;
}

namespace velka::app {

// The root of the user interface. It owns the two appearance preference objects and the
// starred themes that every screen below can find, the light and dark themes with their animated
// switch, the Korean locale and Qt's Korean texts, the text scale for every screen and dialog, the
// overlay that panels and dialogs open on, and the first screen: the update check around the
// sign-in gate, which shows the shell once signed in.
class VelkaDesktopApp : public QWidget {
    Q_OBJECT

public:
    // finder looks for updates; none gives a root that never checks (tests of other screens).
    explicit VelkaDesktopApp(QWidget *parent = nullptr,
                             desktop::UpdateFinder finder = desktop::defaultUpdateFinder());
    ~VelkaDesktopApp() override;

    [[nodiscard]] providers::ThemeModeProvider *themeModeProvider() const { return themeMode_; }
    [[nodiscard]] providers::CardSettings *cardSettings() const { return cardSettings_; }
    [[nodiscard]] providers::StarredThemes *starredThemes() const { return starredThemes_; }
    // None until the theme mode is "system" for the first time (or a test sets one).
    [[nodiscard]] providers::SystemColorScheme *systemColorScheme() const {
        return systemScheme_.get();
    }
    [[nodiscard]] theme::ThemeScope *themeScope() const { return scope_; }
    [[nodiscard]] theme::DesktopTextScale *textScale() const { return textScale_; }
    [[nodiscard]] desktop::OverlayHost *overlayHost() const { return overlays_; }
    // The update check, wrapped around the sign-in gate.
    [[nodiscard]] QWidget *firstScreen() const;
    [[nodiscard]] desktop::UpdateCheck *updateCheck() const { return updateCheck_; }
    [[nodiscard]] desktop::auth::DesktopAuthGate *authGate() const { return gate_; }

    // What "system" resolves to comes from here; tests put their own source in.
    void setSystemColorScheme(std::unique_ptr<providers::SystemColorScheme> source);

    // The brightness the chosen mode means now.
    [[nodiscard]] theme::Brightness resolvedBrightness() const;

signals:
    // The first screen has come to rest: the sign-in screen with nothing running, or the
    // board after a load.
    void screenSettled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followThemeMode();
    // What the gate shows once signed in.
    QWidget *signedInScreen(std::function<void()> logout, std::function<void()> expired);

    providers::ThemeModeProvider *themeMode_;
    providers::CardSettings *cardSettings_;
    providers::StarredThemes *starredThemes_;
    std::unique_ptr<providers::SystemColorScheme> systemScheme_;
    theme::ThemeScope *scope_;
    theme::DesktopTextScale *textScale_;
    desktop::OverlayHost *overlays_;
    desktop::auth::DesktopAuthGate *gate_ = nullptr;
    desktop::UpdateCheck *updateCheck_ = nullptr;
};

// Installs Qt's Korean texts for its own controls (qtbase_ko), once per process. Returns
// whether they were found.
bool installKoreanTranslations();

} // namespace velka::app
