// The yardstick for bench_startup and bench/idle_realtime.sh: the least a Qt Widgets program
// does to show the product's window size with one Korean label in the product's font files,
// quitting after its first frame exactly as `velka --exit-after-first-frame` does. With
// `--stay S` it stays on the screen S seconds instead, for its settled resident memory.

#include "first_frame_exit.h"
#include "host_window.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QTimer>

#include <memory>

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

    std::unique_ptr<velka::host::FirstFrameExit> exit;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--stay"));
        at >= 0 && at + 1 < arguments.size()) {
        bool ok = false;
        const int seconds = arguments.at(at + 1).toInt(&ok);
        if (!ok || seconds < 0)
            return 1;
        QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    } else {
        exit = std::make_unique<velka::host::FirstFrameExit>(&label);
    }
    label.show();
    return QApplication::exec();
}
