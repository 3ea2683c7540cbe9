#!/usr/bin/env bash
# Runs one test program where a screen reader would find it: a private X server (Xvfb), a
# private session bus, and on it the accessibility bus (at-spi-bus-launcher) that Orca and the
# other AT-SPI readers listen on. Qt's xcb platform then switches its accessibility on, so
# every QAccessibleEvent the program sends reaches an installed update handler; on the
# offscreen platform Qt drops them all before any handler sees them.
# VELKA_SCREEN_READER_BUS=1 tells the test that events must arrive here.
# Usage: run_with_screen_reader.sh PROGRAM [ARGS...]
set -euo pipefail

if [[ "${1:-}" == --in-session ]]; then
    shift
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    trap 'kill "$launcher" 2>/dev/null || true' EXIT
    # The reader's bus is up once the launcher owns its name; Qt asks for it at start.
    give_up=$((SECONDS + 10))
    until dbus-send --session --reply-timeout=1000 --print-reply=literal \
        --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true; do
        if ((SECONDS >= give_up)); then
            echo "at-spi-bus-launcher did not take org.a11y.Bus within 10 s" >&2
            exit 1
        fi
        sleep 0.1
    done
    status=0
    "$@" || status=$?
    exit "$status"
fi

for tool in xvfb-run dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: scripts/bootstrap.sh installs it (scripts/packages/appearance.txt)" >&2
        exit 1
    fi
done

# Short paths for the sockets the bus and the X server make.
base=${TMPDIR:-/tmp}
((${#base} <= 40)) || base=/tmp
dir=$(mktemp -d "$base/velka-a11y.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/run"
chmod 700 "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 VELKA_SCREEN_READER_BUS=1
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- bash "$0" --in-session "$@"
