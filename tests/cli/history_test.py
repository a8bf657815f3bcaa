#!/usr/bin/env python3
"""The update history of kestrix-flash: what a run records, the history command, and the way
back after an update that did not complete (info says so, flash --again completes it, and its
refusals send nothing)."""

import hashlib
import json
import os
import signal
import tempfile
import unittest

from cli_test import Bus, Flash, record, run

BLOCK = 46


class HistoryTest(unittest.TestCase):
    def setUp(self):
        self.bus = Bus()
        self.state = tempfile.TemporaryDirectory(prefix="kestrix-state-")
        self.env = dict(os.environ, XDG_STATE_HOME=self.state.name)
        self.env.pop("KESTRIX_NO_HISTORY", None)
        self.file = os.path.join(self.state.name, "kestrix-update", "history.jsonl")
        self.content, self.image = record(0x1A5C, 3000)
        self.package = self.bus.package(self.content)

    def tearDown(self):
        self.bus.close()
        self.state.cleanup()

    def plug(self, *options, location="1-2", serial="KX-A"):
        """A socket of its own each time for the gamepad with `serial` (unless `options` give
        one), plugged in at `location`."""
        self.plugged = getattr(self, "plugged", 0) + 1
        if "--serial" not in options:
            options += ("--serial", serial)
        return self.bus.plug("--location", location, *options, name="pad%d" % self.plugged)

    def unplug(self):
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)

    def flash(self, *args, env=None):
        """kestrix-flash on the test's bus and history (the history command needs no bus)."""
        bus = [] if args[0] == "history" else ["--bus", self.bus.path]
        return run(*args, *bus, env=env or self.env)

    def lines(self):
        with open(self.file) as f:
            return [json.loads(line) for line in f]

    def flashed_image(self):
        """The image the last gamepad holds, once it has been unplugged."""
        self.unplug()
        with open(self.bus.flash_out, "rb") as f:
            return f.read()

    def test_a_run_leaves_a_begin_and_an_end_line(self):
        empty = self.flash("history")
        self.assertEqual(empty.returncode, 0)
        self.assertIn("No updates recorded", empty.stdout)
        self.assertEqual(json.loads(self.flash("history", "--json").stdout), [])

        self.plug("--serial", "S-1")
        done = self.flash("flash", self.package, "--yes")
        self.assertEqual(done.returncode, 0, done.stderr)
        begin, end, verified = self.lines()
        self.assertEqual((begin["event"], end["event"], verified["event"]),
                         ("begin", "end", "verified"))
        self.assertEqual({begin["run"]}, {end["run"], verified["run"]})
        self.assertEqual((verified["came_back"], verified["version"]), (True, 257))
        self.assertEqual(
            {k: begin[k] for k in ("front_end", "location", "serial", "product_id",
                                   "version_before", "revision_before", "package",
                                   "package_size", "package_sha256", "image_version")},
            {"front_end": "kestrix-flash", "location": "1-2", "serial": "S-1",
             "product_id": 0x1A5C, "version_before": 123, "revision_before": 5,
             "package": self.package, "package_size": len(self.content),
             "package_sha256": hashlib.sha256(self.content).hexdigest(), "image_version": 257})
        self.assertRegex(begin["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual((end["outcome"], end["bytes_sent"], end["blocks_sent"]),
                         ("succeeded", 3000, (3000 + BLOCK - 1) // BLOCK))

        listed = self.flash("history")
        self.assertIn("1-2 (serial S-1)  model 0x1a5c  1.23 -> 2.57  succeeded; came back with 2.57",
                      listed.stdout)
        # Versions in the form every command's JSON gives them, flash's own result among them.
        flashed = json.loads(self.flash("flash", self.package, "--yes", "--json", "--verify-wait",
                                        "0", "--allow-reinstall").stdout.splitlines()[-1])
        newest = json.loads(self.flash("history", "--json").stdout)[0]
        self.assertEqual((newest["version_before"], newest["image_version"]),
                         (flashed["version_before"], flashed["version_after"]))
        self.assertEqual(newest["image_version"], "2.57")
        for device, count in (("1-2", 2), ("S-1", 2), ("9-9", 0)):
            runs = json.loads(self.flash("history", "--device", device, "--json").stdout)
            self.assertEqual(len(runs), count, device)
        self.assertIn("No updates recorded for 9-9", self.flash("history", "--device", "9-9").stdout)

    def test_all_records_each_gamepad(self):
        self.bus.plug("--location", "1-2", name="a")
        self.bus.plug("--location", "1-3", "--leave-after-blocks", "3", name="b")
        done = self.flash("flash", self.package, "--all", "--yes")
        self.assertEqual(done.returncode, 1, done.stderr)
        runs = json.loads(self.flash("history", "--json").stdout)
        self.assertEqual(sorted((r["location"], r["outcome"], r["came_back"], r["verified_version"])
                                for r in runs),
                         [("1-2", "succeeded", True, "2.57"),
                          ("1-3", "transfer_failed", None, None)])
        self.assertEqual(len({r["run"] for r in runs}), 2)

    def test_history_turned_off_or_unwritable_never_stops_an_update(self):
        blocked = os.path.join(self.state.name, "a-file")
        with open(blocked, "w") as f:
            f.write("x")
        cases = [
            ("--no-history", ["--no-history"], self.env, None),
            ("KESTRIX_NO_HISTORY=1", [], dict(self.env, KESTRIX_NO_HISTORY="1"), None),
            ("a file where the folder goes", [], dict(self.env, XDG_STATE_HOME=blocked),
             "The update history cannot be written ("),
        ]
        for name, options, env, warning in cases:
            with self.subTest(name):
                self.plug()
                done = self.flash("flash", self.package, "--yes", *options, env=env)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.flashed_image(), self.image)
                self.assertFalse(os.path.exists(self.file))
                if warning:
                    self.assertEqual(done.stderr.count(warning), 1, done.stderr)
                else:
                    self.assertNotIn("history", done.stderr)

    def test_one_verified_line_per_run_however_soon_the_gamepad_is_back(self):
        # Back at once, the gamepad's arrival reaches the run's own handling as well as the wait.
        self.plug("--restart-pause-ms", "0")
        done = self.flash("flash", self.package, "--yes")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([line["event"] for line in self.lines()], ["begin", "end", "verified"])

    def test_an_update_under_way_in_another_program_is_not_one_cut_short(self):
        self.plug("--latency-ms", "2")
        other = Flash("flash", self.package, "--bus", self.bus.path, "--yes", "--json",
                      env=self.env)
        other.expect_event("progress")  # its begin is recorded, its end is not yet
        info = self.flash("info")
        self.assertIn("another program", info.stdout + info.stderr)
        self.assertNotIn("did not complete", info.stdout)
        gamepad = json.loads(self.flash("info", "--json").stdout.splitlines()[-1])["gamepads"][0]
        self.assertEqual((gamepad["last_update_complete"], gamepad["last_update"]), (None, None))
        other.finish()
        self.assertEqual(other.process.returncode, 0)

    def test_a_history_that_cannot_be_read_is_said_to_be(self):
        folder = os.path.dirname(self.file)
        os.makedirs(folder)
        cases = [
            ("random bytes", lambda: open(self.file, "wb").write(os.urandom(20000)),
             "it holds no update records"),
            ("a folder", lambda: os.mkdir(self.file), "not a regular file"),
            ("a link", lambda: os.symlink(self.package, self.file),
             "a link, which the history does not follow"),
        ]
        self.plug()
        for name, make, why in cases:
            with self.subTest(name):
                make()
                said = "The update history cannot be read (%s: %s)." % (self.file, why)
                listed = self.flash("history")
                self.assertEqual(listed.returncode, 2, listed.stdout)
                self.assertIn(said, listed.stderr)
                self.assertNotIn("No updates recorded", listed.stdout)
                info = self.flash("info")
                self.assertEqual(info.returncode, 0, info.stderr)
                self.assertIn(said, info.stdout)
                self.assertEqual(json.loads(self.flash("info", "--json").stdout.splitlines()[-1])
                                 ["history_unreadable"], said)
                if os.path.isdir(self.file) and not os.path.islink(self.file):
                    os.rmdir(self.file)
                else:
                    os.remove(self.file)

    def cut_short_by_a_pulled_plug(self):
        self.plug("--leave-after-blocks", "5")
        failed = self.flash("flash", self.package, "--yes")
        self.assertEqual(failed.returncode, 1, failed.stderr)
        self.unplug()
        return "it ended with transfer_failed"

    def cut_short_by_a_crash(self):
        self.plug("--latency-ms", "1")
        flash = Flash("flash", self.package, "--bus", self.bus.path, "--yes", "--json",
                      env=self.env)
        flash.expect_event("progress")
        flash.process.send_signal(signal.SIGKILL)
        flash.finish()
        self.unplug()
        return "it was cut short"

    def test_the_way_back_after_an_update_cut_short(self):
        for cut_short in (self.cut_short_by_a_pulled_plug, self.cut_short_by_a_crash):
            with self.subTest(cut_short.__name__):
                if os.path.exists(self.file):
                    os.remove(self.file)
                how = cut_short()
                self.plug()  # back in update mode, in the same port
                info = self.flash("info")
                self.assertIn("Last update:  did not complete (%s)" % how, info.stdout)
                self.assertIn("'kestrix-flash flash --again' sends %s again" % self.package,
                              info.stdout)
                entry = json.loads(self.flash("info", "--json").stdout)["gamepads"][0]
                self.assertFalse(entry["last_update_complete"])
                self.assertEqual(entry["last_update"]["package_state"], "same")
                # info --watch tells it of a gamepad there at its start, as info does.
                for json_mode in (True, False):
                    watching = Flash("info", "--watch", "--bus", self.bus.path,
                                     *(["--json"] if json_mode else []), env=self.env)
                    if json_mode:
                        watching.expect_event("present")
                    else:
                        watching.until_text(b"Last update:")
                    watching.process.send_signal(signal.SIGINT)
                    code, out, err = watching.finish()
                    self.assertEqual(code, 0, err)
                    if json_mode:
                        present = json.loads(out.splitlines()[0])
                        self.assertFalse(present["last_update_complete"])
                        self.assertEqual(present["last_update"]["package"], self.package)
                    else:
                        self.assertIn("Last update: did not complete (%s)" % how, out)

                again = self.flash("flash", "--again", "--yes")
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertIn("did not complete (%s); sending %s again" % (how, self.package),
                              again.stdout)
                self.assertEqual(self.flashed_image(), self.image)
                runs = json.loads(self.flash("history", "--json").stdout)
                self.assertEqual([r["complete"] for r in runs], [True, False])
                self.plug()
                entry = json.loads(self.flash("info", "--json").stdout)["gamepads"][0]
                self.assertTrue(entry["last_update_complete"])
                self.assertIsNone(entry["last_update"])
                self.unplug()

    def test_a_gamepad_cut_short_has_its_record_at_another_port(self):
        """A's update cut short at 1-2 is still A's at 1-3, where C's update succeeded."""
        self.plug(location="1-3", serial="KX-C")
        self.assertEqual(self.flash("flash", self.package, "--yes").returncode, 0)
        self.unplug()
        how = self.cut_short_by_a_pulled_plug()  # A, at 1-2
        self.plug(location="1-3", serial="KX-A")
        self.assertIn("Last update:  did not complete (%s)" % how, self.flash("info").stdout)
        entry = json.loads(self.flash("info", "--json").stdout)["gamepads"][0]
        self.assertFalse(entry["last_update_complete"])
        again = self.flash("flash", "--again", "--yes")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("did not complete (%s); sending %s again" % (how, self.package),
                      again.stdout)
        self.assertEqual(self.flashed_image(), self.image)

    def test_another_gamepad_at_the_port_has_no_record(self):
        """B, plugged in at 1-2 after A's update was cut short there, has a serial of its own:
        nothing of A's is told of or sent to B."""
        self.cut_short_by_a_pulled_plug()  # A, at 1-2
        self.plug("--version", "150", serial="KX-B")
        info = self.flash("info")
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertNotIn("Last update", info.stdout)
        entry = json.loads(self.flash("info", "--json").stdout)["gamepads"][0]
        self.assertTrue(entry["last_update_complete"])
        refused = self.flash("flash", "--again", "--yes", "--json")
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertEqual(json.loads(refused.stdout.splitlines()[-1])["outcome"],
                         "nothing_to_repeat")
        self.assertNotIn("CMD_BEGIN", self.bus.commands_received("pad%d" % self.plugged))

    def test_a_gamepad_that_tells_neither_port_nor_serial_has_its_record_by_path(self):
        def plug_nameless(*options):
            socket = self.bus.plug("--serial", "", *options, name="nameless")
            # What tells the port: without it the bus, like such a system, tells none.
            os.remove(os.path.join(self.bus.path, "." + os.path.basename(socket) + ".id"))
            return socket

        plug_nameless("--leave-after-blocks", "5")
        self.assertEqual(self.flash("flash", self.package, "--yes").returncode, 1)
        self.unplug()
        socket = plug_nameless()
        [entry] = json.loads(self.flash("info", "--json").stdout)["gamepads"]
        self.assertEqual((entry["path"], entry["location"], entry["serial"]), (socket, None, None))
        self.assertFalse(entry["last_update_complete"])
        again = self.flash("flash", "--again", "--yes")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.flashed_image(), self.image)

    def test_again_refuses_and_sends_nothing(self):
        def change():
            with open(self.package, "ab") as f:
                f.write(b"\0")

        cases = [
            ("nothing_to_repeat", None),
            ("package_changed", change),
            ("package_missing", lambda: os.remove(self.package)),
        ]
        for outcome, spoil in cases:
            with self.subTest(outcome):
                if os.path.exists(self.file):
                    os.remove(self.file)
                self.package = self.bus.package(self.content)
                if spoil:
                    self.cut_short_by_a_pulled_plug()
                    spoil()
                self.plug()
                refused = self.flash("flash", "--again", "--yes", "--json")
                self.assertEqual(refused.returncode, 2, refused.stderr)
                result = json.loads(refused.stdout.splitlines()[-1])
                self.assertEqual(result["outcome"], outcome)
                self.assertIn("Nothing was sent", result["message"])
                self.assertNotIn("CMD_BEGIN", self.bus.commands_received("pad%d" % self.plugged))
                self.unplug()

    def test_again_with_two_incomplete_gamepads_asks_for_the_device(self):
        """--again repeats one update: it suggests --device, which works, never --all."""
        # Two gamepads, each plugged in again at its port after its update was cut short.
        for location in ("1-2", "1-3"):
            self.plug("--location", location, "--serial", "SN-" + location,
                      "--leave-after-blocks", "5")
            self.assertEqual(self.flash("flash", self.package, "--yes").returncode, 1)
            self.unplug()
        for location in ("1-2", "1-3"):
            self.plug("--location", location, "--serial", "SN-" + location)
        refused = self.flash("flash", "--again", "--yes")
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertIn("2 gamepads have an update that did not complete", refused.stderr)
        self.assertIn("--device", refused.stderr)
        self.assertNotIn("--all", refused.stderr)
        again = self.flash("flash", "--again", "--yes", "--device", "1-3")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.flashed_image(), self.image)

    def test_again_usage(self):
        for args in (["flash", "--again", "firmware.dat"], ["flash", "--again", "--all"],
                     ["flash", "--again", "--no-history"], ["history", "--yes"],
                     ["inspect", "x.dat", "--again"]):
            with self.subTest(args):
                self.assertEqual(self.flash(*args, "--yes").returncode, 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
