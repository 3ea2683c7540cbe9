/*
 * Tests the radar chart in two layers: the geometry computed from candles, interval, selection,
 * pointer height and width, and the painting done from the same inputs. Small candle tables with
 * results worked out by hand pin down the geometry, while single pixels, inked columns and a
 * complete reference drawing check the painting. Longer candle runs are generated without
 * randomness, so a failure can be repeated. The cases share one coordinate frame: the plot runs
 * from x 49 to the width less 10, prices lie between y 19 and 217, and volume bars stand on y 312.
 */
#include "desktop/chart/device_pixel_snap.h"
#include "desktop/chart/radar_chart_geometry.h"
#include "desktop/chart/radar_chart_painter.h"
#include "desktop/chart/radar_chart_rules.h"
#include "desktop/chart/radar_price_chart.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "screenshot_dir.h"
#include "theme/app_theme.h"
#include "theme/text_theme.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using velka::desktop::chart::CandleList;
using velka::desktop::chart::DevicePixelSnap;
using velka::desktop::chart::kDaily;
using velka::desktop::chart::kMonthly;
using velka::desktop::chart::kWeekly;
using velka::desktop::chart::movingAverageColor;
using velka::desktop::chart::RadarChartCanvas;
using velka::desktop::chart::RadarChartGeometry;
using velka::desktop::chart::radarChartGeometry;
using velka::desktop::chart::RadarChartPainter;
using velka::models::RadarCandle;
using velka::theme::Brightness;
using velka::theme::ColorScheme;

// Test table columns carry their values as Qt meta types, and the tables below use single candles
// as well as lists of them.
Q_DECLARE_METATYPE(velka::models::RadarCandle)

namespace {

using Candles = QList<RadarCandle>;
// Has to differ from -1, because the selection table passes -1 as a real, invalid index.
constexpr int kNone = -1000; // an unset selection in tables

// The prices go in the order open, high, low, close. Nothing is checked here, so a table may pass
// any combination it wants.
RadarCandle candleOf(const QString &date, double open, double high, double low, double close,
                     double volume = 1000) {
    RadarCandle candle;
    candle.date = date;
    candle.open = open;
    candle.high = high;
    candle.low = low;
    candle.close = close;
    candle.volume = volume;
    return candle;
}

// Weekdays from 2 January 2025 on, each closing where the next opens.
Candles dailyRun(int count) {
    // The result depends on the count alone, and a shorter run is the beginning of a longer one.
    // Changing the seed or the formulas moves every test that draws from it.
    Candles candles;
    QDate day(2025, 1, 2);
    double close = 50000;
    quint32 seed = 7;
    for (int i = 0; i < count; ++i) {
        // Days 6 and 7 are Saturday and Sunday. The run starts on a Thursday, so the third candle
        // is dated Monday 6 January.
        while (day.dayOfWeek() > 5)
            day = day.addDays(1);
        // The unsigned 32-bit product is meant to wrap around; with a signed type the overflow
        // would be undefined.
        seed = seed * 1103515245u + 12345u;
        // The first step leaves 306 after the modulo: (306 - 990) / 1000 * 0.025 = -0.0171, so the
        // price goes from 50,000 to 49,145. Subtracting 990 instead of 1000 tilts the moves
        // slightly upwards.
        const double move = (int((seed >> 16) % 2001) - 990) / 1000.0 * 0.025; // ±2.5 %
        const double open = close;
        close = std::round(open * (1 + move));
        // The high is 0 to 1.2 % above the larger of open and close, the low 0 to 1 % below the
        // smaller. Since open and close are whole numbers, rounding cannot push the high or low
        // inside the body.
        const double high = std::max(open, close) * (1 + ((seed >> 8) % 13) / 1000.0);
        const double low = std::min(open, close) * (1 - ((seed >> 4) % 11) / 1000.0);
        candles.append(candleOf(day.toString(Qt::ISODate), open, std::round(high), std::round(low),
                                close, 100000 + (seed >> 12) % 900000));
        day = day.addDays(1);
    }
    return candles;
}

// Closes 10, 20 … 80 on the first of each month from 2023-06; volumes 100 … 800.
Candles eightMonths() {
    // Evenly rising closes make averages easy to work out: the average of 10, 20, 30 is 20.
    // Volumes are ten times the closes, so their averages are ten times the price averages too.
    // The last candle falls on 2024-01-01.
    Candles candles;
    for (int i = 0; i < 8; ++i) {
        const double close = 10.0 * (i + 1);
        const QDate month = QDate(2023, 6, 1).addMonths(i);
        candles.append(candleOf(month.toString(Qt::ISODate), close, close + 1, close - 1, close,
                                100.0 * (i + 1)));
    }
    return candles;
}

// Treats the visible candles as the whole history, so averages have no earlier candles to draw on,
// and leaves selection and pointer unset.
RadarChartGeometry geometryOf(const Candles &visible, double width,
                              const QString &interval = kDaily) {
    return radarChartGeometry(visible, visible, 0, interval, std::nullopt, std::nullopt, width);
}

// The painter takes its label font from outside; using the theme's families at 10 logical pixels
// keeps the text tests and the reference drawing on the same font.
QFont labelFontOf(Brightness brightness) {
    QFont font;
    font.setFamilies(velka::theme::buildTheme(brightness).fontFamilies);
    velka::theme::setLogicalPixelSize(font, 10);
    return font;
}

ColorScheme schemeOf(bool dark) {
    return velka::theme::buildTheme(dark ? Brightness::Dark : Brightness::Light).colorScheme;
}

// The image has a device pixel ratio of 1, so chart coordinates are pixel coordinates and tests
// can sample them directly. An opaque background makes the result of translucent strokes
// predictable.
QImage paintedOn(const RadarChartPainter &painter, QSize size, const QColor &background) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(size));
    return image;
}

