#!/usr/bin/env python3
"""kestrix-flash through the system's own HID stack (hidapi's hidraw backend, libudev's
enumeration and hot-plug monitor), on fake gamepads in a umockdev testbed."""

import json
import os
import subprocess
import time
import unittest

import fakehid
from fakehid import TIME_SCALE, rig

FLASH = os.environ["KESTRIX_FLASH"]
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability", "golden")


def exchanged(entries):
    """The reports of a transcript, without the bus events (whose names differ per bus)."""
    return [(e["dir"], e["hex"]) for e in entries if e["dir"] in ("in", "out")]


class RealStackCli(unittest.TestCase):
    def setUp(self):
        self.work = rig.Workdir(prefix="kestrix-realstack-")
        self.testbed = fakehid.Testbed(self.work)

    def tearDown(self):
        try:
            self.testbed.close()
        finally:
            self.work.cleanup()

    def run_flash(self, *args, bound=60, prefix=(), **env):
        """kestrix-flash inside the testbed; killed (and the test failed) after its bound."""
        try:
            return subprocess.run([*prefix, FLASH, *args], capture_output=True, text=True,
                                  timeout=bound * TIME_SCALE, stdin=subprocess.DEVNULL,
                                  env=self.testbed.environment(**env))
        except subprocess.TimeoutExpired:
            self.fail("kestrix-flash %s did not end within %d s" % (" ".join(args), bound))

    def assertClearFailure(self, result, code, text):
        self.assertEqual(result.returncode, code, result.stdout + result.stderr)
        self.assertIn(text, result.stderr)
        self.assertIsNone(rig.clear_message_problem(result.stderr), result.stderr)

    def test_info_and_a_whole_flash_as_on_the_virtual_bus(self):
        path = self.testbed.add("pad", "--version", "123", "--revision", "1")
        info = self.run_flash("info")
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("Device path:  " + path, info.stdout)
        self.assertIn("Firmware:     1.23", info.stdout)
        self.assertIn("Revision:     1", info.stdout)

        # The package and gamepad of the golden transcript: the same reports must cross.
        info_reports = len(exchanged(self.testbed.log("pad")))
        package = rig.record(0x1A41, 64, version=199, seed=2)[0]
        ours, image = rig.record(rig.UPDATE_MODE_ID, 20 * 46 - 7, version=257, beta=1,
                                 start=0x1000)
        result = self.run_flash("flash", self.work.write("firmware.dat", package + ours), "--yes",
                                "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        final = json.loads(result.stdout.splitlines()[-1])
        # The gamepad comes back from its restart on a new node at the same port, and is found
        # there with the new version.
        self.assertEqual((final["outcome"], final["verified"], final["version_reported"]),
                         ("succeeded", True, "2.57"))
        self.assertEqual(self.testbed.flash("pad"), image)
        with open(os.path.join(GOLDEN, "clean.jsonl"), encoding="utf-8") as f:
            golden = [json.loads(line) for line in f if line.strip()]
        self.assertEqual(exchanged(self.testbed.log("pad"))[info_reports:], exchanged(golden))

    def test_two_gamepads_and_the_one_named(self):
        first = self.testbed.add("a", "--version", "123")
        second = self.testbed.add("b", "--version", "140", "--location", "3-1.4", "--serial",
                                  "SN-0042")
        listing = self.run_flash("info", "--json")
        self.assertEqual(listing.returncode, 0, listing.stderr)
        pads = {p["path"]: p["version"] for p in json.loads(listing.stdout)["gamepads"]}
        self.assertEqual(pads, {first: "1.23", second: "1.40"})
        # The USB device above each hidraw node says where it is plugged in and its serial.
        places = {p["path"]: (p["location"], p["serial"])
                  for p in json.loads(listing.stdout)["gamepads"]}
        self.assertEqual(places, {first: ("1-1", "KX-a"), second: ("3-1.4", "SN-0042")})

        content, image = rig.record(rig.UPDATE_MODE_ID, 700)
        package = self.work.write("firmware.dat", content)
        refused = self.run_flash("flash", package, "--yes")
        self.assertClearFailure(refused, 2, "--device PATH")
        before = len(self.testbed.commands_received("a"))
        chosen = self.run_flash("flash", package, "--device", "3-1.4", "--yes")
        self.assertEqual(chosen.returncode, 0, chosen.stderr)

        self.assertEqual(len(self.testbed.commands_received("a")), before)
        self.assertNotIn("CMD_BEGIN", self.testbed.commands_received("a"))
        self.assertEqual(self.testbed.flash("b"), image)

    def test_a_gamepad_that_arrives_while_waiting(self):
        waiting = subprocess.Popen([FLASH, "info", "--wait", "30", "--json"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   env=self.testbed.environment())
        try:
            time.sleep(0.5 * TIME_SCALE)
            self.assertIsNone(waiting.poll(), "info ended before the gamepad came")
            path = self.testbed.add("pad", "--version", "150")
            out, err = waiting.communicate(timeout=20 * TIME_SCALE)
        finally:
            if waiting.poll() is None:
                waiting.kill()
                waiting.wait()
        self.assertEqual(waiting.returncode, 0, err)
        [pad] = json.loads(out)["gamepads"]
        self.assertEqual((pad["path"], pad["version"], pad["identified"]), (path, "1.50", True))

    def test_failures(self):
        content, _ = rig.record(rig.UPDATE_MODE_ID, 3000)
        # name, gamepad options, command (None: flash), exit code, message
        cases = [
            ("unplugged mid-transfer", ["--leave-after-blocks", "10"], None, 1,
             "did not complete"),
            ("never answers", ["--no-identify"], ["info"], 1, "did not answer"),
        ]
        for name, options, command, code, message in cases:
            with self.subTest(name):
                self.testbed.add(name.split()[0], *options)
                package = self.work.write("firmware.dat", content)
                args = command or ["flash", package, "--yes"]
                started = time.monotonic()
                result = self.run_flash(*args, bound=30)
                self.assertClearFailure(result, code, message)
                self.assertLess(time.monotonic() - started, 20 * TIME_SCALE)
                self.testbed.command("stop " + name.split()[0])

    def test_access_denied(self):
        path = self.testbed.add("pad")
        self.testbed.command("mode pad 600")
        os.chmod(self.work.path, 0o755)  # the package is readable; the gamepad is not
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        for args in (["info"], ["flash", self.work.write("firmware.dat", rig.record(
                rig.UPDATE_MODE_ID, 100)[0]), "--yes"]):
            with self.subTest(args[0]):
                result = self.run_flash(*args, prefix=nobody)
                self.assertClearFailure(result, 1, "the gamepad at %s was found, but access to "
                                        "it was denied" % path)
        self.assertEqual(self.testbed.commands_received("pad"), [])


if __name__ == "__main__":
    unittest.main()
