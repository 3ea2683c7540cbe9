/*
 * Runs the host window through showing, moving, maximising, closing and the desktop channel's
 * requests, and compares what it leaves in the settings with what it should. Stored records are in
 * physical pixels while Qt's geometry is logical, so expected records pass through
 * physicalRecord() with the scale read in initTestCase(). The settings key is the state that the
 * tests share: init() clears it before each one, and a test that needs an earlier placement writes
 * it before opening the window. Effects that come with a later turn of the event loop are awaited
 * with the QTRY macros.
 */
#include "desktop/window_fitting.h"
#include "host_window.h"
#include "platform/qt/qt_placement_window.h"
#include "platform/qt/settings_placement_store.h"
#include "screenshot_dir.h"
#include "window_placement_record.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

using namespace velka::host;

namespace {

// The QByteArray constructor copies the bytes, so the result outlives the local array.
QByteArray recordBytes(const WindowPlacementRecord &record) {
    const WindowPlacementBytes bytes = encodeWindowPlacementRecord(record);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// A missing key gives a null array, the same value that store() takes as a request to remove the
// key.
QByteArray stored() {
    return QSettings().value(QLatin1String(SettingsPlacementStore::kKey)).toByteArray();
}

void store(const QByteArray &bytes) {
    QSettings settings;
    if (bytes.isNull())
        settings.remove(QLatin1String(SettingsPlacementStore::kKey));
    else
        settings.setValue(QLatin1String(SettingsPlacementStore::kKey), bytes);
}

// Comparing text rather than records lets a failed QCOMPARE print all five fields, and lets a
// record that is absent or can't be decoded show up as "none".
QString describe(const std::optional<WindowPlacementRecord> &record) {
    if (!record)
        return QStringLiteral("none");
    return QStringLiteral("[%1, %2, %3, %4, %5]")
        .arg(record->left)
        .arg(record->top)
        .arg(record->right)
        .arg(record->bottom)
        .arg(record->maximized);
}

std::optional<WindowPlacementRecord> storedRecord() {
    const QByteArray bytes = stored();
    return decodeWindowPlacementRecord(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                       std::size_t(bytes.size()));
}

} // namespace

// The real top-level window on the offscreen platform with two 1920 × 1080 monitors side by
// side and window frames; the placement lives in QSettings under a temporary folder.
class HostWindowTest : public QObject {
    Q_OBJECT

    qreal scale_ = 1;

    // The screens of offscreen_two_screens.json: 1920 × 1080 physical pixels each, side by
    // side. Qt keeps each screen's corner and scales what lies inside it.
    static constexpr int kSecondScreenLeft = 1920;

    // Scales only the distance from the screen's corner, because the corner has the same
    // coordinate in both systems. At a scale of 1.5, 2000 on the second screen is 1920 + 80 × 1.5
    // = 2040; scaling from zero would give 3000, far from the right place.
    int physical(int logical, int origin = 0) const {
        return origin + int(std::lround((logical - origin) * scale_));
    }
    // The left edge picks the screen, and both horizontal edges are scaled from that screen's
    // corner. The far edges are left + width and top + height, as QRect::right() and bottom() are
    // one less. At a scale of 1.5, QRect(10, 10, 1280, 720) becomes {15, 15, 1935, 1095}.
    WindowPlacementRecord physicalRecord(const QRect &logical, int maximized) const {
        const int origin = logical.left() >= kSecondScreenLeft ? kSecondScreenLeft : 0;
        return {physical(logical.left(), origin), physical(logical.top()),
                physical(logical.left() + logical.width(), origin),
                physical(logical.top() + logical.height()), maximized};
    }

