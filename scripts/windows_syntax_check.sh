#!/usr/bin/env bash
# Compiles every source a Windows build compiles with mingw-w64 (syntax and types only, no
# code), against Debian's Qt 6 headers and mingw's Windows headers, so a Windows-only branch
# cannot break unseen.
#   windows_syntax_check.sh BUILD [PATTERN]
# BUILD is a configured and built Linux build folder: its compile_commands.json names the units
# and their defines, its autogen folders hold the moc output. PATTERN (grep -E) keeps only the
# sources whose path matches, for a quick look at a few. Exit 77 when mingw-w64 is missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: windows_syntax_check.sh BUILD [PATTERN]}" && pwd)
pattern=${2:-}
compiler=${VELKA_MINGW_CXX:-x86_64-w64-mingw32-g++}

if ! command -v "$compiler" >/dev/null; then
    echo "SKIPPED: mingw-w64 ($compiler) is not installed"
    exit 77
fi
[ -f "$build/compile_commands.json" ] || {
    echo "no compile_commands.json in $build"
    exit 1
}
# The build's own moc for the Windows-only Qt objects; VELKA_MOC names another.
moc=${VELKA_MOC:-$(qtpaths6 --query QT_HOST_LIBEXECS)/moc}
# A folder of this run's own, as others may check the same build at once; kept when a unit
# fails, for its log.
out=$(mktemp -d "$build/windows-syntax.XXXXXX")
keep_out=false
trap '$keep_out || rm -rf "$out"' EXIT

# The libraries' headers without the rest of /usr/include, whose glibc headers would take the
# place of mingw's C library.
system=$out/system-include
mkdir -p "$system"
for header in /usr/include/nlohmann /usr/include/boost /usr/include/archive.h \
    /usr/include/archive_entry.h /usr/include/sodium /usr/include/sodium.h; do
    [ -e "$header" ] || { echo "missing $header"; exit 1; }
    ln -s "$header" "$system/"
done

cmake -DSOURCE="$here" -DBUILD="$build" -DOUT="$out" -DMOC="$moc" \
    -P "$here/scripts/windows_compile_units.cmake"
if [ -n "$pattern" ]; then
    while read -r response; do
        if tail -n1 "$response" | grep -qE -- "$pattern"; then echo "$response"; fi
    done <"$out/units.txt" >"$out/chosen.txt"
    mv "$out/chosen.txt" "$out/units.txt"
    [ -s "$out/units.txt" ] || { echo "no unit matches $pattern"; exit 1; }
fi

# What a Windows build adds: the wide-character API and Windows 10 as the oldest system.
# -Werror: a warning that only Windows sees would otherwise go unread.
common=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    -Woverloaded-virtual -Wshadow=local -Werror
    -DUNICODE -D_UNICODE -DNOMINMAX -D_WIN32_WINNT=0x0A00 -isystem "$system")
# The check proves nothing unless Qt's headers take their Windows branches here: a unit that
# stops at a Windows-only error must fail, and the same unit without it must pass.
probe=$out/windows_branch_probe.cpp
printf '#include <QtCore/QtGlobal>\n#ifndef Q_OS_WIN\n#error not Windows\n#endif\n' >"$probe"
"$compiler" "${common[@]}" -isystem /usr/include/x86_64-linux-gnu/qt6 "$probe" || {
    echo "Qt's headers do not see Windows under $compiler"
    exit 1
}
printf '#ifdef Q_OS_WIN\nstatic_assert(false, "Windows branch");\n#endif\n' >>"$probe"
if "$compiler" "${common[@]}" -isystem /usr/include/x86_64-linux-gnu/qt6 "$probe" 2>/dev/null; then
    echo "$compiler accepts a broken Windows-only line: it checks nothing"
    exit 1
fi

logs=$out/logs
mkdir -p "$logs"
export compiler logs
started=$(date +%s)
# Each unit logs beside its response file; xargs carries on past failures and reports them.
status=0
xargs -P "$(nproc)" -I{} sh -c \
    'unit=$1; shift; "$compiler" "$@" "@$unit" >"$logs/$(basename "$unit" .rsp).log" 2>&1' \
    sh {} "${common[@]}" <"$out/units.txt" || status=$?

units=$(wc -l <"$out/units.txt")
failed=0
while read -r response; do
    log="$logs/$(basename "$response" .rsp).log"
    if [ -s "$log" ]; then
        failed=$((failed + 1))
        echo "=== $(tail -n1 "$response")"
        head -n 40 "$log"
    fi
done <"$out/units.txt"
echo "$units units compiled for Windows in $(($(date +%s) - started)) s; $failed with errors or warnings"
if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
    keep_out=true
    echo "logs: $logs"
    exit 1
fi
