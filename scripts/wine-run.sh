#!/usr/bin/env bash
# Runs one cross-built Windows program under Wine, as ctest calls it: wine-run.sh PROGRAM ARGS...
# Its exit code is the program's. The prefix (KESTRIX_WINEPREFIX, default /tmp/wine-kestrix) is
# made on first use with the crash dialog off, and a persistent wineserver is kept running so
# that each program starts in a fraction of a second. The program's output goes through files:
# Wine's helper processes would otherwise hold the caller's pipe open after the program ends.
set -uo pipefail

export WINEPREFIX="${KESTRIX_WINEPREFIX:-/tmp/wine-kestrix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

prepare_prefix() {
    # One caller at a time makes the prefix; the others wait for it.
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/.kestrix-ready" ]; then
        wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
            >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.kestrix-ready"
    fi
    # -p: the server stays after the last program ends; starting it again is harmless.
    wineserver -p >/dev/null 2>&1 </dev/null
    flock -u 9
    exec 9>&-
}

prepare_prefix

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" </dev/null >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
exit "$status"
