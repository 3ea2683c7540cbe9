#include "main_desktop.h"

#include "config/desktop_env.h"
#include "console_log.h"
#include "desktop/auth/desktop_auth_gate.h"
#include "desktop/browser_launcher.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "method_channel.h"
#include "theme/app_images.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace velka::app {

namespace {

constexpr char kBrowserCommand[] = "--browser-command";
constexpr char kSignInAtStart[] = "--sign-in-at-start";

// The value after option, or empty.
QString optionValue(const QStringList &arguments, const char *option) {
    const qsizetype at = arguments.indexOf(QLatin1String(option));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// Tells the host, through the content area it gave us, whether the screen is at rest, so
// that a screenshot shows a finished screen rather than a spinner.
void markSettled(QWidget *contentArea, bool settled) {
    contentArea->setProperty(channel::kScreenSettledProperty, settled);
}

} // namespace

int main(QWidget *contentArea, const QStringList &arguments) {
    // 1. The toolkit: the host has created the application object.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr ||
        contentArea == nullptr)
        return 1;

    // 2. Font, all three weights or none.
    loadFontFamily(fontFolderBesideExecutable());

    // 3. Dates and numbers are formatted the Korean way everywhere.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));

    // 4. Deployment settings.
    try {
        config::loadDesktopEnv();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("❌ [Startup] ") + QString::fromUtf8(error.what()));
        return 1;
    }

    // 5. The root. Two options for runs without a person at the browser: a program that
    // plays the browser (given the sign-in page's address as its one argument, no shell), and
    // a sign-in started as soon as the sign-in screen shows.
    if (const QString program = optionValue(arguments, kBrowserCommand); !program.isEmpty()) {
        desktop::setBrowserLauncher([program](const QUrl &url) {
            return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
        });
    }
    markSettled(contentArea, false);
    QGuiApplication::setWindowIcon(QIcon(theme::appIconPixmap(256, 1.0)));
    auto *layout = new QVBoxLayout(contentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new VelkaDesktopApp(contentArea);
    layout->addWidget(root);
    auto signInPending = std::make_shared<bool>(arguments.contains(QLatin1String(kSignInAtStart)));
    QObject::connect(root, &VelkaDesktopApp::screenSettled, contentArea,
                     [root, contentArea, signInPending] {
                         desktop::auth::DesktopAuthGate *gate = root->authGate();
                         if (*signInPending &&
                             gate->status() == desktop::auth::DesktopAuthGate::Status::SignedOut) {
                             *signInPending = false;
                             gate->signIn();
                             return;
                         }
                         markSettled(contentArea, true);
                     });
    return 0;
}

} // namespace velka::app
