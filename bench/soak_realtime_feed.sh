#!/usr/bin/env bash
# Soak of the realtime board: the whole client against velka-sim's feed of a 40-theme board for
# a number of frames with changing ranks (by default an hour of frames, one every 50 ms),
# sampling the client's resident memory every 5 s. Prints the peak, the memory after the first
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
# Caches that drop their older half and the allocator's free pages make the resident size a saw
# of a few MiB: growth is the mean of the last 30 s against the mean of the 30 s after the first
# minute, and the band is everything after the first minute.
samples=()
for ((second = 0; second <= total_s; second += 5)); do
    kib_now=$(kib "$client_pid" VmRSS)
    samples+=("$second $kib_now")
    [ $((second % 10)) -eq 0 ] && printf '  %4d s  %7d KiB\n' "$second" "$kib_now"
    [ "$second" -lt "$total_s" ] && sleep 5
done
peak_kib=$(kib "$client_pid" VmHWM)
handshakes=$(feed_handshakes)
read -r minute_kib end_kib low_kib high_kib < <(printf '%s\n' "${samples[@]}" | awk -v total="$total_s" '
    $1 >= 60 && $1 < 90 { m += $2; mn++ }
    $1 > total - 30 { e += $2; en++ }
    $1 >= 60 { if (low == "" || $2 < low) low = $2; if ($2 > high) high = $2 }
    END {
        if (mn == 0) { m = e; mn = en }
        printf "%d %d %d %d\n", m / mn, e / en, low, high
    }')
echo "soak: peak $peak_kib KiB; mean of 60-90 s $minute_kib KiB, of the last 30 s $end_kib KiB" \
     "($((end_kib - minute_kib)) KiB, allowance $allowance_kib KiB); after the first minute" \
     "between $low_kib and $high_kib KiB; feed handshakes: $handshakes"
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
