# Sourced by the realtime benchmarks (bench/*.sh): velka-sim on the demo port, the client signed
# in to it through the browser stand-in, and what /proc says of a process. Expects $here (the
# source tree), $build and $home (a scratch folder, removed by the caller); sets $sim_pid,
# $sim_url and $client_pid. The client's address comes from the demo settings, so the
# simulator takes their port.

sim_pid=""
sim_url=""
client_pid=""

# start_sim [OPTIONS...]: velka-sim with --auto-approve and the options, until it is ready.
start_sim() {
    "$build/bin/velka-sim" --auto-approve "$@" >"$home/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 1 50); do
        grep -q 'ready on' "$home/sim.log" && break
        sleep 0.2
    done
    grep -q 'ready on' "$home/sim.log" || { echo "velka-sim did not start" >&2; return 1; }
    sim_url=$(sed -n 's/.*ready on \(http[^ ]*\).*/\1/p' "$home/sim.log" | head -1)
}

# start_client PLATFORM: the client signing in at start, until its feed is open.
start_client() {
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM="$1" \
        "$build/bin/velka" --browser-command "$here/scripts/follow_sign_in.sh" \
        --sign-in-at-start >"$home/client.log" 2>&1 &
    client_pid=$!
    for _ in $(seq 1 100); do
        grep -q 'GET /desktop/realtime 101' "$home/sim.log" && break
        sleep 0.2
    done
    grep -q 'GET /desktop/realtime 101' "$home/sim.log" || {
        echo "the client never opened the feed" >&2
        tail -5 "$home/client.log" >&2
        return 1
    }
}

stop_realtime_run() {
    for pid in $client_pid $sim_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}

feed_handshakes() { grep -c 'GET /desktop/realtime 101' "$home/sim.log" || true; }

# CPU time of a process in clock ticks; its context switches, a "thread count" line per
# thread; a line of its /proc status in KiB (VmRSS, VmHWM).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
switches_by_thread() {
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '/ctxt_switches/ { n += $2 } END { print tid, n }' \
            "$task/status" 2>/dev/null || true
    done
}
# The switches between two switches_by_thread files: a thread that ended in between takes its
# count with it, so only threads still there (or new) are counted.
switches_between() {
    awk 'NR == FNR { before[$1] = $2; next } { n += $2 - before[$1] } END { print n }' "$1" "$2"
}
kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
