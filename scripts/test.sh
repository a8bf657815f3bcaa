#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: a normal build, then the same tests
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the core, emulator and command-line
# tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"

run_build() {  # name, extra cmake arguments...
    local dir="build-$1"
    shift
    echo "== $dir"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

run_build test
ctest --test-dir build-test -j "$jobs" --output-on-failure

run_build asan -DKESTRIX_SANITIZE=address,undefined
ctest --test-dir build-asan -j "$jobs" --output-on-failure

run_build tsan -DKESTRIX_SANITIZE=thread -DKESTRIX_BUILD_GUI=OFF
ctest --test-dir build-tsan -j "$jobs" --output-on-failure
