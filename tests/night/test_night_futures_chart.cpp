#include "desktop/night/night_futures_chart.h"
#include "desktop/night/night_futures_chart_geometry.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "providers/card_settings.h"
#include "screenshot_dir.h"
#include "theme/paint_context.h"
#include "themed_root.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QtMath>

#include <cmath>
#include <optional>

using velka::desktop::night::NightChartGeometry;
using velka::desktop::night::nightChartGeometry;
using velka::desktop::night::NightChartTextMetrics;
using velka::desktop::night::NightFuturesChart;
using velka::models::NightFuturePoint;
using velka::theme::Brightness;
using velka::theme::DesktopPalette;
using velka::theme::PaintContext;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

using Points = QList<NightFuturePoint>;
constexpr double kNoHover = -1e9; // an absent hoverX in tables

// 18:00 to 06:00 Korea time.
const QDateTime kStart(QDate(2024, 3, 14), QTime(9, 0), Qt::UTC);
const QDateTime kEnd(QDate(2024, 3, 14), QTime(21, 0), Qt::UTC);

// Every character 6 wide, lines 13 high: the numbers stay the same on any machine.
const NightChartTextMetrics kMetrics{13, [](const QString &text) { return 6.0 * text.size(); }};

NightFuturePoint pointAt(int minute, double price, std::optional<double> change = std::nullopt) {
    NightFuturePoint point;
    point.snapshotMinute = kStart.addSecs(minute * 60);
    point.price = price;
    point.change = change;
    return point;
}

// One point a minute from the start, moving from `from` to `to` with a wiggle; the last one
// carries change.
Points session(int count, double from, double to, std::optional<double> change) {
    Points points;
    for (int i = 0; i < count; ++i) {
        const double along = count > 1 ? double(i) / (count - 1) : 0;
        const double wiggle = std::sin(i / 9.0) * 0.6;
        points.append(pointAt(i, from + (to - from) * along + wiggle));
    }
    points.last().change = change;
    return points;
}

std::optional<double> hoverOf(double x) {
    return x == kNoHover ? std::nullopt : std::optional<double>(x);
}

NightChartGeometry geometryOf(const Points &points, QSizeF size = QSizeF(532, 260),
                              double scale = 1, std::optional<double> hoverX = std::nullopt,
                              const QDateTime &end = kEnd) {
    return nightChartGeometry(points, kStart, end, size, scale, hoverX, kMetrics);
}

int colorDistance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

} // namespace

class TestNightFuturesChart : public QObject {
    Q_OBJECT

    std::unique_ptr<velka::app::VelkaDesktopApp> root_;

    NightFuturesChart *showChart(const Points &points, Brightness brightness, bool rising) {
        root_ = showThemedRoot(QSize(940, 340), brightness);
        if (root_ == nullptr)
            return nullptr;
        const DesktopPalette &palette =
            brightness == Brightness::Dark ? DesktopPalette::dark() : DesktopPalette::light();
        // On a surface, as in the futures card, rather than over the sign-in screen.
        auto *card = new QWidget(root_.get());
        QPalette cardPalette = card->palette();
        cardPalette.setColor(QPalette::Window, PaintContext::of(root_.get()).surface);
        card->setPalette(cardPalette);
        card->setAutoFillBackground(true);
        card->setGeometry(16, 28, 908, 284);
        auto *chart =
            new NightFuturesChart(points, kStart, kEnd, rising ? palette.rise : palette.fall, card);
        chart->setGeometry(12, 12, 884, NightFuturesChart::kHeight);
        card->show();
        return chart;
    }

    // What the chart paints, as computed with its own font.
    static NightChartGeometry geometryOn(const NightFuturesChart *chart, const Points &points) {
        const PaintContext context = PaintContext::of(chart);
        const QFontMetricsF font(context.font(11));
        const NightChartTextMetrics metrics{
            font.height(), [&font](const QString &text) { return font.horizontalAdvance(text); }};
        return nightChartGeometry(points, kStart, kEnd, QSizeF(chart->size()), context.textScale,
                                  chart->hoverX(), metrics);
    }

