#!/usr/bin/env bash
# Plays the system browser when nobody is at the screen: follows the sign-in page's redirects
# (velka-sim with --auto-approve approves at once) back to the client's loopback listener.
# Usage: follow_sign_in.sh URL
set -euo pipefail
exec curl -fsS -L --max-redirs 5 --max-time 30 --noproxy '*' -o /dev/null -- "$1"
