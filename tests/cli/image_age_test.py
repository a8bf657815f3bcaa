#!/usr/bin/env python3
"""Which firmware kestrix-flash sends: a newer image, an older or the same one only when asked
(--allow-older, --allow-reinstall); flash --all skips the others, flash --again repeats an update
that did not complete whatever its version. Every refusal sends nothing."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import Bus, record, run  # noqa: E402


def json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


class ImageAgeTest(unittest.TestCase):
    def setUp(self):
        self.bus = Bus()

    def tearDown(self):
        self.bus.close()

    def flash(self, version, *options, beta=0, gamepad=()):
        """One gamepad with 1.23 (or `gamepad`'s options) and a package with `version`."""
        self.bus.close()
        self.bus = Bus()
        self.bus.plug(*gamepad)
        package = self.bus.package(record(0x1A5C, 46 * 10, version=version, beta=beta)[0])
        return run("flash", package, "--bus", self.bus.path, "--yes", "--json", *options)

    def test_flash_sends_an_image_that_is_not_newer_only_when_asked(self):
        # image version, beta, options, the gamepad's, exit code, outcome, what the message names
        rows = [
            (105, 0, [], [], 2, "older_image", ["(1.05)", "(1.23)", "--allow-older"]),
            (105, 0, ["--allow-older"], [], 0, "succeeded", []),
            (123, 0, [], [], 2, "already_current", ["(1.23)", "--allow-reinstall"]),
            (123, 0, ["--allow-older"], [], 2, "already_current", ["--allow-reinstall"]),
            (123, 0, ["--allow-reinstall"], [], 0, "succeeded", []),
            (105, 0, ["--allow-reinstall"], [], 2, "older_image", ["--allow-older"]),
            (123, 1, [], [], 2, "older_image", ["(1.23 beta1)", "(1.23)"]),
            (123, 0, [], ["--beta", "2"], 0, "succeeded", []),  # the release after its beta
            (123, 2, [], ["--beta", "2"], 2, "already_current", ["(1.23 beta2)"]),
            (257, 0, [], [], 0, "succeeded", []),
        ]
        for version, beta, options, gamepad, code, outcome, named in rows:
            with self.subTest(version=version, beta=beta, options=options, gamepad=gamepad):
                result = self.flash(version, *options, beta=beta, gamepad=gamepad)
                self.assertEqual(result.returncode, code, result.stderr)
                final = json_lines(result.stdout)[-1]
                self.assertEqual(final["outcome"], outcome)
                for name in named:
                    self.assertIn(name, final["message"])
                self.assertEqual("CMD_BEGIN" in self.bus.commands_received(), code == 0)

    def test_the_question_says_the_image_is_not_newer(self):
        for version, options, says in ((105, ["--allow-older"], "is older than the one on"),
                                       (123, ["--allow-reinstall"], "already has this firmware")):
            with self.subTest(version=version):
                result = self.flash(version, *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                confirm = [e for e in json_lines(result.stdout) if e["event"] == "confirm"]
                self.assertEqual(len(confirm), 1)
                self.assertIn(says, confirm[0]["text"])
                self.assertIn("and current is 1.23", confirm[0]["text"])

    def test_all_skips_the_gamepads_that_have_this_firmware_or_a_newer_one(self):
        package = self.bus.package(record(0x1A5C, 46 * 10, version=200)[0])
        self.bus.plug("--version", "150", name="a")  # older than 2.00: updated
        self.bus.plug("--version", "200", name="b")
        self.bus.plug("--version", "300", name="c")
        expected = {"a": ("newer", "succeeded"), "b": ("same", "already_current"),
                    "c": ("older", "older_image")}
        result = run("flash", package, "--all", "--bus", self.bus.path, "--yes", "--json")
        self.assertEqual(result.returncode, 2, result.stderr)
        events = json_lines(result.stdout)
        plan = [e for e in events if e["event"] == "plan"][0]["gamepads"]
        final = events[-1]["gamepads"]
        for name, (age, outcome) in expected.items():
            with self.subTest(name):
                socket = os.path.join(self.bus.path, "6e3b-1a5c-%s.sock" % name)
                planned = [p for p in plan if p["device"] == socket][0]
                ended = [p for p in final if p["device"] == socket][0]
                self.assertEqual(planned["image_age"], age)
                self.assertEqual(planned["skipped"], None if age == "newer" else outcome)
                self.assertEqual(ended["outcome"], outcome)
                self.assertEqual("CMD_BEGIN" in self.bus.commands_received(name), age == "newer")
        self.assertIn("skipped: The gamepad already has this firmware (2.00)", result.stderr)
        # Allowed, each is updated, and the plan says which are not newer.
        for name in "bc":
            self.bus.plug("--version", "200" if name == "b" else "300", name=name + "2")
        allowed = run("flash", package, "--all", "--bus", self.bus.path, "--yes",
                      "--allow-older", "--allow-reinstall")
        self.assertEqual(allowed.returncode, 0, allowed.stderr)
        self.assertIn("The gamepad already has this firmware.", allowed.stdout)
        self.assertIn("This firmware is older than the one on the gamepad.", allowed.stdout)

    def test_again_repeats_an_older_image_without_being_asked_to(self):
        self.bus.plug("--leave-after-blocks", "3", "--location", "1-2", "--serial", "KX-1", name="cut")
        package = self.bus.package(record(0x1A5C, 46 * 10, version=105)[0])
        cut = run("flash", package, "--bus", self.bus.path, "--yes", "--allow-older")
        self.assertEqual(cut.returncode, 1, cut.stderr)
        self.bus.plug("--location", "1-2", "--serial", "KX-1", name="back")
        again = run("flash", "--again", "--bus", self.bus.path, "--yes")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("CMD_BEGIN", self.bus.commands_received("back"))


if __name__ == "__main__":
    unittest.main()
