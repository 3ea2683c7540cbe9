#!/usr/bin/env bash
# Fetches the PowerShell parser that scripts/check_powershell.mjs uses (tree-sitter's
# PowerShell grammar, compiled to WebAssembly, and the WebAssembly runtime of tree-sitter) from
# their npm packages into .cache/npm-tools (outside git). Does nothing when they are there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache="$here/.cache/npm-tools"

# package@version  folder-we-use  a file that must be in it
tools=(
    "web-tree-sitter@0.25.10 web-tree-sitter tree-sitter.wasm"
    "tree-sitter-powershell@0.26.4 tree-sitter-powershell tree-sitter-powershell.wasm"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in "${tools[@]}"; do
    read -r package folder needed <<<"$entry"
    version=${package##*@}
    # The version stamp is written last, so a cut-short fetch is fetched again.
    if [ "$(cat "$cache/$folder/.fetched" 2>/dev/null)" = "$version" ] &&
        [ -s "$cache/$folder/$needed" ]; then
        continue
    fi
    echo "fetch_tools: $package"
    # npm checks the package's integrity; its cache stays in the temporary folder. Nothing of
    # the package runs: only its files are unpacked.
    tarball=$(cd "$work" && npm_config_cache="$work/npm-cache" npm pack --silent "$package" | tail -n 1)
    mkdir -p "$work/$folder"
    tar -xzf "$work/$tarball" -C "$work/$folder"
    [ -s "$work/$folder/package/$needed" ] || {
        echo "fetch_tools: $package has no $needed"
        exit 1
    }
    mkdir -p "$cache"
    rm -rf "${cache:?}/$folder"
    mv "$work/$folder/package" "$cache/$folder"
    echo "$version" >"$cache/$folder/.fetched"
done
