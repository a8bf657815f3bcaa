#!/usr/bin/env bash
# The installer as an administrator uses it, in a fresh Wine prefix on a display of its own:
#   wine-gui-run.sh --exec installer_test.sh INSTALLER VERSION PUBLISHER SCREENSHOT [CA-CERTIFICATE]
# WINEPREFIX (set by wine-gui-run.sh) is made anew and removed at the end. A silent install
# puts the programs, the Start-menu entries (program, read-me, licence) and the uninstall entry
# in place; the installed window
# opens (SCREENSHOT keeps a picture of it) and kestrix-flash answers; installing again over a
# damaged install leaves one entry and whole programs; the silent uninstall leaves nothing but
# the user's update history.
# With CA-CERTIFICATE, every installed program, the uninstaller included, must verify against it.
set -euo pipefail
installer=$1 version=$2 publisher=$3 screenshot=$4 ca=${5:-}
export LC_ALL=C
: "${WINEPREFIX:?run through wine-gui-run.sh --exec}"
export WINEDEBUG=-all
# No Mono or Gecko installer; no menu entries on the Linux desktop for the Start-menu link.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KestrixUpdate'
folder="$WINEPREFIX/drive_c/Program Files/Kestrix Update"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestrix Update"
shortcut="$menu/Kestrix Update.lnk"
work=$(mktemp -d)
fail() { echo "installer_test: $*" >&2; exit 1; }
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work" "$WINEPREFIX"
}
trap cleanup EXIT

# Runs a Windows program; its output through a file, since Wine's helpers could hold a pipe.
run() {
    wine "$@" </dev/null >"$work/out" 2>&1
}

wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

