#!/usr/bin/env bash
# Runs the keyring tests (KeyringTest.cpp) against a real gnome-keyring-daemon (secrets
# component, a login keyring unlocked with a test password) inside a D-Bus session of its own:
# first with the daemon, then with it stopped (the session bus could start it again on demand;
# the program must not ask it to).
# Usage: check_keyring.sh TEST_PROGRAM
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ "${1:-}" != --inside ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
program="$1"
home=$(mktemp -d)
daemon=
cleanup() {
  if [ -n "$daemon" ]; then kill "$daemon" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
# The daemon keeps its keyrings under this home; the tests set their own for the program.
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

printf '%s' test-password | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >/dev/null 2>&1 &
daemon=$!
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
       grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done

"$program" --gtest_filter='WithKeyring.*'
"$program" --gtest_filter='LockedKeyring.*'
kill "$daemon"
wait "$daemon" 2>/dev/null || true
daemon=
"$program" --gtest_filter='WithoutKeyring.*'
