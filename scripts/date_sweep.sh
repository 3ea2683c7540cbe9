#!/usr/bin/env bash
# Runs the built test suite under libfaketime at dates that stress calendars and the market's
# hours, so a test that holds only on some days shows up here rather than in CI one day.
#   bash scripts/date_sweep.sh [BUILD] [extra ctest arguments, e.g. -R realtime]
# The build must be a whole plain one (scripts/build.sh makes it), not the sanitized build of
# the test command: libfaketime deadlocks in the sanitizer's allocator at start. Not part of
# CI: each date runs the whole suite.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${1:-$here/build}"
shift || true

command -v faketime >/dev/null 2>&1 || bash "$here/scripts/bootstrap.sh"
[ -f "$build/CTestTestfile.cmake" ] || { echo "date_sweep: no build in $build" >&2; exit 2; }

# Each line: time zone | the instant the clock starts at (it then runs on) | why.
moments=(
    "UTC|2026-12-18 03:00:00|a day on which a cut Korean character once broke the feed tests"
    "UTC|2026-12-31 14:58:30|the new year in Korea (midnight KST) a minute and a half away"
    "America/New_York|2027-03-14 06:58:30|New York springs forward (02:00 local does not exist)"
    "Europe/Berlin|2027-10-31 00:58:30|Berlin falls back (02:00 to 03:00 local happens twice)"
    "UTC|2028-02-29 02:30:00|a leap day, mid-session in Korea"
    "UTC|2027-01-09 03:00:00|a Saturday noon in Korea"
    "Asia/Seoul|2027-03-01 10:00:00|a Korean holiday on a Monday"
    "UTC|2027-01-14 08:59:30|thirty seconds before the night session opens (18:00 KST)"
    "UTC|2027-01-14 19:59:30|thirty seconds before the night session closes (05:00 KST)"
)

export QT_QPA_PLATFORM=offscreen
failed=()
for moment in "${moments[@]}"; do
    IFS='|' read -r zone start why <<<"$moment"
    echo "=== $start ($zone): $why"
    # The programs under test are ours; the display, the keyring and Wine run at the same
    # fake time, which is what a user's machine would do on that day.
    if ! TZ="$zone" faketime -f "@$start" \
        ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" "$@"; then
        failed+=("$start ($zone)")
    fi
done

if ((${#failed[@]})); then
    echo "date_sweep: failures at: ${failed[*]}" >&2
    exit 1
fi
echo "date_sweep: every moment passed"
