/*
 * Checks the host's side of window placement: the stored 20-byte record, restoring and saving it,
 * fitting and centring rectangles, and the channel calls that drive them. A FakePlacementWindow
 * stands in for the real window and counts what is done to it, and a MemoryPlacementStore holds
 * the stored bytes and counts the saves, so no display is needed. Most tests set up both, run one
 * WindowPlacement operation, directly or through handleWindowCall(), and compare rectangle, bytes
 * and counters. The later tests follow compact mode, where the order matters: the placement is
 * saved before the window shrinks, and expand brings it back.
 */
#include "fake_placement_window.h"
#include "window_call_handler.h"
#include "window_placement.h"

#include <QTest>

using namespace velka::host;
using velka::channel::ChannelReply;

namespace velka::host {
// Lets a failed QCOMPARE print both rectangles. It must stay in the namespace of ScreenRect to be
// found by argument-dependent lookup, and it returns a new array that QCOMPARE frees.
char *toString(const ScreenRect &rect) {
    return QTest::toString(QStringLiteral("[%1, %2, %3, %4]")
                               .arg(rect.left)
                               .arg(rect.top)
                               .arg(rect.right)
                               .arg(rect.bottom));
}
} // namespace velka::host

// Lets the data tables carry these types in a QVariant; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(velka::host::ScreenRect)
Q_DECLARE_METATYPE(std::vector<velka::host::ScreenRect>)

