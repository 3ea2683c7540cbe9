#!/usr/bin/env bash
# Runs the cross-compiled Win32 tests under Wine in a fresh prefix inside the build folder.
#   run_under_wine.sh WINE_LOADER TEST_EXE PREFIX_DIR
# Each run takes PREFIX_DIR.<pid> of its own (others may test the same build at once) and
# removes it at the end.
#   run_under_wine.sh --skip REASON
# Exit 77 (reported by CTest as skipped) when Wine cannot start here.
set -u
skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "${1:-}" = "--skip" ] && skip "${2:-no reason given}"

wine=$1
exe=$2
prefix=$3.$$
[ -x "$wine" ] || skip "no Wine loader at $wine"
[ -f "$exe" ] || { echo "missing test program $exe"; exit 1; }

rm -rf "$prefix" "$prefix.home"
mkdir -p "$prefix" "$prefix.home"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine links its profile folders into the home folder: give it one of its own.
export HOME="$prefix.home"
# Keep Wine off any display the caller may have.
unset DISPLAY WAYLAND_DISPLAY
wineserver="$(dirname "$wine")/wineserver"
stop_wine() { "$wineserver" -k >/dev/null 2>&1 || true; }
trap 'stop_wine; rm -rf "$prefix" "$prefix.home" "$prefix.boot.log"' EXIT

if ! timeout 180 "$wine" wineboot --init >"$prefix.boot.log" 2>&1; then
    tail -5 "$prefix.boot.log"
    skip "Wine could not create a prefix"
fi

# Windows without a display: Wine's null graphics driver still creates them and delivers their
# messages. It is chosen when Wine starts, so Wine starts again.
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
    >>"$prefix.boot.log" 2>&1 || { tail -5 "$prefix.boot.log"; exit 1; }
stop_wine

# The arguments are part of the test: the program checks that it receives exactly these.
timeout 120 "$wine" "$exe" first "second arg" 벨카
