#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts velka-sim and the client against
# it. With --screenshot FILE it runs without a display, signs in by itself, writes a PNG of
# the window once the board is in, and exits.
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

# Without a display (or for a screenshot) nobody is at the browser: velka-sim approves the
# sign-in at once, a small program plays the browser, and the client starts the sign-in by
# itself. On a desktop the system browser opens the simulator's consent page.
headless=""
if [ -n "$screenshot" ] || [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    headless=1
fi
sim_args=()
if [ -n "$headless" ]; then
    sim_args+=(--auto-approve)
    client_args+=(--browser-command "$here/scripts/follow_sign_in.sh" --sign-in-at-start)
fi

sim_pid=""
cleanup() { [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -x "$build/bin/velka-sim" ]; then
    "$build/bin/velka-sim" "${sim_args[@]}" &
    sim_pid=$!
    # The client's first step is to ask the service about the stored session; let it answer.
    sim_url=$(sed -n 's/^API_BASE_URL=//p' "$here/deploy/demo.env" | tr -d '\r')
    for _ in $(seq 1 50); do
        curl -s -o /dev/null --max-time 2 --noproxy '*' "$sim_url/" && break
        sleep 0.2
    done
fi

client=("$build/bin/velka")
if [ -n "$screenshot" ]; then
    mkdir -p "$(dirname "$screenshot")"
    client_args+=(--screenshot "$screenshot")
fi
if [ -n "$headless" ]; then
    # No display of our own: a virtual one, with room for the whole window.
    xvfb-run -a -s "-screen 0 1600x1000x24" "${client[@]}" "${client_args[@]}"
else
    "${client[@]}" "${client_args[@]}"
fi
[ -z "$screenshot" ] || echo "demo: screenshot written to $screenshot"
