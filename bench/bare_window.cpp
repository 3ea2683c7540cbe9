// The yardstick for bench_startup: the least a Qt Widgets program does to show the product's
// window size with one Korean label in the product's font files, quitting after its first
// frame exactly as `velka --exit-after-first-frame` does.

#include "first_frame_exit.h"
#include "host_window.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);

    // The same three files the product registers, from the same place beside the program.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/data/fonts");
    QString family;
    for (const char *weight : {"Regular", "Medium", "Bold"}) {
        const int id =
            QFontDatabase::addApplicationFont(folder + QStringLiteral("/NotoSansKR-") +
                                              QLatin1String(weight) + QStringLiteral(".ttf"));
        if (id < 0)
            return 1;
        family = QFontDatabase::applicationFontFamilies(id).value(0);
    }

    QLabel label(QStringLiteral("벨카"));
    label.setAlignment(Qt::AlignCenter);
    QFont font(family);
    font.setPixelSize(16);
    label.setFont(font);
    label.resize(velka::host::HostWindow::kDefaultWidth, velka::host::HostWindow::kDefaultHeight);

    velka::host::FirstFrameExit exit(&label);
    label.show();
    return QApplication::exec();
}
