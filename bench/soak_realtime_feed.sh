#!/usr/bin/env bash
# Soak of the realtime board: the whole client against velka-sim's feed of a 40-theme board for
# a number of frames with changing ranks (by default an hour of frames, one every 50 ms),
# sampling the client's resident memory every 10 s. Prints the peak, the memory after the first
# minute and at the end; fails when it grew by more than the allowance after the first minute,
# or when the feed was opened more than once.
#
#   bash bench/soak_realtime_feed.sh [--themes N] [--allowance KIB] [BUILD_DIR] [FRAMES]
#                                    [INTERVAL_MS]
#
# Defaults: 40 themes, build, 3600 frames 50 ms apart (three minutes), 2048 KiB. Needs the
# simulator's port (47600) for itself.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
themes=40
allowance_kib=2048
positional=()
while [ $# -gt 0 ]; do
    case "$1" in
    --themes) themes=$2; shift 2 ;;
    --allowance) allowance_kib=$2; shift 2 ;;
    *) positional+=("$1"); shift ;;
    esac
done
build=$(realpath "${positional[0]:-$here/build}")
frames=${positional[1]:-3600}
interval_ms=${positional[2]:-50}

home=$(mktemp -d /tmp/velka-soak.XXXXXX)
# shellcheck source=bench/platform/realtime_run.sh
source "$here/bench/platform/realtime_run.sh"
cleanup() {
    stop_realtime_run
    rm -rf "$home"
}
trap cleanup EXIT

start_sim --feed-interval "$interval_ms" --themes "$themes"
start_client offscreen

total_s=$(((frames * interval_ms + 999) / 1000))
echo "soak: $frames frames of $themes themes, one per $interval_ms ms ($total_s s);" \
     "resident memory of the client:"
minute_kib=""
for ((second = 0; second <= total_s; second += 10)); do
    kib_now=$(kib "$client_pid" VmRSS)
    printf '  %4d s  %7d KiB\n' "$second" "$kib_now"
    if [ "$second" -ge 60 ] && [ -z "$minute_kib" ]; then minute_kib=$kib_now; fi
    [ "$second" -lt "$total_s" ] && sleep 10
done
end_kib=$(kib "$client_pid" VmRSS)
peak_kib=$(kib "$client_pid" VmHWM)
[ -n "$minute_kib" ] || minute_kib=$end_kib
handshakes=$(feed_handshakes)
echo "soak: peak $peak_kib KiB; after the first minute $minute_kib KiB, at the end $end_kib KiB" \
     "($((end_kib - minute_kib)) KiB, allowance $allowance_kib KiB); feed handshakes: $handshakes"
status=0
if [ $((end_kib - minute_kib)) -gt "$allowance_kib" ]; then
    echo "soak: memory grew by more than $allowance_kib KiB after the first minute" >&2
    status=1
fi
if [ "$handshakes" -ne 1 ]; then
    echo "soak: the feed was opened $handshakes times, not once" >&2
    status=1
fi
exit "$status"
