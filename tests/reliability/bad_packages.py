#!/usr/bin/env python3
"""Malformed packages through `kestrix-flash inspect` and `kestrix-flash flash`.

Every case ends in exit status 2 and one clear line, and flash sends no CMD_BEGIN, except a
package whose record for the gamepad is whole but whose LAST header is cut short, or that ends
in zeros after its last record (padding): its image can
be sent completely, so flash updates the gamepad and warns, while inspect still calls the
package malformed. Where both commands judge the same image they say the same words, and flash
judges the package before it looks for a gamepad.
"""

import os
import random
import shutil
import struct
import unittest

import rig

OURS = rig.UPDATE_MODE_ID
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def good(size=300, product=OURS, version=257):
    return rig.record(product, size, version=version, start=0x1000)[0]


def wrapping_offset():
    """A 32-bit walk would wrap from the first record to offset 12, where the header bytes read
    as a record for our model; the walk must see that the next record lies beyond the file."""
    first = bytearray(rig.HEADER.pack(0, 0, 0, 0x100000000 + 12 - 28, 0x1A41))
    struct.pack_into("<I", first, 20, 100)  # imageSize of the phantom record at 12
    struct.pack_into("<I", first, 24, OURS)  # its product ID
    return bytes(first) + rig.image_bytes(200)


def random_bytes():
    return random.Random(7).randbytes(4096)


def library():
    """The start of a Windows DLL: its first 28 bytes read as a whole record of 4 bytes for
    model 0xFFFF, which makes it no package at all rather than a damaged one."""
    head = b"MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00\xb8" + bytes(15)
    return head + bytes(range(256)) * 2


CUT_SHORT = "runs past the end of the file"


# name, package bytes (or a special kind), inspect message, flash message; flash status 2
# everywhere except where noted in CASES_THAT_UPDATE.
CASES = [
    ("empty", b"", "the file is empty", "is not a firmware package"),
    ("missing", "missing", "No such file or directory", "No such file or directory"),
    ("a directory", "directory", "not a regular file", "not a regular file"),
    ("a FIFO without a writer", "fifo", "not a regular file", "not a regular file"),
    ("a device", "/dev/zero", "not a regular file", "not a regular file"),
    ("unreadable by permissions", "unreadable", "Permission denied", "Permission denied"),
    ("shorter than one header", good()[:20], "cut short at offset 0",
     "is not a firmware package"),
    ("cut-short header instead of ours", good(product=0x1A41) + good()[:27],
     "cut short at offset 328", "no firmware for the connected gamepad"),
    ("image running past the end", rig.record(OURS, 100, claimed=500)[0], CUT_SHORT, CUT_SHORT),
    ("image claiming 4 GiB - 1", rig.record(OURS, 100, claimed=0xFFFFFFFF)[0],
     "address range", "address range"),
    ("range past 4 GiB", rig.record(OURS, 1000, start=0xFFFFFF00)[0], "address range",
     "address range"),
    ("zero-size image", rig.record(OURS, 0)[0] + good(product=0x1A41), "image in this package is empty",
     "image in this package is empty"),
    ("imageSize overflowing the next offset", wrapping_offset(), CUT_SHORT, CUT_SHORT),
    ("4 GiB sparse file", "sparse", "2 GiB or larger", "is not a firmware package"),
    ("no record for the model", good(product=0x1A41) + good(product=0x1B61),
     None, "no firmware for the connected gamepad"),
    ("random bytes", random_bytes(), "is not a firmware package", "is not a firmware package"),
    ("a library", library(), "does not begin with the header of a firmware image",
     "is not a firmware package"),
    ("cut-short last header after ours", good() + good(product=0x1B61)[:10],
     "cut short at offset 328", None),
    ("zeros after ours", good() + bytes(3 << 20), "it ends in 3145728 bytes of zeros",
     None),
    ("zeros only, 2 GiB - 1", "sparse zeros", "does not begin with the header",
     "is not a firmware package"),
]
# The cases whose image is sent whole, with the warning that flash gives.
CASES_THAT_UPDATE = {"cut-short last header after ours": "cut short after the firmware image",
                     "zeros after ours": "3145728 bytes of zeros after its last record (padding"}
