#!/usr/bin/env bash
# Cross-builds the Windows programs, tests and downloads with mingw-w64 (build-windows/) and runs
# the tests under Wine (scripts/wine-run.sh), the installer's among them. Safe to run again: the
# build is incremental (and cached by ccache when it is installed), the Wine prefix is made once.
# Set KESTRIX_SKIP_SETUP=1 when setup.sh has just run.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${KESTRIX_SKIP_SETUP:-0}" = 1 ] || ./scripts/setup.sh
source scripts/build-jobs.sh
jobs=$(build_jobs)

dir=build-windows
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The real-stack tests run the Windows programs on fake hidraw gamepads: their fixture is a
# Linux program, built natively on the side.
host="$dir/host-fixture"
echo "== $host"
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_WERROR=ON \
    -DKESTRIX_BUILD_GUI=OFF -DKESTRIX_PACKAGING_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$host" -j "$jobs" --target kestrix-fake-hidraw

echo "== $dir"
# The downloads are signed with a throw-away certificate, so that the signing step is tested.
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_WERROR=ON -DKESTRIX_SIGN_WITH_TEST_CERTIFICATE=ON \
    -DKESTRIX_HOST_FAKE_HIDRAW="$PWD/$host/tests/support/kestrix-fake-hidraw" \
    "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"

# Makes the prefix and starts the persistent wineserver before ctest runs programs in parallel.
./scripts/wine-run.sh cmd /c exit 0
ctest --test-dir "$dir" -j "$jobs" --output-on-failure | tee "$dir/ctest.log"
ran=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log")
skipped=$(grep -c '(Skipped)' "$dir/ctest.log" || true)
echo "windows: $((ran - skipped)) passed, 0 failed, $skipped skipped"
