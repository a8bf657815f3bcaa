#!/usr/bin/env python3
"""kestrix-flash flash --all and --watch against several emulated gamepads on one bus."""

import json
import os
import select
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import FLASH, Bus, Flash, pty, read_until, record, run, wait_child  # noqa: E402


def json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


class ManyGamepadsTest(unittest.TestCase):
    def setUp(self):
        self.bus = Bus()
        image_a = record(0x1A5C, 46 * 60 + 5, version=257, seed=1)
        image_b = record(0x1B61, 46 * 80 + 9, version=310, seed=2)
        self.images = {0x1A5C: image_a[1], 0x1B61: image_b[1]}
        self.package = self.bus.package(image_a[0] + image_b[0])

    def tearDown(self):
        self.bus.close()

    def flash_out(self, name):
        with open(os.path.join(self.bus.dir.name, "flash-%s.bin" % name), "rb") as f:
            return f.read()

    def until_gamepads(self, flash, count):
        """The "gamepad" events of a --watch once there are `count` of them."""
        fd = flash.process.stdout.fileno()
        while flash.left() > 0:
            complete = flash.head.decode(errors="replace").rsplit("\n", 1)[0]
            events = [e for e in json_lines(complete) if e["event"] == "gamepad"]
            if len(events) >= count:
                return events
            if select.select([fd], [], [], 0.5)[0]:
                chunk = os.read(fd, 4096)
                self.assertTrue(chunk, "the output ended: %r" % flash.head)
                flash.head += chunk
        self.fail("fewer than %d gamepad events: %r" % (count, flash.head))

    def test_all_updates_each_gamepad_and_the_others_go_on(self):
        # name, the gamepad's options, its outcome, exit code, whether a retry is suggested,
        # whether it was told to begin
        rows = [("a", [], "succeeded", 0, False, True),
                ("b", ["--product-id", "0x1B61", "--latency-ms", "2", "--leave-after-blocks", "20"],
                 "transfer_failed", 1, True, True),
                ("c", ["--no-identify"], "not_answering", 1, True, False),
                ("d", ["--product-id", "0x1A52"], "no_image_for_model", 2, False, False)]
        sockets = {name: self.bus.plug(*options, name=name) for name, options, *_ in rows}
        result = run("flash", self.package, "--all", "--bus", self.bus.path, "--yes", "--json")
        # The highest exit code decides: the package's missing image (2) before the gamepads
        # that failed (1).
        self.assertEqual(result.returncode, 2, result.stderr)
        lines = json_lines(result.stdout)
        for line in lines[:-1]:
            self.assertIn("device", line if line["event"] != "plan" else line["gamepads"][0])
        final = lines[-1]
        self.assertEqual((final["event"], final["outcome"], final["exit_code"]),
                         ("result", "no_image_for_model", 2))
        pads = {pad["device"]: pad for pad in final["gamepads"]}
        for name, _, outcome, code, retry, began in rows:
            with self.subTest(name):
                pad = pads[sockets[name]]
                self.assertEqual((pad["outcome"], pad["exit_code"], pad["retry"]),
                                 (outcome, code, retry))
                self.assertEqual("CMD_BEGIN" in self.bus.commands_received(name), began)
        self.assertEqual(self.flash_out("a"), self.images[0x1A5C])
        self.assertEqual(pads[sockets["a"]]["version_new"], "2.57")
        self.assertIn("1 of 4 gamepads updated", result.stderr)
        retry = result.stderr.split("Needs another try:")[1]
        for name in "bc":
            self.assertIn(pads[sockets[name]]["location"], retry)
        self.assertNotIn(pads[sockets["d"]]["location"], retry)

    def test_all_ends_with_the_highest_exit_code(self):
        # the gamepads' models, the outcome and exit code that decide; in either order
        rows = [(["0x1A52", "0x1E00"], "no_image_for_model", 2),
                (["0x1E00", "0x1A52"], "no_image_for_model", 2),
                (["0x1E00", "0x1A5C"], "model_not_supported", 1)]
        for models, outcome, code in rows:
            with self.subTest(models=models):
                self.bus.close()
                self.setUp()
                for number, model in enumerate(models):
                    self.bus.plug("--product-id", model, name="p%d" % number)
                result = run("flash", self.package, "--all", "--bus", self.bus.path, "--yes",
                             "--json")
                self.assertEqual(result.returncode, code, result.stderr)
                final = json_lines(result.stdout)[-1]
                self.assertEqual((final["outcome"], final["exit_code"]), (outcome, code))

    def test_all_with_one_or_no_gamepad(self):
        nothing = run("flash", self.package, "--all", "--bus", self.bus.path, "--yes")
        self.assertEqual(nothing.returncode, 1, nothing.stderr)
        self.assertIn("no gamepad in update mode", nothing.stderr)
        self.bus.plug("--product-id", "0x1B61", name="b")
        one = run("flash", self.package, "--all", "--bus", self.bus.path, "--yes")
        self.assertEqual(one.returncode, 0, one.stderr)
        self.assertIn("All 1 gamepads updated.", one.stdout)
        self.assertEqual(self.flash_out("b"), self.images[0x1B61])

    def test_all_checks_each_gamepad_when_it_comes_back(self):
        # name, where it restarts into, its outcome, "verified", "version_reported"
        rows = [("v", "update", "succeeded", True, "2.57"),
                ("o", "update-old", "other_version", False, "1.23"),
                ("n", "normal", "succeeded", None, None)]
        sockets = {name: self.bus.plug("--restart-into", mode, name=name)
                   for name, mode, *_ in rows}
        result = run("flash", self.package, "--all", "--bus", self.bus.path, "--yes", "--json",
                     "--verify-wait", "3")
        self.assertEqual(result.returncode, 1, result.stderr)
        final = json_lines(result.stdout)[-1]
        self.assertEqual(final["outcome"], "other_version")
        pads = {pad["device"]: pad for pad in final["gamepads"]}
        for name, _, outcome, verified, reported in rows:
            with self.subTest(name):
                pad = pads[sockets[name]]
                self.assertEqual((pad["outcome"], pad["verified"], pad["version_reported"]),
                                 (outcome, verified, reported))
                self.assertEqual(pad["retry"], outcome != "succeeded")
        self.assertIn("2 of 3 gamepads updated", result.stderr)
        self.assertIn("n: not verified: the gamepad did not come back in update mode",
                      result.stderr)

    def test_all_asks_once_and_no_sends_nothing(self):
        for name in "ab":
            self.bus.plug(name=name)
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(FLASH, [FLASH, "flash", self.package, "--all", "--bus", self.bus.path])
        shown = read_until(fd, b"[y/N]")
        self.assertIn(b"Update 2 gamepads now?", shown)
        self.assertEqual(shown.count(b"2.57"), 2)
        os.write(fd, b"n\n")
        shown += read_until(fd, None)
        self.assertEqual(wait_child(pid), 3, shown.decode(errors="replace"))
        for name in "ab":
            self.assertNotIn("CMD_BEGIN", self.bus.commands_received(name))

    def test_all_on_a_terminal_draws_in_place_only_where_the_cursor_moves(self):
        # TERM, whether the lines are drawn again in place (cursor codes) or printed one by one
        for term, in_place in [("xterm", True), ("dumb", False)]:
            with self.subTest(term):
                # Fresh gamepads on a bus of their own: the ones updated before came back.
                self.bus.close()
                self.setUp()
                for name in "ab":
                    self.bus.plug(name=term + name)
                pid, fd = pty.fork()
                if pid == 0:
                    os.execve(FLASH, [FLASH, "flash", self.package, "--all", "--bus",
                                      self.bus.path, "--yes"], dict(os.environ, TERM=term))
                shown = read_until(fd, None)
                self.assertEqual(wait_child(pid), 0, shown.decode(errors="replace"))
                self.assertEqual(b"\x1b[" in shown, in_place)
                self.assertEqual(b"100% (" in shown, not in_place)

    def test_interrupt_stops_every_transfer(self):
        for name in "ab":
            self.bus.plug("--latency-ms", "5", name=name)
        flash = Flash("flash", self.package, "--all", "--bus", self.bus.path, "--yes", "--json")
        flash.expect_event("progress")
        flash.process.send_signal(signal.SIGINT)
        code, out, err = flash.finish()
        self.assertEqual(code, 1, err)
        final = json_lines(out)[-1]
        self.assertEqual([pad["outcome"] for pad in final["gamepads"]], ["stopped", "stopped"])
        self.assertTrue(all(pad["retry"] for pad in final["gamepads"]))

    def test_watch_updates_what_arrives_only_when_newer(self):
        flash = Flash("flash", self.package, "--watch", "--bus", self.bus.path, "--yes", "--json")
        older = self.bus.plug(name="a")  # 1.23: the package's 2.57 is newer

        def until_gamepads(count):
            return self.until_gamepads(flash, count)

        # Each gamepad updated here comes back from its restart: checked and reported once, never
        # updated again.
        flash_events = until_gamepads(2)
        self.assertEqual([(e["device"], e["action"]) for e in flash_events],
                         [(older, "updated"), (older, "verified")])
        self.assertEqual(flash_events[1]["version_reported"], "2.57")
        untaken = self.bus.plug("--restart-into", "update-old", name="o")
        flash_events = until_gamepads(4)
        self.assertEqual([(e["device"], e["action"]) for e in flash_events[2:]],
                         [(untaken, "updated"), (untaken, "other_version")])
        self.assertEqual(flash_events[3]["version_reported"], "1.23")
        newer = self.bus.plug("--version", "300", name="n")  # 3.00: left alone
        flash_events = until_gamepads(5)
        self.assertEqual((flash_events[4]["device"], flash_events[4]["action"]),
                         (newer, "left_alone"))
        flash.process.send_signal(signal.SIGINT)
        code, out, err = flash.finish()
        self.assertEqual(code, 1, err)
        final = json_lines(out)[-1]
        self.assertEqual((final["outcome"], final["updated"], final["left_alone"],
                          final["not_updated"]), ("other_version", 1, 1, 1))
        self.assertNotIn("CMD_BEGIN", self.bus.commands_received("n"))
        for name in "ao":
            self.assertEqual(self.bus.commands_received(name).count("CMD_BEGIN"), 1)
        self.assertEqual(self.flash_out("a"), self.images[0x1A5C])

    def test_watch_counts_each_gamepad_by_its_last_outcome(self):
        flash = Flash("flash", self.package, "--watch", "--bus", self.bus.path, "--yes", "--json")
        self.bus.plug("--latency-ms", "2", "--leave-after-blocks", "20", name="a")
        first = self.until_gamepads(flash, 1)
        self.assertEqual(first[0]["action"], "failed")
        # Plugged in again at the same place: updated and verified this time.
        again = self.bus.plug(name="a")
        events = self.until_gamepads(flash, 3)
        self.assertEqual([(e["device"], e["action"]) for e in events[1:]],
                         [(again, "updated"), (again, "verified")])
        flash.process.send_signal(signal.SIGINT)
        code, out, err = flash.finish()
        self.assertEqual(code, 0, err)
        final = json_lines(out)[-1]
        self.assertEqual((final["outcome"], final["updated"], final["left_alone"],
                          final["not_updated"]), ("succeeded", 1, 0, 0))
        self.assertEqual(self.flash_out("a"), self.images[0x1A5C])

    def test_watch_takes_up_another_gamepad_at_the_port_of_one_that_restarted(self):
        """A restarts into normal mode and is unplugged; B, plugged into the same port a second
        later, is another gamepad (its own serial): updated, not A's failed return."""
        flash = Flash("flash", self.package, "--watch", "--bus", self.bus.path, "--yes", "--json")
        first = self.bus.plug("--location", "1-2", "--restart-into", "normal", name="a")
        flash.expect_event("gamepad")
        a = self.bus.process
        deadline = time.monotonic() + 10
        while os.path.exists(first) and time.monotonic() < deadline:
            time.sleep(0.05)  # the restart: it leaves the bus for normal mode
        a.send_signal(signal.SIGTERM)
        a.wait(timeout=10)
        time.sleep(1)
        second = self.bus.plug("--location", "1-2", name="b")
        self.until_gamepads(flash, 3)
        flash.process.send_signal(signal.SIGINT)
        code, out, err = flash.finish()
        self.assertEqual(code, 0, err)
        events = [e for e in json_lines(out) if e["event"] == "gamepad"]
        self.assertEqual([(e["device"], e["action"]) for e in events],
                         [(first, "updated"), (second, "updated"), (second, "verified")])
        self.assertEqual(self.flash_out("b"), self.images[0x1A5C])
        final = json_lines(out)[-1]
        self.assertEqual((final["outcome"], final["updated"], final["not_updated"]),
                         ("succeeded", 2, 0))

    def test_watch_speaks_the_users_language(self):
        """Every line of --watch (its start, a gamepad's line, the tally) follows the language;
        the JSON events stay those of the English run."""
        self.bus.plug("--version", "300", name="n")  # newer than the package: left alone
        base = {k: v for k, v in os.environ.items()
                if k not in ("KESTRIX_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        runs = {}
        for language in ("en", "de"):
            flash = Flash("flash", self.package, "--watch", "--bus", self.bus.path, "--yes",
                          "--json", env=dict(base, KESTRIX_LANGUAGE=language))
            flash.expect_event("gamepad")
            flash.process.send_signal(signal.SIGINT)
            code, out, err = flash.finish()
            events = json_lines(out)
            runs[language] = (code, [(e["event"], e.get("action")) for e in events], err)
        english, german = runs["en"], runs["de"]
        self.assertEqual(german[:2], english[:2])
        sentences = {line.strip() for line in english[2].splitlines() if len(line.split()) >= 3}
        self.assertTrue(sentences)
        self.assertEqual(sorted(s for s in sentences if s in german[2]), [])

    def test_usage(self):
        for args, says in ((["--all", "--device", "x"], "leave out --device"),
                           (["--watch"], "add --yes"),
                           (["--allow-reinstall=yes", "--yes"], "--allow-reinstall takes no value"),
                           (["--all", "--watch", "--yes"], "cannot be used together")):
            with self.subTest(args=args):
                result = run("flash", self.package, "--bus", self.bus.path, *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(says, result.stderr)


if __name__ == "__main__":
    unittest.main()
