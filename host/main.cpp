#include "first_frame_screenshot.h"
#include "main_desktop.h"

#include <QApplication>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velka"));
    QApplication::setApplicationName(QStringLiteral("Velka PC"));

    // "--screenshot FILE" is the host's own; everything else goes on to the application.
    QStringList arguments = QApplication::arguments().mid(1);
    QString screenshotPath;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot"));
        at >= 0 && at + 1 < arguments.size()) {
        screenshotPath = arguments.at(at + 1);
        arguments.remove(at, 2);
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Velka PC"));
    window.move(10, 10);
    window.resize(1280, 720);
    auto *content = new QWidget(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    if (velka::app::main(content, arguments) != 0)
        return 1;

    if (!screenshotPath.isEmpty())
        new velka::host::FirstFrameScreenshot(&window, screenshotPath);
    window.show();
    return QApplication::exec();
}
