#!/usr/bin/env python3
"""kestrix-flash tells a user who may not open the gamepad to install the udev rule.

The emulated gamepad's socket on a virtual HID bus stands for its hidraw node: with mode 0 the
unprivileged user 'nobody' is refused, as on a system without the rule. Needs root for setpriv;
exits 77 (skipped) otherwise.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

FLASH = os.environ["KESTRIX_FLASH"]
EMULATOR = os.environ["KESTRIX_EMULATOR"]
RULE = "/usr/lib/udev/rules.d/70-kestrix-gamepad.rules"
SKIPPED = 77


def wait_for_socket(bus, process):
    deadline = time.monotonic() + 30
    while True:
        sockets = [n for n in os.listdir(bus) if n.endswith(".sock") and not n.startswith(".")]
        if sockets:
            return os.path.join(bus, sockets[0])
        if time.monotonic() > deadline or process.poll() is not None:
            raise RuntimeError("the emulated gamepad did not appear on the bus")
        time.sleep(0.02)


def main():
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        print("skipped: switching to the user 'nobody' needs root and setpriv")
        return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory(prefix="kestrix-denied-") as work:
        os.chmod(work, 0o755)
        # A copy that 'nobody' may run wherever the build tree lies.
        flash = shutil.copy(FLASH, os.path.join(work, "kestrix-flash"))
        os.chmod(flash, 0o755)
        bus = os.path.join(work, "bus")
        os.mkdir(bus)
        os.chmod(bus, 0o755)
        emulator = subprocess.Popen([EMULATOR, "--bus", bus, "--version", "123",
                                     "--revision", "5"])
        try:
            socket = wait_for_socket(bus, emulator)
            # (socket mode, command, exit code, text that must be in the output)
            package = os.path.join(work, "firmware.dat")
            with open(package, "wb") as f:
                # A well-formed package for the gamepad: the refusal must come from the device.
                f.write(struct.pack("<HHIII12x", 257, 0, 0x1000, 100, 0x1A5C) + bytes(100))
            os.chmod(package, 0o644)
            cases = [
                (0o000, ["info"], 1, "access to it was denied. Install the udev rule " + RULE),
                (0o000, ["flash", package, "--yes", "--json"], 1, '"outcome":"access_denied"'),
                (0o666, ["info"], 0, "Firmware:     1.23"),
            ]
            for mode, command, code, text in cases:
                os.chmod(socket, mode)
                result = subprocess.run(
                    ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                     flash, *command, "--bus", bus, "--wait", "0"],
                    capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
                output = result.stdout + result.stderr
                if result.returncode != code or text not in output:
                    failures.append(f"socket mode {mode:o}: exit {result.returncode} "
                                    f"(wanted {code}), output:\n{output}")
        finally:
            emulator.send_signal(signal.SIGTERM)
            emulator.wait(timeout=30)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{3 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
