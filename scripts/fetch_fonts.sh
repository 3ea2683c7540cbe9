#!/usr/bin/env bash
# Fetches the NotoSansKR and Material Symbols font files from their npm packages into
# .cache/fonts (outside git). Does nothing when they are already there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache="$here/.cache/fonts"

# package@version  file-in-package  name-we-use
fonts=(
    "@expo-google-fonts/noto-sans-kr@0.4.3 400Regular/NotoSansKR_400Regular.ttf NotoSansKR-Regular.ttf"
    "@expo-google-fonts/noto-sans-kr@0.4.3 500Medium/NotoSansKR_500Medium.ttf NotoSansKR-Medium.ttf"
    "@expo-google-fonts/noto-sans-kr@0.4.3 700Bold/NotoSansKR_700Bold.ttf NotoSansKR-Bold.ttf"
    "@expo-google-fonts/material-symbols-rounded@0.4.55 400Regular/MaterialSymbolsRounded_400Regular.ttf MaterialSymbolsRounded.ttf"
    "@expo-google-fonts/material-symbols-outlined@0.4.49 400Regular/MaterialSymbolsOutlined_400Regular.ttf MaterialSymbolsOutlined.ttf"
)

todo=()
for entry in "${fonts[@]}"; do
    read -r _ _ name <<<"$entry"
    [ -s "$cache/$name" ] || todo+=("$entry")
done
((${#todo[@]})) || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"
declare -A packed=()
for entry in "${todo[@]}"; do
    read -r package inner name <<<"$entry"
    if [ -z "${packed[$package]:-}" ]; then
        echo "fetch_fonts: $package"
        # npm checks the package's integrity; its cache stays in the temporary folder.
        tarball=$(cd "$work" && npm_config_cache="$work/npm-cache" npm pack --silent "$package" | tail -n 1)
        mkdir -p "$work/$tarball.d"
        tar -xzf "$work/$tarball" -C "$work/$tarball.d"
        packed[$package]="$work/$tarball.d/package"
    fi
    cp "${packed[$package]}/$inner" "$cache/$name.part"
    mv "$cache/$name.part" "$cache/$name"
done
