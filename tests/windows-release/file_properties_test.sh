#!/usr/bin/env bash
# file_properties_test.sh PROBE VERSION PUBLISHER INSTALLER UPDATE DEMO FLASH TOOL: every .exe
# carries the version resource that Windows shows in its properties (read under Wine through
# GetFileVersionInfo by PROBE), and the window programs and the installer their icon.
set -euo pipefail
probe=$1 version=$2 publisher=$3 installer=$4 update=$5 demo=$6 flash=$7 tool=$8
here=$(cd "$(dirname "$0")" && pwd)
window_icons="16 24 32 48 64 128 256"
failed=0

# program, description, icon sizes (empty: none needed)
while IFS='|' read -r program description icons; do
    properties=$("$here/../../scripts/wine-run.sh" "$probe" "$program" </dev/null | tr -d '\r') || {
        echo "$program: no version resource" >&2
        failed=1
        continue
    }
    expected="FixedFileVersion=$version.0
ProductName=Kestrix Update
ProductVersion=$version
FileVersion=$version
FileDescription=$description
CompanyName=$publisher"
    actual=$(grep -v -e '^LegalCopyright=' -e '^IconSizes=' <<<"$properties")
    if [ "$actual" != "$expected" ]; then
        echo "$(basename "$program"): properties are" >&2
        diff <(echo "$expected") <(echo "$actual") >&2 || true
        failed=1
    fi
    grep -q '^LegalCopyright=Copyright (C) ' <<<"$properties" ||
        { echo "$(basename "$program"): no copyright" >&2; failed=1; }
    if [ -n "$icons" ] && ! grep -qx "IconSizes=$icons" <<<"$properties"; then
        echo "$(basename "$program"): icon sizes $(grep IconSizes <<<"$properties"), not $icons" >&2
        failed=1
    fi
done <<EOF
$installer|Kestrix Update $version installer|$window_icons
$update|Kestrix Update: firmware updater for the Kestrix USB gamepad|$window_icons
$demo|Kestrix Update: firmware updater for the Kestrix USB gamepad|$window_icons
$flash|Kestrix Update command line: kestrix-flash|
$tool|Kestrix Update build tool: makes the sample firmware package|
EOF
exit "$failed"
