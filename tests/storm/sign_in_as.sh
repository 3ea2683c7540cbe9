#!/usr/bin/env bash
# Plays the browser for one client of the storm: opens the consent page, approves it as the
# account in VELKA_STORM_EMAIL (from the client's environment) and follows the redirect back
# to the client's loopback listener.
# Usage: sign_in_as.sh URL
set -euo pipefail
url=$1
email=${VELKA_STORM_EMAIL:?the account to sign in as}
page=$(curl -fsS --max-time 30 --noproxy '*' -- "$url")
request=$(sed -n 's/.*name="request" value="\([^"]*\)".*/\1/p' <<<"$page" | head -n 1)
action=$(sed -n 's/.*<form method="post" action="\([^"]*\)".*/\1/p' <<<"$page" | head -n 1)
[ -n "$request" ] && [ -n "$action" ] || { echo "sign_in_as: no consent form at $url" >&2; exit 1; }
# The form's action is a path on the page's own origin.
origin=$(sed -E 's#^(https?://[^/]+).*#\1#' <<<"$url")
exec curl -fsS -L --max-redirs 5 --max-time 30 --noproxy '*' -o /dev/null \
    --data-urlencode "request=$request" --data-urlencode "decision=allow" \
    --data-urlencode "email=$email" -- "$origin$action"