    // Gives null if the window can't be created, so callers check the pointer first. With showNow
    // false the window exists but stays hidden, which leaves room for requests made before the
    // first show.
    std::unique_ptr<HostWindow> open(bool showNow = true) {
        auto window = std::make_unique<HostWindow>(std::make_unique<SettingsPlacementStore>());
        if (!window->createWindow())
            return nullptr;
        if (showNow)
            showAndWait(*window);
        return window;
    }
    static void showAndWait(HostWindow &window) {
        window.showWithFirstFrame();
        // Hidden until the content has had its first turn of the event loop.
        QVERIFY(!window.isVisible());
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

private slots:
    // Whatever the scale, each screen is where the system has it, in physical pixels.
    void screensInPhysicalPixels() {
        // Checks both directions of the conversion, so an error in one can't be hidden by the same
        // error in the other. Indexing two screens relies on the count checked in initTestCase().
        const QList<QScreen *> screens = QGuiApplication::screens();
        const ScreenRect expected[] = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(physicalRect(screens[i]->geometry(), screens[i]), expected[i]);
            QCOMPARE(logicalRect(expected[i]), screens[i]->geometry());
        }
        // A window 100 physical pixels into the second screen.
        QCOMPARE(logicalRect({2020, 100, 2620, 500}).topLeft(),
                 QPoint(1920 + qRound(100 / scale_), qRound(100 / scale_)));
    }

    // Margins an X11 window manager reports while it is still building the frame.
    void halfBuiltFramesAreNotTrusted_data() {
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<bool>("sound");
        QTest::newRow("title bar and borders") << QMargins(1, 20, 1, 5) << true;
        QTest::newRow("maximised, title bar only") << QMargins(0, 19, 0, 0) << true;
        // Negative margins: the client reaches 901 pixels past the frame's right edge and 624 past
        // its bottom.
        QTest::newRow("frame still 1 x 1") << QMargins(0, 0, -901, -624) << false;
        // The same totals as the first row, 1 + 1 = 2 across and 20 + 5 = 25 down, but all on the
        // right and bottom because the client still sits at the frame's top left.
        QTest::newRow("client still in the corner") << QMargins(0, 0, 2, 25) << false;
        QTest::newRow("wider than any frame") << QMargins(1, 20, 1, 900) << false;
    }
    void halfBuiltFramesAreNotTrusted() {
        QFETCH(QMargins, frame);
        QFETCH(bool, sound);
        QCOMPARE(isSoundFrame(frame), sound);
    }

    // Qt Test runs this once before the other tests, so scale_ is set before a conversion uses it.
    // The first check stops the run if the settings would land outside the temporary folder.
    void initTestCase() {
        QVERIFY(QSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        scale_ = qApp->devicePixelRatio();
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }
    // Runs before each test and each data row, so no placement carries over from the one before;
    // the null array removes the key.
    void init() { store(QByteArray()); }

    void firstRunOpensAtTheDefaultPlace() {
        auto window = open();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("벨카"));
        QCOMPARE(window->frameGeometry(), QRect(10, 10, 1280, 720));
        // Proves that the platform draws a frame. Without one, frame and client rectangles would
        // be equal and mixing them up would go unnoticed.
        QVERIFY(window->frameGeometry() != window->geometry());
        QVERIFY(!window->isMaximized());
        saveTestScreenshot(window->grab().toImage(),
                           QStringLiteral("host_window_first_run_at_%1").arg(qRound(scale_ * 100)));

        window->close();
        QCOMPARE(describe(storedRecord()), describe(physicalRecord(QRect(10, 10, 1280, 720), 0)));
    }

    void movesAndResizesAreSavedAndRestored() {
        auto window = open();
        QVERIFY(window);
        window->move(300, 200);
        window->resize(900, 600);
        // Read after both changes: resize() sets the client size, so the frame is larger than 900
        // × 600, and the record holds the frame.
        const QRect frame = window->frameGeometry();
        // Saved shortly after the move, not only on close.
        QTRY_COMPARE(describe(storedRecord()), describe(physicalRecord(frame, 0)));
        window->close();
        window.reset();

        window = open();
        QVERIFY(window);
        QCOMPARE(window->frameGeometry(), frame);
        QCOMPARE(window->size(), QSize(900, 600));
    }

    // The record must keep the normal rectangle beside the flag, not the maximised size. The
    // second round opens and closes without a change, so reading a record and saving it again must
    // not alter it.
    void maximisedRoundTrip() {
        store(recordBytes(physicalRecord(QRect(200, 150, 1000, 700), 0)));
        auto window = open();
        QVERIFY(window);
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        window->close();
        QCOMPARE(describe(storedRecord()), describe(physicalRecord(QRect(200, 150, 1000, 700), 1)));
        window.reset();

        window = open();
        QVERIFY(window);
        QTRY_VERIFY(window->isMaximized());
        window->close();
        QCOMPARE(describe(storedRecord()), describe(physicalRecord(QRect(200, 150, 1000, 700), 1)));
    }

