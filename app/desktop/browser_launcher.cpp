/*
 * Keeps one process-wide launcher in a function-local static, created on first use:
 * setBrowserLauncher replaces it, and openInBrowser calls it while it holds a function, else
 * QDesktopServices.
 */
#include "desktop/browser_launcher.h"

#include <QDesktopServices>

#include <utility>

namespace velka::desktop {

namespace {

BrowserLauncher &installedLauncher() {
    static BrowserLauncher launcher;
    return launcher;
}

} // namespace

bool openInBrowser(const QUrl &url) {
    if (const BrowserLauncher &launcher = installedLauncher())
        return launcher(url);
    return QDesktopServices::openUrl(url);
}

void setBrowserLauncher(BrowserLauncher launcher) {
    installedLauncher() = std::move(launcher);
}

} // namespace velka::desktop
