#!/usr/bin/env bash
# Starts the real program under a virtual display, with an accessibility bus inside a D-Bus
# session of its own, and checks its controls through AT-SPI (check_accessibility.py).
# Usage: check_accessibility.sh PROGRAM
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ "${1:-}" != --inside ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
program="$1"
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home" XDG_CONFIG_HOME="$home" XDG_RUNTIME_DIR="$home"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Under AddressSanitizer: libxkbcommon-x11 copies unterminated names out of an X reply with
# strndup, which strict string checks report as an overflow inside that library at start-up.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" >/dev/null 2>&1 &
  program=$!
  status=0
  /usr/bin/python3 "$2" || status=$?
  kill $program 2>/dev/null || true
  wait $program 2>/dev/null || true
  exit $status' _ "$program" "$here/check_accessibility.py"
status=$?
kill $launcher 2>/dev/null || true
exit $status