    void storedPlacements_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("maximized");

        const QRect defaultFrame(10, 10, 1280, 720);
        const auto logical = [this](const QRect &rect, int maximized) {
            return recordBytes(physicalRecord(rect, maximized));
        };
        // Cut from a valid record with the maximised flag set: both the default frame and the
        // normal state must result, so no part of a short value is used.
        QTest::newRow("16-byte value ignored")
            << logical(QRect(200, 150, 1000, 700), 1).left(16) << defaultFrame << false;
        // The null array tells storedPlacements() to write a string under the key instead of
        // bytes.
        QTest::newRow("text under the key ignored") << QByteArray() << defaultFrame << false;
        // One pixel short of the width that the next row accepts. Both sizes are given in physical
        // pixels, without scaling, so the limit is met at the same number at any scale.
        QTest::newRow("too narrow ignored")
            << recordBytes({100, 100, 100 + 399, 100 + 800, 0}) << defaultFrame << false;
        // At a scale of 1.5 the record is {150, 150, 550, 450}, and the frame expected from it is
        // 267 × 200 logical pixels at (100, 100).
        QTest::newRow("400 x 300 applied")
            << recordBytes(
                   {physical(100), physical(100), physical(100) + 400, physical(100) + 300, 0})
            << QRect(100, 100, qRound(400 / scale_), qRound(300 / scale_)) << false;
        QTest::newRow("on the second monitor")
            << logical(QRect(2000, 100, 1000, 700), 0) << QRect(2000, 100, 1000, 700) << false;
        // The right edge, -4000, lies left of both screens, so the rectangle is dropped for the
        // default one while the maximised flag is still obeyed.
        QTest::newRow("on no monitor, still maximised")
            << recordBytes({-5000, 100, -4000, 800, 1}) << defaultFrame << true;
    }
    void storedPlacements() {
        QFETCH(QByteArray, bytes);
        QFETCH(QRect, frame);
        QFETCH(bool, maximized);
        if (bytes.isNull())
            QSettings().setValue(QLatin1String(SettingsPlacementStore::kKey),
                                 QStringLiteral("not a placement"));
        else
            store(bytes);

        auto window = open();
        QVERIFY(window);
        QTRY_COMPARE(window->isMaximized(), maximized);
        if (maximized) {
            // normalGeometry() leaves out the frame but the expected rectangle includes it, so the
            // margins are measured on the window as it stands and added back.
            const QRect outer = window->frameGeometry();
            const QRect client = window->geometry();
            const QMargins frameMargins(client.left() - outer.left(), client.top() - outer.top(),
                                        outer.right() - client.right(),
                                        outer.bottom() - client.bottom());
            QCOMPARE(window->normalGeometry().marginsAdded(frameMargins), frame);
        } else
            QCOMPARE(window->frameGeometry(), frame);
        window.reset(); // without a close: nothing is saved
        if (!bytes.isNull())
            QCOMPARE(stored(), bytes);
    }

