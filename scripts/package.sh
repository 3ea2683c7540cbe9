#!/usr/bin/env bash
# Makes the release's two packages from a build (default build/; build it first, e.g. with
# scripts/build.sh): the Debian package and the update archive, plus the update manifest
# version.json (unsigned; sign it with velka-sign-manifest). Prints their SHA-256.
# Usage: scripts/package.sh [BUILD_DIR] [OUT_DIR]   (OUT_DIR default: BUILD_DIR/packages)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
out="${2:-$build/packages}"

if [ ! -f "$build/CPackConfig.cmake" ] || [ ! -x "$build/bin/velka" ]; then
    echo "package: $build is not a finished build (run scripts/build.sh first)" >&2
    exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

# CPack stages in OUT_DIR, never in the build folder that others may be building in.
staging="$out/_CPack_Packages"
trap 'rm -rf "$staging"' EXIT
rm -f "$out"/*.deb "$out"/VelkaPC-*.zip "$out"/*.sha256 "$out/version.json"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=("$out"/velka_*.deb)
zip=("$out"/VelkaPC-*.zip)
if [ ${#deb[@]} -ne 1 ] || [ ${#zip[@]} -ne 1 ] || [ -z "$version" ]; then
    echo "package: expected one .deb and one update archive in $out" >&2
    exit 1
fi
rm -f "$out"/*.sha256 "$out/cpack.log"

digest=$(sha256sum "${zip[0]}" | cut -d' ' -f1)
printf '{"version": "%s", "file": "%s", "sha256": "%s"}\n' \
    "$version" "$(basename "${zip[0]}")" "$digest" >"$out/version.json"

# The screenshots the metainfo names, as the UI tests last made them, to publish beside it.
metainfo=$(find "$build/packaging" -maxdepth 1 -name '*.metainfo.xml' -print -quit)
for name in $(sed -n 's|.*<image>.*/\([^/<]*\.png\)</image>.*|\1|p' "$metainfo"); do
    if [ -f "$build/screenshots/$name" ]; then
        mkdir -p "$out/screenshots"
        cp "$build/screenshots/$name" "$out/screenshots/"
    fi
done

cd "$out"
sha256sum "$(basename "${deb[0]}")" "$(basename "${zip[0]}")"
