#pragma once

#include <QStringList>

class QWidget;

namespace velka::app {
class VelkaDesktopApp;
}

namespace velka::desktop {

// Ends the run (exit code 0) on the turn after the first frame on the screen that shows what
// the command line names, for measuring start-up from outside:
//   --exit-when-settled  the content area marked settled (the sign-in screen, or the board
//                        of a stored session);
//   --exit-when-live     the realtime board, its status line painted as "실시간".
// Exit code 2 when that frame has not come within a minute. Without either, nothing runs.
void installExitWhen(app::VelkaDesktopApp *root, QWidget *contentArea,
                     const QStringList &arguments);

} // namespace velka::desktop
