#!/usr/bin/env bash
# Installs whatever building, running and testing Velka PC needs and is missing, then fetches
# the fonts. Safe to run again: when everything is present it only checks.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Each file in scripts/packages/ lists the Debian packages of one area of the project.
packages=()
for list in "$here"/scripts/packages/*.txt; do
    while read -r package _; do
        [[ -z "$package" || "$package" == \#* ]] || packages+=("$package")
    done <"$list"
done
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
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
        "${missing[@]}"
fi

bash "$here/scripts/fetch_fonts.sh"
# The PowerShell parser that the Windows script check runs under Node (npm packages, unpacked).
bash "$here/scripts/fetch_tools.sh"
