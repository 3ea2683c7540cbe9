/*
 * Turns command-line options into behaviour for unattended runs. applyRunOptions replaces the
 * browser launcher if asked, marks the content area as unsettled and leaves the rest to a handler
 * on the root's screenSettled signal. Each time that fires, the handler may start a sign-in or
 * choose a page before it marks the area settled. State that changes between firings lives in
 * shared pointers the handler captures.
 */
#include "run_options.h"

#include "desktop/auth/desktop_auth_gate.h"
#include "desktop/browser_launcher.h"
#include "desktop/desktop_shell.h"
#include "desktop/exit_when.h"
#include "desktop/page_probe.h"
#include "desktop_app.h"
#include "method_channel.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <memory>

namespace velka::app {

namespace {

constexpr char kBrowserCommand[] = "--browser-command";
constexpr char kSignInAtStart[] = "--sign-in-at-start";
constexpr char kSignInWhenSignedOut[] = "--sign-in-when-signed-out";
constexpr char kOpenPage[] = "--open-page";
// Long enough to read the sign-in screen's notice, and no tight loop while sign-ins fail.
constexpr std::chrono::seconds kSignInAgainAfter{2};

// The value after option, or empty.
QString optionValue(const QStringList &arguments, const char *option) {
    // An option in last place has no value: with "--open-page" alone, at is 0 and the size 1, so
    // the result is empty. Otherwise the next argument is taken as it is, even if it is another
    // option.
    const qsizetype at = arguments.indexOf(QLatin1String(option));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

void markSettled(QWidget *contentArea, bool settled) {
    contentArea->setProperty(channel::kScreenSettledProperty, settled);
}

void signInIfSignedOut(desktop::auth::DesktopAuthGate *gate) {
    // Tested again because this runs after a delay, in which a sign-in may have begun or finished.
    if (gate->status() == desktop::auth::DesktopAuthGate::Status::SignedOut && !gate->busy())
        gate->signIn();
}

} // namespace

void applyRunOptions(VelkaDesktopApp *root, QWidget *contentArea, const QStringList &arguments) {
    if (const QString program = optionValue(arguments, kBrowserCommand); !program.isEmpty()) {
        desktop::setBrowserLauncher([program](const QUrl &url) {
            return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
        });
    }
    // Set before the handler is connected, so it cannot undo a settled mark.
    markSettled(contentArea, false);
    auto signInPending = std::make_shared<bool>(arguments.contains(QLatin1String(kSignInAtStart)));
    const bool signInAgain = arguments.contains(QLatin1String(kSignInWhenSignedOut));
    const QString openPage = optionValue(arguments, kOpenPage);
    // The shell the page was last chosen on: each sign-in builds a new one.
    auto openedOn = std::make_shared<QPointer<QWidget>>();
    QObject::connect(
        root, &VelkaDesktopApp::screenSettled, contentArea,
        [root, contentArea, signInPending, signInAgain, openPage, openedOn] {
            desktop::auth::DesktopAuthGate *gate = root->authGate();
            using Status = desktop::auth::DesktopAuthGate::Status;
            // Happens once per run. Returning here leaves the area unsettled until a later
            // screenSettled.
            if (*signInPending && gate->status() == Status::SignedOut) {
                *signInPending = false;
                gate->signIn();
                return;
            }
            // The gate is the timer's context, so the pending call is dropped if the gate is
            // destroyed.
            if (signInAgain && gate->status() == Status::SignedOut && !gate->busy())
                QTimer::singleShot(kSignInAgainAfter, gate, [gate] { signInIfSignedOut(gate); });
            if (auto *shell = qobject_cast<desktop::DesktopShell *>(gate->signedInScreen());
                shell != nullptr && !openPage.isEmpty() && *openedOn != shell) {
                *openedOn = shell;
                shell->select(openPage);
            }
            markSettled(contentArea, true);
        });
    desktop::installExitWhen(root, contentArea, arguments);
    desktop::installPageProbe(root, contentArea, arguments);
}

} // namespace velka::app
