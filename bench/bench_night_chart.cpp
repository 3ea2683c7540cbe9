// The night session chart over a whole session (18:00 to 06:00 Korea time, a point a minute), at
// display scales 1 and 1.5:
// the repaint on a mouse move, with the crosshair at a new x each time, and a paint of
// everything afresh. The geometry alone is measured apart, to tell the numbers from the drawing.
// Fonts are the product's, read from bin/data/fonts as the program reads them.
#include "desktop/night/night_futures_chart.h"
#include "desktop/night/night_futures_chart_geometry.h"
#include "font_loader.h"
#include "painting_bench.h"
#include "theme/app_theme.h"
#include "theme/desktop_palette.h"
#include "theme/text_theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using velka::desktop::night::NightChartPainter;
using velka::models::NightFuturePoint;

constexpr QSize kCanvas(884, 260);
constexpr int kMinutes = 720;
const QDateTime kStart(QDate(2024, 3, 14), QTime(9, 0), Qt::UTC);
const QDateTime kEnd = kStart.addSecs(kMinutes * 60);

// A seeded walk around 352 points; the last point carries its change.
QList<NightFuturePoint> session() {
    QList<NightFuturePoint> points;
    double price = 352;
    quint32 seed = 11;
    for (int i = 0; i < kMinutes; ++i) {
        seed = seed * 1103515245u + 12345u;
        price += (int((seed >> 16) % 201) - 98) / 100.0 * 0.2;
        NightFuturePoint point;
        point.snapshotMinute = kStart.addSecs(i * 60);
        point.price = std::round(price * 20) / 20;
        points.append(point);
    }
    points.last().change = points.last().price - 350.4;
    return points;
}

// Each benchmark that paints runs at device pixel ratio 1 and 1.5: its argument is the ratio in
// hundredths.
QImage blankImage(const benchmark::State &state) {
    const double ratio = double(state.range(0)) / 100;
    QImage image(kCanvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

QFont labelFont() {
    QFont font;
    font.setFamilies(velka::theme::buildTheme(velka::theme::Brightness::Light).fontFamilies);
    velka::theme::setLogicalPixelSize(font, 11);
    return font;
}

// What a mouse move over the chart costs: the widget's repaint with the crosshair at a new x.
void BM_NightPaint720Crosshair(benchmark::State &state) {
    if (!velka::bench::readyToPaint(state))
        return;
    velka::desktop::night::NightFuturesChart chart(session(), kStart, kEnd,
                                                   velka::theme::DesktopPalette::light().rise);
    chart.resize(kCanvas);
    QImage image = blankImage(state);
    chart.render(&image); // the first paint, with the line
    int move = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        const QPointF at((move * 37) % 832, 120);
        ++move;
        QMouseEvent event(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &event);
        image.fill(Qt::white); // the backing store is cleared before each paint too
        chart.render(&image);
    }
    faults.report(state);
}
BENCHMARK(BM_NightPaint720Crosshair)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// Everything painted afresh, as after a refresh, a resize or a theme switch.
void BM_NightFullPaint720(benchmark::State &state) {
    if (!velka::bench::readyToPaint(state))
        return;
    const QList<NightFuturePoint> points = session();
    const velka::theme::DesktopPalette &palette = velka::theme::DesktopPalette::light();
    const QColor surface =
        velka::theme::buildTheme(velka::theme::Brightness::Light).colorScheme.surface;
    const QFont font = labelFont();
    QImage image = blankImage(state);
    int move = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        image.fill(Qt::white);
        const double hoverX = (move * 37) % 832;
        ++move;
        QPainter painter(&image);
        NightChartPainter(points, kStart, kEnd, palette.rise, surface, palette, font, 1, hoverX)
            .paint(painter, QSizeF(kCanvas));
    }
    faults.report(state);
}
BENCHMARK(BM_NightFullPaint720)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// The numbers alone: scales, labels, the path and the hovered point.
void BM_NightGeometry720(benchmark::State &state) {
    const QList<NightFuturePoint> points = session();
    const QFontMetricsF metrics(labelFont());
    const velka::desktop::night::NightChartTextMetrics textMetrics{
        metrics.height(),
        [&metrics](const QString &text) { return metrics.horizontalAdvance(text); }};
    int move = 0;
    for (auto _ : state) {
        const double hoverX = (move * 37) % 832;
        ++move;
        auto geometry = velka::desktop::night::nightChartGeometry(
            points, kStart, kEnd, QSizeF(kCanvas), 1, hoverX, textMetrics);
        benchmark::DoNotOptimize(geometry);
    }
}
BENCHMARK(BM_NightGeometry720)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    return velka::bench::runPaintingBenchmarks(argc, argv);
}
