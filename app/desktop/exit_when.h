#pragma once

#include <QStringList>

class QWidget;

namespace velka::app {
class VelkaDesktopApp;
}

namespace velka::desktop {

// Ends the run once a condition named on the command line holds.
void installExitWhen(app::VelkaDesktopApp *root, QWidget *contentArea,
                     const QStringList &arguments);

} // namespace velka::desktop
