#!/usr/bin/env bash
# The test command: installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) and runs the whole suite there once, fuzz smoke runs
# included; then compiles the shipped code with the default compiler in the Release folder
# that the run command and the benchmarks use, so its warnings count as well.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELKA_BUILD_DIR:-$here/build}"
sanitize_build="${VELKA_SANITIZE_BUILD_DIR:-$here/build-sanitize}"

# How long each stage took, printed at the end whatever happened.
stages=()
stage_start=$SECONDS
finish_stage() {
    stages+=("$(printf '%-28s %4d s  %s' "$1" $((SECONDS - stage_start)) "$2")")
    stage_start=$SECONDS
}
print_stages() {
    echo "=== test command: time per stage"
    printf '%s\n' "${stages[@]}"
    printf '%-28s %4d s\n' "total" "$SECONDS"
}
trap print_stages EXIT
failed=()

bash "$here/scripts/bootstrap.sh"
finish_stage "1 bootstrap" ok

# Everything, tests and fuzz targets included, instrumented. A warning fails the command.
if [ ! -f "$sanitize_build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$sanitize_build" -G Ninja \
        -DVELKA_SANITIZE=ON -DVELKA_BUILD_FUZZERS=ON -DVELKA_BUILD_BENCH=OFF
fi
cmake --build "$sanitize_build" -j "$(nproc)" 2>&1 | tee "$sanitize_build/build.log"
warnings=$(grep -c 'warning:' "$sanitize_build/build.log" || true)
echo "sanitized build: $warnings warnings"
((warnings == 0)) || failed+=("sanitized build: $warnings warnings")
finish_stage "2 sanitized build" "$warnings warnings"

# The one run of the suite. Screens render on the offscreen platform; nothing needs a display.
# shellcheck source=tests/sanitizers/sanitizer_env.sh
source "$here/tests/sanitizers/sanitizer_env.sh"
export QT_QPA_PLATFORM=offscreen
if ctest --test-dir "$sanitize_build" --output-on-failure --timeout 900 -j "$(nproc)"; then
    finish_stage "3 sanitized test suite" ok
else
    failed+=("sanitized test suite")
    finish_stage "3 sanitized test suite" failed
fi

if bash "$here/scripts/compile_only.sh" "$build"; then
    finish_stage "4 plain Release compile" ok
else
    failed+=("plain Release compile")
    finish_stage "4 plain Release compile" failed
fi

if ((${#failed[@]})); then
    printf 'test: failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
