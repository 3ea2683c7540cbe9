// Start-up of the whole program, from outside, against a bare Qt Widgets window with one Korean
// label in the same fonts (bare_window.cpp) that quits on the turn after its first frame; each
// run a fresh process. Three ends of the product's start:
//   FirstFrame    its first frame, whatever it shows (--exit-after-first-frame);
//   SignInScreen  the first frame of the settled sign-in screen (--exit-when-settled);
//   LiveBoard     with a stored session, the first frame of the realtime board reading 실시간
//                 (--exit-when-live), against velka-sim on the demo port. The session lives in
//                 the Secret Service: run as `bash tests/auth/run_in_session.sh keyring
//                 build/bin/bench_startup`; without a session bus it is skipped.
// Reported as medians of the runs: wall time, CPU time of the child, its peak resident memory,
// and the product's ratios to the bare window (goal for the sign-in screen: at most 1.5).
#include "platform/child_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using velka::bench::ChildRun;

constexpr auto kLimit = std::chrono::seconds(30);
constexpr int kRuns = 10;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A home of its own, so no preference of the user is read or written and the window opens at
// its default place; removed when done.
class ThrowawayHome {
public:
    ThrowawayHome() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("velka-startup-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_ / ".config");
    }
    ~ThrowawayHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ThrowawayHome(const ThrowawayHome &) = delete;
    ThrowawayHome &operator=(const ThrowawayHome &) = delete;

    std::string path() const { return path_.string(); }
    std::string logPath() const { return (path_ / "run.log").string(); }

    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> overrides{{"HOME", path()},
                                                     {"XDG_CONFIG_HOME", path() + "/.config"}};
        const char *display = std::getenv("DISPLAY");
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0'))
            overrides["QT_QPA_PLATFORM"] = "offscreen";
        return overrides;
    }

private:
    std::filesystem::path path_;
};

std::string lastLines(const std::string &path, std::size_t count) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::ostringstream text;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text << "\n  " << lines[i];
    return text.str();
}

struct Program {
    const char *name;
    std::string path;
    std::vector<std::string> arguments;
};

struct Samples {
    std::vector<double> wallMs, cpuMs, peakRssMiB;
};

// One run; false (and the benchmark skipped with the reason) unless it quit cleanly.
bool runOnce(benchmark::State &state, const Program &program, const ThrowawayHome &home,
             Samples *samples) {
    const ChildRun run = velka::bench::runChild(program.path, program.arguments, home.environment(),
                                                home.logPath(), kLimit);
    if (!run.finished || run.exitCode != 0) {
        const std::string reason =
            std::string(program.name) + ": " +
            (run.error.empty() ? "exit code " + std::to_string(run.exitCode) : run.error) +
            lastLines(home.logPath(), 10);
        state.SkipWithError(reason.c_str());
        return false;
    }
    if (samples != nullptr) {
        samples->wallMs.push_back(run.wallMs);
        samples->cpuMs.push_back(run.cpuMs);
        samples->peakRssMiB.push_back(run.peakRssMiB);
    }
    return true;
}

// Runs the bare window and the product by turns, once each unmeasured first: the files come
// into the page cache and the caches of the new home are written, as on any start but the very
// first. The counters are the medians of all runs.
void compareWithBare(benchmark::State &state, const ThrowawayHome &home, const Program &product) {
    const Program bare{"bare window", VELKA_BARE_WINDOW_PROGRAM, {}};
    if (!runOnce(state, bare, home, nullptr) || !runOnce(state, product, home, nullptr))
        return;

    Samples bareSamples, productSamples;
    int turn = 0;
    for (auto _ : state) {
        // Taking turns first, so that a busy moment of the machine weighs on both alike.
        const bool bareFirst = turn++ % 2 == 0;
        const Program &first = bareFirst ? bare : product;
        const Program &second = bareFirst ? product : bare;
        if (!runOnce(state, first, home, bareFirst ? &bareSamples : &productSamples) ||
            !runOnce(state, second, home, bareFirst ? &productSamples : &bareSamples))
            break;
    }
    if (productSamples.wallMs.empty() || bareSamples.wallMs.size() != productSamples.wallMs.size())
        return;

    const double bareWall = median(bareSamples.wallMs);
    const double bareCpu = median(bareSamples.cpuMs);
    const double bareRss = median(bareSamples.peakRssMiB);
    const double productWall = median(productSamples.wallMs);
    const double productCpu = median(productSamples.cpuMs);
    const double productRss = median(productSamples.peakRssMiB);
    state.counters["bare_wall_ms"] = bareWall;
    state.counters["bare_cpu_ms"] = bareCpu;
    state.counters["bare_rss_MiB"] = bareRss;
    state.counters["velka_wall_ms"] = productWall;
    state.counters["velka_cpu_ms"] = productCpu;
    state.counters["velka_rss_MiB"] = productRss;
    state.counters["wall_ratio"] = productWall / bareWall;
    state.counters["cpu_ratio"] = productCpu / bareCpu;
    state.counters["rss_ratio"] = productRss / bareRss;
}

void BM_StartupToFirstFrame(benchmark::State &state) {
    const ThrowawayHome home;
    compareWithBare(state, home, {"velka", VELKA_PROGRAM, {"--exit-after-first-frame"}});
}

void BM_StartupToSignInScreen(benchmark::State &state) {
    const ThrowawayHome home;
    compareWithBare(state, home, {"velka", VELKA_PROGRAM, {"--exit-when-settled"}});
}

void BM_StartupToLiveBoard(benchmark::State &state) {
    const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
        state.SkipWithError("no session bus for the stored session: run under "
                            "tests/auth/run_in_session.sh keyring");
        return;
    }
    const ThrowawayHome home;
    const std::string simLog = home.path() + "/sim.log";
    // The board of 40 themes the idle figures use, its frames a second apart.
    const velka::bench::BackgroundChild sim(
        VELKA_SIM_PROGRAM, {"--auto-approve", "--feed-interval", "1000", "--themes", "40"},
        home.environment(), simLog);
    if (!sim.awaitLine("ready on", std::chrono::seconds(10))) {
        const std::string reason =
            "velka-sim did not start (is port 47600 taken?) " + sim.error() + lastLines(simLog, 5);
        state.SkipWithError(reason.c_str());
        return;
    }
    // One sign-in through the browser stand-in stores the session; every run after it opens
    // with that session, as a returning user's start does.
    const Program signIn{"velka signing in",
                         VELKA_PROGRAM,
                         {"--browser-command", VELKA_SOURCE_DIR "/scripts/follow_sign_in.sh",
                          "--sign-in-at-start", "--exit-when-live"}};
    if (!runOnce(state, signIn, home, nullptr))
        return;
    compareWithBare(state, home, {"velka", VELKA_PROGRAM, {"--exit-when-live"}});
}

// Each iteration is one run of each program; the counters are the medians of all of them.
BENCHMARK(BM_StartupToFirstFrame)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupToSignInScreen)
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StartupToLiveBoard)->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
