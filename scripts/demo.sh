#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts velka-sim and the client against
# it. With --screenshot FILE it runs without a display, writes a PNG of the window once it
# has drawn, and exits.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VELKA_BUILD_DIR:-$here/build}"

screenshot=""
client_args=()
while (($#)); do
    case "$1" in
    --screenshot)
        [ $# -ge 2 ] || { echo "demo: --screenshot needs a file" >&2; exit 2; }
        screenshot=$(realpath -m "$2")
        shift 2
        ;;
    *)
        client_args+=("$1")
        shift
        ;;
    esac
done

bash "$here/scripts/bootstrap.sh"
bash "$here/scripts/build.sh" "$build"

sim_pid=""
cleanup() { [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -x "$build/bin/velka-sim" ]; then
    "$build/bin/velka-sim" &
    sim_pid=$!
fi

# Until the client has its own sign-in screen, the demo signs in as the simulator's demo
# account: its Google stand-in issues an ID token, which the client reads from standard input
# and exchanges for a session as the sign-in would.
sim_url=$(sed -n 's/^API_BASE_URL=//p' "$here/deploy/demo.env" | tr -d '\r')
id_token=""
for _ in $(seq 1 50); do
    answer=$(curl -fsS --max-time 2 -X POST "$sim_url/__sim/id-token" \
        -d '{"email":"demo@velka.test"}' 2>/dev/null) && {
        id_token=$(printf '%s' "$answer" | sed -n 's/.*"id_token" *: *"\([^"]*\)".*/\1/p')
        break
    }
    sleep 0.2
done
if [ -n "$id_token" ]; then
    client_args+=(--sign-in-id-token-stdin)
else
    echo "demo: velka-sim did not answer; the client starts signed out" >&2
fi

client=("$build/bin/velka")
if [ -n "$screenshot" ]; then
    mkdir -p "$(dirname "$screenshot")"
    client_args+=(--screenshot "$screenshot")
fi
if [ -n "$screenshot" ] || [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # No display of our own: a virtual one, with room for the whole window.
    printf '%s\n' "$id_token" |
        xvfb-run -a -s "-screen 0 1600x1000x24" "${client[@]}" "${client_args[@]}"
else
    printf '%s\n' "$id_token" | "${client[@]}" "${client_args[@]}"
fi
[ -z "$screenshot" ] || echo "demo: screenshot written to $screenshot"
