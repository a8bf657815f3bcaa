#!/usr/bin/env bash
# The installer as a user clicks through it, in a fresh Wine prefix on a display of its own:
#   wine-gui-run.sh --exec installer_pages_test.sh INSTALLER PICTURES-DIR
# Every page is pictured (PICTURES-DIR/installer-N-PAGE.png) and left with Enter, as a user
# would: welcome (Next), licence (I Agree), folder (Install), progress (Next), finish (Finish,
# with "Start Kestrix Update" ticked and "Show the read-me" ticked by hand). The welcome and finish pages
# carry the product's picture and the others its header picture, both drawn from its icon; the
# finish page starts the installed program and, its box ticked by Alt+R, the read-me in Notepad.
# Then the uninstaller's pages: its confirmation and what to remove, where the user's update
# history is not ticked and stays. (The silent uninstall is installer_test.sh's.)
set -euo pipefail
installer=$1 pictures=$2
export LC_ALL=C
# Debian's ImageMagick by its own name: another "convert" may come first in PATH.
convert() { "$(command -v convert-im6.q16 || command -v convert)" "$@"; }
: "${WINEPREFIX:?run through wine-gui-run.sh --exec}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
folder="$WINEPREFIX/drive_c/Program Files/Kestrix Update"
work=$(mktemp -d)
fail() { echo "installer_pages_test: $*" >&2; exit 1; }
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work" "$WINEPREFIX"
}
trap cleanup EXIT

wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
mkdir -p "$pictures"

window_named() {  # pattern: the first visible window whose title matches, within 60 s
    local found=""
    for ((i = 0; i < 600; i++)); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | sed -n 1p) || true
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}
# The window with the window manager's frame around it.
framed() {
    local frame
    frame=$(xwininfo -children -id "$1" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    if xwininfo -root | grep "Window id: $frame" >/dev/null; then echo "$1"; else echo "$frame"; fi
}
# Pictures the window once two pictures a moment apart agree (the page has been drawn) and it
# differs from `previous`; false when that does not happen within 30 s.
picture() {  # window, output, previous ("" for none)
    local frame last=""
    frame=$(framed "$1")
    for ((i = 0; i < 60; i++)); do
        sleep 0.5
        import -window "$frame" "$work/now.png" 2>/dev/null || continue
        if [ -n "$last" ] && cmp -s <(convert "$work/now.png" rgb:-) <(convert "$last" rgb:-) &&
            { [ -z "$3" ] || ! cmp -s <(convert "$work/now.png" rgb:-) <(convert "$3" rgb:-); }; then
            cp "$work/now.png" "$2"
            return 0
        fi
        cp "$work/now.png" "$work/last.png"
        last="$work/last.png"
    done
    return 1
}
# The pixels of the icon's green arrow (#2E9E5B) in a picture.
green_pixels() {
    convert "$1" -alpha off -fuzz 6% -fill black +opaque '#2E9E5B' -fill white -opaque '#2E9E5B' \
        -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}
press_enter() {  # window
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
    xdotool key Return
}

wine "$installer" </dev/null >"$work/installer.log" 2>&1 &
setup_process=$!
setup=$(window_named '^Kestrix Update .*Setup$') || fail "the installer showed no window"
previous=""
n=0
# page name, the least green pixels it shows (its picture or its header picture)
while read -r page green; do
    n=$((n + 1))
    shot="$pictures/installer-$n-$page.png"
    picture "$setup" "$shot" "$previous" || fail "the $page page did not settle"
    count=$(green_pixels "$shot")
    ((count >= green)) || fail "the $page page shows $count pixels of the product's green, not $green"
    previous=$shot
    # "Show the read-me" is not ticked: its access key ticks it.
    [ "$page" = finish ] && xdotool key alt+r
    press_enter "$setup"
done <<'PAGES'
welcome 400
licence 40
folder 40
progress 40
finish 400
PAGES

# "Start Kestrix Update" was ticked: the installed window opens, as the logged-in user.
started=$(window_named '^Kestrix Update v') || fail "the finish page did not start Kestrix Update"
[ -f "$folder/kestrix-update.exe" ] || fail "nothing was installed in $folder"
xdotool windowactivate --sync "$started" >/dev/null 2>&1 || true
# Closing is tidying up only: the window may already have changed (a box of its own).
xdotool key --window "$started" alt+F4 2>/dev/null || true
# "Show the read-me" opens it in the text editor, not a folder.
readme=$(window_named '^README.txt - Notepad') || fail "the finish page did not show the read-me in Notepad"
xdotool key --window "$readme" alt+F4 2>/dev/null || true

# The uninstaller's pages: the confirmation, then what to remove, the user's update history not
# ticked; left so, it stays.
wine cmd /c echo %LOCALAPPDATA% </dev/null >"$work/local" 2>/dev/null
history="$(winepath -u "$(tr -d '\r' <"$work/local")" 2>/dev/null)/Kestrix Update/history.jsonl"
mkdir -p "$(dirname "$history")"
echo '{"event":"begin"}' >"$history"
wine "$folder/Uninstall.exe" </dev/null >"$work/uninstaller.log" 2>&1 &
uninstall=$(window_named '^Kestrix Update Uninstall') || fail "the uninstaller showed no window"
previous=""
for page in uninstall-confirm uninstall-components; do
    n=$((n + 1))
    shot="$pictures/installer-$n-$page.png"
    picture "$uninstall" "$shot" "$previous" || fail "the $page page did not settle"
    previous=$shot
    press_enter "$uninstall"
done
for ((i = 0; i < 600; i++)); do
    [ -e "$folder/kestrix-update.exe" ] || break
    sleep 0.1
done
[ ! -e "$folder/kestrix-update.exe" ] || fail "the uninstaller's pages removed nothing"
timeout 120 wineserver -w || true
[ -s "$history" ] || fail "the uninstaller removed the update history, which was not ticked"
echo "installer_pages_test: $n pages pictured in $pictures; installed, started, uninstalled"