// Source-over for an opaque lower colour: each channel is mixed by the alpha of the upper one, and
// the result is opaque.
QColor blend(const QColor &under, const QColor &over, double alpha) {
    return QColor::fromRgbF(float(under.redF() * (1 - alpha) + over.redF() * alpha),
                            float(under.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(under.blueF() * (1 - alpha) + over.blueF() * alpha));
}

// Each channel has to be within the tolerance on its own. Alpha is ignored, which suits images
// painted on an opaque background.
bool near(const QColor &a, const QColor &b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString hex(const QColor &color) {
    return color.name(QColor::HexArgb);
}

// The size is given in logical pixels and multiplied by the ratio, rounded to whole pixels: a
// width of 877 at 1.25 gives 1096. Setting the ratio on the image makes painters scale logical
// coordinates by it.
QImage blankAt(QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The premultiplied bytes as they are stored, so that faint edges compare level for level.
QImage stored(QImage image) {
    // Relabels the format without converting. A conversion would divide by alpha and magnify
    // differences in faint pixels: at alpha 10, stored levels 5 and 6 would become about 128 and
    // 153.
    image.reinterpretAsFormat(QImage::Format_ARGB32);
    return image;
}

// The canvas as the chart shows it: its kept base, then the lines over it.
QImage shownBy(RadarChartCanvas &canvas, qreal ratio) {
    // Starts from a transparent image like the reference drawing, so coverage and alpha are
    // compared as well as colour.
    QImage image = blankAt(canvas.size(), ratio);
    QPainter painter(&image);
    canvas.paintCanvas(painter);
    return image;
}

// The chart drawn plainly, straight into an image: each line and box one fill on whole device
// pixels, each average's pane one stroke, each text one drawText.
QImage designPaint(const RadarChartGeometry &g, QSize size, qreal ratio, const ColorScheme &scheme,
                   const QFont &font) {
    // Takes its positions from the given geometry and redraws everything on each call, keeping
    // nothing between calls. It can therefore reveal faults in painting or in kept drawings, but
    // not in the layout. The order of the steps counts, because grid, volume bars, separators and
    // the selection and cross lines are translucent.
    QImage image = blankAt(size, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    // Built from the painter after the image's ratio has been set, so the transform includes the
    // display scale.
    const DevicePixelSnap snap(painter.deviceTransform());
    // Callers give the top of the text, while drawText expects the baseline, hence the added
    // ascent.
    const auto text = [&](const QString &label, double left, double top) {
        painter.setPen(scheme.onSurfaceVariant);
        painter.drawText(QPointF(left, top + QFontMetricsF(font).ascent()), label);
    };
    QColor grid = scheme.outlineVariant;
    grid.setAlphaF(0.8f);
    QColor separator = scheme.outline;
    separator.setAlpha(102);
    QColor line = scheme.onSurfaceVariant;
    line.setAlphaF(0.65f);
    // Ten pixels stay free on the right; with the 49 on the left, the plot is 59 narrower than the
    // image.
    const double right = size.width() - 10;
    for (const auto &gridLine : g.grid) {
        painter.fillRect(snap.horizontalLine(49, right, gridLine.y, 1), grid);
        text(gridLine.label, 3, gridLine.y - 6);
    }
    painter.fillRect(snap.horizontalLine(49, right, 230, 1), grid);
    text(QStringLiteral("거래량"), 3, 238);
    for (const auto &candle : g.candles) {
        if (candle.drawable) {
            const QColor color = QColor::fromRgba(candle.rising ? 0xFFDC2626 : 0xFF2563EB);
            // Snapped first, because body and volume bar are both placed around the wick's device
            // pixels. Snapped independently, they could end up one pixel off centre.
            const QRectF wick =
                snap.verticalLine(candle.wick.x1(), candle.wick.y1(), candle.wick.y2(), 1.3);
            painter.fillRect(wick, color);
            painter.fillRect(snap.around(wick, candle.body), color);
            // Alpha 191 lets about a quarter of the background through, so the bar is lighter than
            // the opaque body above it.
            QColor bar = color;
            bar.setAlpha(191);
            painter.fillRect(snap.around(wick, candle.volumeBar), bar);
        }
        // Stands outside the drawable check, so a candle that cannot be drawn still gets its
        // period line.
        if (candle.opensPeriod)
            painter.fillRect(snap.verticalLine(candle.wick.x1(), 19, 312, 1), separator);
    }
    QPen averagePen(Qt::black, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    averagePen.setMiterLimit(4);
    for (const auto &average : g.averages)
        for (const QList<QPolygonF> *lines : {&average.price, &average.volume}) {
            // Price and volume lines are stroked separately, but the stretches within one pane
            // form a single path, so the pen covers them in one go.
            QPainterPath path;
            for (const QPolygonF &stretch : *lines) {
                // A new subpath for each stretch leaves the gap between two stretches open.
                // Stretches must not be empty, since their first point is read unchecked.
                path.moveTo(stretch.first());
                for (qsizetype k = 1; k < stretch.size(); ++k)
                    path.lineTo(stretch[k]);
            }
            averagePen.setColor(average.color);
            painter.strokePath(path, averagePen);
        }
    text(g.firstDate, 49, 322);
    // Right-aligned by subtracting the text's advance, so that it ends at the plot's right edge
    // whatever the date's width.
    text(g.lastDate, right - QFontMetricsF(font).horizontalAdvance(g.lastDate), 322);
    // Selection and cross line come last because they lie over everything else. They are also the
    // parts that change when the pointer moves, which the canvas draws over its kept base.
    if (g.selectionX)
        painter.fillRect(snap.verticalLine(*g.selectionX, 19, 312, 1), line);
    if (g.crossY) {
        painter.fillRect(snap.horizontalLine(49, right, *g.crossY, 1), line);
        text(g.crossLabel, 3, *g.crossY - 6);
    }
    return image;
}

// Painted elements a pixel may belong to.
enum class Element { Background, Rising, Falling, RisingBar, Wick, Grid, Separator, Selection };

} // namespace

// Qt Test runs each private slot once per row of the slot with the same name and the suffix _data.
// The cases build their own candles and painters, so they do not depend on one another's order.
class RadarChartPainterTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the cases. Label widths and text positions are measured in pixels later, so
    // a failed font load stops the run here instead of showing up as shifted text.
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }

    // The step is the plot width divided by the count, and the body is 0.64 of it, held between 1
    // and 9. For 2 candles on 459, 400 / 2 = 200 and 128 is cut to 9; for 250 on 309, a step of 1
    // gives 0.64, raised to 1. The first centre lies half a step into the plot: 49 + 100 = 149.
    void layout_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("bodyWidth");
        QTest::addColumn<double>("firstX");
        QTest::addColumn<double>("lastX");
        QTest::newRow("2 on 459: body capped") << 2 << 459.0 << 200.0 << 9.0 << 149.0 << 349.0;
        QTest::newRow("250 on 309: body floor") << 250 << 309.0 << 1.0 << 1.0 << 49.5 << 298.5;
        QTest::newRow("100 on 559: 0.64 of step") << 100 << 559.0 << 5.0 << 3.2 << 51.5 << 546.5;
    }
    void layout() {
        QFETCH(int, count);
        QFETCH(double, width);
        QFETCH(double, step);
        QFETCH(double, bodyWidth);
        QFETCH(double, firstX);
        QFETCH(double, lastX);
        const RadarChartGeometry g = geometryOf(dailyRun(count), width);
        QCOMPARE(g.count, count);
        QCOMPARE(g.step, step);
        QCOMPARE(g.bodyWidth, bodyWidth);
        QCOMPARE(g.candles.size(), count);
        QCOMPARE(g.candles.first().wick.x1(), firstX);
        QCOMPARE(g.candles.last().wick.x1(), lastX);
        // Wick, body and volume bar have to share one axis, so the body's centre is compared with
        // the wick's x and the bar's left edge with the body's.
        QCOMPARE(g.candles.first().body.center().x(), firstX);
        QCOMPARE(g.candles.first().body.width(), bodyWidth);
        QCOMPARE(g.candles.first().volumeBar.left(), g.candles.first().body.left());
    }

    // The pad is 8 % of the spread but at least 1. A spread of 4 gives 0.32, raised to 1, so
    // 10,000 to 10,004 is shown from 9,999 to 10,005. Without the minimum, equal prices would span
    // a range of zero.
    void priceRange_data() {
        QTest::addColumn<Candles>("visible");
        QTest::addColumn<double>("pad");
        QTest::addColumn<double>("lo");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("all 10,000: pad floor")
            << Candles{candleOf("2024-03-04", 10000, 10000, 10000, 10000),
                       candleOf("2024-03-05", 10000, 10000, 10000, 10000)}
            << 1.0 << 9999.0 << QStringList{"10,001", "10,000", "9,999"};
        QTest::newRow("narrow spread: pad floor")
            << Candles{candleOf("2024-03-04", 10001, 10004, 10000, 10002),
                       candleOf("2024-03-05", 10002, 10003, 10001, 10001)}
            << 1.0 << 9999.0 << QStringList{"10,005", "10,002", "9,999"};
        QTest::newRow("100 to 200: 8 % pad") << Candles{candleOf("2024-03-04", 150, 200, 120, 180),
                                                        candleOf("2024-03-05", 180, 190, 100, 130)}
                                             << 8.0 << 92.0 << QStringList{"208", "150", "92"};
    }
    void priceRange() {
        QFETCH(Candles, visible);
        QFETCH(double, pad);
        QFETCH(double, lo);
        QFETCH(QStringList, labels);
        const RadarChartGeometry g = geometryOf(visible, 459);
        QCOMPARE(g.pad, pad);
        QCOMPARE(g.lo, lo);
        QStringList painted;
        for (const auto &line : g.grid)
            painted << line.label;
        QCOMPARE(painted, labels);
        // The three grid lines mark the top, middle and bottom of the price area, (19 + 217) / 2 =
        // 118. Higher prices have smaller y values, so the padded maximum is at 19 and lo at 217.
        QCOMPARE(g.grid[0].y, 19.0);
        QCOMPARE(g.grid[1].y, 118.0);
        QCOMPARE(g.grid[2].y, 217.0);
        QCOMPARE(g.priceY(g.max + g.pad), 19.0);
        QCOMPARE(g.priceY(g.lo), 217.0);
    }

    // Beside a reference candle spanning 80..120, so the range stays put.
    void candleShape_data() {
        // With the range fixed at 80 to 120 and a pad of 3.2, 46.4 price units share 198 pixels,
        // about 4.27 each. A fall of 0.01 would be 0.04 pixels high, so the body is kept at 1.4.
        QTest::addColumn<RadarCandle>("candle");
        QTest::addColumn<bool>("rising");
        QTest::addColumn<double>("bodyTopPrice");
        QTest::addColumn<double>("bodyHeight"); // -1: from the prices
        QTest::newRow("doji is rising, 1.4 high")
            << candleOf("2024-03-04", 100, 110, 90, 100) << true << 100.0 << 1.4;
        QTest::newRow("rising") << candleOf("2024-03-04", 100, 110, 90, 105) << true << 105.0
                                << -1.0;
        QTest::newRow("falling") << candleOf("2024-03-04", 105, 110, 90, 100) << false << 105.0
                                 << -1.0;
        QTest::newRow("tiny fall keeps 1.4")
            << candleOf("2024-03-04", 100.01, 110, 90, 100) << false << 100.01 << 1.4;
    }
    void candleShape() {
        QFETCH(RadarCandle, candle);
        QFETCH(bool, rising);
        QFETCH(double, bodyTopPrice);
        QFETCH(double, bodyHeight);
        const Candles visible{candle, candleOf("2024-03-05", 100, 120, 80, 100)};
        const RadarChartGeometry g = geometryOf(visible, 459);
        const auto &shape = g.candles.first();
        QCOMPARE(shape.rising, rising);
        QCOMPARE(shape.wick, QLineF(149, g.priceY(candle.high), 149, g.priceY(candle.low)));
        QCOMPARE(shape.body.top(), g.priceY(bodyTopPrice));
        // Where the table gives -1, the height is the distance between the y values of open and
        // close; the minimum height does not come into play for those rows.
        const double expected =
            bodyHeight > 0 ? bodyHeight
                           : g.priceY(std::min(candle.open, candle.close)) - g.priceY(bodyTopPrice);
        QCOMPARE(shape.body.height(), expected);
    }

    // Eight monthly candles (closes 10 … 80), visible from offset on; periods 3, 6, 12, 24.
    void movingAverages_data() {
        // The first average needs a full period of candles, counted from the start of the history
        // and not of the window. With offset 2 the 6-average begins at the sixth candle overall,
        // visible index 3, with (10 + ... + 60) / 6 = 35. Periods 12 and 24 are longer than the
        // eight candles.
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("firstIndex"); // -1: no line
        QTest::addColumn<double>("firstPrice");
        QTest::addColumn<double>("firstVolume");
        QTest::newRow("3 from the start: starts at the 3rd") << 0 << 0 << 2 << 20.0 << 200.0;
        QTest::newRow("3 with 2 before: starts at once") << 2 << 0 << 0 << 20.0 << 200.0;
        QTest::newRow("6 with 2 before: part-way") << 2 << 1 << 3 << 35.0 << 350.0;
        QTest::newRow("12: no value in window") << 2 << 2 << -1 << 0.0 << 0.0;
        QTest::newRow("24: no value in window") << 2 << 3 << -1 << 0.0 << 0.0;
    }
    // The full history goes in beside the visible part, because candles left of the window feed
    // the averages at its left edge.
    void movingAverages() {
        QFETCH(int, offset);
        QFETCH(int, position);
        QFETCH(int, firstIndex);
        QFETCH(double, firstPrice);
        QFETCH(double, firstVolume);
        const Candles candles = eightMonths();
        const Candles visible = candles.mid(offset);
        const RadarChartGeometry g =
            radarChartGeometry(candles, visible, offset, kMonthly, std::nullopt, std::nullopt, 459);
        QCOMPARE(g.averages.size(), 4);
        const auto &average = g.averages[position];
        QCOMPARE(average.color, movingAverageColor(position));
        if (firstIndex < 0) {
            QVERIFY(average.price.isEmpty());
            QVERIFY(average.volume.isEmpty());
            return;
        }
        // One unbroken stretch runs from the first value to the last visible candle: with 6
        // visible and a first index of 3, that is 3 points.
        const int points = int(visible.size()) - firstIndex;
        QCOMPARE(average.price.size(), 1);
        QCOMPARE(average.price.first().size(), points);
        QCOMPARE(average.price.first().first(), QPointF(g.x(firstIndex), g.priceY(firstPrice)));
        QCOMPARE(average.volume.size(), 1);
        QCOMPARE(average.volume.first().size(), points);
        QCOMPARE(average.volume.first().first(),
                 QPointF(g.x(firstIndex), g.volumeTop(firstVolume)));
        // The running sums still agree at the far end.
        const int period = average.period;
        // The last window is summed afresh, so an error that builds up or a candle that is not
        // dropped would show. For period 3 it is (60 + 70 + 80) / 3 = 70.
        double sum = 0;
        for (int k = int(candles.size()) - period; k < candles.size(); ++k)
            sum += candles[k].close;
        QCOMPARE(average.price.first().last().y(), g.priceY(sum / period));
    }

    // Averages inside the window widen the range; those without a value there add nothing.
    void averagesInRange_data() {
        // From offset 2 the lowest candle price is 29, but the 3-average starts at 20 and sets the
        // minimum. For the last candle alone, the low is 79 while the 6-average is (30 + ... + 80)
        // / 6 = 55.
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("vmax");
        // 3-average of 10, 20, 30 at the first visible candle; volumes 300 … 800.
        QTest::newRow("average below the candles") << 2 << 20.0 << 81.0 << 800 * 1.12;
        QTest::newRow("whole history visible") << 0 << 9.0 << 81.0 << 800 * 1.12;
        // The 6-average of 30 … 80 lies below the last candle.
        QTest::newRow("last candle only") << 7 << 55.0 << 81.0 << 800 * 1.12;
    }
    void averagesInRange() {
        QFETCH(int, offset);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, vmax);
        const Candles candles = eightMonths();
        const RadarChartGeometry g = radarChartGeometry(candles, candles.mid(offset), offset,
                                                        kMonthly, std::nullopt, std::nullopt, 459);
        // min and max are the limits before padding; the pad is added outside them when prices are
        // turned into y values.
        QCOMPARE(g.min, min);
        QCOMPARE(g.max, max);
        QCOMPARE(g.vmax, vmax);
    }

    // A separator marks a candle whose month differs from that of the candle before it, or, on the
    // monthly chart, whose year does. The first candle has no predecessor and is not marked in
    // these rows.
    void separators_data() {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QList<int>>("opening");
        QTest::newRow("daily month turn")
            << kDaily << QStringList{"2024-01-30", "2024-01-31", "2024-02-01", "2024-02-02"}
            << QList<int>{2};
        QTest::newRow("daily within a month")
            << kDaily << QStringList{"2024-03-04", "2024-03-05", "2024-03-06"} << QList<int>{};
        QTest::newRow("weekly turns of month and year")
            << kWeekly << QStringList{"2023-12-25", "2024-01-01", "2024-01-08", "2024-02-05"}
            << QList<int>{1, 3};
        QTest::newRow("monthly only at a new year")
            << kMonthly << QStringList{"2023-11-01", "2023-12-01", "2024-01-01", "2024-02-01"}
            << QList<int>{2};
    }
    void separators() {
        QFETCH(QString, interval);
        QFETCH(QStringList, dates);
        QFETCH(QList<int>, opening);
        Candles visible;
        for (const QString &date : dates)
            visible.append(candleOf(date, 100, 110, 90, 105));
        const RadarChartGeometry g = geometryOf(visible, 459, interval);
        QList<int> found;
        for (int i = 0; i < g.candles.size(); ++i)
            if (g.candles[i].opensPeriod)
                found << i;
        QCOMPARE(found, opening);
    }

    // The scale reaches 12 % above the largest volume or average. With all volumes at 0 it starts
    // from 1, which keeps the division for the bar heights defined. In the last row the bars are
    // 0, yet the hidden months give a 3-average of (9000 + 9000 + 0) / 3 = 6000.
    void volumes_data() {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QList<double>>("volumes");
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("vmax");
        QTest::newRow("all 0") << kDaily << QList<double>{0, 0, 0} << 0 << 1.12;
        QTest::newRow("largest visible") << kDaily << QList<double>{0, 500, 1000} << 0 << 1120.0;
        QTest::newRow("average above the bars")
            << kMonthly << QList<double>{9000, 9000, 0, 0} << 2 << 6000 * 1.12;
    }
    void volumes() {
        QFETCH(QString, interval);
        QFETCH(QList<double>, volumes);
        QFETCH(int, offset);
        QFETCH(double, vmax);
        Candles candles;
        // The candles are a month apart for every interval; here the interval matters for the
        // average periods, not for the dates.
        for (int i = 0; i < volumes.size(); ++i)
            candles.append(candleOf(QDate(2024, 1, 1).addMonths(i).toString(Qt::ISODate), 100, 110,
                                    90, 105, volumes[i]));
        const Candles visible = candles.mid(offset);
        const RadarChartGeometry g =
            radarChartGeometry(candles, visible, offset, interval, std::nullopt, std::nullopt, 459);
        QCOMPARE(g.vmax, vmax);
        for (int i = 0; i < visible.size(); ++i) {
            const QRectF bar = g.candles[i].volumeBar;
            QCOMPARE(bar.bottom(), 312.0);
            // Bars grow upwards from 312 in an area 69 high: 1000 / 1120 * 69 is about 61.6
            // pixels, and a volume of 0 gives no height.
            QCOMPARE(bar.height(), visible[i].volume / vmax * 69);
        }
    }

    // Prices 1,000.3 to 1,100.3: lo 992.3, top 1,108.3.
    void crossLine_data() {
        // The label is the price at the pointer's height. The middle, y 118, lies halfway between
        // 992.3 and 1,108.3, which is 1,050.3, shown as 1,050.
        QTest::addColumn<double>("hoverY"); // NaN stands for none in the last row
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<QString>("label");
        QTest::newRow("bottom shows lo rounded") << 217.0 << true << "992";
        QTest::newRow("top") << 19.0 << true << "1,108";
        QTest::newRow("middle") << 118.0 << true << "1,050";
        QTest::newRow("not finite: none") << qQNaN() << false << "";
    }
    void crossLine() {
        QFETCH(double, hoverY);
        QFETCH(bool, hovering);
        QFETCH(QString, label);
        const Candles visible{candleOf("2024-03-04", 1050.3, 1100.3, 1000.3, 1090.3),
                              candleOf("2024-03-05", 1090.3, 1095.3, 1020.3, 1030.3)};
        // NaN arrives as a pointer height that is set, unlike the unset one tried at the end; both
        // have to give no cross line.
        const RadarChartGeometry g =
            radarChartGeometry(visible, visible, 0, kDaily, std::nullopt, hoverY, 459);
        QCOMPARE(g.crossY.has_value(), hovering);
        QCOMPARE(g.crossLabel, label);
        if (hovering)
            QCOMPARE(*g.crossY, hoverY);
        const RadarChartGeometry none = geometryOf(visible, 459);
        QVERIFY(!none.crossY);
    }

    // Valid indices give the candle's centre, 149 or 349 for two candles on 459. An index outside
    // the visible candles counts as no selection and is not moved to the nearest candle.
    void selection_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<double>("x"); // -1: no line
        QTest::newRow("none") << kNone << -1.0;
        QTest::newRow("first") << 0 << 149.0;
        QTest::newRow("last") << 1 << 349.0;
        QTest::newRow("past the end: none") << 2 << -1.0;
        QTest::newRow("negative: none") << -1 << -1.0;
    }
    void selection() {
        QFETCH(int, selected);
        QFETCH(double, x);
        const Candles visible = dailyRun(2);
        const RadarChartGeometry g = radarChartGeometry(
            visible, visible, 0, kDaily, selected == kNone ? std::nullopt : std::optional(selected),
            std::nullopt, 459);
        // -1 can stand for a missing line because the centres in the plot start right of x 49.
        QCOMPARE(g.selectionX.value_or(-1), x);
    }

    // Input the chart never sends: no crash, nothing drawn where nothing fits.
    void badInput_data() {
        // Offsets here may contradict the lists, and widths may leave no plot: 59 is exactly the
        // two margins. The last column tells whether the geometry has to be empty or still usable.
        QTest::addColumn<Candles>("candles");
        QTest::addColumn<Candles>("visible");
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("hoverY");
        QTest::addColumn<bool>("empty");
        const Candles run = dailyRun(30);
        // A NaN close and an infinite high are placed in different candles, so the first candle
        // stays sound and the range still has something finite to rest on.
        Candles broken = dailyRun(3);
        broken[1].close = qQNaN();
        broken[2].high = std::numeric_limits<double>::infinity();
        QTest::newRow("no visible candle") << run << Candles{} << 30 << 459.0 << 100.0 << true;
        QTest::newRow("plot of width 0") << run << run << 0 << 59.0 << 100.0 << true;
        QTest::newRow("narrower than margins") << run << run << 0 << 20.0 << 100.0 << true;
        QTest::newRow("width not finite") << run << run << 0 << qInf() << 100.0 << true;
        QTest::newRow("one candle") << run << run.mid(29) << 29 << 459.0 << 100.0 << false;
        QTest::newRow("offset past the end") << run << run.mid(20) << 99 << 459.0 << 100.0 << false;
        QTest::newRow("negative offset") << run << run.mid(20) << -5 << 459.0 << 100.0 << false;
        QTest::newRow("no history for visible") << Candles{} << run << 0 << 459.0 << 100.0 << false;
        QTest::newRow("non-finite prices") << broken << broken << 0 << 459.0 << qQNaN() << false;
    }
    void badInput() {
        QFETCH(Candles, candles);
        QFETCH(Candles, visible);
        QFETCH(int, offset);
        QFETCH(double, width);
        QFETCH(double, hoverY);
        QFETCH(bool, empty);
        const RadarChartGeometry g =
            radarChartGeometry(candles, visible, offset, kDaily, 0, hoverY, width);
        QCOMPARE(g.isEmpty(), empty);
        if (!empty) {
            // A positive, finite range is what the price and volume scales divide by, so it must
            // hold whatever the input was.
            QVERIFY(std::isfinite(g.lo) && std::isfinite(g.range) && g.range > 0);
            QVERIFY(std::isfinite(g.vmax) && g.vmax > 0);
            QCOMPARE(g.candles.size(), visible.size());
            // The list keeps one entry per visible candle so that indices still match; a candle
            // with unusable prices may only be marked as not drawable.
            for (const auto &shape : g.candles)
                if (shape.drawable)
                    QVERIFY(std::isfinite(shape.body.top()) && std::isfinite(shape.wick.y1()));
            for (const auto &average : g.averages)
                for (const QPolygonF &line : average.price)
                    for (const QPointF &point : line)
                        QVERIFY(std::isfinite(point.y()));
        }
        const RadarChartPainter painter(std::make_shared<const Candles>(candles),
                                        std::make_shared<const Candles>(visible), offset, kDaily, 0,
                                        hoverY, schemeOf(false), labelFontOf(Brightness::Light));
        // An infinite width cannot size an image, so 459 stands in for it, and the size is at
        // least one pixel.
        const QSize size(std::isfinite(width) ? qMax(1, int(width)) : 459, 340);
        const QImage image = paintedOn(painter, size, Qt::white);
        if (empty) // nothing at all, not even the labels
            QCOMPARE(image.pixelColor(5, 15), QColor(Qt::white));
        // A painter without lists must get through paint() without dereferencing them; reaching
        // the end is the check.
        const RadarChartPainter withoutLists(nullptr, nullptr, 0, kDaily, std::nullopt,
                                             std::nullopt, schemeOf(false),
                                             labelFontOf(Brightness::Light));
        paintedOn(withoutLists, size, Qt::white);
    }

    // Lists are compared by identity, so a copy with equal candles asks for a repaint. This keeps
    // the comparison cheap, and callers have to pass on the same shared lists to avoid painting
    // again.
    void shouldRepaint_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("repaint");
        QTest::newRow("same lists and values") << "" << false;
        QTest::newRow("equal copy of candles") << "candles" << true;
        QTest::newRow("equal copy of visible") << "visible" << true;
        QTest::newRow("selection moved") << "selection" << true;
        QTest::newRow("selection cleared") << "no selection" << true;
        QTest::newRow("cross line moved") << "hover" << true;
        QTest::newRow("cross line cleared") << "no hover" << true;
        QTest::newRow("dark scheme") << "scheme" << true;
        QTest::newRow("interval") << "interval" << true;
        QTest::newRow("larger text") << "font" << true;
    }
    void shouldRepaint() {
        QFETCH(QString, change);
        QFETCH(bool, repaint);
        // Shared so that both painters can hold the very same lists; the unchanged row depends on
        // it.
        const auto candles = std::make_shared<const Candles>(dailyRun(40));
        const auto visible = std::make_shared<const Candles>(candles->mid(10));
        const QFont font = labelFontOf(Brightness::Light);
        const RadarChartPainter old(candles, visible, 10, kDaily, 3, 50.0, schemeOf(false), font);
        QFont larger = font;
        velka::theme::setLogicalPixelSize(larger, 12);
        // Each row changes one input and leaves the rest as in the old painter. The colour scheme
        // is built anew for both, so equal schemes have to compare equal by value.
        const RadarChartPainter next(
            change == "candles" ? std::make_shared<const Candles>(*candles) : candles,
            change == "visible" ? std::make_shared<const Candles>(*visible) : visible, 10,
            change == "interval" ? kWeekly : kDaily,
            change == "selection"      ? std::optional(4)
            : change == "no selection" ? std::nullopt
                                       : std::optional(3),
            change == "hover"      ? std::optional(51.0)
            : change == "no hover" ? std::nullopt
                                   : std::optional(50.0),
            schemeOf(change == "scheme"), change == "font" ? larger : font);
        QCOMPARE(next.shouldRepaint(old), repaint);
    }

    // Four daily candles on 463 px (step 101, centres 99.5, 200.5, 301.5, 402.5), the third
    // opening February, the second selected. Range 86.8 … 133.2.
    void pixels_data() {
        // Sample points are chosen where one element shows alone. The falling body is read at x
        // 197 to miss the selection line at 200, and the lines at y 224, between the lowest price
        // at 217 and the volume line at 230.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<Element>("element");
        const struct {
            const char *name;
            QPoint at;
            Element element;
        } rows[] = {
            {"empty plot", {60, 60}, Element::Background},
            {"rising body", {99, 100}, Element::Rising},
            {"falling body", {197, 100}, Element::Falling},
            {"wick above a body", {402, 113}, Element::Wick},
            {"rising volume bar", {97, 290}, Element::RisingBar},
            {"top grid line", {60, 19}, Element::Grid},
            {"volume line", {60, 230}, Element::Grid},
            {"separator", {301, 224}, Element::Separator},
            {"selection line", {200, 224}, Element::Selection},
            {"right of the plot", {455, 118}, Element::Background},
        };
        for (const bool dark : {false, true})
            for (const auto &row : rows)
                QTest::addRow("%s %s", dark ? "dark" : "light", row.name)
                    << dark << row.at << row.element;
    }
    void pixels() {
        QFETCH(bool, dark);
        QFETCH(QPoint, at);
        QFETCH(Element, element);
        const ColorScheme scheme = schemeOf(dark);
        const auto visible = std::make_shared<const Candles>(Candles{
            candleOf("2024-01-30", 100, 130, 90, 120, 1000),
            candleOf("2024-01-31", 120, 125, 95, 100, 500),
            candleOf("2024-02-01", 100, 115, 98, 110, 800),
            candleOf("2024-02-02", 110, 112, 92, 95, 300),
        });
        const RadarChartPainter painter(visible, visible, 0, kDaily, 1, std::nullopt, scheme,
                                        labelFontOf(dark ? Brightness::Dark : Brightness::Light));
        const QImage image = paintedOn(painter, QSize(463, 340), scheme.surface);
        const QColor rising = QColor::fromRgba(0xFFDC2626);
        const QColor falling = QColor::fromRgba(0xFF2563EB);
        QColor expected;
        // Allows for rounding when translucent colours are mixed in 8-bit channels, while the
        // elements' colours stay well apart.
        const int tolerance = 2;
        switch (element) {
        case Element::Background:
            expected = scheme.surface;
            break;
        case Element::Rising:
            expected = rising;
            break;
        case Element::Falling:
        // The sampled wick belongs to the fourth candle, which falls from 110 to 95, so it has the
        // falling colour.
        case Element::Wick:
            expected = falling;
            break;
        case Element::RisingBar:
            expected = blend(scheme.surface, rising, 191 / 255.0);
            break;
        case Element::Grid: // on whole pixels: one row, unblended by its edge
            expected = blend(scheme.surface, scheme.outlineVariant, 0.8);
            break;
        case Element::Separator:
            expected = blend(scheme.surface, scheme.outline, 102 / 255.0);
            break;
        case Element::Selection:
            expected = blend(scheme.surface, scheme.onSurfaceVariant, 0.65);
            break;
        }
        const QColor painted = image.pixelColor(at);
        QVERIFY2(near(painted, expected, tolerance),
                 qPrintable(hex(painted) + " instead of " + hex(expected)));
    }

    // Texts sit where they are anchored: grid labels from x 3, the first date from the plot's
    // left edge, the last date ending at the plot's right edge.
    void textPlacement_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void textPlacement() {
        QFETCH(bool, dark);
        const ColorScheme scheme = schemeOf(dark);
        const auto candles = std::make_shared<const Candles>(dailyRun(60));
        const RadarChartPainter painter(candles, candles, 0, kDaily, std::nullopt, std::nullopt,
                                        scheme,
                                        labelFontOf(dark ? Brightness::Dark : Brightness::Light));
        constexpr int kWidth = 700;
        const QImage image = paintedOn(painter, QSize(kWidth, 340), scheme.surface);
        // Finds the leftmost and rightmost columns in a band that hold a pixel clearly different
        // from the background. Both stay -1 when nothing is painted, and the lower bounds checked
        // below then fail.
        const auto inkColumns = [&](int top, int bottom, int left, int right) {
            int first = -1;
            int last = -1;
            for (int x = left; x < right; ++x)
                for (int y = top; y < bottom; ++y)
                    if (!near(image.pixelColor(x, y), scheme.surface, 24)) {
                        if (first < 0)
                            first = x;
                        last = x;
                        // One inked pixel is enough to count the column, so the search moves on to
                        // the next.
                        break;
                    }
            return std::pair(first, last);
        };
        // The band starts at 322, below the separators that end at 312, so the dates are the ink
        // found in it. A few pixels of play leave room for the blank space at the sides of the
        // glyphs.
        const auto [dateLeft, dateRight] = inkColumns(322, 340, 0, kWidth);
        QVERIFY2(dateLeft >= 49 && dateLeft <= 51, qPrintable(QString::number(dateLeft)));
        QVERIFY2(dateRight >= kWidth - 13 && dateRight <= kWidth - 10,
                 qPrintable(QString::number(dateRight)));
        // The search ends before x 49, where the grid line begins, so that the line is not taken
        // for part of the label.
        const auto [labelLeft, labelRight] = inkColumns(13, 28, 0, 49);
        QVERIFY2(labelLeft >= 3 && labelLeft <= 5, qPrintable(QString::number(labelLeft)));
        // Ink wider than ten pixels shows that a whole text was drawn and not a stray mark.
        QVERIFY(labelRight > labelLeft + 10);
        const auto [volumeLeft, volumeRight] = inkColumns(238, 252, 0, 49);
        QVERIFY2(volumeLeft >= 3 && volumeLeft <= 5, qPrintable(QString::number(volumeLeft)));
        QVERIFY(volumeRight > volumeLeft + 10);
    }

    // 250 daily candles with all six averages, selected and crossed, at every usual display
    // scale: the canvas shows what the design draws, within a level, also after a resize. Cuts
    // of a shape or a line at fractional ratios would blend a seam twice or lose a join.
    void matchesTheDesignAtEveryScale_data() {
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0})
            QTest::addRow("ratio %.2f", ratio) << ratio;
    }
    void matchesTheDesignAtEveryScale() {
        QFETCH(qreal, ratio);
        const ColorScheme scheme = schemeOf(false);
        const QFont font = labelFontOf(Brightness::Light);
        const auto candles = std::make_shared<const Candles>(dailyRun(250));
        // One canvas serves every step, so what it keeps from one painter or size is put to use,
        // and tested, in the next.
        RadarChartCanvas canvas;
        canvas.setPainter(RadarChartPainter(candles, candles, 0, kDaily, 180, 90.0, scheme, font));
        // The second width makes the canvas lay itself out again. At 1.25, 877 gives 1096.25
        // device pixels, so the right edge does not fall on a whole pixel either.
        for (const QSize size : {QSize(1100, 340), QSize(877, 340)}) {
            canvas.resize(size);
            const RadarChartGeometry g =
                radarChartGeometry(*candles, *candles, 0, kDaily, 180, 90.0, size.width());
            QCOMPARE(g.averages.size(), 6);
            const QImage design = designPaint(g, size, ratio, scheme, font);
            const ChannelDifference shown =
                largestChannelDifference(stored(shownBy(canvas, ratio)), stored(design));
            // Accepts exactly 0 or 1 instead of anything up to 1, so a negative result fails as
            // well.
            QVERIFY2(shown.levels == 0 || shown.levels == 1,
                     qPrintable(QStringLiteral("%1 px wide: %2 levels at %3,%4")
                                    .arg(size.width())
                                    .arg(shown.levels)
                                    .arg(shown.at.x())
                                    .arg(shown.at.y())));
            // A pointer move: a new painter of the same lists takes over the kept base and the
            // laid-out canvas, and draws only its own lines over them.
            canvas.setPainter(
                RadarChartPainter(candles, candles, 0, kDaily, 40, 150.5, scheme, font));
            const RadarChartGeometry moved =
                radarChartGeometry(*candles, *candles, 0, kDaily, 40, 150.5, size.width());
            // The reference is drawn from scratch with the new selection and pointer height, so
            // old lines left in the kept base would show as a difference.
            const int again =
                largestChannelDifference(stored(shownBy(canvas, ratio)),
                                         stored(designPaint(moved, size, ratio, scheme, font)))
                    .levels;
            QVERIFY2(again == 0 || again == 1, qPrintable(QString::number(again)));
            // Puts back the selection and pointer height that the comparison at the next size
            // expects.
            canvas.setPainter(
                RadarChartPainter(candles, candles, 0, kDaily, 180, 90.0, scheme, font));
        }
    }

    // A year of daily candles after 200 earlier ones, selected and crossed, for people to look
    // at; every average colour shows.
    void screenshot_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshot() {
        QFETCH(bool, dark);
        const ColorScheme scheme = schemeOf(dark);
        const auto candles = std::make_shared<const Candles>(dailyRun(450));
        // 250 candles are visible, and the 200 before them let averages with long periods begin at
        // or near the left edge.
        const auto visible = std::make_shared<const Candles>(candles->mid(200));
        const RadarChartPainter painter(candles, visible, 200, kDaily, 180, 90.0, scheme,
                                        labelFontOf(dark ? Brightness::Dark : Brightness::Light));
        const QImage image = paintedOn(painter, QSize(1100, 340), scheme.surfaceContainerLow);
        saveTestScreenshot(image, dark ? QStringLiteral("radar_chart_painter_dark")
                                       : QStringLiteral("radar_chart_painter_light"));
        // Looks for the colours of positions 2 to 5 anywhere in the price and volume areas. The
        // tolerance of 16 allows for thin antialiased lines, which mix with what lies under them.
        for (int position = 2; position < 6; ++position) {
            const QColor color = movingAverageColor(position);
            bool found = false;
            for (int y = 19; y < 312 && !found; ++y)
                for (int x = 49; x < 1090 && !found; ++x)
                    found = near(image.pixelColor(x, y), color, 16);
            QVERIFY2(found, qPrintable(hex(color)));
        }
    }
};

QTEST_MAIN(RadarChartPainterTest)
#include "test_radar_chart_painter.moc"
