#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELKA_BUILD_DIR:-$here/build}"
fuzz_build="${VELKA_FUZZ_BUILD_DIR:-$here/build-fuzz}"

bash "$here/scripts/bootstrap.sh"

# Fuzz targets: a clang build with libFuzzer, and a short smoke run of each.
if [ ! -f "$fuzz_build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_build" -G Ninja \
        -DVELKA_BUILD_FUZZERS=ON -DVELKA_BUILD_TESTS=OFF -DVELKA_BUILD_BENCH=OFF
fi
cmake --build "$fuzz_build" --target velka_fuzzers -j "$(nproc)"
ctest --test-dir "$fuzz_build" --output-on-failure -L fuzz -j "$(nproc)"

# Everything else. Screens render on the offscreen platform; nothing needs a display.
bash "$here/scripts/build.sh" "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)"
