// The theme board as a live session redraws it every 15 s: a 40-theme answer of five stocks a
// theme decoded, handed to the grid and painted, and one frame of the cards gliding to a new
// ranking. The parts are measured apart too, to tell where the time goes.
//
// Painting renders the grid's whole canvas, so that all 40 cards paint and not only the ones a
// window would show; the visible part alone is measured apart. Fonts are the product's, read
// from bin/data/fonts as the program reads them: fallback fonts would time other text.
#include "board_bench_data.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_grid.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "painting_bench.h"
#include "providers/card_settings.h"
#include "services/theme_board_service.h"
#include "services/theme_news.h"
#include "theme/desktop_text_scale.h"
#include "widgets/overlay_host.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

using velka::desktop::board::gridLayout;
using velka::desktop::board::ThemeCard;
using velka::desktop::board::ThemeGrid;
using velka::models::DesktopTheme;
using velka::services::ThemeBoardService;

constexpr int kThemes = velka::bench::kBoardThemes;
constexpr int kStocks = velka::bench::kBoardStocks;
constexpr int kBodies = 4;
constexpr QSize kWindow = velka::bench::kBoardWindow;

// The board answer as the service sends it.
QByteArray boardBody(int variant) {
    return R"({"asOf":"2026-03-02T10:15:)" + QByteArray::number(10 + variant) +
           R"(+09:00","themes":)" + velka::bench::boardThemesJson(variant, false) + "}";
}

std::array<QByteArray, kBodies> boardBodies() {
    std::array<QByteArray, kBodies> bodies;
    for (int variant = 0; variant < kBodies; ++variant)
        bodies[variant] = boardBody(variant);
    return bodies;
}

// The real application root, shown at window size, with a grid filling it: its theme, text
// scale and card settings (five stocks a card) are the ones the product paints with.
class ShownBoard {
public:
    explicit ShownBoard(bool glides) {
        // No update check: its request is no part of painting.
        root_ =
            std::make_unique<velka::app::VelkaDesktopApp>(nullptr, velka::desktop::UpdateFinder());
        root_->overlayHost()->setTransitionsEnabled(false);
        root_->resize(kWindow);
        root_->show();
        for (int turn = 0; turn < 1000 && !exposed(); ++turn)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents(); // the stored preferences load
        root_->cardSettings()->setStocksPerCard(kStocks);
        root_->cardSettings()->setTextSize(velka::providers::CardSettings::kDefaultTextSize);
        root_->textScale()->setAmbientFactor(1.0);
        news_ = new velka::services::ThemeNews(nullptr, root_.get());
        grid_ = new ThemeGrid(news_, root_.get());
        grid_->setGeometry(root_->rect());
        grid_->setGlidesEnabled(glides);
        grid_->show();
        grid_->raise();
        QCoreApplication::processEvents();
    }

    [[nodiscard]] bool exposed() const {
        return root_->windowHandle() != nullptr && root_->windowHandle()->isExposed();
    }
    [[nodiscard]] ThemeGrid *grid() const { return grid_; }
    [[nodiscard]] velka::app::VelkaDesktopApp *root() const { return root_.get(); }

