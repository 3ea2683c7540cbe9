#!/usr/bin/env bash
# Installs whatever building, running and testing Velka PC needs and is missing, then fetches
# the fonts. Safe to run again: when everything is present it only checks.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    # toolchain
    cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
    # Qt 6.4 and the libraries the code uses
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-translations-l10n qt6-qpa-plugins
    libgl-dev nlohmann-json3-dev libboost-dev libbenchmark-dev
    # fonts and a display for runs without one
    fontconfig xvfb xauth xdotool
    ca-certificates
)
# The fonts come from the npm registry; use an npm that is already there, else Debian's.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "bootstrap: installing ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi

bash "$here/scripts/fetch_fonts.sh"
