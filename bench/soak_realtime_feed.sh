#!/usr/bin/env bash
# Soak of the realtime board: the whole client against velka-sim's feed for a number of
# frames with changing ranks, sampling the client's resident memory. Prints the memory after
# the first minute and at the end; fails when it grew by more than the allowance.
#
#   bash bench/soak_realtime_feed.sh [BUILD_DIR] [FRAMES] [INTERVAL_MS]
#
# Defaults: build, 600 frames, 200 ms apart (two minutes).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$here/build}")
frames=${2:-600}
interval_ms=${3:-200}
allowance_kib=${VELKA_SOAK_ALLOWANCE_KIB:-4096}

home=$(mktemp -d)
sim_pid=""
client_pid=""
cleanup() {
    [ -z "$client_pid" ] || kill "$client_pid" 2>/dev/null || true
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

# The client's address comes from the demo settings, so the simulator takes their port.
"$build/bin/velka-sim" --auto-approve --feed-interval "$interval_ms" >"$home/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 50); do
    grep -q 'ready on' "$home/sim.log" && break
    sleep 0.2
done
grep -q 'ready on' "$home/sim.log" || { echo "soak: velka-sim did not start" >&2; exit 1; }

mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
    "$build/bin/velka" --browser-command "$here/scripts/follow_sign_in.sh" --sign-in-at-start \
    >"$home/client.log" 2>&1 &
client_pid=$!

for _ in $(seq 1 100); do
    grep -q 'GET /desktop/realtime 101' "$home/sim.log" && break
    sleep 0.2
done
grep -q 'GET /desktop/realtime 101' "$home/sim.log" ||
    { echo "soak: the client never opened the feed" >&2; tail -5 "$home/client.log" >&2; exit 1; }

rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$client_pid/status"; }
total_s=$(((frames * interval_ms + 999) / 1000))
echo "soak: $frames frames, one per $interval_ms ms ($total_s s); resident memory of the client:"
start_kib=""
for ((second = 0; second <= total_s; second += 10)); do
    kib=$(rss_kib)
    printf '  %4d s  %7d KiB\n' "$second" "$kib"
    if [ "$second" -ge 60 ] && [ -z "$start_kib" ]; then start_kib=$kib; fi
    [ "$second" -lt "$total_s" ] && sleep 10
done
end_kib=$(rss_kib)
[ -n "$start_kib" ] || start_kib=$end_kib
handshakes=$(grep -c 'GET /desktop/realtime 101' "$home/sim.log" || true)
echo "soak: after the first minute $start_kib KiB, at the end $end_kib KiB" \
     "($((end_kib - start_kib)) KiB); feed handshakes: $handshakes"
if [ $((end_kib - start_kib)) -gt "$allowance_kib" ]; then
    echo "soak: memory grew by more than $allowance_kib KiB" >&2
    exit 1
fi
