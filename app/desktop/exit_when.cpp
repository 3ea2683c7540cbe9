#include "exit_when.h"

namespace velka::desktop {

void installExitWhen(app::VelkaDesktopApp *, QWidget *, const QStringList &) {}

} // namespace velka::desktop
