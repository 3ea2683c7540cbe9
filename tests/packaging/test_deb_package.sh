#!/usr/bin/env bash
# The .deb that scripts/package.sh made, unpacked into a throwaway root: its layout, its
# dependencies, the checkers' verdicts, and the installed program starting to its first frame.
# Usage: test_deb_package.sh PACKAGES_DIR
set -euo pipefail
packages=$1
deb=$(find "$packages" -maxdepth 1 -name 'velka_*.deb' -print -quit)
[[ -n $deb ]] || { echo "FAIL: no .deb in $packages" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/package_check.sh"

root=$work/root
dpkg -x "$deb" "$root"
id=kr.velka.pc

# What must stand where: x executable, f file, l link to the given target.
while read -r kind path target; do
    case $kind in
        x) [[ -f $root/$path && -x $root/$path ]] || fail "$path is not an executable file" ;;
        f) [[ -f $root/$path && ! -L $root/$path ]] || fail "$path is not a file" ;;
        l) [[ $(readlink "$root/$path") == "$target" && -x $root$target ]] ||
            fail "$path does not lead to $target" ;;
    esac
done <<EOF
x opt/velka/velka
f opt/velka/libapp.so
f opt/velka/libvelka_channel.so
f opt/velka/data/fonts/NotoSansKR-Regular.ttf
l usr/bin/velka /opt/velka/velka
f usr/share/applications/$id.desktop
f usr/share/metainfo/$id.metainfo.xml
f usr/share/icons/hicolor/scalable/apps/$id.svg
f usr/share/doc/velka/copyright
f usr/share/doc/velka/changelog.gz
EOF
for size in 16 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
    file "$png" | grep -q "PNG image data, $size x $size," || fail "no $size px icon: $(file "$png")"
done

# dpkg-shlibdeps named the libraries the program links.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libsodium23 libarchive13; do
    [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
# The metainfo's release is the package's version.
release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$root/usr/share/metainfo/$id.metainfo.xml")
version=$(dpkg-deb -f "$deb" Version)
[[ -n $release && $version == "$release+"* ]] || fail "metainfo release $release, package $version"

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
verdict=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[[ -z $verdict ]] || echo "lintian: $verdict"
if grep -q '^E: ' <<<"$verdict"; then fail "lintian reports errors"; fi

# The installed program (its own libraries found beside it) shows its first frame and ends.
mkdir -m 700 "$work/run" "$work/home"
if ! HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run \
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS= \
    timeout 120 "$root/opt/velka/velka" --exit-after-first-frame >"$work/console" 2>&1; then
    cat "$work/console" >&2
    fail "the installed program did not reach its first frame"
fi

finish "the .deb is sound"
