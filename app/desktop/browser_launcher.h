#pragma once

#include <QUrl>

#include <functional>

namespace velka::desktop {

// Opens a URL in the system's default browser as an external application. Returns whether the
// system reported success. Tests install their own launcher so that no browser starts and
// they can play the browser themselves.
using BrowserLauncher = std::function<bool(const QUrl &)>;

// Hands url to the installed launcher; the system's (QDesktopServices) by default.
bool openInBrowser(const QUrl &url);

// Installs launcher; an empty one restores the system's.
void setBrowserLauncher(BrowserLauncher launcher);

} // namespace velka::desktop
