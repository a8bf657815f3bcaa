#!/usr/bin/env bash
# Takes the README's pictures of the update window under a virtual X display, with the openbox
# window manager (when installed) so that the title bar and its version text are in them:
#   identified.png  the emulated gamepad found and identified, its firmware version in the title
#   updating.png    an update under way, the progress bar part-way
#   notice.png      two emulated gamepads in update mode: the note that the first is updated
#   identified-LANG.png, confirmation-LANG.png  the identified window and the confirmation in
#                   Simplified Chinese (zh_CN), German (de) and Japanese (ja)
#   access-denied.png  a gamepad that this user may not open: the title and the note say so
#                   (only as root with setpriv, and kestrix-gamepad-emu in the same build: the
#                   window runs as the user nobody, the gamepad's socket open to root alone)
# Usage: screenshots.sh [demo-program [output-folder]]
#   demo-program   default build/ui/qt/kestrix-update-demo
#   output-folder  default docs/screenshots
# Exits non-zero when a window or state does not appear in time. The X server is a private one
# on a free display (scripts/x-display.sh).
set -euo pipefail

program=${1:-build/ui/qt/kestrix-update-demo}
output=${2:-docs/screenshots}
identified_title="Kestrix Update v2.10 (GamePad V1.23  rev 5)"
wait_seconds=60

[ -x "$program" ] || { echo "screenshots: no program at '$program'" >&2; exit 2; }
source "$(dirname "$0")/x-display.sh"
start_x_display || exit 1

pids=()
bus=""
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -z "$bus" ] || rm -rf "$bus"
    stop_x_display
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    # Openbox claims the screen by selecting substructure redirection on the root window.
    for ((i = 0; i < 100; i++)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null && break
        sleep 0.1
    done
else
    echo "screenshots: no openbox, the pictures have no title bar" >&2
fi

# The X id of the client window whose title is exactly $1, once it is viewable.
find_window() {
    local id
    id=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\"" 'index($0, t) { print $1; exit }')
    [ -n "$id" ] && xwininfo -id "$id" | grep "Map State: IsViewable" >/dev/null && echo "$id"
}

wait_for_window() {  # title, pid
    local window=""
    for ((i = 0; i < wait_seconds * 10; i++)); do
        kill -0 "$2" 2>/dev/null || { echo "screenshots: $program ended early" >&2; return 1; }
        window=$(find_window "$1" || true)
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.1
    done
    echo "screenshots: no window titled '$1' within $wait_seconds s" >&2
    return 1
}

# The window with its frame when a window manager reparented it.
capture() {  # window, file
    local target=$1 parent
    parent=$(xwininfo -children -id "$1" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    if [ -n "$parent" ] && ! xwininfo -root | grep "Window id: $parent" >/dev/null; then
        target=$parent
    fi
    import -window "$target" "$2"
    echo "screenshots: $(identify -format '%wx%h' "$2") saved to $2"
}

mkdir -p "$output"

# Identified: the demo without autoplay plugs the gamepad in and leaves the window as it is.
QT_QPA_PLATFORM=xcb "$program" &
pids+=($!)
window=$(wait_for_window "$identified_title" "${pids[-1]}")
sleep 1  # the first paint
capture "$window" "$output/identified.png"
plain_height=$(xwininfo -id "$window" | sed -n 's/^ *Height: *\([0-9]*\).*/\1/p')
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

# Updating: autoplay clicks once the gamepad is identified; at 3 ms a reply the sample image
# takes several seconds, so two seconds later the bar is part-way. A loaded machine may start
# later: take the picture again until the window has changed.
QT_QPA_PLATFORM=xcb "$program" --autoplay --latency-ms 3 &
pids+=($!)
window=$(wait_for_window "$identified_title" "${pids[-1]}")
sleep 2
for ((i = 0; i < wait_seconds * 2; i++)); do
    capture "$window" "$output/updating.png" >/dev/null
    changed=$(compare -metric AE "$output/identified.png" "$output/updating.png" null: 2>&1 || true)
    [ "$changed" != 0 ] && break
    sleep 0.5
done
if [ "$changed" = 0 ]; then
    echo "screenshots: the window did not change after the click: no update under way" >&2
    exit 1
fi
echo "screenshots: $(identify -format '%wx%h' "$output/updating.png") saved to $output/updating.png"

kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

# Notice: two gamepads in update mode; the window grows by the note under the instructions
# once the second gamepad is found.
QT_QPA_PLATFORM=xcb "$program" --gamepads 2 &
pids+=($!)
window=$(wait_for_window "$identified_title" "${pids[-1]}")
grown=""
for ((i = 0; i < wait_seconds * 10; i++)); do
    height=$(xwininfo -id "$window" | sed -n 's/^ *Height: *\([0-9]*\).*/\1/p')
    [ "$height" -gt "$plain_height" ] && { grown=1; break; }
    sleep 0.1
done
if [ -z "$grown" ]; then
    echo "screenshots: the window with two gamepads shows no notice within $wait_seconds s" >&2
    exit 1
fi
sleep 1  # the paint after the window grew
capture "$window" "$output/notice.png"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

# Other languages: the identified window, then the confirmation after a click on the button and
# the sample package typed into the chooser. The title is found by the version, which every
# language's title holds.
for language in zh_CN de ja; do
    KESTRIX_LANGUAGE=$language QT_QPA_PLATFORM=xcb "$program" &
    pids+=($!)
    window=""
    for ((i = 0; i < wait_seconds * 10; i++)); do
        window=$(xdotool search --onlyvisible --name 'GamePad V1\.23' 2>/dev/null | sed -n 1p || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "screenshots: no $language window within $wait_seconds s" >&2; exit 1; }
    sleep 1  # the first paint
    capture "$window" "$output/identified-$language.png"
    # The button's middle, in pixels of the window, from its place in dialog units.
    xdotool mousemove --window "$window" 210 209 click 1
    sleep 3  # the chooser
    xdotool type --delay 20 "$(cd "$(dirname "$program")" && pwd)/kestrix-sample.dat"
    xdotool key Return
    sleep 3  # the confirmation over the window
    import -window root -crop "$(xdotool getwindowgeometry "$window" |
        awk '/Position/ { split($2, p, ","); x = p[1] } /Geometry/ { split($2, g, "x") }
             END { printf "%dx%d+%d+%d", g[1] + 20, g[2] + 60, x - 10, p[2] - 45 }')" \
        "$output/confirmation-$language.png"
    echo "screenshots: $output/confirmation-$language.png"
    kill "${pids[-1]}"
    wait "${pids[-1]}" 2>/dev/null || true
    unset 'pids[-1]'
done

# Access denied: the window as the user nobody, the gamepad on a bus whose socket only root may
# use, as a hidraw node without the udev rule.
emulator="$(dirname "$program")/../../emulator/kestrix-gamepad-emu"
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || [ ! -x "$emulator" ]; then
    echo "screenshots: access-denied.png needs root, setpriv and $emulator; not taken" >&2
    exit 0
fi
bus=$(mktemp -d)
chmod 755 "$bus"
"$emulator" --bus "$bus" >/dev/null 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do
    compgen -G "$bus/*.sock" >/dev/null && break
    sleep 0.1
done
chmod 700 "$bus"/*.sock
setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME=/tmp QT_QPA_PLATFORM=xcb "$program" --bus "$bus" &
pids+=($!)
window=$(wait_for_window "Kestrix Update v2.10 (access denied)" "${pids[-1]}")
sleep 1  # the paint after the note
capture "$window" "$output/access-denied.png"
