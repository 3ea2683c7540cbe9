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

client=("$build/bin/velka")
if [ -n "$screenshot" ]; then
    mkdir -p "$(dirname "$screenshot")"
    client_args+=(--screenshot "$screenshot")
fi
if [ -n "$screenshot" ] || [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # No display of our own: a virtual one, with room for the whole window.
    xvfb-run -a -s "-screen 0 1600x1000x24" "${client[@]}" "${client_args[@]}"
else
    "${client[@]}" "${client_args[@]}"
fi
[ -z "$screenshot" ] || echo "demo: screenshot written to $screenshot"
