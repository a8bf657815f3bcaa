#!/usr/bin/env python3
"""Time and peak memory of `kestrix-flash info` and `flash` with a large update history.

Makes a history.jsonl of SIZE megabytes (default 300) of realistic begin and end lines, plugs
an emulated gamepad into a temporary virtual bus and runs each command under /usr/bin/time -v,
printing the wall time and the peak resident size. The history is made afresh before each run
(flash rotates it). A measurement, not a test: it prints figures and checks nothing.

    KESTRIX_FLASH=build/cli/kestrix-flash KESTRIX_EMULATOR=build/emulator/kestrix-gamepad-emu \\
        python3 bench/history_figures.py [SIZE_MB]
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import time

FLASH = os.environ.get("KESTRIX_FLASH", "build/cli/kestrix-flash")
EMULATOR = os.environ.get("KESTRIX_EMULATOR", "build/emulator/kestrix-gamepad-emu")


def make_history(path, megabytes):
    begin = ('{"run":"%016x","event":"begin","time":"2026-12-17T13:32:29Z","program":"Kestrix '
             'Update","program_version":"2.10.0","front_end":"kestrix-flash","location":"1-%d",'
             '"serial":"KX-%d","path":"/dev/hidraw%d","product_id":6716,"version_before":123,'
             '"beta_before":0,"revision_before":5,"package":"/home/ann/firmware/kestrix-2.57.dat",'
             '"package_size":3028,"package_sha256":"%064x","image_version":257,"image_beta":0,'
             '"image_version_word":257,"image_size":3000}\n')
    end = ('{"run":"%016x","event":"end","time":"2026-12-17T13:32:31Z","outcome":"succeeded",'
           '"blocks_sent":66,"bytes_sent":3000,"duration_ms":1650}\n')
    target = megabytes * 1000 * 1000
    chunk = "".join(begin % (i, i % 7, i % 13, i % 5, i) + end % i for i in range(2000))
    with open(path, "w") as f:
        written = 0
        while written < target:
            f.write(chunk)
            written += len(chunk)


def measured(args, env):
    result = subprocess.run(["/usr/bin/time", "-v", FLASH, *args], env=env, text=True,
                            capture_output=True)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", result.stderr)
    seconds = float(wall.group(3)) + 60 * int(wall.group(2)) + 3600 * int(wall.group(1) or 0)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))
    return result.returncode, seconds, peak


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    with tempfile.TemporaryDirectory(prefix="kestrix-history-figures-") as work:
        bus = os.path.join(work, "bus")
        state = os.path.join(work, "state")
        os.makedirs(bus)
        os.makedirs(os.path.join(state, "kestrix-update"))
        history = os.path.join(state, "kestrix-update", "history.jsonl")
        package = os.path.join(work, "firmware.dat")
        with open(package, "wb") as f:
            f.write(struct.pack("<HHIII12x", 257, 0, 0x1000, 3000, 0x1A5C) + bytes(3000))
        env = dict(os.environ, XDG_STATE_HOME=state)
        env.pop("KESTRIX_NO_HISTORY", None)
        print("history.jsonl of %d MB" % megabytes)
        for name, args in (("info", ["info"]),
                           ("flash", ["flash", package, "--yes", "--verify-wait", "0"])):
            make_history(history, megabytes)
            gamepad = subprocess.Popen([EMULATOR, "--bus", bus, "--location", "1-2"])
            time.sleep(0.5)
            try:
                code, seconds, peak = measured([*args, "--bus", bus], env)
            finally:
                gamepad.terminate()
                gamepad.wait()
            print("%-6s exit %d  %6.2f s  peak %7.1f MB" % (name, code, seconds, peak / 1024))


if __name__ == "__main__":
    main()
