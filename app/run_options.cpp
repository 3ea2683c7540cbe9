#include "run_options.h"

#include "desktop/auth/desktop_auth_gate.h"
#include "desktop/browser_launcher.h"
#include "desktop_app.h"
#include "method_channel.h"

#include <QProcess>
#include <QUrl>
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

void markSettled(QWidget *contentArea, bool settled) {
    contentArea->setProperty(channel::kScreenSettledProperty, settled);
}

} // namespace

void applyRunOptions(VelkaDesktopApp *root, QWidget *contentArea, const QStringList &arguments) {
    if (const QString program = optionValue(arguments, kBrowserCommand); !program.isEmpty()) {
        desktop::setBrowserLauncher([program](const QUrl &url) {
            return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
        });
    }
    markSettled(contentArea, false);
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
}

} // namespace velka::app
