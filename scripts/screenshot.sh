#!/usr/bin/env bash
# Shows kestrix-update on a virtual X display and saves a PNG of its window.
# Usage: screenshot.sh [program [output.png]]
#   program     default build/ui/qt/kestrix-update
#   output.png  default docs/screenshots/window.png
# Exits non-zero when the window does not appear, or when it offers to be maximised or resized.
# The X server is a private one on a free display (scripts/x-display.sh).
set -euo pipefail

program=${1:-build/ui/qt/kestrix-update}
output=${2:-docs/screenshots/window.png}
title_prefix="Kestrix Update"
wait_seconds=60

[ -x "$program" ] || { echo "screenshot: no program at '$program'" >&2; exit 2; }
source "$(dirname "$0")/x-display.sh"
start_x_display || exit 1

# The window's X id, once a mapped top-level window with our title exists.
find_window() {
    local id
    id=$(xwininfo -root -children 2>/dev/null |
        sed -n "s/^ *\(0x[0-9a-f]*\) \"${title_prefix}[^\"]*\".*/\1/p" | sed -n 1p)
    [ -n "$id" ] && xwininfo -id "$id" | grep "Map State: IsViewable" >/dev/null && echo "$id"
}

program_pid=""
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    stop_x_display
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

QT_QPA_PLATFORM=xcb "$program" &
program_pid=$!

window=""
for ((i = 0; i < wait_seconds * 10; i++)); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        echo "screenshot: $program ended before its window appeared" >&2
        exit 1
    fi
    window=$(find_window || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "screenshot: no window titled '$title_prefix...' within $wait_seconds s" >&2
    exit 1
fi
sleep 1  # let the first paint finish

# The window asks for no maximise button and no resizing: its Motif hints give its functions
# and decorations (flags 0x3), maximise in neither (0x10 and 0x40, nor "all", 0x1), and its
# smallest size is its largest. (Openbox draws its maximise button all the same, disabled.)
hints=$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/.* = //p' | tr -d ' ')
IFS=, read -r flags functions decorations _ <<<"$hints"
if [ -z "$hints" ] || (((flags & 0x3) != 0x3 || (functions & 0x11) || (decorations & 0x41))); then
    echo "screenshot: the window offers maximise or everything (_MOTIF_WM_HINTS $hints)" >&2
    exit 1
fi
size_hints=$(xprop -id "$window" WM_NORMAL_HINTS)
minimum=$(sed -n 's/.*minimum size: *\([0-9]* by [0-9]*\).*/\1/p' <<<"$size_hints")
maximum=$(sed -n 's/.*maximum size: *\([0-9]* by [0-9]*\).*/\1/p' <<<"$size_hints")
if [ -z "$minimum" ] || [ "$minimum" != "$maximum" ]; then
    echo "screenshot: the window may be resized (minimum '$minimum', maximum '$maximum')" >&2
    exit 1
fi

info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *\(-\?[0-9]*\).*/\1/p" <<<"$info"; }
geometry="$(field Width)x$(field Height)+$(field "Absolute upper-left X")+$(field "Absolute upper-left Y")"

mkdir -p "$(dirname "$output")"
import -window root -crop "$geometry" +repage "$output"
echo "screenshot: window $window ($geometry) saved to $output"
