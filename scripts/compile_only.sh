#!/usr/bin/env bash
# Compiles the shipped code, the benchmarks and the fuzz targets with the default compiler in a
# Release folder (default build/), links nothing, and fails on any compiler warning. The tests
# run from the sanitized clang build; this keeps the other compiler's warnings counting too.
# The same folder is what the run command (scripts/demo.sh) and the benchmarks build on.
#   bash scripts/compile_only.sh [BUILD]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${1:-$here/build}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
# Every object file outside tests/; building one runs its moc and generated headers first.
mapfile -t objects < <(ninja -C "$build" -t targets all |
    sed -n 's/^\(.*\.o\): CXX_COMPILER__.*/\1/p' | grep -v '^tests/')
if ((${#objects[@]} == 0)); then
    echo "compile_only: no object files found in $build" >&2
    exit 1
fi

log="$build/compile_only.log"
status=0
ninja -C "$build" -j "$(nproc)" "${objects[@]}" 2>&1 | tee "$log" || status=$?
# Only what was compiled now is in the log: a folder built before counts its changes.
warnings=$(grep -c 'warning:' "$log" || true)
echo "plain build: ${#objects[@]} object files, $warnings warnings"
((status == 0)) || exit "$status"
((warnings == 0)) || exit 1
