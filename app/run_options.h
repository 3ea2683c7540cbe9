#pragma once

#include <QStringList>

class QWidget;

namespace velka::app {

class VelkaDesktopApp;

// The options for runs without a person at the browser (the run command without a display):
//   --browser-command PROGRAM  PROGRAM plays the system browser: it gets the sign-in page's
//                              address as its one argument, started directly, no shell.
//   --sign-in-at-start         the Google sign-in starts as soon as the sign-in screen shows.
// Also marks the content area with whether root's first screen is at rest, which the host's
// screenshot waits for: not until the sign-in screen or the board has settled.
void applyRunOptions(VelkaDesktopApp *root, QWidget *contentArea, const QStringList &arguments);

} // namespace velka::app
