#include "main_desktop.h"

#include "config/desktop_env.h"
#include "console_log.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "platform/freed_memory.h"
#include "run_options.h"
#include "theme/app_images.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

namespace velka::app {

int main(QWidget *contentArea, const QStringList &arguments) {
    // 1. The toolkit: the host has created the application object.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr ||
        contentArea == nullptr)
        return 1;

    // Card pictures come and go all day: their memory goes back when they do.
    platform::keepLargeBlocksApart();

    // 2. Font, all three weights or none.
    loadFontFamily(fontFolderBesideExecutable());

    // 3. Dates and numbers are formatted the Korean way everywhere.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));

    // 4. Deployment settings.
    try {
        config::loadDesktopEnv();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("❌ [Startup] ") + QString::fromUtf8(error.what()));
        return 1;
    }

    // 5. The root, with the window icon and the options of runs without a person.
    QGuiApplication::setWindowIcon(QIcon(theme::appIconPixmap(256, 1.0)));
    auto *layout = new QVBoxLayout(contentArea);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new VelkaDesktopApp(contentArea);
    layout->addWidget(root);
    applyRunOptions(root, contentArea, arguments);
    return 0;
}

} // namespace velka::app
