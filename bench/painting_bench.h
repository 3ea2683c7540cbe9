#pragma once

// For benchmarks that paint with the product's fonts: a QApplication on the offscreen platform
// (unless the environment names another), the fonts from bin/data/fonts, a check that skips a
// benchmark whose text would come out in fallback fonts, and the page faults of its loop.

#include "console_log.h"
#include "font_loader.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

// Under valgrind --tool=callgrind the loop between a PageFaults' making and its report() is
// counted apart: its instructions are dumped as one part, and standard error tells how many
// iterations it ran (callgrind_annotate on the dump, divided by them, gives one iteration).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELKA_BENCH_CALLGRIND 1
#endif

namespace velka::bench {

inline bool &fontsLoaded() {
    static bool loaded = false;
    return loaded;
}

// False, with the benchmark skipped and the reason given, when the fonts did not load.
inline bool readyToPaint(benchmark::State &state) {
    if (!fontsLoaded()) {
        state.SkipWithError("the product's fonts did not load from bin/data/fonts");
        return false;
    }
    return true;
}

// Counts the page faults, minor and major, from its making to report(), which gives them per
// iteration as the counter "faults": a steady repaint should touch no page it has not before.
class PageFaults {
public:
    PageFaults() : start_(processFaults()) {
#ifdef VELKA_BENCH_CALLGRIND
        CALLGRIND_ZERO_STATS;
#endif
    }

    void report(benchmark::State &state) const {
        state.counters["faults"] = benchmark::Counter(static_cast<double>(processFaults() - start_),
                                                      benchmark::Counter::kAvgIterations);
#ifdef VELKA_BENCH_CALLGRIND
        if (RUNNING_ON_VALGRIND) {
            CALLGRIND_DUMP_STATS_AT("measured loop");
            std::fprintf(stderr, "callgrind: the measured loop ran %lld iterations\n",
                         static_cast<long long>(state.iterations()));
        }
#endif
    }

private:
    static long processFaults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }

    long start_;
};

// Makes the application, loads the fonts and runs the benchmarks the arguments select.
// Standard output is Google Benchmark's alone, so that its JSON parses: the client's console
// lines go to standard error.
inline int runPaintingBenchmarks(int argc, char **argv) {
    setConsoleSink(
        [](const QString &line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    fontsLoaded() = loadFontFamily(fontFolderBesideExecutable());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace velka::bench
