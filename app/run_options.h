#pragma once

#include <QStringList>

class QWidget;

namespace velka::app {

class VelkaDesktopApp;

// The options for runs without a person at the browser (the run command without a display):
//   --browser-command PROGRAM  PROGRAM plays the system browser: it gets the sign-in page's
//                              address as its one argument, started directly, no shell.
//   --sign-in-at-start         the Google sign-in starts as soon as the sign-in screen shows.
//   --sign-in-when-signed-out  the same, every time the sign-in screen comes to rest (after an
//                              expiry too), a moment later so that its notice is seen.
//   --open-page LABEL          once signed in, the sidebar's page LABEL is chosen.
//   --probe FILE               what the run shows, as JSON lines, for tests from outside;
//   --probe-shots DIR          with pictures of each page it comes to (see page_probe.h).
// Also marks the content area with whether root's first screen is at rest, which the host's
// screenshot waits for: not until the sign-in screen or the board has settled.
void applyRunOptions(VelkaDesktopApp *root, QWidget *contentArea, const QStringList &arguments);

} // namespace velka::app
