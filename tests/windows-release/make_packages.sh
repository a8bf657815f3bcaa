#!/usr/bin/env bash
# make_packages.sh BUILD-DIR OUTPUT-DIR NAME: makes the installer and the portable archive with
# cpack into OUTPUT-DIR (anew each time) and checks that both are there.
set -euo pipefail
build=$1 output=$2 name=$3
rm -rf "$output"
mkdir -p "$output"
if ! cpack --config "$build/CPackConfig.cmake" -B "$output" >"$output/cpack.log" 2>&1; then
    cat "$output/cpack.log" >&2
    exit 1
fi
for package in "$name.exe" "$name.zip"; do
    [ -s "$output/$package" ] || { echo "make_packages: no $package" >&2; exit 1; }
done
