#!/usr/bin/env bash
# Runs one auth test program with a fresh home under the build folder, in one of two worlds:
#   keyring  a private session bus with gnome-keyring's Secret Service, unlocked
#   no-bus   no session bus at all, so no Secret Service answers
# Usage: run_in_session.sh MODE HOME PROGRAM [ARGS...]
set -euo pipefail

if [[ "${1:-}" == --in-session ]]; then
    shift
    # A throwaway login keyring for this run only, created and unlocked on this bus.
    eval "$(printf '%s' velka-test-keyring | gnome-keyring-daemon --unlock --components=secrets)"
    exec "$@"
fi

mode=$1
home=$2
shift 2

rm -rf "$home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
export VELKA_AUTH_TEST_HOME="$home" VELKA_AUTH_TEST_MODE="$mode"
unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DISPLAY WAYLAND_DISPLAY

case "$mode" in
keyring)
    for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool is missing: scripts/bootstrap.sh installs it (scripts/packages/auth.txt)" >&2
            exit 1
        fi
    done
    unset DBUS_SESSION_BUS_ADDRESS
    exec dbus-run-session -- bash "$0" --in-session "$@"
    ;;
no-bus)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/no-such-bus"
    exec "$@"
    ;;
*)
    echo "unknown mode: $mode" >&2
    exit 2
    ;;
esac
