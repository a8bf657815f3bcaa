#!/usr/bin/env bash
# Checks a Qt program's command line without a display: --help and -h print the usage on
# standard output and exit 0, --version prints "NAME VERSION", a Qt option before them is
# passed over, an unknown option gives the usage on standard error with exit code 2, and
# without a display the program says so and ends with exit code 2.
# Usage: program-options.sh program name version
set -uo pipefail
program=$1 name=$2 version=$3
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failures=0
# A pattern that a file's lines must match; "-" for a file that must be empty, "" for any.
matches() {  # file, pattern
    case $2 in
        -) [ ! -s "$1" ] ;;
        "") true ;;
        *) grep -qE -e "$2" "$1" ;;
    esac
}
check() {  # description, exit code, standard output's pattern, standard error's, arguments...
    local what=$1 code=$2 out_pattern=$3 err_pattern=$4 out err status
    shift 4
    out=$(mktemp) err=$(mktemp)
    timeout 20 "$program" "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -ne "$code" ] || ! matches "$out" "$out_pattern" || ! matches "$err" "$err_pattern"; then
        echo "FAIL $what: exit $status (expected $code)"
        echo "  stdout: $(head -c 300 "$out")"
        echo "  stderr: $(head -c 300 "$err")"
        failures=$((failures + 1))
    else
        echo "ok   $what"
    fi
    rm -f "$out" "$err"
}
check "--help" 0 "^Usage: $name " - --help
check "-h" 0 "^Usage: $name " - -h
check "--version" 0 "^$name $version\$" - --version
check "a Qt option before --version" 0 "^$name $version\$" - -platform offscreen --version
check "an unknown option" 2 - "unknown option '--no-such-option'" --no-such-option
check "the usage with an unknown option" 2 - "^Usage: $name " --no-such-option
check "a Qt option without its value" 2 - "needs a value" -platform
check "without a display" 2 - "^$name: no display to show the window on"
if [ "$name" = kestrix-update-demo ]; then
    check "--quit-when-done without --autoplay" 2 - "--quit-when-done needs --autoplay" --quit-when-done
    for key in name model version beta revision location serial restart; do
        check "--help names the --gamepad key $key=" 0 "[ ,:]$key=" - --help
    done
    check "a bad --gamepad value blames its key" 2 - "--gamepad model=zz: model needs a number" \
        --gamepad model=zz
fi
[ "$failures" -eq 0 ] || exit 1
