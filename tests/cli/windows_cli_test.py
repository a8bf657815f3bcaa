#!/usr/bin/env python3
"""kestrix-flash.exe as a Windows user meets it without a gamepad: under Wine there are HID
devices (a mouse, a keyboard), never the gamepad, and no virtual bus."""

import json
import os
import struct
import subprocess
import tempfile
import unittest

FLASH = os.environ["KESTRIX_FLASH"]
RUN = os.environ.get("KESTRIX_RUN", "")
# What the system says of ERROR_FILE_NOT_FOUND (FormatMessageW): Wine's words, under Wine;
# Windows says "The system cannot find the file specified".
FILE_NOT_FOUND = "File not found"


def run(*args, cwd=None):
    prefix = [RUN] if RUN else []
    return subprocess.run([*prefix, FLASH, *args], capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL, cwd=cwd)


class WindowsCliTest(unittest.TestCase):
    def test_commands_without_a_gamepad(self):
        # arguments, exit code, text in stdout + stderr
        cases = [
            (["--version"], 0, "kestrix-flash 2.10"),
            (["--help"], 0, "Exit codes: 0 success"),
            (["info"], 1, "no gamepad in update mode was found"),
            (["info", "--wait=1"], 1, "Waiting for the gamepad"),
            (["frobnicate"], 2, "Run 'kestrix-flash --help'"),
            (["info", "--bus", "C:\\bus"], 2, "not available on Windows"),
            (["inspect", "missing.dat"], 2, "missing.dat: " + FILE_NOT_FOUND),
            (["flash", "missing.dat", "--yes"], 2, "missing.dat: " + FILE_NOT_FOUND),
            (["flash", "missing.dat", "--all", "--yes"], 2, "missing.dat: " + FILE_NOT_FOUND),
            (["flash", "missing.dat", "--watch"], 2, "add --yes"),
            (["/?"], 0, "Usage: kestrix-flash COMMAND"),
            (["-?"], 0, "Usage: kestrix-flash COMMAND"),
            (["info", "-?"], 0, "Usage: kestrix-flash info"),
            (["flash", "/?"], 0, "Usage: kestrix-flash flash FILE"),
            (["--versoin"], 2, "unknown option '--versoin'."),
            (["info", "--wait=1"], 1, "was found within 1 second."),
            (["inspect", "x" * 300 + ".dat"], 2, "longer than the system allows"),
        ]
        for args, code, text in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertIn(text, result.stdout + result.stderr)
                # The system's words are Windows', never the C library's.
                self.assertNotIn("No such file", result.stdout + result.stderr)

    def test_windows_spellings_of_the_options(self):
        with tempfile.TemporaryDirectory() as folder:
            header = struct.pack("<HHIII12x", 257, 0, 0x1000, 4, 0x1A5C)
            with open(os.path.join(folder, "firmware.dat"), "wb") as f:
                f.write(header + bytes(4))
            # /yes confirms in advance as --yes does: the command goes on to look for the
            # gamepad, where without it there is nobody to ask.
            for args, code, text in ((["/yes"], 1, "no gamepad in update mode was found"),
                                     (["/YES"], 1, "no gamepad in update mode was found"),
                                     ([], 2, "add --yes")):
                with self.subTest(args=args):
                    result = run("flash", "firmware.dat", *args, cwd=folder)
                    self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                    self.assertIn(text, result.stderr)

    def test_help_offers_no_bus(self):
        # Windows refuses --bus: the help does not offer it.
        for args in (["--help"], ["info", "--help"], ["flash", "--help"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("--device ID" if len(args) > 1 else "/?", result.stdout)
                self.assertNotIn("--bus", result.stdout)

    def test_json_result_lines(self):
        for args, outcome, code in ((["info", "--json"], "not_found", 1),
                                    (["info", "--json", "--bus=x"], "usage", 2)):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                line = json.loads(result.stdout.splitlines()[-1])
                self.assertEqual((line["outcome"], line["exit_code"]), (outcome, code))
                self.assertTrue(line["message"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