    QImage grabOf(const NightFuturesChart *chart) const {
        return root_->grab(QRect(chart->mapTo(root_.get(), QPoint()), chart->size())).toImage();
    }

    // An image of the chart's size and offset more at a device pixel ratio, filled with the
    // chart's own background as rendering draws it.
    static QImage backgroundAt(NightFuturesChart *chart, qreal ratio, QPoint offset = {}) {
        QImage image((chart->size() + QSize(offset.x(), offset.y())) * ratio,
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(chart->palette().window().color());
        return image;
    }

    // The chart as drawn in place at a device pixel ratio and a logical offset, each shape in
    // one call: one stroke per line, one fill per area.
    static QImage referencePaint(NightFuturesChart *chart, const Points &points,
                                 const QColor &lineColor, qreal ratio, QPoint offset = {}) {
        const PaintContext context = PaintContext::of(chart);
        const DesktopPalette &palette = context.palette;
        const QFont font = context.font(11);
        const QFontMetricsF metrics(font);
        const NightChartGeometry g = geometryOn(chart, points);
        QImage image = backgroundAt(chart, ratio, offset);
        QPainter painter(&image);
        painter.translate(offset);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        const auto text = [&](const QString &line, QPointF topLeft) {
            painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), line);
        };
        const double w = g.scale.width;
        const double h = g.scale.height;
        painter.setPen(QPen(palette.border, 1, Qt::SolidLine, Qt::FlatCap));
        for (const auto &level : g.levels)
            painter.drawLine(QLineF(0, level.y, w, level.y));
        painter.setPen(palette.textSecondary);
        for (const auto &level : g.levels)
            text(level.text, level.labelTopLeft);
        for (const auto &time : g.times)
            text(time.text, time.topLeft);
        painter.setPen(QPen(palette.muted, 1, Qt::SolidLine, Qt::FlatCap));
        for (const QLineF &dash : g.previousCloseDashes)
            painter.drawLine(dash);
        const auto faded = [&lineColor](float alpha) {
            return QColor::fromRgbF(lineColor.redF(), lineColor.greenF(), lineColor.blueF(), alpha);
        };
        QLinearGradient shade(0, 0, 0, h);
        shade.setStops({{0, faded(0.18f)}, {1, faded(0)}});
        QPainterPath area;
        area.addPolygon(g.area);
        painter.fillPath(area, shade);
        painter.setPen(QPen(lineColor, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(g.path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lineColor);
        painter.drawEllipse(*g.endDot, 3.5, 3.5);
        if (const auto &tip = g.tooltip) {
            painter.setPen(QPen(palette.muted, 0));
            painter.drawLine(QLineF(tip->point.x(), 0, tip->point.x(), h));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(tip->point, 4, 4);
            painter.setBrush(palette.textPrimary);
            painter.drawRoundedRect(tip->box, tip->radius, tip->radius);
            painter.setPen(context.surface);
            text(tip->text, tip->textTopLeft);
        }
        return image;
    }

private slots:
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }
    void cleanup() { root_.reset(); }

