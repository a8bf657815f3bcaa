#!/usr/bin/env python3
"""A second kestrix-gamepad-emu under the same name on the same bus refuses to start (status 1,
one line naming the socket) and leaves the first one where it was."""

import os
import subprocess
import sys
import tempfile
import time

EMULATOR = os.environ["KESTRIX_EMULATOR"]


def main():
    with tempfile.TemporaryDirectory(prefix="kse-") as bus:
        socket = os.path.join(bus, "6e3b-1a5c-pad.sock")
        first = subprocess.Popen([EMULATOR, "--bus", bus], stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 20
            while not os.path.exists(socket):
                if time.monotonic() > deadline or first.poll() is not None:
                    print("the first emulator did not appear on the bus")
                    return 1
                time.sleep(0.02)
            inode = os.lstat(socket).st_ino
            second = subprocess.run([EMULATOR, "--bus", bus], capture_output=True, text=True,
                                    timeout=20)
            lines = second.stderr.strip().splitlines()
            problems = []
            if second.returncode != 1:
                problems.append("exit status %r, not 1" % second.returncode)
            if len(lines) != 1 or "another device is on the bus as " + socket not in lines[0]:
                problems.append("message %r" % second.stderr)
            if not os.path.exists(socket) or os.lstat(socket).st_ino != inode:
                problems.append("the first emulator's socket was replaced or removed")
            if first.poll() is not None:
                problems.append("the first emulator ended")
        finally:
            first.terminate()
            first.wait(timeout=20)
        for problem in problems:
            print(problem)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
