/*
 * Assembles the application's root widget and keeps its brightness in step with the theme mode.
 * The constructor creates the settings providers, publishes them on the root and nests the sign-in
 * gate inside the update wrapper; the gate calls back into signedInScreen() for the shell. Changes
 * of the mode and of the system's scheme both arrive in followThemeMode(), which puts the resolved
 * brightness on the scope that paintEvent() reads.
 */
#include "desktop_app.h"

#include "desktop/auth/desktop_auth_gate.h"
#include "desktop/desktop_shell.h"
#include "desktop/update/update_check.h"
#include "providers/card_settings.h"
#include "providers/starred_themes.h"
#include "providers/system_color_scheme.h"
#include "providers/theme_mode_provider.h"
#include "theme/desktop_text_scale.h"
#include "theme/theme_scope.h"
#include "widgets/overlay_host.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QTranslator>
#include <QVBoxLayout>

namespace velka::app {

bool installKoreanTranslations() {
    // The static runs the load once per process, however many roots are built, and a failed load
    // isn't tried again. The application object must exist before the first call, since it becomes
    // the translator's parent.
    static const bool installed = [] {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea),
                              QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            return false;
        }
        QCoreApplication::installTranslator(translator);
        return true;
    }();
    return installed;
}

// Members are initialised in the order the class declares them, so cardSettings_ has to be
// declared before textScale_, which is built from it.
VelkaDesktopApp::VelkaDesktopApp(QWidget *parent, desktop::UpdateFinder finder)
    : QWidget(parent), themeMode_(new providers::ThemeModeProvider(this)),
      cardSettings_(new providers::CardSettings(this)),
      starredThemes_(new providers::StarredThemes(this)),
      scope_(new theme::ThemeScope(this, theme::Brightness::Light)),
      textScale_(new theme::DesktopTextScale(this, cardSettings_)),
      overlays_(new desktop::OverlayHost(this)) {
    setObjectName(QStringLiteral("velkaDesktopApp"));
    setWindowTitle(QStringLiteral("Velka PC"));
    setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    installKoreanTranslations();

    themeMode_->publishOn(this);
    cardSettings_->publishOn(this);
    starredThemes_->publishOn(this);
    connect(themeMode_, &providers::ThemeModeProvider::changed, this,
            &VelkaDesktopApp::followThemeMode);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    gate_ = new desktop::auth::DesktopAuthGate(
        [this](std::function<void()> logout, std::function<void()> expired) {
            return signedInScreen(std::move(logout), std::move(expired));
        },
        this);
    connect(gate_, &desktop::auth::DesktopAuthGate::settled, this, &VelkaDesktopApp::screenSettled);
    // Checks run whether or not anyone is signed in.
    updateCheck_ = new desktop::UpdateCheck(gate_, std::move(finder), this);
    // Only the wrapper goes into this layout; its own layout has already taken the gate over as a
    // child.
    layout->addWidget(updateCheck_);
}

QWidget *VelkaDesktopApp::firstScreen() const {
    return updateCheck_;
}

QWidget *VelkaDesktopApp::signedInScreen(std::function<void()> logout,
                                         std::function<void()> expired) {
    // Created without a parent, so the caller of the builder has to place the shell in a widget
    // tree or delete it.
    auto *shell = new desktop::DesktopShell(std::move(logout), std::move(expired));
    connect(shell, &desktop::DesktopShell::settled, this, &VelkaDesktopApp::screenSettled);
    return shell;
}

// Defined here, where SystemColorScheme is a complete type, as deleting it through the unique_ptr
// requires.
VelkaDesktopApp::~VelkaDesktopApp() = default;

void VelkaDesktopApp::setSystemColorScheme(std::unique_ptr<providers::SystemColorScheme> source) {
    if (source == nullptr)
        return;
    // Replacing the source destroys the previous one and its connection with it. A source set here
    // also keeps followThemeMode() from creating its own.
    systemScheme_ = std::move(source);
    connect(systemScheme_.get(), &providers::SystemColorScheme::changed, this,
            &VelkaDesktopApp::followThemeMode);
    followThemeMode();
}

theme::Brightness VelkaDesktopApp::resolvedBrightness() const {
    switch (themeMode_->themeMode()) {
    case providers::ThemeMode::Dark:
        return theme::Brightness::Dark;
    case providers::ThemeMode::System:
        // followThemeMode() creates a source before it asks, so Light is the answer for calls that
        // come earlier.
        return systemScheme_ != nullptr ? systemScheme_->brightness() : theme::Brightness::Light;
    case providers::ThemeMode::Light:
        break;
    }
    return theme::Brightness::Light;
}

void VelkaDesktopApp::followThemeMode() {
    // The system's scheme is asked for (a session-bus connection on Linux) only once "system"
    // is chosen: most runs never need it, and it costs the first frame.
    if (systemScheme_ == nullptr && themeMode_->themeMode() == providers::ThemeMode::System) {
        // Created at most once by this path. Going back to Light or Dark keeps the source and its
        // connection; its changes then still arrive here but resolve to the chosen mode.
        systemScheme_ = providers::createSystemColorScheme();
        connect(systemScheme_.get(), &providers::SystemColorScheme::changed, this,
                &VelkaDesktopApp::followThemeMode);
    }
    scope_->setBrightness(resolvedBrightness());
}

void VelkaDesktopApp::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), scope_->theme().scaffoldBackground);
}

} // namespace velka::app