    // Follows one window through the channel's requests in the order of a sign-in: compact, expand
    // to the earlier frame, then fit to a page. Each step starts from the state the last one left.
    void channelCompactsExpandsAndFits() {
        const QRect before(300, 200, 1000, 700);
        const QByteArray beforeBytes = recordBytes(physicalRecord(before, 0));
        store(beforeBytes);
        auto window = open();
        QVERIFY(window);
        QCOMPARE(window->frameGeometry(), before);
        QWidget *content = window->contentArea();

        velka::desktop::compactLoginWindow(content);
        QTRY_VERIFY(window->placement().compactMode());
        QTRY_COMPARE(window->size(), QSize(400, 500));
        const QRect screen = window->screen()->availableGeometry();
        // Centres are whole pixels, so an odd size on either side can put them one apart.
        QVERIFY(qAbs(window->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(window->frameGeometry().center().y() - screen.center().y()) <= 1);
        saveTestScreenshot(window->grab().toImage(),
                           QStringLiteral("host_window_compact_at_%1").arg(qRound(scale_ * 100)));

        // Nothing is saved while compact, whatever happens to the window.
        window->move(50, 60);
        QTRY_COMPARE(window->pos(), QPoint(50, 60));
        // Asks for a save outright, so the unchanged bytes don't merely mean that a delayed save
        // has not run yet.
        window->placement().saveWindowPlacement();
        QCOMPARE(stored(), beforeBytes);

        velka::desktop::expandLoginWindow();
        QTRY_VERIFY(!window->placement().compactMode());
        // The frame from before compacting comes back, not one based on the (50, 60) that the
        // compact window was moved to.
        QTRY_COMPARE(window->frameGeometry(), before);

        // The height comes before the width here, the reverse of QSize.
        velka::desktop::fitWindowToPage(content, 640, 1200);
        QTRY_COMPARE(window->size(), QSize(1200, 640));
        window->close();
        QCOMPARE(storedRecord()->right - storedRecord()->left,
                 physical(1200) + physical(window->frameGeometry().width() - 1200));
    }

    // "activate" brings the window back over another one that has the focus (the browser after
    // a sign-in), out of the minimised state too.
    void channelActivates_data() {
        QTest::addColumn<bool>("minimized");
        QTest::newRow("behind another window") << false;
        QTest::newRow("minimised") << true;
    }
    void channelActivates() {
        QFETCH(bool, minimized);
        auto window = open();
        QVERIFY(window);
        QWidget browser;
        browser.setGeometry(100, 100, 400, 300);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        // The other window must really hold the focus first, or the later check would pass without
        // activateAppWindow() doing anything.
        browser.activateWindow();
        QTRY_VERIFY(browser.isActiveWindow());
        if (minimized) {
            window->showMinimized();
            QTRY_VERIFY(window->isMinimized());
        }

        velka::desktop::activateAppWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QVERIFY(!window->isMinimized());
        QVERIFY(!browser.isActiveWindow());
        window->close();
    }

    void closingWhileCompactKeepsTheEarlierPlacement() {
        const QByteArray beforeBytes = recordBytes(physicalRecord(QRect(300, 200, 1000, 700), 0));
        store(beforeBytes);
        auto window = open();
        QVERIFY(window);
        velka::desktop::compactLoginWindow(window->contentArea());
        // Waits until the compact size is in place, so that the close really happens in compact
        // mode.
        QTRY_COMPARE(window->size(), QSize(400, 500));
        window->close();
        QCOMPARE(stored(), beforeBytes);
    }

    // A compact request made before the first show must win over the stored maximised flag, yet
    // not erase it: expanding later maximises the window, and closing then writes the same bytes
    // as before.
    void compactBeforeTheFirstFrameShowsNormalThenExpandMaximises() {
        const QByteArray maximizedBytes =
            recordBytes(physicalRecord(QRect(300, 200, 1000, 700), 1));
        store(maximizedBytes);
        auto window = open(false);
        QVERIFY(window);
        // As the sign-in screen does while the application starts.
        velka::desktop::compactLoginWindow(window->contentArea());
        showAndWait(*window);
        QVERIFY(window->placement().compactMode());
        QVERIFY(!window->isMaximized());
        QTRY_COMPARE(window->size(), QSize(400, 500));
        // The window had not been shown since it was restored: the saved value stays.
        QCOMPARE(stored(), maximizedBytes);

        velka::desktop::expandLoginWindow();
        QTRY_VERIFY(window->isMaximized());
        window->close();
        QCOMPARE(stored(), maximizedBytes);
    }
};

// The environment is set before QApplication is built, because its constructor loads the platform
// plugin and the settings path depends on the folder. The temporary folder is declared first, so
// it is removed only after the application is gone.
int main(int argc, char *argv[]) {
    // Settings go to a folder of this run, never the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VELKA_OFFSCREEN_SCREENS);
    QApplication application(argc, argv);
    // A default QSettings finds its storage by these two names, so they are set before the first
    // one is made.
    QApplication::setOrganizationName(QStringLiteral("Velka"));
    QApplication::setApplicationName(QStringLiteral("Velka PC"));
    // The tests close their windows one after another; closing the last one must not ask the
    // application to quit while more tests follow.
    QApplication::setQuitOnLastWindowClosed(false);
    HostWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_host_window.moc"
