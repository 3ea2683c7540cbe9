#!/usr/bin/env bash
# The update archive that scripts/package.sh made: named as the update locations name it,
# holding under "Velka/" exactly the client component's files, and described by version.json.
# Usage: test_update_archive_package.sh PACKAGES_DIR BUILD_DIR CMAKE
set -euo pipefail
packages=$1 build=$2 cmake=$3
source "$(dirname "${BASH_SOURCE[0]}")/package_check.sh"

manifest=$(<"$packages/version.json")
field() { sed -n "s/.*\"$1\": \"\([^\"]*\)\".*/\1/p" <<<"$manifest"; }
version=$(field version)
zip=$packages/$(field file)
[[ $(basename "$zip") == "VelkaPC-${version//+/-}.zip" ]] || fail "archive name $(basename "$zip")"
[[ -f $zip ]] || { fail "no archive $zip"; exit 1; }
[[ $(sha256sum "$zip" | cut -d' ' -f1) == "$(field sha256)" ]] || fail "sha256 differs"

"$cmake" --install "$build" --component client --prefix "$work/client" >/dev/null
(cd "$work/client" && find . -type f -o -type l) | sed 's|^\./|Velka/|' | sort >"$work/installed"
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/archived"
diff -u "$work/installed" "$work/archived" || fail "the archive is not the client component"
unzip -Z "$zip" Velka/velka | grep -q '^-rwx' || fail "Velka/velka is not executable"

finish "the update archive is sound"
