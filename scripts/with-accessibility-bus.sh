#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus with the accessibility bus of at-spi2-core
# started on it, as on a desktop where a screen reader runs:
#   with-accessibility-bus.sh command [arguments...]
# Accessibility is switched on for the session (org.a11y.Status IsEnabled), so that Qt programs
# and AT-SPI clients started by the command find it. The command's exit code is the script's;
# 77 (a skip for ctest) when the buses cannot start, with the reason on standard error. Stopped
# by a signal (a test's time-out), it stops the command and the buses.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: with-accessibility-bus.sh command [arguments...]" >&2; exit 2; }
launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-daemon dbus-send "$launcher"; do
    command -v "$tool" >/dev/null || {
        echo "with-accessibility-bus: skipped, $tool is missing (Debian packages dbus, at-spi2-core)" >&2
        exit 77
    }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-a11y.XXXXXX") || exit 1
session_pid="" launcher_pid="" command_pid=""
stop_all() {
    [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
    # The launcher ends the accessibility bus that it started, and the registry goes with it.
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null
    [ -n "$session_pid" ] && kill "$session_pid" 2>/dev/null && wait "$session_pid" 2>/dev/null
    rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 143' TERM INT HUP
fail() {
    echo "with-accessibility-bus: skipped, $1" >&2
    cat "$work"/*.log >&2 2>/dev/null
    exit 77
}

# Up to 10 s each: the session bus prints its address once it takes connections.
dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$work/address" \
    </dev/null >/dev/null 2>"$work/session.log" &
session_pid=$!
for ((i = 0; i < 100; i++)); do
    [ -s "$work/address" ] && [ "$(tail -c 1 "$work/address" | od -An -c | tr -d ' ')" = '\n' ] && break
    kill -0 "$session_pid" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/address" ] || fail "the D-Bus session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/address")
export DBUS_SESSION_BUS_ADDRESS

"$launcher" --launch-immediately </dev/null >/dev/null 2>"$work/launcher.log" &
launcher_pid=$!
bus_call() {  # method [arguments...] on the launcher's object
    dbus-send --session --print-reply --reply-timeout=2000 --dest=org.a11y.Bus /org/a11y/bus "$@"
}
a11y_address=""
for ((i = 0; i < 100; i++)); do
    a11y_address=$(bus_call org.a11y.Bus.GetAddress 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p')
    [ -n "$a11y_address" ] && break
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$a11y_address" ] || fail "the accessibility bus (at-spi-bus-launcher) did not start"
bus_call org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "accessibility cannot be switched on"

"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
exit "$status"
