#!/usr/bin/env bash
# Configures (once) and builds everything into the given folder (default: build/), as a
# Release build unless other cmake arguments say otherwise: the folder the run command and
# the benchmarks use. The tests run from the sanitized build that scripts/test.sh makes.
#   bash scripts/build.sh [BUILD] [cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${1:-$here/build}"
shift || true

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
fi
cmake --build "$build" -j "$(nproc)"
