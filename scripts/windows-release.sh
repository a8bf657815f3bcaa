#!/usr/bin/env bash
# Builds the Windows downloads in build-windows-release/: the installer
# kestrix-update-VERSION-win64.exe and the portable archive kestrix-update-VERSION-win64.zip.
# Extra arguments go to CMake; name the signing certificate and key to sign (docs/packaging.md):
#   scripts/windows-release.sh -DKESTRIX_SIGN_CERTIFICATE=... -DKESTRIX_SIGN_KEY=... \
#       -DKESTRIX_SIGN_PASSWORD_FILE=...
# Safe to run again: the build is incremental, the packages are made anew. Prints the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${KESTRIX_SKIP_SETUP:-0}" = 1 ] || ./scripts/setup.sh >/dev/null

dir=build-windows-release
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKESTRIX_BUILD_TESTS=OFF --no-warn-unused-cli "${launcher[@]}" "$@" \
    >/dev/null
source scripts/build-jobs.sh
log="$dir/package.log"
if ! cmake --build "$dir" -j "$(build_jobs)" --target package >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
if ! grep -q '^set(CPACK_KESTRIX_SIGNING_SETTINGS' "$dir/CPackConfig.cmake"; then
    echo "windows-release: no certificate given: the packages are not signed" >&2
fi
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log"
