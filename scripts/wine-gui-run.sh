#!/usr/bin/env bash
# Runs one cross-built Windows program that shows windows, as ctest calls it:
# wine-gui-run.sh PROGRAM ARGS... It gets a private X display (Xvfb -displayfd), the openbox
# window manager when installed (without one every window program takes 2 s more to end), and
# a wineserver of its own prefix started on that display, stopped again at the end: a server
# keeps the display it was started with. Exits with the program's code, or 77 (ctest's skip)
# with a message when Xvfb is missing. Listing gtest's tests needs no display.
# wine-gui-run.sh --exec COMMAND ARGS... runs a script instead, on the same display and with
# WINEPREFIX set, for tests that drive several Windows programs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

for arg in "$@"; do
    [ "$arg" = --gtest_list_tests ] && exec "$here/wine-run.sh" "$@"
done
if ! command -v Xvfb >/dev/null; then
    echo "wine-gui-run: skipped, Xvfb is not installed (apt-get install xvfb)" >&2
    exit 77
fi

export KESTRIX_WINEPREFIX="${KESTRIX_WINE_GUI_PREFIX:-/tmp/wine-kestrix-gui}"
export WINEPREFIX="$KESTRIX_WINEPREFIX"
# One display and server at a time per prefix.
exec 8>"$WINEPREFIX.gui-lock"
flock 8

pids=()
cleanup() {
    WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do
    [ -s "$displayfile" ] && break
    sleep 0.05
done
display=$(tr -d '\n' <"$displayfile")
rm -f "$displayfile"
if [ -z "$display" ]; then
    echo "wine-gui-run: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$display"

if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    for ((i = 0; i < 100; i++)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null && break
        sleep 0.05
    done
fi

# A server left from an earlier run would have another display.
wineserver -k >/dev/null 2>&1 || true
if [ "${1:-}" = --exec ]; then
    shift
    "$@"
else
    "$here/wine-run.sh" "$@"
fi
