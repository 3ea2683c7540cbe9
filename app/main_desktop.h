#pragma once

#include "app_export.h"

#include <QStringList>

class QWidget;

namespace velka::app {

// The library's entry point. Runs the start-up sequence (font, Korean locale, deployment
// settings) and then shows the root inside contentArea. Returns 0 once the root is shown,
// non-zero when start-up failed and nothing was shown.
VELKA_APP_EXPORT int main(QWidget *contentArea, const QStringList &arguments);

} // namespace velka::app
