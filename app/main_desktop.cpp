#include "main_desktop.h"

#include "config/desktop_env.h"
#include "console_log.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "services/auth_service.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <iostream>
#include <string>

namespace velka::app {

namespace {

constexpr char kIdTokenFromStdin[] = "--sign-in-id-token-stdin";

// The demo's way in until the sign-in screen exists: an ID token from the simulator's Google
// stand-in, read from standard input (never from the command line, where other users could
// read it), exchanged for a session as the sign-in would.
void signInWithIdTokenFromStdin(VelkaDesktopApp *root) {
    std::string line;
    std::getline(std::cin, line);
    const QString idToken = QString::fromStdString(line).trimmed();
    if (idToken.isEmpty()) {
        consoleLine(QStringLiteral("❌ [Startup] no ID token on standard input"));
        return;
    }
    services::AuthService::socialLogin(
        idToken, root, [root](services::ServiceResult<services::LoginResponse> result) {
            if (!result) {
                consoleLine(QStringLiteral("❌ [Startup] sign-in failed: ") +
                            result.error().message);
                return;
            }
            root->showBoardIfSignedIn();
        });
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

    // 5. The root.
    auto *layout = new QVBoxLayout(contentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new VelkaDesktopApp(contentArea);
    layout->addWidget(root);
    if (arguments.contains(QLatin1String(kIdTokenFromStdin)))
        signInWithIdTokenFromStdin(root);
    else
        root->showBoardIfSignedIn();
    return 0;
}

} // namespace velka::app
