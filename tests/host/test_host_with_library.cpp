// The host's window and channel handler with the shipped library `app`, which exports nothing
// but its entry point: a window request made inside the library must reach the handler that
// the host installed, across the module boundary, as it must from a Windows DLL. It runs
// without a session bus (see tests/auth/run_in_session.sh), so no session is stored.
#include "host_window.h"
#include "main_desktop.h"
#include "method_channel.h"
#include "platform/qt/settings_placement_store.h"
#include "screenshot_dir.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using velka::host::HostWindow;

class HostWithLibraryTest : public QObject {
    Q_OBJECT

private slots:
    // With no stored session the library's sign-in screen asks for the compact window; the
    // request must reach the handler that the host installed.
    void compactFromTheLibraryReachesTheHostsHandler() {
        HostWindow window(std::make_unique<velka::host::SettingsPlacementStore>());
        QVERIFY(window.createWindow());
        QCOMPARE(velka::app::main(window.contentArea(), {}), 0);
        QCOMPARE(window.contentArea()->property(velka::channel::kScreenSettledProperty),
                 QVariant(false));
        window.showWithFirstFrame();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Only Qt's types are visible from here: the library's button by its name.
        QTRY_VERIFY(
            window.contentArea()->property(velka::channel::kScreenSettledProperty).toBool());
        QPushButton *signIn = nullptr;
        for (QPushButton *button :
             window.findChildren<QPushButton *>(QStringLiteral("gateSignIn"))) {
            if (button->isVisible())
                signIn = button;
        }
        QVERIFY(signIn);
        QCOMPARE(signIn->text(), QStringLiteral("Google로 로그인"));

        // The host gave the window the compact client area, 400 × 500 at this ratio.
        const qreal ratio = window.devicePixelRatioF();
        const QSize compact(qRound(400 * ratio), qRound(500 * ratio));
        QTRY_COMPARE(window.contentArea()->size() * ratio, compact);
        QTRY_VERIFY(!window.isPlacing());

        // A library that met no handler would say so at the bottom of the window instead.
        for (const QLabel *label : window.findChildren<QLabel *>())
            QVERIFY2(!label->isVisible() || !label->text().contains(QStringLiteral("다시 실행")),
                     qPrintable(label->text()));
        saveTestScreenshot(window.grab().toImage(), QStringLiteral("host_with_library_sign_in"));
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
