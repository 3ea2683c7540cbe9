#!/usr/bin/env bash
# Idle cost of the whole client with the realtime board open: velka signed in against
# velka-sim's feed of a 40-theme board at one frame a second, nobody at the window.
#
#   bash bench/idle_realtime.sh [--seconds S] [--platform offscreen|xcb] [BUILD_DIR]
#
# Two stretches of S seconds (default 60), measured from /proc:
#   moving  the market moves on every frame (prices, ranks, the time of the last trade)
#   frozen  the simulator's market stands still: the frames keep coming, nothing changes
# each as the client's CPU time in % of one core and its wake-ups per second (voluntary and
# involuntary context switches of all its threads); then its peak and settled resident memory
# against `bench_bare_window --stay 30` on the same platform. Goals: CPU ≤ 0.5 % of a core,
# memory ≤ 2× the bare window. `--platform xcb` runs under xvfb-run (a real X server) when no
# display is set. Needs the simulator's port (47600) for itself.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=60
platform=offscreen
build=$here/build
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --platform) platform=$2; shift 2 ;;
    *) build=$1; shift ;;
    esac
done
build=$(realpath "$build")
case "$platform" in
offscreen) ;;
xcb)
    if [ -z "${DISPLAY:-}" ]; then
        exec xvfb-run -a -s "-screen 0 1920x1080x24" \
            bash "${BASH_SOURCE[0]}" --seconds "$seconds" --platform xcb "$build"
    fi
    ;;
*) echo "idle: --platform is offscreen or xcb" >&2; exit 2 ;;
esac

tick=$(getconf CLK_TCK)
home=$(mktemp -d /tmp/velka-idle.XXXXXX)
# shellcheck source=bench/platform/realtime_run.sh
source "$here/bench/platform/realtime_run.sh"
bare_pid=""
cleanup() {
    [ -z "$bare_pid" ] || kill "$bare_pid" 2>/dev/null || true
    stop_realtime_run
    rm -rf "$home"
}
trap cleanup EXIT

# One stretch: "<cpu % of a core> <wake-ups per second>".
measure() {
    local pid=$1 c0 c1
    c0=$(cpu_ticks "$pid")
    switches_by_thread "$pid" >"$home/switches.before"
    sleep "$seconds"
    c1=$(cpu_ticks "$pid")
    switches_by_thread "$pid" >"$home/switches.after"
    awk -v c="$((c1 - c0))" -v s="$(switches_between "$home/switches.before" "$home/switches.after")" \
        -v t="$seconds" -v hz="$tick" \
        'BEGIN { printf "%.2f %.1f\n", 100 * c / hz / t, s / t }'
}

start_sim --feed-interval 1000 --themes 40
start_client "$platform"
# The first board, its headlines and the first glides come and go.
sleep 10

read -r moving_cpu moving_wakes < <(measure "$client_pid")
settled_kib=$(kib "$client_pid" VmRSS)
curl -fsS --noproxy '*' -X POST "$sim_url/__sim/market" -d '{"freeze":true}' >/dev/null
# A frame that still moves something may be on its way, and its glides last 600 ms.
sleep 3
read -r frozen_cpu frozen_wakes < <(measure "$client_pid")
peak_kib=$(kib "$client_pid" VmHWM)
handshakes=$(feed_handshakes)
kill "$client_pid"
wait "$client_pid" 2>/dev/null || true
client_pid=""

QT_QPA_PLATFORM="$platform" XDG_RUNTIME_DIR="$home/runtime" \
    "$build/bin/bench_bare_window" --stay 30 >"$home/bare.log" 2>&1 &
bare_pid=$!
sleep 25
bare_settled_kib=$(kib "$bare_pid" VmRSS)
bare_peak_kib=$(kib "$bare_pid" VmHWM)
kill "$bare_pid" 2>/dev/null || true
wait "$bare_pid" 2>/dev/null || true
bare_pid=""

awk -v platform="$platform" -v seconds="$seconds" -v mc="$moving_cpu" -v mw="$moving_wakes" \
    -v fc="$frozen_cpu" -v fw="$frozen_wakes" -v peak="$peak_kib" -v settled="$settled_kib" \
    -v bpeak="$bare_peak_kib" -v bsettled="$bare_settled_kib" -v hs="$handshakes" '
function verdict(ok) { return ok ? "within goal" : "OVER GOAL" }
BEGIN {
    printf "idle, realtime board of 40 themes, one frame a second, %s, %d s each:\n", platform, seconds
    printf "  moving market  CPU %5.2f %% of a core (goal <= 0.5 %%: %s), %6.1f wake-ups/s\n",
           mc, verdict(mc <= 0.5), mw
    printf "  frozen market  CPU %5.2f %% of a core (goal <= 0.5 %%: %s), %6.1f wake-ups/s\n",
           fc, verdict(fc <= 0.5), fw
    printf "  resident memory: peak %.1f MiB = %.2fx the bare window (%.1f MiB; goal <= 2x: %s)\n",
           peak / 1024, peak / bpeak, bpeak / 1024, verdict(peak <= 2 * bpeak)
    printf "                   settled %.1f MiB = %.2fx the bare window (%.1f MiB; goal <= 2x: %s)\n",
           settled / 1024, settled / bsettled, bsettled / 1024, verdict(settled <= 2 * bsettled)
    printf "  feed handshakes: %d\n", hs
}'
