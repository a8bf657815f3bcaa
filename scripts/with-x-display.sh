#!/usr/bin/env bash
# Runs a command on a private X server of its own (see x-display.sh), which ends with it:
#   with-x-display.sh command [arguments...]
# The command's exit code is the script's; 1 when no server could be started. Stopped by a
# signal (a test's time-out), it stops the command and the server.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: with-x-display.sh command [arguments...]" >&2; exit 2; }
source "$(dirname "$0")/x-display.sh"
start_x_display || exit 1
command_pid=""
stop_all() {
    [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
    stop_x_display
}
trap stop_all EXIT
trap 'exit 143' TERM INT HUP
"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
exit "$status"
