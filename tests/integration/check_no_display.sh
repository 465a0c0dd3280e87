#!/usr/bin/env bash
# Starts the program (path in $1) with no display of any kind and expects one plain line on
# standard error and exit status 1, before Qt looks for a platform plugin.
set -uo pipefail
expected='corvelle: no display found. Start it from a desktop session, or set DISPLAY.'
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" 2>&1 </dev/null)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 1 ] || { echo "exit status $status instead of 1"; exit 1; }
[ "$output" = "$expected" ] || { echo "printed something other than the line above"; exit 1; }