    // The price scale: five levels around every price and the previous close, with at least
    // 0.5 of room each way.
    void levels_data() {
        QTest::addColumn<Points>("points");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<std::optional<double>>("previousClose");
        QTest::newRow("single point")
            << Points{pointAt(30, 350)} << QStringList{"350.5", "350.3", "350.0", "349.8", "349.5"}
            << std::optional<double>();
        QTest::newRow("flat session, no change")
            << Points{pointAt(0, 2350), pointAt(1, 2350), pointAt(2, 2350)}
            << QStringList{"2350.5", "2350.3", "2350.0", "2349.8", "2349.5"}
            << std::optional<double>();
        QTest::newRow("single point with change")
            << Points{pointAt(30, 350, 1)}
            << QStringList{"350.5", "350.0", "349.5", "349.0", "348.5"}
            << std::optional<double>(349);
        QTest::newRow("previous close far below")
            << Points{pointAt(0, 360), pointAt(5, 362), pointAt(9, 361, 29)}
            << QStringList{"365.0", "356.0", "347.0", "338.0", "329.0"}
            << std::optional<double>(332);
        QTest::newRow("previous close far above")
            << Points{pointAt(0, 360), pointAt(5, 358), pointAt(9, 359, -21)}
            << QStringList{"382.2", "375.6", "369.0", "362.4", "355.8"}
            << std::optional<double>(380);
        QTest::newRow("change on an earlier point only")
            << Points{pointAt(0, 360, -40), pointAt(9, 361)}
            << QStringList{"361.5", "361.0", "360.5", "360.0", "359.5"} << std::optional<double>();
    }
    void levels() {
        QFETCH(Points, points);
        QFETCH(QStringList, texts);
        QFETCH(std::optional<double>, previousClose);
        const NightChartGeometry g = geometryOf(points);
        QStringList shown;
        for (const auto &level : g.levels)
            shown << level.text;
        QCOMPARE(shown, texts);
        QCOMPARE(g.scale.previousClose, previousClose);
        QCOMPARE(g.previousCloseDashes.isEmpty(), !previousClose);

        const double h = g.scale.height;
        QCOMPARE(g.levels[0].y, 0.0);
        QCOMPARE(g.levels[4].y, h);
        for (const QPointF &p : g.path)
            QVERIFY2(p.y() > 0 && p.y() < h, qPrintable(QString::number(p.y())));
        for (const QLineF &dash : g.previousCloseDashes) {
            QVERIFY(dash.y1() > 0 && dash.y1() < h);
            QCOMPARE(dash.y1(), dash.y2());
        }
        double lo = points.first().price;
        double hi = lo;
        for (const auto &point : points) {
            lo = std::min(lo, point.price);
            hi = std::max(hi, point.price);
        }
        if (previousClose) {
            lo = std::min(lo, *previousClose);
            hi = std::max(hi, *previousClose);
        }
        QVERIFY(g.levels[0].price >= hi + 0.5 - 1e-9);
        QVERIFY(g.levels[4].price <= lo - 0.5 + 1e-9);
    }