# Every uninstall entry's values, one "name type data" line each.
uninstall_entries() {
    run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s || true
    tr -d '\r' <"$work/out"
}
value_of() {  # name: the value in our uninstall key
    run reg query "$key" /v "$1" || return 1
    tr -d '\r' <"$work/out" | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

check_installed() {  # what: after which step
    local files
    files=$(cd "$folder" 2>/dev/null && ls | tr '\n' ' ')
    [ "$files" = "LICENSE.txt PolicyDefinitions README.txt Uninstall.exe kestrix-flash.exe kestrix-update.exe " ] ||
        fail "$1: the program folder holds '$files'"
    [ -f "$shortcut" ] || fail "$1: no Start-menu entry"
    grep -aq 'kestrix-update.exe' "$shortcut" || fail "$1: the Start-menu entry leads elsewhere"
    local entry target
    while read -r entry target; do
        [ -f "$menu/Kestrix Update $entry.lnk" ] || fail "$1: no Start-menu entry for the $entry"
        grep -aq "$target" "$menu/Kestrix Update $entry.lnk" ||
            fail "$1: the Start-menu entry for the $entry does not lead to $target"
    done <<EOF
read-me README.txt
licence LICENSE.txt
EOF
    local entries
    entries=$(uninstall_entries | grep -c 'DisplayName *REG_SZ *Kestrix Update$' || true)
    [ "$entries" = 1 ] || fail "$1: $entries uninstall entries named Kestrix Update"
    local name expected actual
    while read -r name expected; do
        actual=$(value_of "$name") || fail "$1: no $name in the uninstall entry"
        [ "$actual" = "$expected" ] || fail "$1: $name is '$actual', not '$expected'"
    done <<EOF
DisplayName Kestrix Update
DisplayVersion $version
Publisher $publisher
DisplayIcon C:\\Program Files\\Kestrix Update\\kestrix-update.exe,0
UninstallString "C:\\Program Files\\Kestrix Update\\Uninstall.exe"
QuietUninstallString "C:\\Program Files\\Kestrix Update\\Uninstall.exe" /S
NoModify 0x1
EOF
    # The estimated size (KiB) is the folder's, give or take rounding.
    local estimated real
    estimated=$(($(value_of EstimatedSize)))
    # The files' bytes: the folders themselves (PolicyDefinitions) take no place in the estimate.
    real=$(find "$folder" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
    ((estimated > 0 && estimated >= real - 8 && estimated <= real + 8)) ||
        fail "$1: EstimatedSize $estimated KiB, the folder has $real KiB"
    run "C:\\Program Files\\Kestrix Update\\kestrix-flash.exe" --version ||
        fail "$1: kestrix-flash --version failed: $(cat "$work/out")"
    grep -q "^kestrix-flash ${version%.*}" "$work/out" ||
        fail "$1: kestrix-flash --version said '$(cat "$work/out")'"
}

# 1. The first install, silent.
run "$installer" /S || fail "the silent install failed: $(cat "$work/out")"
check_installed "install"

# 2. The installed window: found by its title, pictured with openbox's frame, closed like a user.
wine "C:\\Program Files\\Kestrix Update\\kestrix-update.exe" </dev/null >/dev/null 2>&1 &
program=$!
window=""
for ((i = 0; i < 300; i++)); do
    window=$(xdotool search --onlyvisible --name '^Kestrix Update v' 2>/dev/null | sed -n 1p) || true
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || fail "kestrix-update.exe ended without a window"
    sleep 0.1
done
[ -n "$window" ] || fail "kestrix-update.exe showed no window within 30 s"
title=$(xdotool getwindowname "$window")
sleep 1  # the first paint
frame=$(xwininfo -children -id "$window" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
xwininfo -root | grep "Window id: $frame" >/dev/null && frame=$window
mkdir -p "$(dirname "$screenshot")"
import -window "$frame" "$screenshot"
read -r width height colours < <(identify -format '%w %h %k\n' "$screenshot")
((width >= 300 && height >= 150 && colours >= 8)) ||
    fail "the window's picture is ${width}x$height with $colours colours"
xdotool key --window "$window" alt+F4
for ((i = 0; i < 100; i++)); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the window did not close on Alt+F4"
wait "$program" || fail "kestrix-update.exe ended with $? after Alt+F4"

# The user's update history, as the programs leave it: the upgrade and the silent uninstall
# below keep it, as is usual for a user's data.
run cmd /c echo %LOCALAPPDATA% || fail "no %LOCALAPPDATA%"
history_folder="$(winepath -u "$(tr -d '\r' <"$work/out")" 2>/dev/null)/Kestrix Update"
mkdir -p "$history_folder"
echo '{"event":"begin"}' >"$history_folder/history.jsonl"

# 3. Installing again over a damaged install (an upgrade takes the same path): the old
# uninstaller runs first, the programs are whole again, there is still one entry.
: >"$folder/kestrix-flash.exe"
run "$installer" /S || fail "the second install failed: $(cat "$work/out")"
check_installed "second install"

# 4. The signatures of what was installed, the uninstaller written by the installer too.
if [ -n "$ca" ]; then
    for program in "$folder"/*.exe; do
        osslsigncode verify -CAfile "$ca" -in "$program" >"$work/verify" 2>&1 ||
            fail "$(basename "$program") does not verify: $(tail -n 5 "$work/verify")"
    done
fi

# 5. The silent uninstall: it copies itself away and returns at once, so wait for the prefix's
# programs to end.
run "C:\\Program Files\\Kestrix Update\\Uninstall.exe" /S || fail "the silent uninstall failed"
timeout 120 wineserver -w || fail "the uninstaller did not end"
[ ! -e "$folder" ] || fail "the uninstall left $(cd "$folder" && ls | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "the uninstall left the Start-menu folder: $(ls "$menu" | tr '\n' ' ')"
if value_of DisplayName >/dev/null; then fail "the uninstall left its uninstall entry"; fi
! uninstall_entries | grep 'Kestrix' >/dev/null || fail "the uninstall left a Kestrix entry"
[ -s "$history_folder/history.jsonl" ] || fail "the silent uninstall removed the update history"
echo "installer_test: installed, ran '$title', installed again, uninstalled"
