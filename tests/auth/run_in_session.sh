#!/usr/bin/env bash
# Runs one auth test program with a fresh home of its own, in one of three worlds:
#   keyring        a private session bus with gnome-keyring's Secret Service, unlocked
#   keyring-stuck  a private session bus where D-Bus can start a Secret Service that never
#                  takes its name, so every call to it waits for the activation
#   no-bus         no session bus at all, so no Secret Service answers
# The home and the runtime folder live in a short temporary folder, removed on exit: the
# keyring and the bus put their sockets there, and a Unix socket path must stay under 108
# bytes, which a home under a deep build folder does not.
# Usage: run_in_session.sh MODE PROGRAM [ARGS...]
set -euo pipefail

secrets=org.freedesktop.secrets

# Asks the bus without starting anything; each call waits at most a second.
bus_call() {
    dbus-send --session --reply-timeout=1000 --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus "org.freedesktop.DBus.$1" "${@:2}" 2>/dev/null
}

has_owner() {
    local reply
    reply=$(bus_call NameHasOwner "string:$secrets") && [[ $reply == *"boolean true"* ]]
}

if [[ "${1:-}" == --in-session ]]; then
    mode=$2
    shift 2
    case "$mode" in
    keyring)
        # A throwaway login keyring for this run only, created and unlocked on this bus.
        eval "$(printf '%s' velka-test-keyring | gnome-keyring-daemon --unlock --components=secrets)"
        # The daemon takes the name a moment after it answers; a test started before that
        # would have D-Bus start a second daemon.
        give_up=$((SECONDS + 5))
        until has_owner; do
            if ((SECONDS >= give_up)); then
                echo "gnome-keyring-daemon did not take $secrets on the test bus within 5 s" >&2
                exit 1
            fi
            sleep 0.1
        done
        ;;
    keyring-stuck)
        # Without the activatable name the client would fail at once and prove nothing.
        if [[ $(bus_call ListActivatableNames) != *"$secrets"* ]] || has_owner; then
            echo "the test bus does not offer a $secrets that never starts" >&2
            exit 1
        fi
        ;;
    esac
    exec "$@"
fi

mode=$1
shift

case "$mode" in
keyring | keyring-stuck | no-bus) ;;
*)
    echo "unknown mode: $mode" >&2
    exit 2
    ;;
esac
if [[ $mode != no-bus ]]; then
    for tool in dbus-run-session dbus-send gnome-keyring-daemon secret-tool; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool is missing: scripts/bootstrap.sh installs it (scripts/packages/auth.txt)" >&2
            exit 1
        fi
    done
fi

# $TMPDIR only when it leaves room for the socket names below it.
base=${TMPDIR:-/tmp}
((${#base} <= 40)) || base=/tmp
dir=$(mktemp -d "$base/velka-auth.XXXXXX")

# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    # The stuck service outlives the bus that started it.
    if [[ -f $dir/stuck.pid ]]; then
        kill "$(<"$dir/stuck.pid")" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

home=$dir/home
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$dir/run"
chmod 700 "$dir/run"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$dir/run"
export VELKA_AUTH_TEST_HOME="$home" VELKA_AUTH_TEST_MODE="$mode"
unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

bus=()
if [[ $mode == keyring-stuck ]]; then
    # A bus of its own whose only service is a Secret Service that starts and never takes its
    # name, with the standard session bus's two minutes for a service to start.
    mkdir "$dir/services"
    cat >"$dir/stuck-secrets" <<EOF
#!/bin/sh
echo \$\$ >'$dir/stuck.pid'
exec sleep 600 </dev/null >/dev/null 2>&1
EOF
    chmod +x "$dir/stuck-secrets"
    cat >"$dir/services/$secrets.service" <<EOF
[D-BUS Service]
Name=$secrets
Exec=$dir/stuck-secrets
EOF
    cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir/run</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
</busconfig>
EOF
    bus=(--config-file="$dir/bus.conf")
fi

status=0
case "$mode" in
keyring | keyring-stuck)
    dbus-run-session "${bus[@]}" -- bash "$0" --in-session "$mode" "$@" || status=$?
    ;;
no-bus)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/no-such-bus"
    "$@" || status=$?
    ;;
esac
exit "$status"
