#!/usr/bin/env bash
# Shows kestrix-update on a virtual X display and saves a PNG of its window.
# Usage: screenshot.sh [program [output.png]]
#   program     default build/ui/qt/kestrix-update
#   output.png  default docs/screenshots/window.png
# Exits non-zero when the window does not appear.
set -euo pipefail

program=${1:-build/ui/qt/kestrix-update}
output=${2:-docs/screenshots/window.png}
title_prefix="Kestrix Update"
wait_seconds=60

if [ -z "${KESTRIX_SCREENSHOT_DISPLAY:-}" ]; then
    [ -x "$program" ] || { echo "screenshot: no program at '$program'" >&2; exit 2; }
    exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
        env KESTRIX_SCREENSHOT_DISPLAY=1 "$0" "$program" "$output"
fi

# The window's X id, once a mapped top-level window with our title exists.
find_window() {
    local id
    id=$(xwininfo -root -children 2>/dev/null |
        sed -n "s/^ *\(0x[0-9a-f]*\) \"${title_prefix}[^\"]*\".*/\1/p" | head -n 1)
    [ -n "$id" ] && xwininfo -id "$id" | grep -q "Map State: IsViewable" && echo "$id"
}

QT_QPA_PLATFORM=xcb "$program" &
program_pid=$!
trap 'kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true' EXIT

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

info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *\(-\?[0-9]*\).*/\1/p" <<<"$info"; }
geometry="$(field Width)x$(field Height)+$(field "Absolute upper-left X")+$(field "Absolute upper-left Y")"

mkdir -p "$(dirname "$output")"
import -window root -crop "$geometry" +repage "$output"
echo "screenshot: window $window ($geometry) saved to $output"
