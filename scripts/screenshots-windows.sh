#!/usr/bin/env bash
# Takes the pictures of the Windows update window under Wine, on a virtual X display with the
# openbox window manager (so that the title bar is in them):
#   windows-identified.png  the emulated gamepad found and identified, its version in the title
#   windows-updating.png    an update under way, the progress bar part-way
#   windows-identified-LANG.png, windows-confirmation-LANG.png  the identified window and the
#                           confirmation in Simplified Chinese (zh_CN), German (de) and Japanese
#                           (ja)
# Usage: screenshots-windows.sh [demo-program [output-folder]]
#   demo-program   default build-windows/ui/win32/kestrix-update-demo.exe
#   output-folder  default docs/screenshots
# Exits non-zero when a window or state does not appear in time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

program=${1:-build-windows/ui/win32/kestrix-update-demo.exe}
output=${2:-docs/screenshots}
identified_title="Kestrix Update v2.10 (GamePad V1.23  rev 5)"
wait_seconds=60

if [ -z "${KESTRIX_SCREENSHOT_DISPLAY:-}" ]; then
    [ -f "$program" ] || { echo "screenshots-windows: no program at '$program'" >&2; exit 2; }
    exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
        env KESTRIX_SCREENSHOT_DISPLAY=1 "$0" "$program" "$output"
fi

export WINEPREFIX="${KESTRIX_WINE_GUI_PREFIX:-/tmp/wine-kestrix-gui}"
export KESTRIX_WINEPREFIX="$WINEPREFIX"
pids=()
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null && break
    sleep 0.1
done
# The server must start on this display; one left from an earlier run has another.
wineserver -k >/dev/null 2>&1 || true

wait_for_window() {  # title, pid, (optional) pattern that the title matches instead
    local window=""
    for ((i = 0; i < wait_seconds * 10; i++)); do
        kill -0 "$2" 2>/dev/null || { echo "screenshots-windows: the demo ended early" >&2; return 1; }
        for window in $(xdotool search --onlyvisible --name "${3:-^Kestrix Update}" 2>/dev/null); do
            [ -n "${3:-}" ] || [ "$(xdotool getwindowname "$window")" = "$1" ] ||
                continue
            echo "$window"
            return 0
        done
        sleep 0.1
    done
    echo "screenshots-windows: no window titled '$1' within $wait_seconds s" >&2
    return 1
}

# The window with openbox's frame around it.
capture() {  # window, file
    local target=$1 parent
    parent=$(xwininfo -children -id "$1" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    if [ -n "$parent" ] && ! xwininfo -root | grep "Window id: $parent" >/dev/null; then
        target=$parent
    fi
    import -window "$target" "$2"
}

mkdir -p "$output"
identified="$output/windows-identified.png"
updating="$output/windows-updating.png"

"$here/wine-run.sh" "$program" &
pids+=($!)
window=$(wait_for_window "$identified_title" "${pids[-1]}")
sleep 1  # the first paint
capture "$window" "$identified"
echo "screenshots-windows: $(identify -format '%wx%h' "$identified") saved to $identified"
kill "${pids[-1]}"
wineserver -k >/dev/null 2>&1 || true
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

# At 3 ms a reply the sample image takes several seconds: take pictures until the bar moved.
"$here/wine-run.sh" "$program" --autoplay --latency-ms 3 &
pids+=($!)
window=$(wait_for_window "$identified_title" "${pids[-1]}")
changed=0
for ((i = 0; i < wait_seconds * 4; i++)); do
    sleep 0.25
    capture "$window" "$updating"
    changed=$(compare -metric AE "$identified" "$updating" null: 2>&1 || true)
    [ "$changed" != 0 ] && break
done
if [ "$changed" = 0 ]; then
    echo "screenshots-windows: the window did not change: no update under way" >&2
    exit 1
fi
sleep 2
capture "$window" "$updating"
echo "screenshots-windows: $(identify -format '%wx%h' "$updating") saved to $updating"
kill "${pids[-1]}"
wineserver -k >/dev/null 2>&1 || true
wait "${pids[-1]}" 2>/dev/null || true
unset 'pids[-1]'

# A window that was not there before: the chooser or a box.
wait_for_new_window() {  # pid, windows that were there before
    local window
    for ((i = 0; i < wait_seconds * 10; i++)); do
        kill -0 "$1" 2>/dev/null || { echo "screenshots-windows: the demo ended early" >&2; return 1; }
        for window in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            grep -qx "$window" <<<"$2" || { echo "$window"; return 0; }
        done
        sleep 0.1
    done
    echo "screenshots-windows: no new window within $wait_seconds s" >&2
    return 1
}

# Other languages: the identified window, found by the version that every language's title
# holds, then the confirmation: Tab and Space on the button, the sample package (next to the
# program, where the chooser opens) typed into the chooser. The dialog's font, SimSun, and the
# boxes' font, Tahoma, are replaced by a CJK font that fontconfig knows. The boxes' buttons are
# Wine's own, in the language Wine runs in (English here).
for language in zh_CN de ja; do
    font="Noto Sans CJK SC"
    [ "$language" != ja ] || font="Noto Sans CJK JP"
    for replaced in 宋体 Tahoma; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$replaced" /t REG_SZ \
            /d "$font" /f >/dev/null 2>&1
    done
    KESTRIX_LANGUAGE=$language "$here/wine-run.sh" "$program" &
    pids+=($!)
    window=$(wait_for_window "GamePad V1.23 ($language)" "${pids[-1]}" 'GamePad V1\.23')
    sleep 1  # the first paint
    capture "$window" "$output/windows-identified-$language.png"
    echo "screenshots-windows: $output/windows-identified-$language.png"
    shown=$(xdotool search --onlyvisible --name . 2>/dev/null)
    xdotool windowactivate --sync "$window" key Tab space
    chooser=$(wait_for_new_window "${pids[-1]}" "$shown")
    sleep 1  # the chooser's first paint
    xdotool windowactivate --sync "$chooser" type --delay 20 kestrix-sample.dat
    xdotool key Return
    wait_for_new_window "${pids[-1]}" "$shown"$'\n'"$chooser" >/dev/null
    sleep 1  # the box's first paint
    # The window with its frame and the box over it.
    import -window root -crop "$(xdotool getwindowgeometry "$window" |
        awk '/Position/ { split($2, p, ","); x = p[1] } /Geometry/ { split($2, g, "x") }
             END { printf "%dx%d+%d+%d", g[1] + 20, g[2] + 60, x - 10, p[2] - 45 }')" \
        "$output/windows-confirmation-$language.png"
    echo "screenshots-windows: $output/windows-confirmation-$language.png"
    kill "${pids[-1]}"
    wineserver -k >/dev/null 2>&1 || true
    wait "${pids[-1]}" 2>/dev/null || true
    unset 'pids[-1]'
done
