#!/usr/bin/env python3
"""One updater per gamepad: kestrix-flash beside another kestrix-flash on one emulated gamepad."""

import json
import os
import signal
import unittest

from cli_test import Bus, Flash, record, run

BUSY = "another program is updating this gamepad"
BLOCK = 46


class OneUpdaterTest(unittest.TestCase):
    # Slow enough that the other program starts well inside the transfer.
    SIZE = 46 * 150

    def setUp(self):
        self.bus = Bus()
        self.bus.plug("--latency-ms", "8", "--erase-ms", "300", "--restart-into", "update")
        self.content, self.image = record(0x1A5C, self.SIZE, seed=1)
        # A later firmware than the first image: sent after it without --allow-reinstall.
        self.other_content, self.other_image = record(0x1A5C, self.SIZE, version=258, seed=2)
        self.path = self.bus.package(self.content)
        self.other_path = os.path.join(self.bus.dir.name, "other.dat")
        with open(self.other_path, "wb") as f:
            f.write(self.other_content)

    def tearDown(self):
        self.bus.close()

    def start_flash(self, path):
        """A flash with --json, once its transfer has reported progress (within a limit)."""
        flash = Flash("flash", path, "--bus", self.bus.path, "--yes", "--json")
        flash.expect_event("progress")
        return flash.process

    def flashed(self):
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)
        with open(self.bus.flash_out, "rb") as f:
            return f.read()

    def assert_one_run_reached_the_gamepad(self):
        commands = self.bus.commands_received()
        begin = commands.index("CMD_BEGIN")
        self.assertEqual(set(commands[:begin]), {"CMD_GET_INFO"})
        blocks = -(-self.SIZE // BLOCK)
        # After its restart the gamepad is asked once more who it is: the check of its version.
        self.assertEqual(commands[begin:],
                         ["CMD_BEGIN"] + ["CMD_WRITE_DATA"] * blocks +
                         ["CMD_FINISH", "CMD_RESTART", "CMD_GET_INFO"])

    def test_second_program_is_refused_at_once_and_sends_nothing(self):
        # (arguments of the second program, exit code, where its outcome is in the JSON line)
        cases = [
            (lambda: ["flash", self.other_path, "--yes"], 4, lambda r: r["outcome"]),
            (lambda: ["info"], 4, lambda r: r["gamepads"][0]["problem"]),
        ]
        for index, (arguments, code, outcome) in enumerate(cases):
            if index > 0:
                self.tearDown()
                self.setUp()
            args = arguments()
            with self.subTest(second=args[0]):
                first = self.start_flash(self.path)
                second = run(*args, "--bus", self.bus.path, "--json", timeout=30)
                # Refused while the first still runs: it did not wait for the gamepad.
                self.assertIsNone(first.poll())
                self.assertEqual(second.returncode, code, second.stderr)
                self.assertEqual(outcome(json.loads(second.stdout.splitlines()[-1])), "gamepad_busy")
                self.assertIn(BUSY, second.stderr)
                _, err = first.communicate(timeout=60)
                self.assertEqual(first.returncode, 0, err)
                self.assert_one_run_reached_the_gamepad()
                self.assertEqual(self.flashed(), self.image)

    def test_info_says_in_words_that_another_program_updates_it(self):
        first = self.start_flash(self.path)
        info = run("info", "--bus", self.bus.path, timeout=30)
        self.assertEqual(info.returncode, 4, info.stderr)
        self.assertIn("Identified:   no, another program is updating it", info.stdout)
        _, err = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 0, err)

    def test_a_killed_updater_leaves_no_claim_behind(self):
        first = self.start_flash(self.path)
        first.send_signal(signal.SIGKILL)
        first.wait(timeout=10)
        first.stdout.close()
        first.stderr.close()
        info = run("info", "--bus", self.bus.path)
        self.assertEqual(info.returncode, 0, info.stderr)
        second = run("flash", self.other_path, "--bus", self.bus.path, "--yes", timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(self.flashed(), self.other_image)

    def test_an_update_after_another_has_ended(self):
        for path, image in ((self.path, self.image), (self.other_path, self.other_image)):
            result = run("flash", path, "--bus", self.bus.path, "--yes", "--wait", "10", timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.flashed(), self.other_image)


if __name__ == "__main__":
    unittest.main()
