#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: a normal build, then the same tests
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the core, emulator and command-line
# tests under ThreadSanitizer, then the Windows cross build's tests under Wine, and last each
# fuzz target for a while with libFuzzer (KESTRIX_FUZZ_SECONDS per target, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

source scripts/build-jobs.sh
jobs=$(build_jobs)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"

run_build() {  # name, extra cmake arguments...
    local dir="build-$1"
    shift
    echo "== $dir"
    # Warnings are errors here, as in review.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

# What each part costs, printed when the script ends (also on a failure), one line a part, so
# that CI's time can be kept in view.
timings=()
print_timings() {
    echo "time taken, part by part:"
    printf '  %s\n' "${timings[@]}" "$(printf '%-28s %4d s' "whole script" "$SECONDS")"
}
trap print_timings EXIT
timed() {  # name, command...
    local name=$1 started=$SECONDS
    shift
    "$@"
    timings+=("$(printf '%-28s %4d s' "$name" $((SECONDS - started)))")
}

passed=0
run_tests() {  # name
    ctest --test-dir "build-$1" -j "$jobs" --output-on-failure | tee "build-$1/ctest.log"
    local ran skipped
    ran=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "build-$1/ctest.log")
    skipped=$(grep -c '(Skipped)' "build-$1/ctest.log" || true)
    passed=$((passed + ran - skipped))
}

timed "build (normal)" run_build test
timed "tests (normal)" run_tests test

timed "build (ASan+UBSan)" run_build asan -DKESTRIX_SANITIZE=address,undefined \
    -DKESTRIX_PACKAGING_TESTS=OFF
timed "tests (ASan+UBSan)" run_tests asan

timed "build (TSan)" run_build tsan -DKESTRIX_SANITIZE=thread -DKESTRIX_BUILD_GUI=OFF \
    -DKESTRIX_PACKAGING_TESTS=OFF
timed "tests (TSan)" run_tests tsan

# The Windows part's log goes to this script's standard error through a pipe: tee to
# /dev/stderr would open that file anew and, when it is a file, truncate what came before.
windows_part() {
    windows=$(KESTRIX_SKIP_SETUP=1 ./scripts/test-windows.sh | tee >(cat >&2) | tail -n 1)
}
timed "Windows build and tests" windows_part
passed=$((passed + $(sed -n 's/^windows: \([0-9]*\) passed.*/\1/p' <<<"$windows")))

# The fuzzers work on a copy of their corpus; a finding ends the script, its input kept in
# build-fuzz/finding-<target>-*. Add it to tests/fuzz/corpus/<target>/ once it is fixed.
timed "build (fuzz)" run_build fuzz -DCMAKE_CXX_COMPILER=clang++ -DKESTRIX_BUILD_GUI=OFF \
    -DKESTRIX_BUILD_HIDAPI=OFF \
    -DKESTRIX_BUILD_TESTS=OFF -DKESTRIX_BUILD_FUZZERS=ON
fuzz_started=$SECONDS
for target in package reply bootloader; do
    work=$(mktemp -d)
    log="build-fuzz/fuzz-$target.log"
    cp tests/fuzz/corpus/"$target"/* "$work"/
    echo "-- fuzzing $target for ${KESTRIX_FUZZ_SECONDS:-60} s"
    if ! build-fuzz/tests/fuzz/kestrix_fuzz_"$target" -max_total_time="${KESTRIX_FUZZ_SECONDS:-60}" \
        -print_final_stats=1 -artifact_prefix="build-fuzz/finding-$target-" "$work" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz: $target found a fault; the input is in build-fuzz/finding-$target-*"
        exit 1
    fi
    grep -E "DONE|number_of_executed_units" "$log"
    rm -rf "$work"
done
passed=$((passed + 3))  # the fuzz targets
timings+=("$(printf '%-28s %4d s' "fuzzing" $((SECONDS - fuzz_started)))")
echo "all builds: $passed passed, 0 failed"