    // Prices at the edge of what a double holds: a scale or previous close that overflows is
    // left out like missing data, so no coordinate is ever infinite or NaN.
    void hugePricesStayFinite_data() {
        QTest::addColumn<Points>("points");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<bool>("hasPreviousClose");
        QTest::newRow("change overflows the previous close")
            << Points{pointAt(0, 1e308), pointAt(9, 1e308, -1e308)} << true << false;
        QTest::newRow("spread overflows")
            << Points{pointAt(0, 1e308), pointAt(9, -1e308)} << false << false;
        QTest::newRow("padding overflows")
            << Points{pointAt(0, 1.79e308), pointAt(9, 1e308)} << false << false;
        QTest::newRow("huge but finite")
            << Points{pointAt(0, 4e307), pointAt(9, 5e307, 1e307)} << true << true;
    }
    void hugePricesStayFinite() {
        QFETCH(Points, points);
        QFETCH(bool, drawn);
        QFETCH(bool, hasPreviousClose);
        const NightChartGeometry g = geometryOf(points, QSizeF(532, 260), 1, 200.0);
        const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
        QCOMPARE(!g.path.isEmpty(), drawn);
        QCOMPARE(g.tooltip.has_value(), drawn);
        QCOMPARE(g.scale.previousClose.has_value(), hasPreviousClose);
        for (const QPointF &p : g.path + g.area)
            QVERIFY2(finite(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        for (const QLineF &dash : g.previousCloseDashes)
            QVERIFY(finite(dash.p1()) && finite(dash.p2()));
        for (const auto &level : g.levels) {
            QVERIFY(std::isfinite(level.y) && std::isfinite(level.price));
            QVERIFY2(!level.text.contains(u"inf") && !level.text.contains(u"nan"),
                     qPrintable(level.text));
        }
        if (g.tooltip)
            QVERIFY(finite(g.tooltip->point) && finite(g.tooltip->box.topLeft()));
    }

    // One point: a path of one point, an area without width, and the end dot on it.
    void singlePoint() {
        const NightChartGeometry g = geometryOf({pointAt(180, 350)});
        QCOMPARE(g.path.size(), 1);
        QCOMPARE(g.path[0], QPointF(120, 120)); // a quarter of a 480-wide plot, mid height
        QVERIFY(g.endDot);
        QCOMPARE(*g.endDot, g.path[0]);
        QCOMPARE(g.area.boundingRect().width(), 0.0);
        QCOMPARE(g.area.boundingRect().bottom(), 240.0);
    }

    void plotSize_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSizeF>("plot");
        QTest::newRow("scale 1") << QSizeF(884, 260) << 1.0 << QSizeF(832, 240);
        QTest::newRow("scale 1.25") << QSizeF(884, 260) << 1.25 << QSizeF(819, 235);
        QTest::newRow("narrower than the label strips") << QSizeF(40, 12) << 1.0 << QSizeF(0, 0);
    }
    void plotSize() {
        QFETCH(QSizeF, size);
        QFETCH(double, scale);
        QFETCH(QSizeF, plot);
        const NightChartGeometry g =
            geometryOf({pointAt(-5, 350), pointAt(900, 351, 0.5)}, size, scale, 100.0);
        QCOMPARE(QSizeF(g.scale.width, g.scale.height), plot);
        QCOMPARE(g.levels[4].y, plot.height());
        QCOMPARE(g.levels[0].labelTopLeft, QPointF(plot.width() + 8, 0)); // clamped at the top
        for (const auto &time : g.times)
            QCOMPARE(time.topLeft.y(), plot.height() + 6);
        for (const QPointF &p : g.path)
            QVERIFY(p.x() >= 0 && p.x() <= plot.width());
    }

    // x of a time: the share of the session, held inside the plot; a session without length
    // puts everything at the left edge.
    void timeX_data() {
        QTest::addColumn<int>("minute");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<double>("x");
        QTest::newRow("at the start") << 0 << kEnd << 0.0;
        QTest::newRow("a quarter in") << 180 << kEnd << 120.0;
        QTest::newRow("at the end") << 720 << kEnd << 480.0;
        QTest::newRow("before the start") << -30 << kEnd << 0.0;
        QTest::newRow("after the end") << 800 << kEnd << 480.0;
        QTest::newRow("session of no length") << 60 << kStart << 0.0;
        QTest::newRow("session ending before it starts") << 60 << kStart.addSecs(-3600) << 0.0;
    }
    void timeX() {
        QFETCH(int, minute);
        QFETCH(QDateTime, end);
        QFETCH(double, x);
        const NightChartGeometry g =
            geometryOf({pointAt(minute, 350)}, QSizeF(532, 260), 1, std::nullopt, end);
        QCOMPARE(g.path[0].x(), x);
        QVERIFY(std::isfinite(g.path[0].y()));
    }

    // Korea time whatever the machine's zone (run once more in New York); the outer labels
    // are kept inside the plot.
    void timeLabels_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("lefts");
        // 30-wide labels on a 480-wide plot: centred, the outer ones moved in.
        QTest::newRow("wide plot") << 532.0 << QList<double>{0, 105, 225, 345, 450};
        // A 20-wide plot: every label is wider, so all sit at 0.
        QTest::newRow("plot narrower than a label") << 72.0 << QList<double>{0, 0, 0, 0, 0};
    }
    void timeLabels() {
        QFETCH(double, width);
        QFETCH(QList<double>, lefts);
        const NightChartGeometry g = geometryOf({pointAt(0, 350)}, QSizeF(width, 260));
        const QStringList expected{"18:00", "21:00", "00:00", "03:00", "06:00"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(g.times[size_t(i)].text, expected[i]);
            QCOMPARE(g.times[size_t(i)].topLeft.x(), lefts[i]);
        }
    }

