// The radar chart's canvas as a chart sheet redraws it, at display scales 1 and 1.5: one paint
// of a year of daily candles with all six averages, and one pointer move dragged across it (a new
// selection, a new painter, the repaint check and the paint). The geometry alone is measured apart,
// to tell the numbers from the drawing. Fonts are the product's, read from bin/data/fonts as the
// program reads them: fallback fonts would time other text.
#include "desktop/chart/radar_chart_geometry.h"
#include "desktop/chart/radar_chart_painter.h"
#include "desktop/chart/radar_chart_rules.h"
#include "desktop/chart/radar_price_chart.h"
#include "font_loader.h"
#include "painting_bench.h"
#include "theme/app_theme.h"
#include "theme/text_theme.h"

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using velka::desktop::chart::CandleList;
using velka::desktop::chart::kDaily;
using velka::desktop::chart::RadarChartPainter;
using velka::desktop::chart::RadarPlot;
using velka::models::RadarCandle;

constexpr int kEarlier = 200; // enough history for the 200-day average from the first candle
constexpr int kVisible = 250;
constexpr QSize kCanvas(1100, RadarPlot::height);

// Weekdays from 2 January 2025, a seeded walk of ±2.5 % a day.
QList<RadarCandle> dailyCandles(int count) {
    QList<RadarCandle> candles;
    QDate day(2025, 1, 2);
    double close = 50000;
    quint32 seed = 7;
    for (int i = 0; i < count; ++i) {
        while (day.dayOfWeek() > 5)
            day = day.addDays(1);
        seed = seed * 1103515245u + 12345u;
        const double move = (int((seed >> 16) % 2001) - 990) / 1000.0 * 0.025;
        RadarCandle candle;
        candle.date = day.toString(Qt::ISODate);
        candle.open = close;
        close = std::round(close * (1 + move));
        candle.close = close;
        candle.high = std::round(std::max(candle.open, close) * 1.008);
        candle.low = std::round(std::min(candle.open, close) * 0.993);
        candle.volume = 100000 + (seed >> 12) % 900000;
        candles.append(candle);
        day = day.addDays(1);
    }
    return candles;
}

struct Chart {
    CandleList candles =
        std::make_shared<const QList<RadarCandle>>(dailyCandles(kEarlier + kVisible));
    CandleList visible = std::make_shared<const QList<RadarCandle>>(candles->mid(kEarlier));
    velka::theme::ColorScheme scheme =
        velka::theme::buildTheme(velka::theme::Brightness::Light).colorScheme;
    QFont font = [] {
        QFont font;
        font.setFamilies(velka::theme::buildTheme(velka::theme::Brightness::Light).fontFamilies);
        velka::theme::setLogicalPixelSize(font, RadarPlot::labelSize);
        return font;
    }();

    RadarChartPainter painter(std::optional<int> selected, std::optional<double> hoverY) const {
        return RadarChartPainter(candles, visible, kEarlier, kDaily, selected, hoverY, scheme,
                                 font);
    }
};

// Each benchmark runs at device pixel ratio 1 and 1.5: its argument is the ratio in hundredths.
double ratioOf(const benchmark::State &state) {
    return double(state.range(0)) / 100;
}

QImage blankImage(double ratio) {
    QImage image(kCanvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

// Everything painted afresh, as after new candles: a new painter each time, so that nothing
// laid out or stroked by an earlier paint is reused.
void BM_RadarPaint250Daily(benchmark::State &state) {
    if (!velka::bench::readyToPaint(state))
        return;
    const Chart chart;
    QImage image = blankImage(ratioOf(state));
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        const RadarChartPainter painter = chart.painter(std::nullopt, std::nullopt);
        QPainter canvasPainter(&image);
        painter.paint(canvasPainter, QSizeF(kCanvas));
    }
    faults.report(state);
}
BENCHMARK(BM_RadarPaint250Daily)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// A pressed pointer dragged across the price pane, one candle and a few pixels a move, as the
// chart's canvas takes it: the selection, a new painter over the same candle lists, and the
// repaint, which copies the kept base and draws the two lines over it.
void BM_RadarPointerSelectRepaint(benchmark::State &state) {
    if (!velka::bench::readyToPaint(state))
        return;
    const Chart chart;
    velka::desktop::chart::RadarChartCanvas canvas;
    canvas.resize(kCanvas);
    canvas.setPainter(chart.painter(std::nullopt, std::nullopt));
    QImage image = blankImage(ratioOf(state));
    {
        QPainter first(&image);
        canvas.paintCanvas(first); // the base is made once, as on the chart's first paint
    }
    int move = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        const QPointF pos(RadarPlot::left + (move % 1000) * 1.04, 40 + (move % 170));
        ++move;
        const auto selection = velka::desktop::chart::selectionAt(pos, kVisible, kCanvas.width());
        canvas.setPainter(chart.painter(selection.index, selection.hoverY));
        QPainter canvasPainter(&image);
        canvas.paintCanvas(canvasPainter);
    }
    faults.report(state);
}
BENCHMARK(BM_RadarPointerSelectRepaint)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// The numbers alone: averages, ranges and every shape, without drawing.
void BM_RadarGeometry250Daily(benchmark::State &state) {
    const Chart chart;
    for (auto _ : state) {
        auto geometry = velka::desktop::chart::radarChartGeometry(
            *chart.candles, *chart.visible, kEarlier, kDaily, 120, 100.0, kCanvas.width());
        benchmark::DoNotOptimize(geometry);
    }
}
BENCHMARK(BM_RadarGeometry250Daily)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    return velka::bench::runPaintingBenchmarks(argc, argv);
}
