// One frame of the realtime feed on a 40-theme board of five stocks a card: the text as the
// socket delivers it, read into a message, handed to the grid, and the window painted again.
// Consecutive frames move prices and swap ranks, as a live feed does; the decoding alone and
// a frame that repeats the board are measured apart.
#include "board_bench_data.h"
#include "desktop/auth/desktop_auth_gate.h"
#include "desktop/board/card_text_cache.h"
#include "desktop/board/theme_grid.h"
#include "desktop_app.h"
#include "models/realtime_message.h"
#include "painting_bench.h"
#include "providers/card_settings.h"
#include "services/theme_news.h"
#include "theme/desktop_text_scale.h"
#include "widgets/overlay_host.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

using velka::desktop::board::ThemeGrid;
using velka::models::RealtimeMessage;

constexpr int kThemes = velka::bench::kBoardThemes;
constexpr int kStocks = velka::bench::kBoardStocks;
constexpr int kFrames = 8;
constexpr QSize kWindow = velka::bench::kBoardWindow;

// The feed's frame in the service's shape (the keys the client skips included).
QString feedFrame(int frame) {
    return QString::fromUtf8(R"({"type":"themes","themes":)" +
                             velka::bench::boardThemesJson(frame, true) +
                             R"(,"marketOpen":true,"source":"live","asOf":"2026-03-02T10:15:)" +
                             QByteArray::number(10 + frame) + R"(.250+09:00"})");
}

std::array<QString, kFrames> feedFrames() {
    std::array<QString, kFrames> frames;
    for (int frame = 0; frame < kFrames; ++frame)
        frames[frame] = feedFrame(frame);
    return frames;
}

// A frame the reader rejects, or text in fallback fonts, would time something else.
bool readyToMeasure(benchmark::State &state, const std::array<QString, kFrames> &frames) {
    if (!velka::bench::readyToPaint(state))
        return false;
    for (const QString &frame : frames) {
        const auto message = RealtimeMessage::fromText(frame);
        if (!message || message->themes.size() != kThemes) {
            state.SkipWithError("the reader rejected the frame");
            return false;
        }
    }
    return true;
}

// The real application root at window size with a grid filling it, as the realtime page
// shows it: its theme, text scale and card settings (five stocks a card), and glides on.
class ShownBoard {
public:
    ShownBoard() {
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
        // Signed in, the sign-in screen is gone from under the board.
        root_->authGate()->hide();
        auto *news = new velka::services::ThemeNews(nullptr, root_.get());
        grid_ = new ThemeGrid(news, root_.get());
        grid_->setGeometry(root_->rect());
        grid_->show();
        grid_->raise();
        QCoreApplication::processEvents();
    }

    [[nodiscard]] bool exposed() const {
        return root_->windowHandle() != nullptr && root_->windowHandle()->isExposed();
    }
    [[nodiscard]] ThemeGrid *grid() const { return grid_; }
    // What the window shows, painted again.
    void paint(QImage &image) const { root_->render(&image); }
    [[nodiscard]] QImage windowImage() const {
        return QImage(root_->size(), QImage::Format_ARGB32_Premultiplied);
    }

private:
    std::unique_ptr<velka::app::VelkaDesktopApp> root_;
    ThemeGrid *grid_ = nullptr;
};

bool boardShown(benchmark::State &state, const ShownBoard &shown) {
    return velka::bench::boardShown(state, shown.exposed(), shown.grid()->cards().size());
}

// One frame, from its text to the window painted again. Cold: every line of text shaped again
// as if never seen, since the frames here repeat every kFrames and a day of trading does not.
void measureFrames(benchmark::State &state, bool coldText) {
    const auto frames = feedFrames();
    if (!readyToMeasure(state, frames))
        return;
    ShownBoard shown;
    shown.grid()->setThemes(RealtimeMessage::fromText(frames.back())->themes);
    if (!boardShown(state, shown))
        return;
    QImage image = shown.windowImage();
    std::size_t next = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        if (coldText)
            velka::desktop::board::CardTextCache::instance().clear();
        auto message = RealtimeMessage::fromText(frames[next++ % kFrames]);
        shown.grid()->setThemes(message->themes);
        shown.paint(image);
    }
    faults.report(state);
}

void BM_FeedMessage(benchmark::State &state) {
    measureFrames(state, false);
}
BENCHMARK(BM_FeedMessage)->Unit(benchmark::kMillisecond);

void BM_FeedMessageColdText(benchmark::State &state) {
    measureFrames(state, true);
}
BENCHMARK(BM_FeedMessageColdText)->Unit(benchmark::kMillisecond);

// The text to a message alone.
void BM_FeedMessageDecode(benchmark::State &state) {
    const auto frames = feedFrames();
    if (!readyToMeasure(state, frames))
        return;
    std::size_t next = 0;
    int64_t bytes = 0;
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        const QString &frame = frames[next++ % kFrames];
        auto message = RealtimeMessage::fromText(frame);
        benchmark::DoNotOptimize(message);
        bytes += frame.size() * qsizetype(sizeof(QChar));
    }
    faults.report(state);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FeedMessageDecode)->Unit(benchmark::kMillisecond);

// The same frame again, as the feed repeats its board between trades: read, found equal to
// what the grid shows, and nothing left to paint.
void BM_FeedMessageUnchanged(benchmark::State &state) {
    const auto frames = feedFrames();
    if (!readyToMeasure(state, frames))
        return;
    ShownBoard shown;
    shown.grid()->setThemes(RealtimeMessage::fromText(frames.front())->themes);
    if (!boardShown(state, shown))
        return;
    QCoreApplication::processEvents();
    const velka::bench::PageFaults faults;
    for (auto _ : state) {
        auto message = RealtimeMessage::fromText(frames.front());
        shown.grid()->setThemes(message->themes);
        // Whatever the grid asked to repaint is painted here.
        QCoreApplication::processEvents();
    }
    faults.report(state);
}
BENCHMARK(BM_FeedMessageUnchanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Preferences go to a scratch folder: the cards per theme set here stay out of the user's.
    QTemporaryDir preferences;
    qputenv("XDG_CONFIG_HOME", preferences.path().toUtf8());
    velka::bench::installSizeHintWarningFilter();
    return velka::bench::runPaintingBenchmarks(argc, argv);
}
