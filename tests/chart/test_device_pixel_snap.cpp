/*
 * Checks that boxes and lines given in logical coordinates land on whole device pixels once a
 * scale and an offset are applied. One test sends boxes, vertical lines and horizontal lines
 * through the snap, maps the result forward again and compares it with a rect worked out by hand.
 * The other builds a body around a wick that has already been snapped, so the wick has to come
 * first. Snapping and mapping must share one transform, or edges that are whole for one would be
 * fractions for the other.
 */
#include "desktop/chart/device_pixel_snap.h"

#include <QTest>
#include <QTransform>

#include <cmath>

using velka::desktop::chart::DevicePixelSnap;

namespace {

// What a snapped logical rect covers on the device.
QRectF onDevice(const QTransform &device, const QRectF &logical) {
    return device.mapRect(logical);
}

// Snapped shapes are handed back in logical units, so dividing by 1.75 and multiplying again
// leaves tiny floating-point noise. The tolerance absorbs that noise and still rejects a real
// fraction of a pixel.
bool whole(double value) {
    return std::abs(value - std::round(value)) < 1e-9;
}

} // namespace

class DevicePixelSnapTest : public QObject {
    Q_OBJECT

private slots:
    // Each shape at a display scale and a window offset (whole or not): where it lands on the
    // device, in whole pixels, and never more than one device pixel off what it was asked.
    void snaps_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QString>("shape");
        // Lines pack their numbers into the rect: a vertical one holds its centre x, top,
        // thickness and length, a horizontal one its left end, centre y, thickness and length.
        QTest::addColumn<QRectF>("asked"); // rect; line: x centre, top, width and bottom
        QTest::addColumn<QRectF>("device");
        const QPointF none;
        // The edges are rounded, not the size: 10.3 and 12.96 become 10 and 13, 20.2 and 25.7
        // become 20 and 26.
        QTest::newRow("box at 1") << 1.0 << none << "rect" << QRectF(10.3, 20.2, 2.66, 5.5)
                                  << QRectF(10, 20, 3, 6);
        // Top 20.6 and bottom 21.0 both round to 21, which would leave no height, so one pixel is
        // kept.
        QTest::newRow("thin box keeps a pixel")
            << 1.0 << none << "rect" << QRectF(10.3, 20.6, 2.66, 0.4) << QRectF(10, 21, 3, 1);
        // The offset counts before rounding: left is 10.3 * 1.5 + 10.5 = 25.95, so 26, and top is
        // 20.6 * 1.5 + 4.5 = 35.4, so 35.
        QTest::newRow("box at 1.5, odd offset")
            << 1.5 << QPointF(10.5, 4.5) << "rect" << QRectF(10.3, 20.6, 2.66, 0.4)
            << QRectF(26, 35, 4, 1);
        // The one-pixel minimum is for shapes that have some height; a height of exactly 0 must
        // not turn into a visible line.
        QTest::newRow("no height stays empty")
            << 1.25 << none << "rect" << QRectF(10, 50, 3, 0) << QRectF(13, 63, 3, 0);
        QTest::newRow("wick at 1") << 1.0 << none << "vertical" << QRectF(402.5, 100, 1.3, 100)
                                   << QRectF(402, 100, 1, 100);
        // The thickness is rounded first, 1.3 * 1.5 = 1.95 to 2 pixels, and then placed around the
        // centre 603.75, which puts its left edge at 603.
        QTest::newRow("wick at 1.5") << 1.5 << none << "vertical" << QRectF(402.5, 100, 1.3, 100)
                                     << QRectF(603, 150, 2, 150);
        QTest::newRow("wick at 2") << 2.0 << none << "vertical" << QRectF(402.5, 100, 1.3, 100)
                                   << QRectF(804, 200, 3, 200);
        // The ends 49 and 1090 map to 85.75 and 1907.5, so 86 and 1908, a length of 1822. The
        // thickness 1.75 becomes 2 pixels.
        QTest::newRow("grid line at 1.75")
            << 1.75 << none << "horizontal" << QRectF(49, 19, 1, 1041) << QRectF(86, 32, 1822, 2);
        QTest::newRow("grid line at 1.25, offset")
            << 1.25 << QPointF(0, 0.5) << "horizontal" << QRectF(49, 230, 1, 1041)
            << QRectF(61, 288, 1302, 1);
    }
    void snaps() {
        QFETCH(qreal, ratio);
        QFETCH(QPointF, offset);
        QFETCH(QString, shape);
        QFETCH(QRectF, asked);
        QFETCH(QRectF, device);
        const QTransform transform(ratio, 0, 0, ratio, offset.x(), offset.y());
        const DevicePixelSnap snap(transform);
        QRectF logical;
        // Kept apart from the expected rect so that the drift check below compares with the
        // unrounded shape, not with another rounded one.
        QRectF wanted; // the asked shape on the device, before snapping
        if (shape == "rect") {
            logical = snap.rect(asked);
            wanted = transform.mapRect(asked);
        } else if (shape == "vertical") {
            const double x = asked.x();
            const double half = asked.width() / 2;
            logical = snap.verticalLine(x, asked.y(), asked.bottom(), asked.width());
            wanted = transform.mapRect(QRectF(x - half, asked.y(), asked.width(), asked.height()));
        } else {
            const double y = asked.y();
            const double half = asked.width() / 2;
            logical = snap.horizontalLine(asked.x(), asked.x() + asked.height(), y, asked.width());
            wanted = transform.mapRect(QRectF(asked.x(), y - half, asked.height(), asked.width()));
        }
        const QRectF landed = onDevice(transform, logical);
        for (const double edge : {landed.left(), landed.top(), landed.right(), landed.bottom()})
            QVERIFY2(whole(edge), qPrintable(QString::number(edge, 'f', 12)));
        // Both sides go through toRect() because the edges were just shown to be whole up to
        // noise; this drops the noise and compares integers.
        QCOMPARE(landed.toRect(), device.toRect());
        QVERIFY(std::abs(landed.center().x() - wanted.center().x()) <= 1);
        QVERIFY(std::abs(landed.center().y() - wanted.center().y()) <= 1);
    }

    // A body around its wick: as many device pixels on either side, its width within one
    // device pixel of the asked one.
    void bodyAroundWick_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<double>("bodyWidth");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::newRow("1: 3.2 wide") << 1.0 << 3.2 << 99 << 3;
        // 3.2 * 1.5 = 4.8 would round to 5, but the wick is 2 pixels wide and 5 cannot sit evenly
        // around it, so the body gives up one pixel and takes 4, from 148 to 152.
        QTest::newRow("1.5: 3.2 wide, one less to centre") << 1.5 << 3.2 << 148 << 4;
        QTest::newRow("1.5: 9 wide") << 1.5 << 9.0 << 143 << 14;
        // The body asks for 2 pixels, the wick has 2.6 rounded to 3. A body is never narrower than
        // its wick here, so it takes 3.
        QTest::newRow("2: as thin as the wick") << 2.0 << 1.0 << 199 << 3;
        QTest::newRow("1.25: 2.4 wide, as the wick") << 1.25 << 2.4 << 124 << 2;
    }
    void bodyAroundWick() {
        QFETCH(qreal, ratio);
        QFETCH(double, bodyWidth);
        QFETCH(int, left);
        QFETCH(int, width);
        const QTransform transform = QTransform::fromScale(ratio, ratio);
        const DevicePixelSnap snap(transform);
        const QRectF wick = snap.verticalLine(100, 10, 90, 1.3);
        const QRectF body =
            onDevice(transform, snap.around(wick, QRectF(100 - bodyWidth / 2, 30, bodyWidth, 20)));
        const QRectF wickOnDevice = onDevice(transform, wick);
        QCOMPARE(qRound(body.left()), left);
        QCOMPARE(qRound(body.width()), width);
        // Equal overhang on both sides holds only if body and wick widths are both odd or both
        // even in device pixels.
        QCOMPARE(qRound(wickOnDevice.left() - body.left()),
                 qRound(body.right() - wickOnDevice.right()));
        QVERIFY(std::abs(body.width() - bodyWidth * ratio) <= 1);
    }
};

// The class is declared in a .cpp, so its meta-object code comes from the .moc include that
// follows; without it the test slots could not be found or linked.
QTEST_MAIN(DevicePixelSnapTest)
#include "test_device_pixel_snap.moc"
