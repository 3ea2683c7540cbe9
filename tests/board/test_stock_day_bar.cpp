#include "desktop/board/stock_day_bar.h"
#include "pixel_checks.h"
#include "screenshot_dir.h"
#include "theme/desktop_palette.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using velka::desktop::board::dayBarGeometry;
using velka::desktop::board::kDayBarHeight;
using velka::desktop::board::kDayBarWickWidth;
using velka::desktop::board::StockDayBar;
using velka::models::DesktopStock;
using velka::theme::Brightness;
using velka::theme::DesktopPalette;
using velka::theme::ThemeScope;

Q_DECLARE_METATYPE(velka::models::DesktopStock)

namespace {

// Odd, so that the 1.5 px previous-close marker covers the middle column whole.
constexpr int kBarWidth = 201;
constexpr int kMiddle = kBarWidth / 2;

DesktopStock stockOf(double close, double changeRate, double open, double high, double low) {
    DesktopStock stock;
    stock.code = QStringLiteral("005930");
    stock.name = QStringLiteral("Sample");
    stock.close = close;
    stock.changeRate = changeRate;
    stock.open = open;
    stock.high = high;
    stock.low = low;
    stock.amount = 1e11;
    return stock;
}

// Days around a previous close of 10,000 (the last one's is 10,000 ÷ 1.02).
struct Day {
    const char *name;
    DesktopStock stock;
};
const QList<Day> &days() {
    static const QList<Day> list = {
        {"rising", stockOf(11000, 10, 10300, 11500, 9700)},
        {"falling", stockOf(9000, -10, 9800, 10100, 8800)},
        {"low 0", stockOf(10000, 0, 10000, 10000, 0)},
        {"+35% pinned", stockOf(13500, 35, 12000, 13500, 11900)},
        {"close == open", stockOf(10000, 2, 10000, 10100, 9900)},
    };
    return list;
}

// A root with its own theme and the bar laid out across it, as a stock row holds it.
struct ThemedBar {
    std::unique_ptr<QWidget> root;
    ThemeScope *scope = nullptr;
    StockDayBar *bar = nullptr;
};
ThemedBar showThemedBar(Brightness brightness, const DesktopStock &stock) {
    ThemedBar themed{std::make_unique<QWidget>()};
    themed.scope = new ThemeScope(themed.root.get(), brightness);
    auto *layout = new QVBoxLayout(themed.root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    themed.bar = new StockDayBar(stock, themed.root.get());
    layout->addWidget(themed.bar);
    layout->addStretch(1);
    themed.root->resize(kBarWidth, 40);
    themed.root->show();
    if (!QTest::qWaitForWindowExposed(themed.root.get()))
        return {};
    return themed;
}

QImage paintedAtRatio1(QWidget *bar) {
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    bar->render(&image);
    return image;
}

// The bar as drawn in place at a device pixel ratio, one call per shape, over the background
// that rendering the widget draws.
QImage referencePaint(StockDayBar *bar, const DesktopPalette &palette, qreal ratio) {
    QImage image(bar->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(bar->palette().window().color());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, bar->width(), kDayBarHeight), 3, 3);
    painter.fillPath(track, palette.track);
    const auto shapes = dayBarGeometry(bar->width(), bar->prices());
    if (const auto &candle = shapes.candle) {
        const QColor color = candle->rising ? palette.rise : palette.fall;
        QPainterPath wick(candle->wick.p1());
        wick.lineTo(candle->wick.p2());
        painter.strokePath(wick, QPen(color, kDayBarWickWidth, Qt::SolidLine, Qt::FlatCap));
        painter.fillRect(candle->body, color);
    }
    painter.fillRect(shapes.marker, palette.muted);
    return image;
}

QString hex(const QColor &color) {
    return color.name(QColor::HexArgb);
}

// The wick covers three quarters of the middle row (y 3..4) over the track.
bool looksLikeWick(const QColor &painted, const QColor &wick, const QColor &track) {
    const auto near = [](int value, double expected) { return qAbs(value - expected) <= 3; };
    return near(painted.red(), 0.75 * wick.red() + 0.25 * track.red()) &&
           near(painted.green(), 0.75 * wick.green() + 0.25 * track.green()) &&
           near(painted.blue(), 0.75 * wick.blue() + 0.25 * track.blue());
}

// Events posted while delivering others (a palette change, then the repaint it asks for) land
// in the following round.
void flushRepaints() {
    for (int round = 0; round < 2; ++round)
        QCoreApplication::processEvents();
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class StockDayBarTest : public QObject {
    Q_OBJECT

private slots:
    // Columns where only one layer shows, so that a wrong colour source or a missing or
    // misplaced layer changes the pixel. y 1 lies off the wick; y 3 crosses it.
    void layers_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<DesktopStock>("stock");
        QTest::addColumn<QList<int>>("trackAt");
        QTest::addColumn<int>("bodyAt"); // -1: no candle
        QTest::addColumn<bool>("rising");
        QTest::addColumn<int>("wickAt"); // outside the body; -1: none to check
        const struct {
            int day;
            QList<int> trackAt;
            int bodyAt;
            bool rising;
            int wickAt;
        } rows[] = {
            {0, {40, 170}, 122, true, 95}, // body 110.6..134, wick 90.5..150.8
            {1, {30, 150}, 80, false, 63}, // body 67..93.8, wick 60.3..103.9
            {2, {40, 103, 150}, -1, true, -1},
            {3, {50, 150}, 200, true, 166}, // body 167.5..201, wick 164.2..201
            {4, {50, 150}, 107, true, 109}, // 2 px body 106.2..108.2, wick 103.8..110.6
        };
        for (const bool dark : {false, true})
            for (const auto &row : rows)
                QTest::addRow("%s %s", dark ? "dark" : "light", days()[row.day].name)
                    << dark << days()[row.day].stock << row.trackAt << row.bodyAt << row.rising
                    << row.wickAt;
    }
    void layers() {
        QFETCH(bool, dark);
        QFETCH(DesktopStock, stock);
        QFETCH(QList<int>, trackAt);
        QFETCH(int, bodyAt);
        QFETCH(bool, rising);
        QFETCH(int, wickAt);
        const ThemedBar themed = showThemedBar(dark ? Brightness::Dark : Brightness::Light, stock);
        QVERIFY(themed.bar);
        QCOMPARE(themed.bar->size(), QSize(kBarWidth, 6));
        const DesktopPalette &palette = dark ? DesktopPalette::dark() : DesktopPalette::light();
        const QImage image = paintedAtRatio1(themed.bar);

        for (const int x : trackAt) {
            QCOMPARE(hex(image.pixelColor(x, 1)), hex(palette.track));
            QCOMPARE(hex(image.pixelColor(x, 3)), hex(palette.track));
        }
        const QColor candle = rising ? palette.rise : palette.fall;
        if (bodyAt >= 0)
            for (const int y : {0, 3, 5})
                QCOMPARE(hex(image.pixelColor(bodyAt, y)), hex(candle));
        if (wickAt >= 0) {
            QCOMPARE(hex(image.pixelColor(wickAt, 1)), hex(palette.track));
            QVERIFY2(looksLikeWick(image.pixelColor(wickAt, 3), candle, palette.track),
                     qPrintable(hex(image.pixelColor(wickAt, 3))));
        }
        // The marker over everything, over the full height.
        for (const int y : {0, 3, 5})
            QCOMPARE(hex(image.pixelColor(kMiddle, y)), hex(palette.muted));
    }

    // At every display scale the bar paints what drawing its shapes in place would.
    void matchesPaintInPlace_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<DesktopStock>("stock");
        for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0})
            for (const Day &day : days())
                QTest::addRow("%.2f %s", ratio, day.name) << ratio << day.stock;
    }
    void matchesPaintInPlace() {
        QFETCH(qreal, ratio);
        QFETCH(DesktopStock, stock);
        const ThemedBar themed = showThemedBar(Brightness::Light, stock);
        QVERIFY(themed.bar);
        const auto difference =
            largestChannelDifference(renderedAt(themed.bar, ratio),
                                     referencePaint(themed.bar, DesktopPalette::light(), ratio));
        QVERIFY2(difference.levels <= 1, qPrintable(QStringLiteral("%1 levels at %2,%3")
                                                        .arg(difference.levels)
                                                        .arg(difference.at.x())
                                                        .arg(difference.at.y())));
    }

    // Every day in both themes, enlarged, for people to look at.
    void sheet_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void sheet() {
        QFETCH(bool, dark);
        const Brightness brightness = dark ? Brightness::Dark : Brightness::Light;
        const DesktopPalette &palette = dark ? DesktopPalette::dark() : DesktopPalette::light();
        constexpr int kGap = 8;
        QImage sheet(kBarWidth + 2 * kGap, kGap + days().size() * (6 + kGap),
                     QImage::Format_ARGB32);
        sheet.fill(palette.softBackground);
        QPainter painter(&sheet);
        int y = kGap;
        for (const Day &day : days()) {
            const ThemedBar themed = showThemedBar(brightness, day.stock);
            QVERIFY(themed.bar);
            painter.drawImage(kGap, y, paintedAtRatio1(themed.bar));
            y += 6 + kGap;
        }
        painter.end();
        saveTestScreenshot(
            sheet.scaled(sheet.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation),
            QStringLiteral("stock_day_bar_%1").arg(dark ? "dark" : "light"));
    }

    // A new stock with the same prices (another name, traded value or flag) leaves the bar as
    // it is; a change in any price it draws from repaints it with the new day.
    void setStockRepaints_data() {
        QTest::addColumn<DesktopStock>("next");
        QTest::addColumn<bool>("repaints");
        const DesktopStock rising = days()[0].stock;
        DesktopStock renamed = rising;
        renamed.name = QStringLiteral("Other");
        renamed.amount = 5e11;
        renamed.surge = true;
        QTest::newRow("same prices") << renamed << false;
        QTest::newRow("close and rate") << stockOf(9000, -10, 10300, 11500, 8800) << true;
        QTest::newRow("open") << stockOf(11000, 10, 11200, 11500, 9700) << true;
        QTest::newRow("high") << stockOf(11000, 10, 10300, 12000, 9700) << true;
        QTest::newRow("low") << stockOf(11000, 10, 10300, 11500, 0) << true;
    }
    void setStockRepaints() {
        QFETCH(DesktopStock, next);
        QFETCH(bool, repaints);
        const ThemedBar themed = showThemedBar(Brightness::Light, days()[0].stock);
        QVERIFY(themed.bar);
        PaintCounter counter;
        themed.bar->installEventFilter(&counter);
        flushRepaints();
        const QImage before = paintedAtRatio1(themed.bar);
        counter.paints = 0;

        themed.bar->setStock(next);
        flushRepaints();
        QCOMPARE(counter.paints > 0, repaints);
        QCOMPARE(paintedAtRatio1(themed.bar) != before, repaints);
    }

    // A bar in a window of its own still follows the theme switch, from the palette change.
    void themeSwitchRepaints() {
        const ThemedBar themed = showThemedBar(Brightness::Light, days()[0].stock);
        QVERIFY(themed.bar);
        StockDayBar alone(days()[1].stock);
        alone.resize(kBarWidth, 6);
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        PaintCounter counter;
        alone.installEventFilter(&counter);
        flushRepaints();
        counter.paints = 0;

        themed.scope->setBrightness(Brightness::Dark);
        themed.scope->transition()->finish();
        flushRepaints();
        QVERIFY(counter.paints > 0);
        QCOMPARE(hex(paintedAtRatio1(&alone).pixelColor(30, 1)), hex(DesktopPalette::dark().track));
    }
};

QTEST_MAIN(StockDayBarTest)
#include "test_stock_day_bar.moc"
