# Sourced by the package checks: a throwaway folder $work (removed on exit), fail to note a
# failed check and go on, and finish to end with every check's verdict.
work=$(mktemp -d "${TMPDIR:-/tmp}/vpkg.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    ((failures == 0)) || exit 1
    echo "$1"
}