    // Paints the whole canvas into image, which must be its size: its background (the scroll
    // area fills it) and every card.
    void paintCanvas(QImage &image) const {
        grid_->canvas()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    [[nodiscard]] QImage canvasImage() const {
        return QImage(grid_->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    }

private:
    std::unique_ptr<velka::app::VelkaDesktopApp> root_;
    velka::services::ThemeNews *news_ = nullptr;
    ThemeGrid *grid_ = nullptr;
};

// A fixture the readers reject, or text in fallback fonts, would time something else.
bool readyToMeasure(benchmark::State &state, const std::array<QByteArray, kBodies> &bodies) {
    if (!velka::bench::readyToPaint(state))
        return false;
    for (const QByteArray &body : bodies) {
        const auto answer = ThemeBoardService::readBoard(body);
        if (!answer.ok() || answer.value().themes.size() != kThemes) {
            state.SkipWithError("the reader rejected the fixture");
            return false;
        }
    }
    return true;
}

bool boardShown(benchmark::State &state, const ShownBoard &shown) {
    return velka::bench::boardShown(state, shown.exposed(), shown.grid()->cards().size());
}

QList<DesktopTheme> themesOf(const QByteArray &body) {
    return ThemeBoardService::readBoard(body).value().themes;
}

// One answer of the live board, from its bytes to every card painted again.
void BM_BoardUpdate40x5(benchmark::State &state) {
    const auto bodies = boardBodies();
    if (!readyToMeasure(state, bodies))
        return;
    ShownBoard shown(true);
    shown.grid()->setThemes(themesOf(bodies.back()));
    if (!boardShown(state, shown))
        return;
    QImage image = shown.canvasImage();
    std::size_t next = 0;
    int64_t bytes = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        const QByteArray &body = bodies[next++ % kBodies];
        auto answer = ThemeBoardService::readBoard(body);
        shown.grid()->setThemes(answer.value().themes);
        shown.paintCanvas(image);
        bytes += body.size();
    }
    faults.report(state);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BoardUpdate40x5)->Unit(benchmark::kMillisecond);

// The same answer with only what a window shows painted again: the cards in view and the page.
void BM_BoardUpdateVisible40x5(benchmark::State &state) {
    const auto bodies = boardBodies();
    if (!readyToMeasure(state, bodies))
        return;
    ShownBoard shown(true);
    shown.grid()->setThemes(themesOf(bodies.back()));
    if (!boardShown(state, shown))
        return;
    QImage image(shown.root()->size(), QImage::Format_ARGB32_Premultiplied);
    std::size_t next = 0;
    int64_t bytes = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        const QByteArray &body = bodies[next++ % kBodies];
        auto answer = ThemeBoardService::readBoard(body);
        shown.grid()->setThemes(answer.value().themes);
        shown.root()->render(&image);
        bytes += body.size();
    }
    faults.report(state);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BoardUpdateVisible40x5)->Unit(benchmark::kMillisecond);

// The bytes to records alone.
void BM_BoardDecodeOnly(benchmark::State &state) {
    const auto bodies = boardBodies();
    if (!readyToMeasure(state, bodies))
        return;
    std::size_t next = 0;
    int64_t bytes = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        const QByteArray &body = bodies[next++ % kBodies];
        auto answer = ThemeBoardService::readBoard(body);
        benchmark::DoNotOptimize(answer);
        bytes += body.size();
    }
    faults.report(state);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BoardDecodeOnly)->Unit(benchmark::kMillisecond);

// The records handed to the grid, which keeps each theme's card and moves it: no painting.
void BM_BoardSetThemesOnly(benchmark::State &state) {
    const auto bodies = boardBodies();
    if (!readyToMeasure(state, bodies))
        return;
    std::array<QList<DesktopTheme>, kBodies> boards;
    for (int variant = 0; variant < kBodies; ++variant)
        boards[variant] = themesOf(bodies[variant]);
    ShownBoard shown(true);
    shown.grid()->setThemes(boards.back());
    if (!boardShown(state, shown))
        return;
    std::size_t next = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state)
        shown.grid()->setThemes(boards[next++ % kBodies]);
    faults.report(state);
}
BENCHMARK(BM_BoardSetThemesOnly)->Unit(benchmark::kMillisecond);

// Every card painted again with nothing changed: what a repaint of the whole board costs.
void BM_BoardPaintOnly(benchmark::State &state) {
    const auto bodies = boardBodies();
    if (!readyToMeasure(state, bodies))
        return;
    ShownBoard shown(false);
    shown.grid()->setThemes(themesOf(bodies.front()));
    if (!boardShown(state, shown))
        return;
    QImage image = shown.canvasImage();
    const velka::bench::PageFaults faults;
    for (auto _ : state)
        shown.paintCanvas(image);
    faults.report(state);
}
BENCHMARK(BM_BoardPaintOnly)->Unit(benchmark::kMillisecond);