# Cases that only the gamepad's model decides; flash judges every other one before it looks
# for a gamepad.
# (An empty image ends the walk over the records: the record after it is not looked at.)
CASES_FOR_THE_MODEL = {"no record for the model",
                       "cut-short header instead of ours"} | CASES_THAT_UPDATE.keys()


class BadPackages(unittest.TestCase):
    def setUp(self):
        self.work = rig.Workdir()
        self.gamepad = None

    def tearDown(self):
        if self.gamepad:
            self.gamepad.stop()
        self.work.cleanup()

    def make(self, content):
        """The package path for a case, and the command prefix to run it with."""
        path = self.work.file("firmware.dat")
        if content == "missing":
            return path, []
        if content == "directory":
            os.mkdir(path)
            return path, []
        if content == "fifo":
            os.mkfifo(path)
            return path, []
        if isinstance(content, str) and content.startswith("/dev/"):
            return content, []
        if content == "sparse zeros":
            with open(path, "wb") as f:
                f.truncate((2 << 30) - 1)
            return path, []
        if content == "sparse":
            with open(path, "wb") as f:
                f.write(good())
                f.truncate(4 << 30)
            return path, []
        if content == "unreadable":
            self.work.write("firmware.dat", good())
            if os.geteuid() != 0:
                os.chmod(path, 0)
                return path, []
            if not shutil.which("setpriv"):
                self.skipTest("setpriv is missing: cannot drop root's right to read anything")
            os.chmod(path, 0o600)
            os.chmod(self.work.path, 0o755)  # nobody reaches the file, but may not read it
            return path, NOBODY
        return self.work.write("firmware.dat", content), []

    def expect_clear_failure(self, result, fragment):
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIsNone(rig.clear_message_problem(result.stderr), result.stderr)
        self.assertIn(fragment, rig.error_lines(result.stderr)[0])
        self.assertIsNone(rig.sanitizer_report(result.stderr))

    def test_every_case(self):
        bound = 30 * rig.TIME_SCALE
        for name, content, inspect_says, flash_says in CASES:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                path, prefix = self.make(content)
                for args in (["inspect", path], ["inspect", path, "--json"]):
                    inspected = rig.run(args, bound, prefix)
                    if inspect_says is None:
                        self.assertEqual(inspected.returncode, 0, inspected.stderr)
                    else:
                        self.expect_clear_failure(inspected, inspect_says)
                    if "is not a firmware package" in inspected.stderr:
                        # Bytes that only look like headers are not listed as records.
                        self.assertNotIn("record(s)", inspected.stdout)

                alone = rig.run(["flash", path, "--bus", self.work.bus, "--yes"], bound, prefix)
                if name in CASES_FOR_THE_MODEL:
                    self.assertEqual(alone.returncode, 1, alone.stderr)  # no gamepad
                else:
                    self.expect_clear_failure(alone, flash_says)

                self.gamepad = rig.Gamepad(self.work, "--version", "123")
                flashed = rig.run(["flash", path, "--bus", self.work.bus, "--yes", "--json"],
                                  bound, prefix)
                self.assertEqual(self.gamepad.stop(), 0)
                self.assertIsNone(rig.sanitizer_report(self.gamepad.stderr()))
                received = self.gamepad.commands_received()
                if name in CASES_THAT_UPDATE:
                    self.assertEqual(flashed.returncode, 0, flashed.stderr)
                    self.assertEqual(self.gamepad.flash(), rig.image_bytes(300))
                    warnings = flashed.outcome()["warnings"]
                    self.assertEqual(len(warnings), 1)
                    self.assertIn(CASES_THAT_UPDATE[name], warnings[0])
                    self.assertIn(warnings[0], flashed.stderr)
                    continue
                self.expect_clear_failure(flashed, flash_says)
                self.assertEqual(flashed.outcome()["exit_code"], 2)
                self.assertNotIn("CMD_BEGIN", received)
                self.assertNotIn("CMD_WRITE_DATA", received)


if __name__ == "__main__":
    unittest.main(verbosity=2)
