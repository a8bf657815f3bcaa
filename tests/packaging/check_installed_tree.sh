#!/usr/bin/env bash
# Checks an installed tree (DESTDIR of `cmake --install`, or an unpacked .deb): every file in
# place, the udev rule, man pages without groff warnings, a valid desktop entry and AppStream
# data, and icons of the right sizes that show the same drawing as the SVG.
# Usage: check_installed_tree.sh ROOT APP_ID GUI(0|1) ICON_SIZES...
set -uo pipefail

root=$1 app_id=$2 gui=$3
shift 3
icon_sizes=("$@")
failures=0
checks=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { checks=$((checks + 1)); }

usr=$root/usr
rule=$usr/lib/udev/rules.d/70-kestrix-gamepad.rules
files=(
    "$usr/bin/kestrix-flash" "$usr/bin/kestrix-gamepad-emu" "$rule"
    "$usr/share/man/man1/kestrix-flash.1.gz" "$usr/share/man/man1/kestrix-gamepad-emu.1.gz"
    "$usr/share/doc/kestrix-update/copyright" "$usr/share/doc/kestrix-update/changelog.gz"
)
if [ "$gui" = 1 ]; then
    files+=(
        "$usr/bin/kestrix-update" "$usr/share/man/man1/kestrix-update.1.gz"
        "$usr/share/applications/$app_id.desktop" "$usr/share/metainfo/$app_id.metainfo.xml"
        "$usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    )
    for size in "${icon_sizes[@]}"; do
        files+=("$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
    done
fi
for file in "${files[@]}"; do
    check
    [ -f "$file" ] || fail "missing ${file#"$root"}"
done
for program in "$usr"/bin/*; do
    check
    [ -x "$program" ] || fail "${program#"$root"} is not executable"
done
check
[ -e "$usr/bin/kestrix-update-demo" ] && fail "the demo is installed"

# The rule: the hidraw node alone tagged for the seat's user (the USB device would give usbfs:
# claiming, detaching, resetting), never opened to everyone.
check
if [ -f "$rule" ]; then
    tagged=$(grep -c '^[^#].*TAG+="uaccess"' "$rule")
    [ "$tagged" = 1 ] || fail "the udev rule tags $tagged entries, not the hidraw node alone"
    grep -q '^KERNEL=="hidraw\*", SUBSYSTEM=="hidraw", ATTRS{idVendor}=="6e3b", ATTRS{idProduct}=="1a5c", TAG+="uaccess"$' "$rule" ||
        fail "the udev rule does not tag the gamepad's hidraw node"
    grep -v '^#' "$rule" | grep 'SUBSYSTEM=="usb"' >/dev/null && fail "the udev rule grants the USB device"
    grep -v '^#' "$rule" | grep 'MODE' >/dev/null && fail "the udev rule sets a MODE"
fi

for page in "$usr"/share/man/man1/*.1.gz; do
    check
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -ww -man -Tutf8 -z 2>&1)
    [ -z "$warnings" ] || fail "${page#"$root"}: $warnings"
done

if [ "$gui" = 1 ]; then
    desktop=$usr/share/applications/$app_id.desktop
    metainfo=$usr/share/metainfo/$app_id.metainfo.xml
    check
    if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
        fail "desktop-file-validate: $out"
    fi
    check
    grep -qx "Exec=kestrix-update" "$desktop" || fail "the desktop entry does not start kestrix-update"
    grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's icon is not $app_id"

    check
    out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli: $out"
    check
    grep -q "<id>$app_id</id>" "$metainfo" || fail "AppStream ID is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "AppStream data does not launch $app_id.desktop"
    grep -q "<modalias>usb:v6E3Bp1A5C\*</modalias>" "$metainfo" || fail "AppStream modalias missing"
    grep -q "<screenshot" "$metainfo" || fail "AppStream data has no screenshot"

    for size in "${icon_sizes[@]}"; do
        check
        png=$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
        [ -f "$png" ] || continue
        got=$(identify -format '%wx%h' "$png" 2>&1)
        [ "$got" = "${size}x${size}" ] || fail "${png#"$root"} is $got"
    done
    # The hand-written SVG against the rendered drawing: mean colours over 16 x 16 cells, which
    # smooths the anti-aliased edges but not a missing or misplaced part or another colour.
    check
    svg=$usr/share/icons/hicolor/scalable/apps/$app_id.svg
    png=$usr/share/icons/hicolor/256x256/apps/$app_id.png
    if [ -f "$svg" ] && [ -f "$png" ]; then
        read -r worst mean < <(convert "$png" \( -background none -density 384 "$svg" -resize 256x256 \) \
            -background white -alpha remove -filter box -resize 16x16 \
            -compose difference -composite -separate -evaluate-sequence max \
            -format '%[fx:maxima] %[fx:mean]\n' info: 2>&1)
        awk -v w="$worst" -v m="$mean" 'BEGIN { exit !(w < 0.15 && m < 0.015) }' ||
            fail "the SVG icon differs from the rendered one (worst cell $worst, mean $mean)"
    fi
fi

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" = 0 ]
