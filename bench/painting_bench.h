#pragma once

// For benchmarks that paint with the product's fonts: a QApplication on the offscreen platform
// (unless the environment names another), the fonts from bin/data/fonts, and a check that
// skips a benchmark whose text would come out in fallback fonts.

#include "font_loader.h"

#include <QApplication>

#include <benchmark/benchmark.h>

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

// Makes the application, loads the fonts and runs the benchmarks the arguments select.
inline int runPaintingBenchmarks(int argc, char **argv) {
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
