#!/usr/bin/env bash
# Configures (once) and builds everything into the given folder (default: build/).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${1:-$here/build}"
shift || true

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja "$@"
fi
cmake --build "$build" -j "$(nproc)"