namespace {

// Built with the encoder under test, so expected values made here would share its mistakes.
// recordIsFiveLittleEndianIntegers() compares the layout with literal bytes for that reason. The
// result is a copy and outlives the local array.
QByteArray recordBytes(int left, int top, int right, int bottom, int maximized) {
    const WindowPlacementBytes bytes =
        encodeWindowPlacementRecord({left, top, right, bottom, maximized});
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

std::vector<unsigned char> toVector(const QByteArray &bytes) {
    return {bytes.begin(), bytes.end()};
}

// A store without a value gives a null QByteArray, so a comparison with real record bytes fails
// instead of reading through an empty optional.
QByteArray storedBytes(const MemoryPlacementStore &store) {
    if (!store.value)
        return {};
    return QByteArray(reinterpret_cast<const char *>(store.value->data()),
                      qsizetype(store.value->size()));
}

// Takes variants and not ints so that a row keeps its exact number type: 800.0 stays a real and
// qint64(800) stays 64 bits wide.
QVariantMap size(const QVariant &width, const QVariant &height) {
    return {{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}

} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    // The lowest byte comes first: 1928 is 0x0788 and is stored as 88 07 00 00, and −8 in two's
    // complement is f8 ff ff ff.
    void recordIsFiveLittleEndianIntegers() {
        const QByteArray bytes = recordBytes(-8, -8, 1928, 1048, 1);
        QCOMPARE(bytes.toHex(' '), QByteArray("f8 ff ff ff f8 ff ff ff 88 07 00 00 "
                                              "18 04 00 00 01 00 00 00"));
        const auto decoded = decodeWindowPlacementRecord(
            reinterpret_cast<const unsigned char *>(bytes.constData()), 20);
        QVERIFY(decoded);
        QCOMPARE(*decoded, (WindowPlacementRecord{-8, -8, 1928, 1048, 1}));
        // Any length but 20 is refused, shorter or longer. The temporary array lives until the end
        // of the full expression, so the pointer stays valid during the call.
        for (const int length : {0, 16, 19, 21, 24})
            QVERIFY(!decodeWindowPlacementRecord(
                reinterpret_cast<const unsigned char *>(QByteArray(length, '\x01').constData()),
                std::size_t(length)));
    }

    // The rectangle and the maximised flag are judged apart, hence two result columns. A rectangle
    // is applied when it is at least 400 × 300 and overlaps a monitor; a value of the wrong length
    // counts as nothing stored.
    void restore_data() {
        QTest::addColumn<QByteArray>("stored"); // empty: no value at all
        QTest::addColumn<std::vector<ScreenRect>>("monitors");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("saysMaximized");

        const std::vector<ScreenRect> one{{0, 0, 1920, 1080}};
        const std::vector<ScreenRect> two{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
        QTest::newRow("nothing stored") << QByteArray() << one << false << false;
        QTest::newRow("16-byte value ignored")
            << recordBytes(50, 50, 950, 750, 1).left(16) << one << false << false;
        QTest::newRow("24-byte value ignored")
            << recordBytes(50, 50, 950, 750, 1) + QByteArray(4, '\0') << one << false << false;
        // 449 − 50 is 399, one pixel too narrow.
        QTest::newRow("399 x 800 rejected")
            << recordBytes(50, 50, 449, 850, 0) << one << false << false;
        QTest::newRow("400 x 299 rejected")
            << recordBytes(50, 50, 450, 349, 0) << one << false << false;
        QTest::newRow("400 x 300 applied")
            << recordBytes(50, 50, 450, 350, 0) << one << true << false;
        QTest::newRow("inverted rectangle rejected")
            << recordBytes(950, 750, 50, 50, 0) << one << false << false;
        // The rectangle starts at x = 2000, past the only monitor's right edge at 1920, so it is
        // dropped; the flag is reported all the same.
        QTest::newRow("on a monitor no longer attached, maximised still applies")
            << recordBytes(2000, 100, 2900, 800, 1) << one << false << true;
        QTest::newRow("on the second monitor")
            << recordBytes(2000, 100, 2900, 800, 0) << two << true << false;
        // Right and bottom edges are exclusive: x = 1920 is the first column outside the monitor,
        // while 1919 in the next row is its last column.
        QTest::newRow("only touching the monitor's edge")
            << recordBytes(1920, 100, 2820, 800, 0) << one << false << false;
        QTest::newRow("one pixel on the monitor")
            << recordBytes(1919, 100, 2819, 800, 0) << one << true << false;
        QTest::newRow("any non-zero maximised flag")
            << recordBytes(50, 50, 950, 750, 7) << one << true << true;
        // The true width is INT32_MIN − (INT32_MAX − 100) = −4294967195, which does not fit in 32
        // bits. Wrapped around it would look like 101, so the differences need wider arithmetic.
        QTest::newRow("extreme values do not overflow")
            << recordBytes(INT32_MAX - 100, INT32_MIN + 5, INT32_MIN, INT32_MAX, 0) << one << false
            << false;
    }
    void restore() {
        QFETCH(QByteArray, stored);
        QFETCH(std::vector<ScreenRect>, monitors);
        QFETCH(bool, applied);
        QFETCH(bool, saysMaximized);

        FakePlacementWindow window;
        window.screens = monitors;
        // Kept to show below that a rejected record leaves the rectangle alone.
        const ScreenRect before = window.normal;
        MemoryPlacementStore store;
        // Only a null array means that nothing is stored; this is why the table uses QByteArray()
        // for that row.
        if (!stored.isNull())
            store.value = toVector(stored);
        WindowPlacement placement(window, store);

        QCOMPARE(placement.restoreWindowPlacement(), saysMaximized);
        if (applied) {
            const auto record = decodeWindowPlacementRecord(store.value->data(), 20);
            QCOMPARE(window.normal,
                     (ScreenRect{record->left, record->top, record->right, record->bottom}));
            // An accepted rectangle is set by two calls, a rejected one by none.
            QCOMPARE(window.setOuterCalls, 2);
        } else {
            QCOMPARE(window.normal, before);
            QCOMPARE(window.setOuterCalls, 0);
        }
        // Restoring does not maximise the window itself. It returns the flag and leaves that step
        // to its caller.
        QCOMPARE(window.maximizeCalls, 0);
        QCOMPARE(store.saves, 0);
    }

    // The rectangle saved is the normal one, 100, 100, 1100, 800, in each state; just the last
    // integer changes with the state.
    void save_data() {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("fromMaximized");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("normal") << false << false << false << recordBytes(100, 100, 1100, 800, 0);
        QTest::newRow("maximised keeps its normal rectangle")
            << true << false << false << recordBytes(100, 100, 1100, 800, 1);
        QTest::newRow("minimised from maximised")
            << true << true << true << recordBytes(100, 100, 1100, 800, 1);
        QTest::newRow("minimised from normal")
            << false << true << false << recordBytes(100, 100, 1100, 800, 0);
    }
    void save() {
        QFETCH(bool, maximized);
        QFETCH(bool, minimized);
        QFETCH(bool, fromMaximized);
        QFETCH(QByteArray, expected);

        FakePlacementWindow window;
        window.maximized = maximized;
        window.minimized = minimized;
        window.minimizedFromMaximized = fromMaximized;
        MemoryPlacementStore store;
        WindowPlacement(window, store).saveWindowPlacement();
        // Saving writes once, also when the window is minimised.
        QCOMPARE(store.saves, 1);
        QCOMPARE(storedBytes(store), expected);
    }

    // The new outer size is the client size plus the frame, so 1000 × 600 becomes 1016 × 639. The
    // left edge stays put unless the window stands within 16 pixels of the work area's right edge,
    // in which case the right edge does. The result is then moved, and if need be cut, to lie
    // within the work area.
    void fit_data() {
        QTest::addColumn<ScreenRect>("outer");
        QTest::addColumn<ScreenRect>("workArea");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<ScreenRect>("expected");

        // The fake's frame adds 16 × 39 to the client size.
        const ScreenRect work{0, 0, 1920, 1040};
        QTest::newRow("far from the right edge grows right")
            << ScreenRect{200, 100, 1103, 700} << work << 1000 << 600
            << ScreenRect{200, 100, 1216, 739};
        // The right edge stays at 1920, so the left one becomes 1920 − 1016 = 904.
        QTest::newRow("touching the right edge grows left")
            << ScreenRect{1017, 100, 1920, 700} << work << 1000 << 600
            << ScreenRect{904, 100, 1920, 739};
        QTest::newRow("touching the right edge shrinks left")
            << ScreenRect{904, 100, 1920, 739} << work << 500 << 400
            << ScreenRect{1404, 100, 1920, 539};
        // 1920 − 1904 is 16, which still counts as docked: the left edge moves to 1904 − 516 =
        // 1388. One pixel further in, in the next row, the left edge stays instead.
        QTest::newRow("16 px inside keeps the right edge")
            << ScreenRect{1001, 100, 1904, 700} << work << 500 << 400
            << ScreenRect{1388, 100, 1904, 539};
        QTest::newRow("17 px inside keeps the left edge")
            << ScreenRect{1000, 100, 1903, 700} << work << 500 << 400
            << ScreenRect{1000, 100, 1516, 539};
        // 1000 + 1016 would end at 2016, so the window is moved left until it ends at 1920.
        QTest::newRow("growing right stops at the work area's edge")
            << ScreenRect{1000, 100, 1600, 700} << work << 1000 << 600
            << ScreenRect{904, 100, 1920, 739};
        // 600 + 639 would end at 1239; the top moves up to 1040 − 639 = 401.
        QTest::newRow("bottom kept inside the work area")
            << ScreenRect{200, 600, 1103, 1000} << work << 1000 << 600
            << ScreenRect{200, 401, 1216, 1040};
        QTest::newRow("larger than the work area fills it from its corner")
            << ScreenRect{300, 200, 1103, 700} << work << 5000 << 4000 << work;
        QTest::newRow("larger than the work area, docked right")
            << ScreenRect{1017, 200, 1920, 700} << work << 5000 << 4000 << work;
        // The work area does not start at the origin here, so the window is pushed to its corner
        // at 60, 40 and not to 0, 0.
        QTest::newRow("work area beside a taskbar on the left and top")
            << ScreenRect{-50, -20, 853, 580} << ScreenRect{60, 40, 1920, 1080} << 1000 << 600
            << ScreenRect{60, 40, 1076, 679};
    }
    void fit() {
        QFETCH(ScreenRect, outer);
        QFETCH(ScreenRect, workArea);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(ScreenRect, expected);

        FakePlacementWindow window;
        window.normal = outer;
        window.workArea = workArea;
        MemoryPlacementStore store;
        WindowPlacement(window, store).fitClientArea(width, height);
        QCOMPARE(window.normal, expected);
        // The whole change goes out as one call, so no rectangle in between is set on the window.
        QCOMPARE(window.setOuterCalls, 1);
    }

    void fitRestoresAMaximisedWindowFirst() {
        FakePlacementWindow window;
        window.maximized = true;
        MemoryPlacementStore store;
        WindowPlacement(window, store).fitClientArea(800, 600);
        QCOMPARE(window.restoreCalls, 1);
        QVERIFY(!window.maximized);
        // Measured from the normal rectangle at 100, 100: 800 + 16 and 600 + 39 give the edges 916
        // and 739.
        QCOMPARE(window.normal, (ScreenRect{100, 100, 916, 739}));
    }

    void fitWithoutAWorkAreaChangesNothing() {
        FakePlacementWindow window;
        window.workArea.reset();
        MemoryPlacementStore store;
        WindowPlacement(window, store).fitClientArea(800, 600);
        QCOMPARE(window.setOuterCalls, 0);
        QCOMPARE(window.normal, (ScreenRect{100, 100, 1100, 800}));
    }

    // The origin is the work area's corner plus half the difference in size, for example 60 +
    // (1860 − 400) / 2 = 790.
    void centring_data() {
        QTest::addColumn<ScreenRect>("window");
        QTest::addColumn<ScreenRect>("workArea");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");

        QTest::newRow("even") << ScreenRect{0, 0, 416, 539} << ScreenRect{0, 0, 1920, 1040} << 752
                              << 250;
        // 1920 − 417 = 1503, and half of that, 751.5, becomes 751.
        QTest::newRow("odd differences truncate")
            << ScreenRect{0, 0, 417, 540} << ScreenRect{0, 0, 1920, 1040} << 751 << 250;
        QTest::newRow("offset work area")
            << ScreenRect{0, 0, 400, 300} << ScreenRect{60, 40, 1920, 1080} << 790 << 410;
        // The difference is −3 and integer division gives −1; rounding down would give −2.
        QTest::newRow("larger than the area truncates toward zero")
            << ScreenRect{0, 0, 1923, 1043} << ScreenRect{0, 0, 1920, 1040} << -1 << -1;
    }
    void centring() {
        QFETCH(ScreenRect, window);
        QFETCH(ScreenRect, workArea);
        QFETCH(int, x);
        QFETCH(int, y);
        QCOMPARE(centredOrigin(window, workArea), (ScreenPoint{x, y}));
    }

    // A map with a missing, wrongly typed or non-positive number is an error. An argument that is
    // no map at all, or an unknown method, is answered as not implemented.
    void channelCalls_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("resized");

        const int success = int(ChannelReply::Kind::Success);
        const int error = int(ChannelReply::Kind::Error);
        const int notImplemented = int(ChannelReply::Kind::NotImplemented);
        QTest::newRow("fit") << "fit" << QVariant(size(800, 600)) << success << true;
        QTest::newRow("fit with a hash map")
            << "fit"
            << QVariant(
                   QVariantHash{{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}})
            << success << true;
        // A real is refused even when it is a whole number, and so is a 64-bit integer: the type
        // has to be a 32-bit integer. The client's own test checks that it sends just that.
        QTest::newRow("fit with the real 800.0")
            << "fit" << QVariant(size(800.0, 600)) << error << false;
        QTest::newRow("fit with a 64-bit integer")
            << "fit" << QVariant(size(qint64(800), 600)) << error << false;
        QTest::newRow("fit with text")
            << "fit" << QVariant(size(QStringLiteral("800"), 600)) << error << false;
        QTest::newRow("fit without a height")
            << "fit" << QVariant(QVariantMap{{QStringLiteral("width"), 800}}) << error << false;
        QTest::newRow("fit with zero") << "fit" << QVariant(size(0, 600)) << error << false;
        QTest::newRow("compact with a negative size")
            << "compact" << QVariant(size(400, -1)) << error << false;
        QTest::newRow("fit with a list")
            << "fit" << QVariant(QVariantList{800, 600}) << notImplemented << false;
        QTest::newRow("compact without an argument")
            << "compact" << QVariant() << notImplemented << false;
        QTest::newRow("another method")
            << "maximize" << QVariant(size(800, 600)) << notImplemented << false;
        // Succeeds without a resize because the window is not compact, so there is nothing to
        // return to.
        QTest::newRow("expand ignores its argument")
            << "expand" << QVariant(QStringLiteral("anything")) << success << false;
        QTest::newRow("activate") << "activate" << QVariant() << success << false;
    }
    void channelCalls() {
        QFETCH(QString, method);
        QFETCH(QVariant, argument);
        QFETCH(int, kind);
        QFETCH(bool, resized);

        FakePlacementWindow window;
        MemoryPlacementStore store;
        WindowPlacement placement(window, store);
        const ChannelReply reply = handleWindowCall(placement, method, argument);
        QCOMPARE(int(reply.kind), kind);
        if (reply.kind == ChannelReply::Kind::Error) {
            QCOMPARE(reply.code, QStringLiteral("bad_size"));
            QCOMPARE(reply.message, QStringLiteral("width and height are required"));
            QVERIFY(reply.details.isNull());
        }
        QCOMPARE(window.setOuterCalls > 0, resized);
        QCOMPARE(window.activateCalls, method == QLatin1String("activate") ? 1 : 0);
        // No row gets into compact mode: the compact rows here are refused, and a refused call
        // must leave neither the mode nor a save behind.
        QVERIFY(!placement.compactMode());
        QCOMPARE(store.saves, 0);
    }

    // Entering compact mode is what saves the placement; a second compact only resizes. Were it to
    // save again, the small window would replace the placement the user should get back.
    void twoCompactCallsSaveOnce() {
        FakePlacementWindow window;
        MemoryPlacementStore store;
        WindowPlacement placement(window, store);
        const QByteArray before = recordBytes(100, 100, 1100, 800, 0);

        QCOMPARE(handleWindowCall(placement, "compact", size(400, 500)).kind,
                 ChannelReply::Kind::Success);
        QVERIFY(placement.compactMode());
        QCOMPARE(store.saves, 1);
        // The bytes hold the rectangle from before the shrink, so the save came first.
        QCOMPARE(storedBytes(store), before);
        // 416 × 539 outer, centred in 1920 × 1040.
        QCOMPARE(window.normal, (ScreenRect{752, 250, 1168, 789}));

        QCOMPARE(handleWindowCall(placement, "compact", size(600, 750)).kind,
                 ChannelReply::Kind::Success);
        QCOMPARE(store.saves, 1);
        // 616 × 789 outer: (1920 − 616) / 2 = 652, and (1040 − 789) / 2 = 125.5 becomes 125.
        QCOMPARE(window.normal, (ScreenRect{652, 125, 1268, 914}));

        // Nothing is saved while compact: a close now keeps the earlier placement.
        placement.saveWindowPlacement();
        QCOMPARE(store.saves, 1);

        // "fit" works while compact and leaves the mode alone.
        QCOMPARE(handleWindowCall(placement, "fit", size(700, 700)).kind,
                 ChannelReply::Kind::Success);
        QVERIFY(placement.compactMode());

        QCOMPARE(handleWindowCall(placement, "expand", {}).kind, ChannelReply::Kind::Success);
        QVERIFY(!placement.compactMode());
        // Back to the rectangle from before the first compact, not to the size of the second one
        // or of the fit.
        QCOMPARE(window.normal, (ScreenRect{100, 100, 1100, 800}));
        QVERIFY(!window.maximized);
    }

    void expandWithoutCompactChangesNothing() {
        FakePlacementWindow window;
        MemoryPlacementStore store;
        // Differs from the window's own rectangle and is maximised, so an expand that wrongly
        // applied the stored value would show in the checks below.
        store.value = toVector(recordBytes(300, 300, 1300, 1000, 1));
        WindowPlacement placement(window, store);
        QCOMPARE(handleWindowCall(placement, "expand", {}).kind, ChannelReply::Kind::Success);
        QCOMPARE(window.setOuterCalls + window.restoreCalls + window.maximizeCalls, 0);
        QCOMPARE(window.normal, (ScreenRect{100, 100, 1100, 800}));
    }

    void compactFromMaximisedKeepsMaximised() {
        FakePlacementWindow window;
        window.maximized = true;
        MemoryPlacementStore store;
        WindowPlacement placement(window, store);

        placement.compact(400, 500);
        // The flag is 1, so the state was read before the window was restored; the other order
        // would lose it.
        QCOMPARE(storedBytes(store), recordBytes(100, 100, 1100, 800, 1));
        QCOMPARE(window.restoreCalls, 1);
        QVERIFY(!window.maximized);

        placement.expand();
        // Both parts come back: the maximised state, and beneath it the normal rectangle that the
        // window returns to when restored.
        QVERIFY(window.maximized);
        QCOMPARE(window.normal, (ScreenRect{100, 100, 1100, 800}));
    }

    // Compacting a hidden window saves its placement only if the store is empty, so a placement
    // kept from earlier is not overwritten.
    void hiddenWindowKeepsAnExistingSavedValue_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("saves");
        QTest::newRow("saved value kept") << recordBytes(300, 200, 1300, 900, 1) << false;
        // What counts is that a value exists, not that it can be decoded, although restore ignores
        // one of this length.
        QTest::newRow("a wrong-size value still counts as saved")
            << recordBytes(300, 200, 1300, 900, 1).left(16) << false;
        QTest::newRow("nothing saved yet") << QByteArray() << true;
    }
    void hiddenWindowKeepsAnExistingSavedValue() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, saves);
        FakePlacementWindow window;
        window.visible = false;
        MemoryPlacementStore store;
        if (!stored.isNull())
            store.value = toVector(stored);
        WindowPlacement placement(window, store);
        placement.compact(400, 500);
        QCOMPARE(store.saves, saves ? 1 : 0);
        // Without a save the stored bytes must be unchanged, including the 16-byte value.
        QCOMPARE(storedBytes(store), saves ? recordBytes(100, 100, 1100, 800, 0) : stored);
    }
};

// The fakes need no window system, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "test_window_placement.moc"
