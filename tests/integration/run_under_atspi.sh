#!/usr/bin/env bash
# Runs a Python check that drives the real program through AT-SPI, under a virtual display, with
# an accessibility bus inside a D-Bus session of its own, in a fresh profile that is removed
# afterwards. Usage: run_under_atspi.sh SCRIPT PROGRAM
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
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
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 "$here/$1" "$2" || status=$?
kill $launcher 2>/dev/null || true
exit $status
