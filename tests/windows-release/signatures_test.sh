#!/usr/bin/env bash
# signatures_test.sh INSTALLER ARCHIVE CA-CERTIFICATE UNSIGNED-PROGRAM: the installer and every
# program in the portable archive carry an Authenticode signature that verifies against the
# build's test certificate; an unsigned program and a signed one changed by a byte do not, so
# that the check is known to catch both.
set -euo pipefail
installer=$1 archive=$2 ca=$3 unsigned=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "signatures_test: $*" >&2; exit 1; }
verify() {
    osslsigncode verify -CAfile "$ca" -in "$1" >"$work/verify" 2>&1
}

unzip -q "$archive" -d "$work/unpacked"
mapfile -t programs < <(find "$work/unpacked" -name '*.exe' | sort)
((${#programs[@]} == 2)) || fail "the archive holds ${#programs[@]} programs"
for file in "$installer" "${programs[@]}"; do
    verify "$file" || fail "$(basename "$file") does not verify: $(tail -n 5 "$work/verify")"
    grep -q 'Subject: /CN=Kestrix Update test signing' "$work/verify" ||
        fail "$(basename "$file") is signed by someone else: $(grep Subject "$work/verify")"
done

if verify "$unsigned"; then fail "the unsigned $(basename "$unsigned") verifies"; fi
# One byte of the signed content inverted.
cp "$installer" "$work/changed.exe"
offset=$(($(stat -c %s "$installer") / 2))
byte=$(od -An -tu1 -j "$offset" -N 1 "$installer" | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" |
    dd of="$work/changed.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
cmp -s "$installer" "$work/changed.exe" && fail "the installer could not be changed"
if verify "$work/changed.exe"; then fail "a changed installer still verifies"; fi
