#!/usr/bin/env bash
# portable_test.sh ARCHIVE VERSION SAMPLE-PACKAGE: the portable archive unpacked as a user
# would: one folder with the programs, the read-me and the licence (plain text, Windows line
# ends), and kestrix-flash runs from it under Wine.
set -euo pipefail
archive=$1 version=$2 sample=$3
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "portable_test: $*" >&2; exit 1; }

unzip -q "$archive" -d "$work"
folder="$work/$(basename "$archive" .zip)"
listing=$(cd "$work" && find . -type f | sort | tr '\n' ' ')
expected="./$(basename "$folder")/"
[ "$listing" = "${expected}LICENSE.txt ${expected}PolicyDefinitions/KestrixUpdate.admx ${expected}PolicyDefinitions/en-US/KestrixUpdate.adml ${expected}README.txt ${expected}kestrix-flash.exe ${expected}kestrix-update.exe " ] ||
    fail "the archive holds $listing"

for text in README.txt LICENSE.txt; do
    file "$folder/$text" | grep 'ASCII text, with CRLF line terminators' >/dev/null ||
        fail "$text is not plain text with Windows line ends: $(file -b "$folder/$text")"
    grep -q "Kestrix Update $version" "$folder/$text" || fail "$text does not name version $version"
done
grep -q 'No license .* has been granted yet' "$folder/LICENSE.txt" || fail "LICENSE.txt grants nothing"

flash() {
    "$here/../../scripts/wine-run.sh" "$folder/kestrix-flash.exe" "$@" >"$work/out" 2>&1 ||
        fail "kestrix-flash $* failed: $(cat "$work/out")"
}
# The read-me says what the programs write outside their folder, where, and how to turn it off:
# the update history, at the path kestrix-flash itself names.
kept_history() {  # KESTRIX_NO_HISTORY's value ("" for unset)
    env -u KESTRIX_NO_HISTORY ${1:+KESTRIX_NO_HISTORY=$1} "$here/../../scripts/wine-run.sh" \
        "$folder/kestrix-flash.exe" history >"$work/out" 2>&1 || fail "kestrix-flash history failed"
    tr -d '\r' <"$work/out"
}
readme=$(tr -d '\r' <"$folder/README.txt")
written=$(kept_history "" | sed -n 's/^No updates recorded (\(.*\))\.$/\1/p')
local_data=$("$here/../../scripts/wine-run.sh" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
[ -n "$local_data" ] && [ "$written" = "$local_data\\Kestrix Update\\history.jsonl" ] ||
    fail "kestrix-flash keeps its history in '$written', not in %LOCALAPPDATA% ('$local_data')"
grep -qF '%LOCALAPPDATA%\Kestrix Update\history.jsonl' <<<"$readme" ||
    fail "README.txt does not say where the update history is written"
kept_history 1 | grep -F 'turned off (KESTRIX_NO_HISTORY=1)' >/dev/null || fail "KESTRIX_NO_HISTORY=1 did not turn it off"
grep -qF 'KESTRIX_NO_HISTORY=1' <<<"$readme" || fail "README.txt does not say how to turn it off"
! grep -qF 'nothing is written anywhere else' <<<"$readme" || fail "README.txt says nothing else is written"

flash --version
[ "$(tr -d '\r' <"$work/out")" = "kestrix-flash ${version%.*}" ] ||
    fail "kestrix-flash --version said '$(cat "$work/out")'"
cp "$sample" "$folder/"
flash inspect "$folder/$(basename "$sample")"
grep -q 'record(s)' "$work/out" || fail "kestrix-flash inspect said '$(cat "$work/out")'"
