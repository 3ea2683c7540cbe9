// The host's window and channel handler with the shipped library `app`, which exports nothing
// but its entry point: a window request made inside the library must reach the handler that
// the host installed, across the module boundary, as it must from a Windows DLL.
#include "host_window.h"
#include "main_desktop.h"
#include "platform/qt/settings_placement_store.h"
#include "screenshot_dir.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using velka::host::HostWindow;

class HostWithLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void fitFromTheLibraryReachesTheHostsHandler() {
        HostWindow window(std::make_unique<velka::host::SettingsPlacementStore>());
        QVERIFY(window.createWindow());
        QCOMPARE(velka::app::main(window.contentArea(), {}), 0);
        window.showWithFirstFrame();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.isPlacing());
        const QSize before = window.size();

        // The start screen is the library's own; only Qt's types are visible from here.
        auto *fit = window.findChild<QPushButton *>(QStringLiteral("fitWindowButton"));
        QVERIFY(fit);
        auto *scroll = window.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QTest::mouseClick(fit, Qt::LeftButton);

        // The host resized the window around the start screen's card: nothing left to scroll.
        QTRY_VERIFY(window.size() != before);
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(window.width() < before.width());

        // A library that met no handler would say so at the bottom of the window instead.
        for (const QLabel *label : window.findChildren<QLabel *>())
            QVERIFY2(!label->isVisible() || !label->text().contains(QStringLiteral("다시 실행")),
                     qPrintable(label->text()));
        saveTestScreenshot(window.grab().toImage(), QStringLiteral("host_with_library_fitted"));
        window.close();
    }
};

int main(int argc, char *argv[]) {
    // Settings go to a folder of this run, never the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velka"));
    QApplication::setApplicationName(QStringLiteral("Velka PC"));
    HostWithLibraryTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_host_with_library.moc"
