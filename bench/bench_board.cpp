// The theme board as a live session redraws it every 15 s: a 40-theme answer of five stocks a
// theme decoded, handed to the grid and painted, and one frame of the cards gliding to a new
// ranking. The parts are measured apart too, to tell where the time goes.
//
// Painting renders the grid's whole canvas, so that all 40 cards paint and not only the ones a
// window would show; the visible part alone is measured apart. Fonts are the product's, read
// from bin/data/fonts as the program reads them: fallback fonts would time other text.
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

constexpr int kThemes = 40;
constexpr int kStocks = 5;
constexpr int kBodies = 4;
// A common laptop window: four columns of cards, about two rows of them in view.
constexpr QSize kWindow(1280, 800);

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns of every window it cannot size by hints: nothing to act on.
void withoutSizeHintWarnings(QtMsgType type, const QMessageLogContext &context,
                             const QString &message) {
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

const char *const kThemeNames[] = {"반도체", "2차전지 소재", "HBM",        "전력설비",
                                   "조선",   "방산",         "원자력발전", "바이오시밀러",
                                   "로봇",   "AI 소프트웨어"};
const char *const kStockNames[] = {
    "삼성전자",         "SK하이닉스",     "LG에너지솔루션", "한화에어로스페이스",
    "HD현대중공업",     "두산에너빌리티", "에코프로비엠",   "셀트리온",
    "삼성바이오로직스", "HD한국조선해양", "포스코퓨처엠",   "한미반도체",
    "레인보우로보틱스", "LIG넥스원",      "현대로템",       "알테오젠"};

// The board answer as the service sends it. Each variant moves prices and swaps a few ranks of
// themes and of stocks within them, as consecutive answers of a live board differ.
QByteArray boardBody(int variant) {
    std::array<int, kThemes> order{};
    for (int t = 0; t < kThemes; ++t)
        order[t] = t;
    for (const int at : {variant + 2, variant + 11, variant + 23})
        if (variant != 0)
            std::swap(order[at], order[at + 1]);

    QByteArray body = R"({"asOf":"2026-03-02T10:15:)" + QByteArray::number(10 + variant) +
                      R"(+09:00","themes":[)";
    for (int rank = 0; rank < kThemes; ++rank) {
        const int t = order[rank];
        if (rank)
            body += ',';
        body += R"({"themeId":)" + QByteArray::number(1000 + t) + R"(,"themeName":")" +
                kThemeNames[t % 10] + ' ' + QByteArray::number(t) + R"(","score":)" +
                QByteArray::number(95.5 - rank * 0.37) + R"(,"stocks":[)";
        std::array<int, kStocks> stocks{0, 1, 2, 3, 4};
        if ((t + variant) % 4 == 0)
            std::swap(stocks[1], stocks[2]);
        for (int position = 0; position < kStocks; ++position) {
            const int s = stocks[position];
            if (position)
                body += ',';
            const int previous = 10000 + (t * 7919 + s * 104729) % 400000;
            // From −5 % to +30 %, so that some rates are boxed at the upper limit.
            const double rate = ((t * 13 + s * 7) % 350) / 10.0 - 5.0 + variant * 0.13;
            const double close = previous * (1 + rate / 100);
            const int themes = 1 + (t + s) % 3;
            QByteArray registered;
            for (int r = 0; r < themes; ++r)
                registered += QByteArray(r ? "," : "") + '"' + kThemeNames[(t + r * 3) % 10] + '"';
            body += R"({"code":")" + QByteArray::number(100000 + t * 10 + s) + R"(","name":")" +
                    kStockNames[(t + s) % 16] + R"(","close":)" +
                    QByteArray::number(close, 'f', 0) + R"(,"changeRate":)" +
                    QByteArray::number(rate, 'f', 2) + R"(,"open":)" +
                    QByteArray::number(previous * 1.004, 'f', 0) + R"(,"high":)" +
                    QByteArray::number(std::max(close, double(previous)) * 1.01, 'f', 0) +
                    R"(,"low":)" +
                    QByteArray::number(std::min(close, double(previous)) * 0.99, 'f', 0) +
                    R"(,"amount":)" +
                    QByteArray::number(3.0e8 * (s + 1) * (1 + t % 7) + variant * 1.0e6, 'f', 0) +
                    R"(,"surge":)" + (s == 0 ? "true" : "false") + R"(,"isNew":)" +
                    ((t + s) % 9 == 0 ? "true" : "false") + R"(,"registeredThemes":[)" +
                    registered + "]}";
        }
        body += "]}";
    }
    return body + "]}";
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
        root_ = std::make_unique<velka::app::VelkaDesktopApp>();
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
    if (!shown.exposed()) {
        state.SkipWithError("the window was not exposed");
        return false;
    }
    if (shown.grid()->cards().size() != kThemes) {
        state.SkipWithError("the grid did not build one card per theme");
        return false;
    }
    return true;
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
    for (auto _ : state) {
        const QByteArray &body = bodies[next++ % kBodies];
        auto answer = ThemeBoardService::readBoard(body);
        shown.grid()->setThemes(answer.value().themes);
        shown.paintCanvas(image);
        bytes += body.size();
    }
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
    for (auto _ : state) {
        const QByteArray &body = bodies[next++ % kBodies];
        auto answer = ThemeBoardService::readBoard(body);
        shown.grid()->setThemes(answer.value().themes);
        shown.root()->render(&image);
        bytes += body.size();
    }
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
    for (auto _ : state) {
        const QByteArray &body = bodies[next++ % kBodies];
        auto answer = ThemeBoardService::readBoard(body);
        benchmark::DoNotOptimize(answer);
        bytes += body.size();
    }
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
    for (auto _ : state)
        shown.grid()->setThemes(boards[next++ % kBodies]);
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
    for (auto _ : state)
        shown.paintCanvas(image);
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
    for (auto _ : state)
        shown.root()->render(&image);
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
    for (auto _ : state) {
        // Never the end: at 600 ms the glide finishes and stops.
        glide->setCurrentTime(1 + (frame++ * 16) % (ThemeGrid::kGlideMs - 2));
        shown.paintCanvas(image);
    }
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
    for (auto _ : state) {
        const QList<DesktopTheme> &themes = boards[next++ % kBodies];
        for (int index = 0; index < kThemes; ++index)
            cards.at(index)->setContent(themes.at(index), headline, QString());
        canvas->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_CardsHeadlinesUpdate40x5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Preferences go to a scratch folder: the cards per theme set here stay out of the user's.
    QTemporaryDir preferences;
    qputenv("XDG_CONFIG_HOME", preferences.path().toUtf8());
    previousHandler = qInstallMessageHandler(withoutSizeHintWarnings);
    return velka::bench::runPaintingBenchmarks(argc, argv);
}
