#!/usr/bin/env bash
# Installs what is needed, builds, and updates an emulated gamepad end to end with the
# command-line companion: the sample package goes to the gamepad on a temporary virtual HID bus,
# then the gamepad's flash is compared with the image and its new version is read back.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

source scripts/build-jobs.sh
jobs=$(build_jobs)
build=build
if [ -f "$build/CMakeCache.txt" ]; then
    echo "== Reconfiguring the existing build folder $build/ (RelWithDebInfo)"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(kestrix-flash kestrix-gamepad-emu kestrix_sample_package)
# The window demo that the README runs next, where Qt is there to build it. grep reads the
# whole list (no -q): one that stopped at the first match would end cmake with SIGPIPE, which
# pipefail makes the check's failure.
if grep -q '^KESTRIX_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" &&
    cmake --build "$build" --target help | grep '^kestrix-update-demo:' >/dev/null; then
    targets+=(kestrix-update-demo)
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

flash="$build/cli/kestrix-flash"
emulator="$build/emulator/kestrix-gamepad-emu"
package="$build/sample/kestrix-sample.dat"
work=$(mktemp -d /tmp/kestrix-demo-XXXXXX)
emulator_pid=""
cleanup() {
    [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null && wait "$emulator_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bus"
# The demo's update goes into a history of its own, not the user's.
export XDG_STATE_HOME="$work/state"

echo
echo "== An emulated gamepad (model 0x1a5c, firmware 1.23) plugs into the bus $work/bus"
"$emulator" --bus "$work/bus" --version 123 --revision 5 --restart-into update \
    --flash-out "$work/flash.bin" &
emulator_pid=$!

echo
echo "== kestrix-flash info"
"$flash" info --bus "$work/bus" --wait 10

echo
echo "== kestrix-flash inspect $package"
"$flash" inspect "$package"

echo
echo "== kestrix-flash flash $package --yes"
"$flash" flash "$package" --bus "$work/bus" --wait 10 --yes

echo
echo "== The gamepad after its restart"
"$flash" info --bus "$work/bus" --wait 10

echo
echo "== kestrix-flash history (the demo's own)"
"$flash" history

kill "$emulator_pid"
wait "$emulator_pid" 2>/dev/null || true
emulator_pid=""

echo
echo "== The gamepad's flash against the image in the package"
python3 - "$package" "$work/flash.bin" <<'PY'
import struct, sys
package = open(sys.argv[1], "rb").read()
flash = open(sys.argv[2], "rb").read()
offset = 0
while offset + 28 <= len(package):
    version, beta, start, size, product = struct.unpack_from("<HHIII", package, offset)
    if product == 0x1A5C:
        image = package[offset + 28 : offset + 28 + size]
        if flash == image:
            print(f"flash equals the image: {size} bytes at 0x{start:x}, version {version / 100:.2f}")
            sys.exit(0)
        print("flash differs from the image", file=sys.stderr)
        sys.exit(1)
    offset += 28 + size
print("no image for the model in the package", file=sys.stderr)
sys.exit(1)
PY
echo
echo "Demo finished: the emulated gamepad was updated."
if [ -x "$build/ui/qt/kestrix-update-demo" ]; then
    echo "The window with an emulated gamepad: $build/ui/qt/kestrix-update-demo"
fi
