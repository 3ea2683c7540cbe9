# shellcheck shell=bash
# Sourced by scripts/test.sh before the sanitized suite runs. Every test and every process it
# starts (velka, velka-sim, the auth session wrapper) inherits these.
here_sanitizers=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Leaks are checked at each process's exit; a global constructor that reads another
# translation unit's global before that one is built is an error, not luck.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:halt_on_error=1"
# Only the system's own libraries are suppressed (see lsan.supp); anything of ours is fixed.
export LSAN_OPTIONS="suppressions=$here_sanitizers/lsan.supp:print_suppressions=0"
# The build already stops at the first finding (-fno-sanitize-recover); the stack says where.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Symbolized stacks, so reports and suppressions name functions and libraries.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null 2>&1; then
    ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
    export ASAN_SYMBOLIZER_PATH
fi
unset here_sanitizers
