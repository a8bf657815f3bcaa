#!/usr/bin/env python3
"""What goes over the wire in a whole update, compared with the transcripts in golden/.

The emulated gamepad logs every report in both directions without times; a fixed package and
fixed faults give the same transcript on every run, so any change to the exchange shows up here
and in review.

    golden_transcripts.py [--update] [--repeat N]

--update (or KESTRIX_UPDATE_GOLDEN=1) writes the transcripts anew instead of comparing;
--repeat N runs each case N times, to show that the transcripts are stable.
"""

import argparse
import difflib
import json
import os
import sys

import rig

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")

# name, emulator faults
CASES = [
    ("clean", []),
    ("dropped", ["--drop-percent", "20", "--seed", "3"]),
]


def package(work):
    other, _ = rig.record(0x1A41, 64, version=199, seed=2)
    ours, _ = rig.record(rig.UPDATE_MODE_ID, 20 * 46 - 7, version=257, beta=1, start=0x1000)
    return work.write("firmware.dat", other + ours)


def transcript(faults):
    """One whole update; answers its transcript, or raises with what went wrong."""
    work = rig.Workdir()
    try:
        gamepad = rig.Gamepad(work, "--version", "123", *faults, log_times=False)
        try:
            result = rig.run(["flash", package(work), "--bus", work.bus, "--yes", "--json"],
                             60 * rig.TIME_SCALE)
            if result.returncode != 0:
                raise RuntimeError("the update ended with %r: %s" %
                                   (result.returncode, result.stderr.strip()))
            # kestrix-flash ends once it has identified the gamepad back from its restart, so
            # the log ends the same way every time.
            if json.loads(result.stdout.splitlines()[-1]).get("verified") is not True:
                raise RuntimeError("the gamepad was not seen back with the new version: %s" %
                                   result.stdout.splitlines()[-1])
        finally:
            status = gamepad.stop()
        if status != 0:
            raise RuntimeError("the emulator ended with %r: %s" % (status, gamepad.stderr()))
        with open(gamepad.log_path, encoding="utf-8") as f:
            return f.read()
    finally:
        work.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--repeat", type=int, default=1)
    args = parser.parse_args()
    update = args.update or os.environ.get("KESTRIX_UPDATE_GOLDEN") == "1"

    failures = 0
    for name, faults in CASES:
        path = os.path.join(GOLDEN, name + ".jsonl")
        if update:
            with open(path, "w", encoding="utf-8") as f:
                f.write(transcript(faults))
            print("%s: written to %s" % (name, path))
            continue
        with open(path, encoding="utf-8") as f:
            expected = f.read()
        for attempt in range(args.repeat):
            try:
                fresh = transcript(faults)
            except RuntimeError as error:
                print("%s, run %d: %s" % (name, attempt + 1, error))
                failures += 1
                continue
            if fresh == expected:
                continue
            failures += 1
            print("%s, run %d: the transcript differs from %s (regenerate with --update if the "
                  "change is intended):" % (name, attempt + 1, path))
            diff = difflib.unified_diff(expected.splitlines(), fresh.splitlines(), "golden",
                                        "fresh", lineterm="", n=1)
            for line in list(diff)[:40]:
                print("  " + line[:160])
        if failures == 0:
            print("%s: %d run(s) equal to the golden transcript (%d lines)" %
                  (name, args.repeat, expected.count("\n")))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