    // A session whose quarters fall between minutes: the labels are cut to the millisecond,
    // not rounded up.
    void timeLabelsOfAnOddSession() {
        const Points points{pointAt(0, 350)};
        const auto g = nightChartGeometry(points, kStart, kStart.addSecs(4 * 60 - 1),
                                          QSizeF(532, 260), 1, std::nullopt, kMetrics);
        QCOMPARE(g.times[1].text, QStringLiteral("18:00")); // 59.75 s in
        QCOMPARE(g.times[3].text, QStringLiteral("18:02")); // 179.25 s in
    }

    // 4-pixel dashes every 8 pixels from the left, the last one cut at the plot's edge.
    void dashes_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("ends"); // start, end, start, end …
        QTest::newRow("whole dashes") << 84.0 << QList<double>{0, 4, 8, 12, 16, 20, 24, 28};
        QTest::newRow("last one cut") << 78.0 << QList<double>{0, 4, 8, 12, 16, 20, 24, 26};
        QTest::newRow("ends on a gap") << 76.0 << QList<double>{0, 4, 8, 12, 16, 20};
        QTest::newRow("no plot") << 40.0 << QList<double>{};
    }
    void dashes() {
        QFETCH(double, width);
        QFETCH(QList<double>, ends);
        const NightChartGeometry g = geometryOf({pointAt(0, 350, 2)}, QSizeF(width, 260));
        QList<double> shown;
        for (const QLineF &dash : g.previousCloseDashes)
            shown << dash.x1() << dash.x2();
        QCOMPARE(shown, ends);
    }

    // The hovered point: the nearest by x, the earliest of equally near ones; nothing beyond
    // the plot.
    void hover_data() {
        QTest::addColumn<Points>("points");
        QTest::addColumn<double>("hoverX");
        QTest::addColumn<int>("index"); // -1: no crosshair
        // x: 0, 60, 120 on a 480-wide plot.
        const Points three{pointAt(0, 350), pointAt(90, 351), pointAt(180, 352)};
        QTest::newRow("halfway: the earlier") << three << 30.0 << 0;
        QTest::newRow("just past halfway") << three << 30.5 << 1;
        QTest::newRow("halfway, later pair") << three << 90.0 << 1;
        QTest::newRow("far right of the last") << three << 470.0 << 2;
        QTest::newRow("on the plot's edge") << three << 480.0 << 2;
        QTest::newRow("over the price labels") << three << 480.5 << -1;
        QTest::newRow("not over the chart") << three << kNoHover << -1;
        QTest::newRow("two points at one minute")
            << Points{pointAt(0, 350), pointAt(90, 351), pointAt(90, 353)} << 80.0 << 1;
        QTest::newRow("no points") << Points{} << 30.0 << -1;
    }
    void hover() {
        QFETCH(Points, points);
        QFETCH(double, hoverX);
        QFETCH(int, index);
        const NightChartGeometry g = geometryOf(points, QSizeF(532, 260), 1, hoverOf(hoverX));
        QCOMPARE(g.tooltip.has_value(), index >= 0);
        if (index >= 0) {
            QCOMPARE(g.tooltip->index, index);
            QCOMPARE(g.tooltip->point, g.path[index]);
        }
    }

    // The tooltip: Korea time and price; right of the point, or left of it where it would
    // pass the plot's right edge.
    void tooltip_data() {
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRectF>("box");
        // "HH:mm  #,##0.00" of 2350.5: 15 characters, 90 wide.
        QTest::newRow("right of the point") << 180 << "21:00  2,350.50" << QRectF(130, 4, 102, 21);
        QTest::newRow("just fits") << 552 << "03:12  2,350.50" << QRectF(378, 4, 102, 21);
        QTest::newRow("flipped left") << 570 << "03:30  2,350.50" << QRectF(268, 4, 102, 21);
        QTest::newRow("at the right edge") << 720 << "06:00  2,350.50" << QRectF(368, 4, 102, 21);
    }
    void tooltip() {
        QFETCH(int, minute);
        QFETCH(QString, text);
        QFETCH(QRectF, box);
        const Points points{pointAt(minute, 2350.5)};
        const NightChartGeometry g = geometryOf(points, QSizeF(532, 260), 1, 200.0);
        QVERIFY(g.tooltip);
        QCOMPARE(g.tooltip->text, text);
        QCOMPARE(g.tooltip->box, box);
        QCOMPARE(g.tooltip->radius, 6.0);
        QCOMPARE(g.tooltip->textTopLeft, QPointF(box.left() + 6, 8));
    }

    // Painted: the line colour along the path, the shade fading downwards, gaps in the dashed
    // previous close, and the tooltip box in textPrimary only while the mouse is over the plot.
    void paintedPixels() {
        // Falling from 356 to 350 against a close of 358: the dashed line lies above the path,
        // clear of the shade.
        const Points points = session(720, 356, 350, -8);
        NightFuturesChart *chart = showChart(points, Brightness::Light, false);
        QVERIFY(chart);
        const PaintContext context = PaintContext::of(chart);
        const QColor line = context.palette.fall;
        NightChartGeometry g = geometryOn(chart, points);
        QImage shot = grabOf(chart);

        for (int i : {40, 200, 400, 600}) {
            const QPointF p = g.path[i];
            int nearest = 1000;
            for (int dy = -1; dy <= 1; ++dy)
                nearest = std::min(
                    nearest, colorDistance(shot.pixelColor(int(p.x()), int(p.y()) + dy), line));
            QVERIFY2(nearest < 60, qPrintable(QString::number(nearest)));
        }

        const int column = int(g.path[100].x());
        const double below = g.path[100].y();
        // Rows clear of the grid lines.
        const auto offGrid = [&g](int row) {
            while (std::fmod(row + 2.0, g.scale.height / 4) < 5)
                ++row;
            return row;
        };
        const QColor nearTop = shot.pixelColor(column, offGrid(int(below) + 6));
        const QColor nearBottom = shot.pixelColor(column, int(g.scale.height) - 4);
        QVERIFY(colorDistance(nearTop, line) + 20 < colorDistance(nearBottom, line));

        const int dashRow = int(std::floor(g.previousCloseDashes.first().y1()));
        const QColor empty = shot.pixelColor(2, dashRow - 8);
        for (int k = 0; k < 6; ++k) {
            int inDash = 0;
            int inGap = 0;
            for (int y = dashRow - 1; y <= dashRow + 1; ++y) {
                inDash = std::max(inDash, colorDistance(shot.pixelColor(8 * k + 2, y), empty));
                inGap = std::max(inGap, colorDistance(shot.pixelColor(8 * k + 6, y), empty));
            }
            QVERIFY2(inDash > 30, qPrintable(QString::number(k)));
            QCOMPARE(inGap, 0);
        }

        // Over the price labels: no crosshair.
        QTest::mouseMove(chart, QPoint(int(g.scale.width) + 20, 100));
        QCOMPARE(chart->hoverX(), std::optional<double>(g.scale.width + 20));
        g = geometryOn(chart, points);
        QVERIFY(!g.tooltip);
        shot = grabOf(chart);
        const QColor box = context.palette.textPrimary;
        QCOMPARE(countColor(shot, QRect(0, 0, int(g.scale.width), 40), box), 0);

        QTest::mouseMove(chart, QPoint(300, 150));
        QCOMPARE(chart->hoverX(), std::optional<double>(300));
        g = geometryOn(chart, points);
        QVERIFY(g.tooltip);
        shot = grabOf(chart);
        // The box's left padding holds no text: all of it is the box colour.
        const QRectF tipBox = g.tooltip->box;
        const QRect padding(int(std::ceil(tipBox.left())) + 1, int(tipBox.top()) + 7, 3,
                            int(tipBox.height()) - 14);
        QCOMPARE(countColor(shot, padding, box), padding.width() * padding.height());

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chart, &leave);
        QVERIFY(!chart->hoverX());
        shot = grabOf(chart);
        QCOMPARE(countColor(shot, padding, box), 0);
    }

    // At every display scale the chart paints what drawing it in place would: its kept picture
    // (made at the first paint, reused by the second) with or without the crosshair over it,
    // and after a resize or a change of text size makes a new one.
    void matchesPaintInPlace_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("change");
        for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0})
            for (const char *change : {"none", "crosshair", "resize", "text size", "new data",
                                       "resize under the pointer", "text size under the pointer"})
                QTest::addRow("%.2f %s", ratio, change) << ratio << QString::fromLatin1(change);
    }
    void matchesPaintInPlace() {
        QFETCH(qreal, ratio);
        QFETCH(QString, change);
        Points points = session(720, 352, 357.5, 4.25);
        NightFuturesChart *chart = showChart(points, Brightness::Light, true);
        QVERIFY(chart);
        QColor line = DesktopPalette::light().rise;
        if (change.startsWith(QLatin1String("text size"))) {
            // From the usual size, whatever an earlier run stored.
            root_->cardSettings()->setTextSize(velka::providers::CardSettings::kDefaultTextSize);
            QCoreApplication::processEvents();
        }
        // The rows under the pointer paint with a crosshair first, so that its layout and
        // tooltip text are kept when the change comes.
        if (change == QLatin1String("crosshair") || change.endsWith(QLatin1String("pointer")) ||
            change == QLatin1String("new data")) {
            QTest::mouseMove(chart, QPoint(10, 10));
            QTest::mouseMove(chart, QPoint(517, 120));
            QVERIFY(chart->hoverX());
        }
        renderedAt(chart, ratio); // keeps the picture
        if (change.startsWith(QLatin1String("resize"))) {
            chart->resize(733, NightFuturesChart::kHeight);
        } else if (change.startsWith(QLatin1String("text size"))) {
            root_->cardSettings()->setTextSize(4);
            QCoreApplication::processEvents();
        } else if (change == QLatin1String("new data")) {
            // Fewer points over another range: the same x hovers another point.
            points = session(500, 349, 351, -1.5);
            line = DesktopPalette::light().fall;
            chart->setData(points, kStart, kEnd, line);
        }
        const QImage painted = renderedAt(chart, ratio);
        const QImage reference = referencePaint(chart, points, line, ratio);
        const auto difference = largestChannelDifference(painted, reference);
        if (difference.levels > 1)
            saveTestScreenshot(painted, QStringLiteral("night_chart_at_ratio_painted"));
        QVERIFY2(difference.levels <= 1, qPrintable(QStringLiteral("%1 levels at %2,%3")
                                                        .arg(difference.levels)
                                                        .arg(difference.at.x())
                                                        .arg(difference.at.y())));
    }

    // Where the chart lies off whole device pixels (an odd offset at a fractional ratio) it
    // keeps no picture and paints everything in place: every pointer move shows a whole fresh
    // paint with the crosshair at the new place, nothing of the one before. On whole pixels
    // the kept picture must show the same.
    void pointerMovesAtAnOffset_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("1.5 at an odd offset") << 1.5 << QPoint(7, 3);
        QTest::newRow("1.25 at an odd offset") << 1.25 << QPoint(5, 1);
        QTest::newRow("1.75 at an odd offset") << 1.75 << QPoint(3, 5);
        QTest::newRow("1.5 on whole pixels") << 1.5 << QPoint(8, 4);
        QTest::newRow("1 at an odd offset") << 1.0 << QPoint(7, 3);
    }
    void pointerMovesAtAnOffset() {
        QFETCH(qreal, ratio);
        QFETCH(QPoint, offset);
        const Points points = session(720, 352, 357.5, 4.25);
        NightFuturesChart *chart = showChart(points, Brightness::Light, true);
        QVERIFY(chart);
        QTest::mouseMove(chart, QPoint(10, 10)); // the pointer enters
        for (const int x : {517, 203, 640, 81, 790}) {
            QTest::mouseMove(chart, QPoint(x, 120));
            QVERIFY(chart->hoverX());
            QImage painted = backgroundAt(chart, ratio, offset);
            chart->render(&painted, offset, QRegion(), QWidget::DrawChildren);
            // Inside the chart's edge, where the render's clip rounds to device pixels.
            const QRectF inside = QRectF(QRect(offset, chart->size()).adjusted(1, 1, -1, -1));
            const QRect pixels(
                QPoint(qCeil(inside.left() * ratio), qCeil(inside.top() * ratio)),
                QPoint(qFloor(inside.right() * ratio) - 1, qFloor(inside.bottom() * ratio) - 1));
            const auto difference = largestChannelDifference(
                painted.copy(pixels),
                referencePaint(chart, points, DesktopPalette::light().rise, ratio, offset)
                    .copy(pixels));
            QVERIFY2(difference.levels <= 1, qPrintable(QStringLiteral("x %1: %2 levels at %3,%4")
                                                            .arg(x)
                                                            .arg(difference.levels)
                                                            .arg(difference.at.x())
                                                            .arg(difference.at.y())));
        }
    }

    // A theme switch repaints the kept grid and labels in the new colours.
    void themeSwitch() {
        NightFuturesChart *chart = showChart(session(300, 352, 354, 1), Brightness::Light, true);
        QVERIFY(chart);
        const QRect labels(int(geometryOn(chart, {}).scale.width), 0, 60, 250);
        const QColor lightText = DesktopPalette::light().textSecondary;
        const QColor darkText = DesktopPalette::dark().textSecondary;
        QVERIFY(countColor(grabOf(chart), labels, lightText) > 0);

        root_->themeModeProvider()->setThemeMode(velka::providers::ThemeMode::Dark);
        root_->themeScope()->transition()->finish();
        const QImage dark = grabOf(chart);
        QCOMPARE(countColor(dark, labels, lightText), 0);
        QVERIFY(countColor(dark, labels, darkText) > 0);
    }

    // Rising and falling sessions in both brightnesses, for people to look at; the falling one
    // arrives through setData, as after a refresh, and replaces the rising line.
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("rising");
        QTest::newRow("rising light") << false << true;
        QTest::newRow("rising dark") << true << true;
        QTest::newRow("falling light") << false << false;
        QTest::newRow("falling dark") << true << false;
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(bool, rising);
        const Brightness brightness = dark ? Brightness::Dark : Brightness::Light;
        const Points risingPoints = session(600, 352, 357.5, 4.25);
        NightFuturesChart *chart = showChart(risingPoints, brightness, true);
        QVERIFY(chart);
        const DesktopPalette palette = PaintContext::of(chart).palette;
        if (!rising) {
            grabOf(chart); // painted once with the rising line before the refresh
            chart->setData(session(600, 356, 351.2, -2.75), kStart, kEnd, palette.fall);
        }
        if (rising) {
            // From elsewhere first: a move to where the pointer already is sends no event.
            QTest::mouseMove(chart, QPoint(10, 10));
            QTest::mouseMove(chart, QPoint(520, 120));
            QCOMPARE(chart->hoverX(), std::optional<double>(520));
        }
        const QImage shot = grabOf(chart);
        saveTestScreenshot(shot, QStringLiteral("night_futures_chart_%1_%2")
                                     .arg(rising ? "rising" : "falling", dark ? "dark" : "light"));
        const QRect plot(0, 0, 820, 240);
        QVERIFY(countColor(shot, plot, rising ? palette.rise : palette.fall) > 100);
        QCOMPARE(countColor(shot, plot, rising ? palette.fall : palette.rise), 0);
    }
};

QTEST_MAIN(TestNightFuturesChart)
#include "test_night_futures_chart.moc"