// What the window shows of the board, the page background included: the cards in view.
void BM_BoardPaintVisible(benchmark::State &state) {
    const auto bodies = boardBodies();
    if (!readyToMeasure(state, bodies))
        return;
    ShownBoard shown(false);
    shown.grid()->setThemes(themesOf(bodies.front()));
    if (!boardShown(state, shown))
        return;
    QImage image(shown.root()->size(), QImage::Format_ARGB32_Premultiplied);
    const velka::bench::PageFaults faults;
    for (auto _ : state)
        shown.root()->render(&image);
    faults.report(state);
}
BENCHMARK(BM_BoardPaintVisible)->Unit(benchmark::kMillisecond);

// One frame of every card gliding to the reversed ranking, at times spread over the glide.
void BM_BoardGlide40x5(benchmark::State &state) {
    const auto bodies = boardBodies();
    if (!readyToMeasure(state, bodies))
        return;
    QList<DesktopTheme> themes = themesOf(bodies.front());
    ShownBoard shown(true);
    shown.grid()->setThemes(themes);
    std::reverse(themes.begin(), themes.end());
    shown.grid()->setThemes(themes);
    QVariantAnimation *glide = shown.grid()->glide();
    if (!boardShown(state, shown))
        return;
    if (glide == nullptr || glide->state() != QAbstractAnimation::Running) {
        state.SkipWithError("the reversed ranking started no glide");
        return;
    }
    QImage image = shown.canvasImage();
    int frame = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        // Never the end: at 600 ms the glide finishes and stops.
        glide->setCurrentTime(1 + (frame++ * 16) % (ThemeGrid::kGlideMs - 2));
        shown.paintCanvas(image);
    }
    faults.report(state);
    if (glide->state() != QAbstractAnimation::Running)
        state.SkipWithError("the glide ended while measured");
}
BENCHMARK(BM_BoardGlide40x5)->Unit(benchmark::kMillisecond);

// Forty cards given new stocks and painted again, each with a headline wrapped onto two lines,
// as the board reads once its headlines came (the grid benchmarks show the short line of
// headlines still loading).
void BM_CardsHeadlinesUpdate40x5(benchmark::State &state) {
    const auto bodies = boardBodies();
    if (!readyToMeasure(state, bodies))
        return;
    ShownBoard shown(false);
    if (!shown.exposed()) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    velka::models::NewsData headline;
    headline.id = 1;
    headline.title =
        QStringLiteral("반도체 장비주 일제히 강세…HBM 수요 확대에 외국인 &quot;사자&quot; "
                       "이어지며 관련 종목 신고가 경신");
    headline.url = QStringLiteral("https://news.example/1");
    std::array<QList<DesktopTheme>, kBodies> boards;
    for (int variant = 0; variant < kBodies; ++variant)
        boards[variant] = themesOf(bodies[variant]);

    auto *canvas = new QWidget(shown.grid()->viewport());
    const auto layout =
        gridLayout(kWindow.width() - 2 * ThemeGrid::kPadding, 1.0, kStocks, kThemes);
    canvas->resize(kWindow.width(), qCeil(layout.height()) + 2 * ThemeGrid::kPadding);
    QList<ThemeCard *> cards;
    for (int index = 0; index < kThemes; ++index) {
        auto *card = new ThemeCard(kStocks, boards.back().at(index), headline, QString(), canvas);
        card->setGlidesEnabled(false);
        card->setGeometry(layout.slot(index)
                              .translated(ThemeGrid::kPadding, ThemeGrid::kPadding)
                              .toAlignedRect());
        cards << card;
    }
    canvas->show();
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    std::size_t next = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        const QList<DesktopTheme> &themes = boards[next++ % kBodies];
        for (int index = 0; index < kThemes; ++index)
            cards.at(index)->setContent(themes.at(index), headline, QString());
        canvas->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    faults.report(state);
}
BENCHMARK(BM_CardsHeadlinesUpdate40x5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Preferences go to a scratch folder: the cards per theme set here stay out of the user's.
    QTemporaryDir preferences;
    qputenv("XDG_CONFIG_HOME", preferences.path().toUtf8());
    velka::bench::installSizeHintWarningFilter();
    return velka::bench::runPaintingBenchmarks(argc, argv);
}
