#!/usr/bin/env python3
"""kestrix-flash end to end against the emulated gamepad on a temporary virtual HID bus."""

import json
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata
import unittest

FLASH = os.environ["KESTRIX_FLASH"]
EMULATOR = os.environ["KESTRIX_EMULATOR"]
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEBUG_LINE = re.compile(r"^\[ *(\d+) ms\] (.*)$")


def record(product, size, version=257, beta=0, start=0x1000, seed=1):
    header = struct.pack("<HHIII12x", version, beta, start, size, product)
    image = bytes((seed * 31 + i * 7 + (i >> 8)) & 0xFF for i in range(size))
    return header + image, image


class Bus:
    """A temporary bus directory with emulated gamepads on it; `process` is the last plugged."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="kestrix-cli-")
        self.path = os.path.join(self.dir.name, "bus")
        os.mkdir(self.path)
        self.flash_out = os.path.join(self.dir.name, "flash.bin")
        # An update history of the test's own: what other tests left in theirs (an update cut
        # short at the same port) would change what info says here.
        os.environ["XDG_STATE_HOME"] = os.path.join(self.dir.name, "state")
        self.process = None
        self.processes = []

    def plug(self, *options, name="pad"):
        """Plugs a gamepad in; answers its socket's path."""
        self.flash_out = os.path.join(self.dir.name, "flash-%s.bin" % name)
        self.log = os.path.join(self.dir.name, "log-%s.jsonl" % name)
        self.process = subprocess.Popen(
            [EMULATOR, "--bus", self.path, "--name", name, "--version", "123", "--revision", "5",
             "--flash-out", self.flash_out, "--log", self.log, *options])
        self.processes.append(self.process)
        socket = os.path.join(self.path, "6e3b-1a5c-%s.sock" % name)
        deadline = time.monotonic() + 10
        while not os.path.exists(socket):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the emulated gamepad did not appear on the bus")
            time.sleep(0.02)
        return socket

    def commands_received(self, name="pad"):
        with open(os.path.join(self.dir.name, "log-%s.jsonl" % name)) as f:
            entries = [json.loads(line) for line in f if line.strip()]
        return [e.get("cmd") for e in entries if e["dir"] == "in"]

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait(timeout=10)
        self.dir.cleanup()

    def package(self, content):
        path = os.path.join(self.dir.name, "firmware.dat")
        with open(path, "wb") as f:
            f.write(content)
        return path


def read_until(fd, marker, seconds=30):
    """What the terminal shows until `marker` (None: the end), within `seconds`."""
    output = b""
    deadline = time.monotonic() + seconds
    while (marker is None or marker not in output) and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.5)[0]:
            try:
                chunk = os.read(fd, 1024)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
    return output


def run(*args, timeout=60, env=None):
    return subprocess.run([FLASH, *args], capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL, env=env)


class LineReader:
    """Lines of a child's output pipe, each awaited for at most `seconds`."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.buffer = b""

    def next(self, seconds=20):
        deadline = time.monotonic() + seconds
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError("no line within %d s; so far %r" % (seconds, self.buffer))
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise AssertionError("the output ended; so far %r" % self.buffer)
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()


def wait_child(pid, seconds=30):
    """The exit code of the forked child `pid`; killed and None when it has not ended in time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


class Flash:
    """kestrix-flash --json as a process whose every wait has a limit: a hang of the program
    fails the test with what it wrote, never holds it."""

    def __init__(self, *args, seconds=60, env=None):
        self.process = subprocess.Popen([FLASH, *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
        self.deadline = time.monotonic() + seconds
        self.head = b""  # what was read before finish()

    def left(self):
        return max(self.deadline - time.monotonic(), 0)

    def until_event(self, event):
        """Reads JSON lines until one of `event` (True) or the end of the output (False)."""
        fd = self.process.stdout.fileno()
        seen = 0
        while self.left() > 0:
            lines = self.head.split(b"\n")
            for line in lines[seen:-1]:
                if json.loads(line).get("event") == event:
                    return True
            seen = len(lines) - 1
            if select.select([fd], [], [], min(self.left(), 0.5))[0]:
                chunk = os.read(fd, 4096)
                if not chunk:
                    return False
                self.head += chunk
        self.process.kill()
        self.process.communicate()
        raise AssertionError("no %s line within the limit; the output so far: %r" %
                             (event, self.head))

    def until_text(self, text):
        """Reads until `text` (bytes) has been written; fails with what was written if not."""
        fd = self.process.stdout.fileno()
        while text not in self.head and self.left() > 0:
            if select.select([fd], [], [], min(self.left(), 0.5))[0]:
                chunk = os.read(fd, 4096)
                if not chunk:
                    break
                self.head += chunk
        if text not in self.head:
            raise AssertionError("no %r in the output: %r" % (text, self.head))

    def expect_event(self, event):
        """Fails with what the program wrote when its output ends without an `event` line."""
        if not self.until_event(event):
            raise AssertionError("the output ended without a %s line: %r" % (event, self.finish()))

    def finish(self):
        """(exit code, stdout, stderr) once the program has ended within the limit."""
        try:
            out, err = self.process.communicate(timeout=self.left())
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            raise AssertionError("kestrix-flash did not end within its limit; stderr: %r" % err)
        return (self.process.returncode, (self.head + (out or b"")).decode(errors="replace"),
                err.decode(errors="replace"))


class CliTest(unittest.TestCase):
    def setUp(self):
        self.bus = Bus()

    def tearDown(self):
        self.bus.close()

    def flash_with_signal_at_progress(self, path, signum, timeout):
        """Flashes with --json and sends `signum` once the transfer reports progress: (exit
        code, stdout, stderr)."""
        flash = Flash("flash", path, "--bus", self.bus.path, "--yes", "--json", seconds=timeout)
        flash.expect_event("progress")
        flash.process.send_signal(signum)
        return flash.finish()

    def test_info_human_and_json(self):
        self.bus.plug("--beta", "2")
        human = run("info", "--bus", self.bus.path)
        self.assertEqual(human.returncode, 0, human.stderr)
        self.assertIn("Firmware:     1.23 beta2", human.stdout)
        self.assertIn("Revision:     5", human.stdout)
        self.assertIn("0x1a5c (supported)", human.stdout)
        machine = run("info", "--bus", self.bus.path, "--json")
        self.assertEqual(machine.returncode, 0, machine.stderr)
        result = json.loads(machine.stdout)
        self.assertEqual((result["outcome"], result["exit_code"]), ("succeeded", 0))
        [info] = result["gamepads"]
        self.assertEqual(info["version"], "1.23")
        self.assertEqual((info["beta"], info["revision"], info["product_id"]), (2, 5, "0x1a5c"))
        self.assertTrue(info["supported"])
        self.assertTrue(info["path"].endswith(".sock"))

    def test_not_found_and_waiting(self):
        missing = run("info", "--bus", self.bus.path)
        self.assertEqual(missing.returncode, 1)
        self.assertIn("no gamepad in update mode was found", missing.stderr)

        started = time.monotonic()
        timed_out = run("info", "--bus", self.bus.path, "--wait", "1")
        self.assertEqual(timed_out.returncode, 1)
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        # It waited: it says so, and does not suggest waiting.
        self.assertIn("was found within 1 second.", timed_out.stderr)
        self.assertNotIn("--wait", timed_out.stderr)

        waiting = subprocess.Popen([FLASH, "info", "--bus", self.bus.path, "--wait", "30", "--json"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(0.5)
        self.bus.plug()
        out, err = waiting.communicate(timeout=30)
        self.assertEqual(waiting.returncode, 0, err)
        self.assertTrue(json.loads(out)["gamepads"][0]["identified"])

        # Ctrl-C while waiting: info never sends anything, so it does not say that it did not;
        # flash does, as nothing was sent.
        for command, said in ((["info"], "stopped while waiting for the gamepad."),
                              (["flash", self.bus.package(record(0x1A5C, 10)[0]), "--yes"],
                               "stopped while waiting for the gamepad; nothing was sent.")):
            with self.subTest(command=command[0]):
                empty = os.path.join(self.bus.dir.name, "empty")
                os.makedirs(empty, exist_ok=True)
                stopped = subprocess.Popen([FLASH, *command, "--bus", empty, "--wait", "30"],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True)
                LineReader(stopped.stdout).next()  # "Waiting for the gamepad..."
                stopped.send_signal(signal.SIGINT)
                _, err = stopped.communicate(timeout=30)
                self.assertEqual(stopped.returncode, 3, err)
                self.assertEqual(err.splitlines()[-1], "kestrix-flash: " + said)

    def test_not_found_in_the_users_language(self):
        # The message follows the language; --json's keys and outcome name stay English.
        base = {k: v for k, v in os.environ.items()
                if k not in ("KESTRIX_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        cases = (({"KESTRIX_LANGUAGE": "de"}, "kein Gamepad im Update-Modus gefunden"),
                 ({"LANG": "zh_CN.UTF-8"}, "未找到处于升级模式的手柄"),
                 ({"LC_ALL": "ja_JP.UTF-8", "LANG": "de_DE.UTF-8"},
                  "アップデートモードのゲームパッドが見つかりませんでした"),
                 ({"LANG": "sv_SE.UTF-8"}, "no gamepad in update mode was found"))
        for language, says in cases:
            with self.subTest(language=language):
                env = {**base, **language}
                human = run("info", "--bus", self.bus.path, env=env)
                self.assertEqual(human.returncode, 1)
                self.assertIn(says, human.stderr)
                machine = json.loads(run("info", "--bus", self.bus.path, "--json", env=env).stdout)
                self.assertEqual(machine["outcome"], "not_found")
                self.assertIn(says, machine["message"])

    def test_every_command_speaks_the_users_language(self):
        """No sentence of the English output is left in German or Japanese, and --json's keys,
        outcome names and exit codes are those of the English run."""
        # The gamepad comes back in update mode after each update, for the next run, which
        # sends it the same image again.
        self.bus.plug("--location", "1-2", "--restart-into", "update")
        content, _ = record(0x1A5C, 46 * 4)
        package = self.bus.package(content)
        commands = [["--help"], ["info", "--help"], ["inspect", "--help"], ["flash", "--help"],
                    ["info", "--bus", self.bus.path], ["inspect", package],
                    ["inspect", package + ".none"], ["info", "--frob"],
                    ["info", "--bus", self.bus.path, "--device", "1-9"],
                    ["info", "--bus", os.path.join(self.bus.path, "none")],
                    ["flash", package, "--bus", self.bus.path, "--yes", "--wait", "20",
                     "--allow-reinstall"],
                    ["flash", "--all", package, "--bus", self.bus.path, "--yes", "--wait", "20",
                     "--allow-reinstall"],
                    ["flash", "--all", "--watch", package]]
        base = {k: v for k, v in os.environ.items()
                if k not in ("KESTRIX_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}

        def output(args, language=None, json_mode=False):
            env = dict(base, **({"KESTRIX_LANGUAGE": language} if language else {}))
            return run(*args, *(["--json"] if json_mode else []), env=env)

        for args in commands:
            english = output(args)
            # Lines of two words or more, once option names, paths, placeholders such as FILE
            # and the names that scripts match are taken out.
            text = (english.stdout + english.stderr).replace(self.bus.dir.name, "")
            sentences = {line.strip() for line in text.splitlines()
                         if len(re.findall(r"(?<![-/_.\w])[A-Za-z][a-z]+(?![-/_.\w])", line)) >= 2}
            self.assertTrue(sentences, args)
            for language in ("de", "ja"):
                with self.subTest(args=args[:2], language=language):
                    translated = output(args, language)
                    self.assertEqual(translated.returncode, english.returncode, translated.stderr)
                    shown = (translated.stdout + translated.stderr).replace(self.bus.dir.name, "")
                    self.assertEqual(sorted(s for s in sentences if s in shown), [])
                    # Japanese puts no space after its full stop, also between joined sentences.
                    self.assertNotIn("。 ", shown)
                    if "--help" in args:
                        continue
                    words = json.loads(output(args, json_mode=True).stdout.splitlines()[-1])
                    localised = json.loads(output(args, language, True).stdout.splitlines()[-1])
                    self.assertEqual(sorted(localised), sorted(words))
                    self.assertEqual((localised["outcome"], localised["exit_code"]),
                                     (words["outcome"], words["exit_code"]))

    def test_help_paragraphs_are_filled_in_every_language(self):
        """A paragraph of the help is wrapped at the width of the others: a line that ends in
        the middle of a sentence and is followed by more of it is never cut short."""
        languages = sorted(name[:-3] for name in os.listdir(os.path.join(SOURCE, "res", "po")))
        sentence_end = tuple(".:;!?\"'。：；！？）)")

        def columns(line):
            return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)

        for language in ["en", *languages]:
            for command in ([], ["info"], ["inspect"], ["flash"], ["history"]):
                with self.subTest(language=language, command=command):
                    shown = run(*command, "--help", env=dict(os.environ, KESTRIX_LANGUAGE=language))
                    self.assertEqual(shown.returncode, 0, shown.stderr)
                    lines = shown.stdout.splitlines()
                    for line, after in zip(lines, lines[1:]):
                        prose = line[:1] not in ("", " ") and after[:1] not in ("", " ")
                        if prose and not line.rstrip().endswith(sentence_end):
                            # The next word (a CJK character) would have fitted on the line.
                            word = after.split(" ")[0]
                            if unicodedata.east_asian_width(word[0]) in "WF":
                                word = word[0]
                            fits = columns(line) + 1 + columns(word) <= 78
                            self.assertFalse(columns(line) < 60 and fits, (line, after))

    def test_info_watch_names_arrivals_and_removals_until_stopped(self):
        first = self.bus.plug("--location", "1-2", name="a")
        for json_mode in (True, False):
            with self.subTest(json=json_mode):
                watching = subprocess.Popen(
                    [FLASH, "info", "--watch", "--bus", self.bus.path] +
                    (["--json"] if json_mode else []),
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    lines = LineReader(watching.stdout)
                    if not json_mode:  # in JSON mode, on standard error
                        self.assertEqual(lines.next(),
                                         "Watching for gamepads in update mode; Ctrl-C ends.")
                    present = lines.next()
                    second = self.bus.plug("--version", "140", "--serial", "", name="b")
                    arrival = lines.next()
                    self.bus.processes[-1].send_signal(signal.SIGTERM)
                    self.bus.processes[-1].wait(timeout=10)
                    removal = lines.next()
                    watching.send_signal(signal.SIGINT)
                    out, err = watching.communicate(timeout=30)
                finally:
                    if watching.poll() is None:
                        watching.kill()
                        watching.wait()
                self.bus.processes.pop()
                self.assertEqual(watching.returncode, 0, err)
                if json_mode:
                    events = [json.loads(line) for line in (present, arrival, removal)]
                    self.assertEqual([(e["event"], e["path"], e["location"], e["serial"])
                                      for e in events],
                                     [("present", first, "1-2", "KX-a"),
                                      ("arrival", second, "b", None),
                                      ("removal", second, "b", None)])
                    self.assertEqual((events[1]["version"], events[1]["revision"]), ("1.40", 5))
                    result = json.loads(out.decode().splitlines()[-1])
                    self.assertEqual((result["outcome"], result["arrivals"], result["removals"]),
                                     ("succeeded", 1, 1))
                else:
                    self.assertEqual(arrival, "Arrived: location b, no serial, firmware 1.40, "
                                              "revision 5, model 0x1a5c, at " + second)
                    self.assertEqual(removal, "Left:    location b, no serial, at " + second)
                    self.assertIn("Stopped watching: 1 arrival, 1 removal.", out.decode())

    def test_gamepad_that_does_not_answer(self):
        self.bus.plug("--no-identify")
        result = run("info", "--bus", self.bus.path)
        self.assertEqual(result.returncode, 1)
        self.assertIn("did not answer", result.stderr)
        self.assertIn("Identified:   no, it did not answer\n", result.stdout)

    def test_flash_with_json_progress(self):
        socket = self.bus.plug()
        content, image = record(0x1A5C, 3001, version=310, beta=4)
        other, _ = record(0x1A41, 100)
        path = self.bus.package(other + content)
        result = run("flash", path, "--bus", self.bus.path, "--yes", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        events = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(events[0], {"event": "confirm",
                                     "text": "New firmware 3.10 beta4 and current is 1.23\n"
                                             "Not signed."})
        percents = [e["percent"] for e in events if e["event"] == "progress"]
        self.assertEqual(percents, sorted(percents))
        self.assertEqual(percents[-1], 100)
        self.assertEqual(events[-1]["outcome"], "succeeded")
        self.assertEqual(events[-1]["exit_code"], 0)
        # What a script needs to know without reading the text: the gamepad and its versions.
        gamepad = {k: events[-1].get(k) for k in ("path", "product_id", "version_before",
                                                  "beta_before", "version_after", "beta_after")}
        self.assertEqual(gamepad, {"path": socket, "product_id": "0x1a5c", "version_before": "1.23",
                                   "beta_before": 0, "version_after": "3.10", "beta_after": 4})
        self.assertIn("Do not unplug", result.stderr)
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)
        with open(self.bus.flash_out, "rb") as f:
            self.assertEqual(f.read(), image)

    def test_the_gamepad_is_checked_when_it_comes_back_from_its_restart(self):
        content, _ = record(0x1A5C, 500, version=257)
        # where the gamepad restarts into, kestrix-flash's options, exit code, outcome,
        # "verified", "version_reported", words on standard error
        cases = [
            ("update", [], 0, "succeeded", True, "2.57",
             "Verified: the gamepad came back in update mode with firmware 2.57."),
            ("update-old", [], 1, "other_version", False, "1.23",
             "came back from its restart with firmware 1.23, not the 2.57 that was sent"),
            ("normal", ["--verify-wait", "2"], 0, "succeeded", None, None,
             "not verified: the gamepad did not come back in update mode"),
            ("update", ["--verify-wait", "0"], 0, "succeeded", None, None, None),
        ]
        for mode, options, code, outcome, verified, reported, words in cases:
            with self.subTest(mode=mode, options=options):
                self.bus.close()
                self.bus = Bus()
                self.bus.plug("--restart-into", mode)
                result = run("flash", self.bus.package(content), "--bus", self.bus.path, "--yes",
                             "--json", *options)
                self.assertEqual(result.returncode, code, result.stderr)
                final = json.loads(result.stdout.splitlines()[-1])
                self.assertEqual((final["outcome"], final["verified"], final["version_reported"]),
                                 (outcome, verified, reported))
                self.assertEqual(final["version_after"], "2.57")
                after_restart = self.bus.commands_received()[
                    self.bus.commands_received().index("CMD_RESTART") + 1:]
                if words is None:
                    self.assertNotIn("verified", result.stderr)
                    self.assertEqual(after_restart, [])  # nothing waited for, nothing asked
                else:
                    self.assertIn(words, result.stderr)

    def test_interrupt_while_waiting_for_the_gamepad_to_come_back(self):
        self.bus.plug("--restart-into", "normal")
        content, _ = record(0x1A5C, 500)
        process = subprocess.Popen([FLASH, "flash", self.bus.package(content), "--bus",
                                    self.bus.path, "--yes", "--verify-wait", "600"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL)
        try:
            reader = LineReader(process.stdout)
            while not reader.next().startswith("Waiting up to 600 seconds"):
                pass
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=20)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        # The update itself is complete: a success, said to be not verified.
        self.assertEqual(process.returncode, 0, err)
        self.assertIn("not verified: the wait for the gamepad was stopped; the update itself is "
                      "complete", (reader.buffer + out).decode())

    def test_flash_failures(self):
        content, _ = record(0x1A5C, 500)
        cases = [
            ("wrong model", record(0x1B61, 500)[0], [], 2, "no firmware for the connected gamepad"),
            ("truncated package", content[:300], [], 2, "runs past the end of the file"),
            ("begin refused with a status", content, ["--flash-size", "256"], 1,
             "refused this firmware image (status 5)"),
            ("transfer that fails", content, ["--silent-after-blocks", "3"], 1,
             "did not complete"),
        ]
        for name, package, faults, code, message in cases:
            with self.subTest(name):
                self.bus.close()
                self.bus = Bus()
                self.bus.plug(*faults)
                result = run("flash", self.bus.package(package), "--bus", self.bus.path, "--yes")
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertIn(message, result.stderr)

    def test_every_package_is_judged_first(self):
        """The package's verdict comes before the question of confirming and before any gamepad
        is looked for (none is plugged here); a package for other models is still a package."""
        whole, _ = record(0x1A5C, 200)
        cut_after_whole = whole + record(0x1A41, 200)[0][:100]
        other_models = record(0x2222, 100)[0] + record(0x3333, 50)[0]
        # package, exit code with --yes, the first line shown (a warning on standard output)
        cases = [
            (bytes(range(256)) * 20, 2, "is not a firmware package"),
            (whole[:150], 2, "runs past the end of the file"),
            (other_models, 2, "holds firmware only for models this updater does not support "
                              "(0x2222, 0x3333)"),
            (cut_after_whole, 1, "firmware.dat is cut short: only the images for 0x1a5c are whole"),
        ]
        for content, code, first in cases:
            with self.subTest(first):
                path = self.bus.package(content)
                for confirm, expected in ((["--yes"], code), ([], 2)):
                    result = run("flash", path, "--bus", self.bus.path, *confirm)
                    self.assertEqual(result.returncode, expected, result.stderr)
                    self.assertIn(first, (result.stdout + result.stderr).splitlines()[0])
        listed = run("inspect", self.bus.package(other_models))
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn("0x3333  no", listed.stdout)
        self.assertIn("firmware.dat holds firmware only for models", listed.stdout)

    def test_flash_refuses_without_confirmation_or_package(self):
        self.bus.plug()
        content, _ = record(0x1A5C, 100)
        path = self.bus.package(content)
        no_terminal = run("flash", path, "--bus", self.bus.path)
        self.assertEqual(no_terminal.returncode, 2)
        self.assertIn("--yes", no_terminal.stderr)
        missing = run("flash", path + ".missing", "--bus", self.bus.path, "--yes")
        self.assertEqual(missing.returncode, 2)
        self.assertIn("No such file", missing.stderr)

    def test_interrupt_during_the_transfer(self):
        self.bus.plug("--latency-ms", "5")
        content, _ = record(0x1A5C, 46 * 400)
        path = self.bus.package(content)
        code, out, err = self.flash_with_signal_at_progress(path, signal.SIGINT, 30)
        self.assertEqual(code, 1, err)
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "stopped")
        self.assertIn("run the update again", err)

    def flash_at_the_prompt(self, path):
        """kestrix-flash flash on a terminal of its own, once it asks: (pid, terminal, shown)."""
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(FLASH, [FLASH, "flash", path, "--bus", self.bus.path])
        return pid, fd, read_until(fd, b"[y/N]")

    def test_cancel_at_the_prompt(self):
        self.bus.plug()
        content, _ = record(0x1A5C, 100)
        path = self.bus.package(content)
        pid, fd, output = self.flash_at_the_prompt(path)
        self.assertIn(b"New firmware 2.57 and current is 1.23", output)
        os.write(fd, b"n\n")
        output += read_until(fd, None)
        self.assertEqual(wait_child(pid), 3, output.decode(errors="replace"))
        self.assertEqual(self.bus.process.poll(), None)  # the gamepad is still there, untouched

    def test_inspect(self):
        first, _ = record(0x1A41, 100, version=105)
        second, _ = record(0x1A5C, 47, version=257, beta=3, start=0x4000)
        path = self.bus.package(first + second)
        result = run("inspect", path, "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        listing = json.loads(result.stdout)
        self.assertTrue(listing["well_formed"])
        self.assertEqual([r["offset"] for r in listing["records"]], [0, 128])
        self.assertEqual(listing["records"][1]["beta"], 3)
        self.assertEqual(listing["records"][1]["start_address"], 0x4000)
        self.assertEqual(listing["selection"]["0x1a5c"], 1)
        self.assertIsNone(listing["selection"]["0x1b61"])

        broken = self.bus.package(first + second[:60])
        result = run("inspect", broken)
        self.assertEqual(result.returncode, 2)
        self.assertIn("runs past the end of the file", result.stderr)
        self.assertIn("record(s)", result.stdout)
        # The cut record is listed, and marked as not usable where the selection names it.
        self.assertIn("0x1a5c  record 1 (not usable)", result.stdout)
        listing = json.loads(run("inspect", broken, "--json").stdout)
        self.assertEqual([r["usable"] for r in listing["records"]], [True, False])

    def test_several_gamepads(self):
        first = self.bus.plug(name="a")
        second = self.bus.plug("--version", "140", name="b")
        silent = self.bus.plug("--no-identify", name="c")
        listing = run("info", "--bus", self.bus.path, "--json")
        self.assertEqual(listing.returncode, 1, listing.stderr)
        result = json.loads(listing.stdout)
        self.assertEqual(result["outcome"], "not_answering")
        self.assertIn(silent, result["message"])
        pads = {p["path"]: p for p in result["gamepads"]}
        self.assertEqual((pads[first]["version"], pads[second]["version"]), ("1.23", "1.40"))
        self.assertEqual([pads[first]["identified"], pads[silent]["identified"]], [True, False])
        text = run("info", "--bus", self.bus.path, "--device=" + second)
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertEqual(text.stdout.count("Device path:"), 1)
        self.assertIn("Firmware:     1.40", text.stdout)

        content, image = record(0x1A5C, 500)
        path = self.bus.package(content)
        refused = run("flash", path, "--bus", self.bus.path, "--yes", "--json")
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertEqual(json.loads(refused.stdout)["gamepads"], [first, second, silent])
        self.assertIn("--device PATH", refused.stderr)
        for name in "abc":
            self.assertNotIn("CMD_BEGIN", self.bus.commands_received(name))

        chosen = run("flash", path, "--bus", self.bus.path, "--device", second, "--yes")
        self.assertEqual(chosen.returncode, 0, chosen.stderr)
        self.assertIn("CMD_BEGIN", self.bus.commands_received("b"))
        self.assertNotIn("CMD_BEGIN", self.bus.commands_received("a"))
        missing = run("flash", path, "--bus", self.bus.path, "--device", second + "x", "--yes")
        self.assertEqual(missing.returncode, 1)
        self.assertIn("no gamepad in update mode was found at", missing.stderr)

    def test_device_is_named_by_path_location_or_serial(self):
        a = self.bus.plug("--location", "1-2", "--serial", "SN-1", name="a")
        b = self.bus.plug("--version", "140", "--location", "1-3", "--serial", "SN-1", name="b")
        self.bus.plug("--location", "SN-9", "--serial", "", name="c")
        listing = json.loads(run("info", "--bus", self.bus.path, "--json").stdout)["gamepads"]
        self.assertEqual([(p["path"], p["location"], p["serial"]) for p in listing],
                         [(a, "1-2", "SN-1"), (b, "1-3", "SN-1"),
                          (os.path.join(self.bus.path, "6e3b-1a5c-c.sock"), "SN-9", None)])
        text = run("info", "--bus", self.bus.path, "--device", "1-3")
        self.assertIn("Location:     1-3\nSerial:       SN-1\n", text.stdout)

        # --device, exit code, the paths named (info's listing) or words of the refusal
        cases = [
            (b, 0, [b]),
            ("1-2", 0, [a]),
            ("SN-9", 0, [os.path.join(self.bus.path, "6e3b-1a5c-c.sock")]),
            ("SN-1", 2, "the serial of %s, the serial of %s" % (a, b)),
            ("1-2.1", 1, "by path, location or serial"),
            ("sn-1", 1, "by path, location or serial"),
        ]
        for device, code, expected in cases:
            with self.subTest(device):
                result = run("info", "--bus", self.bus.path, "--device", device, "--json")
                self.assertEqual(result.returncode, code, result.stderr)
                outcome = json.loads(result.stdout.splitlines()[-1])
                if code == 0:
                    self.assertEqual([p["path"] for p in outcome["gamepads"]], expected)
                else:
                    self.assertEqual(outcome["outcome"],
                                     "ambiguous_device" if code == 2 else "not_found")
                    self.assertIn(expected, outcome["message"])
        content, _ = record(0x1A5C, 200)
        refused = run("flash", self.bus.package(content), "--bus", self.bus.path, "--device",
                      "SN-1", "--yes")
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertIn("Nothing was sent", refused.stderr)
        for name in "abc":
            self.assertNotIn("CMD_BEGIN", self.bus.commands_received(name))

    def test_failures_are_named_in_json(self):
        content, _ = record(0x1A5C, 100)
        # options of the gamepad (None: none plugged), outcome, exit code; an identified
        # gamepad's version before, and none after a run that did not complete
        cases = [(None, "not_found", 1), (["--no-identify"], "not_answering", 1),
                 (["--silent-after-blocks", "1"], "transfer_failed", 1)]
        for options, outcome, code in cases:
            with self.subTest(outcome):
                self.bus.close()
                self.bus = Bus()
                path = self.bus.package(content)
                if options is not None:
                    self.bus.plug(*options)
                result = run("flash", path, "--bus", self.bus.path, "--yes", "--json")
                self.assertEqual(result.returncode, code, result.stderr)
                final = json.loads(result.stdout.splitlines()[-1])
                self.assertEqual((final["outcome"], final["exit_code"]), (outcome, code))
                self.assertGreater(len(final["message"]), 20)
                identified = outcome == "transfer_failed"
                self.assertEqual(final.get("version_before"), "1.23" if identified else None)
                self.assertEqual("version_after" in final, identified)
                self.assertIsNone(final.get("version_after"))

    def test_a_gamepad_that_answers_late_is_said_to_once(self):
        content, _ = record(0x1A5C, 46 * 40)
        for delay, said in ((150, 1), (0, 0)):
            with self.subTest(delay=delay):
                self.bus.close()
                self.bus = Bus()
                self.bus.plug("--delay-ms", str(delay))
                done = run("flash", self.bus.package(content), "--bus", self.bus.path, "--yes",
                           "--verify-wait", "0")
                self.assertEqual(done.returncode, 0, done.stderr)
                slow = [line for line in done.stdout.splitlines() if "answers slowly" in line]
                self.assertEqual(len(slow), said, done.stdout)
                if said:
                    ms = int(re.search(r"(\d+) ms for each block", slow[0]).group(1))
                    self.assertGreaterEqual(ms, 140, slow[0])

    def test_output_that_cannot_be_written(self):
        self.bus.plug("--latency-ms", "1")
        content, image = record(0x1A5C, 46 * 100)
        path = self.bus.package(content)
        # A reader that takes one line and goes (`| head -1`): the transfer must still
        # complete, and its result, a success, goes to standard error with its exit code.
        flash = Flash("flash", path, "--bus", self.bus.path, "--yes", "--json")
        flash.expect_event("confirm")
        flash.process.stdout.close()
        code, _, err = flash.finish()
        self.assertEqual(code, 0, err)
        self.assertIn("kestrix-flash: Firmware upgraded!\n", err)
        self.assertIn("could not write to standard output (Broken pipe)", err)
        # `| head -1` on the words: the pipe closes before the transfer, after --yes.
        flash = subprocess.Popen([FLASH, "flash", path, "--bus", self.bus.path, "--yes",
                                  "--allow-reinstall"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        LineReader(flash.stdout).next()
        flash.stdout.close()
        _, err = flash.communicate(timeout=60)
        self.assertEqual(flash.returncode, 0, err)
        self.assertIn(b"kestrix-flash: Firmware upgraded!\n", err)
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)
        with open(self.bus.flash_out, "rb") as f:
            self.assertEqual(f.read(), image)
        for args in (["inspect", path], ["inspect", path, "--json"], ["--help"]):
            with self.subTest(args=args), open("/dev/full", "w") as full:
                done = subprocess.run([FLASH, *args], stdout=full, stderr=subprocess.PIPE, text=True)
                self.assertEqual(done.returncode, 1)
                self.assertIn("could not write to standard output (No space left", done.stderr)

    def test_hang_up_during_the_transfer_lets_it_complete(self):
        self.bus.plug("--latency-ms", "3")
        content, image = record(0x1A5C, 46 * 200)
        path = self.bus.package(content)
        code, out, err = self.flash_with_signal_at_progress(path, signal.SIGHUP, 60)
        self.assertEqual(code, 0, err)
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "succeeded")
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)
        with open(self.bus.flash_out, "rb") as f:
            self.assertEqual(f.read(), image)

    def test_package_rewritten_during_the_transfer(self):
        """The image is read once before the begin: cutting the file short mid-transfer changes
        nothing of what the gamepad receives."""
        self.bus.plug("--latency-ms", "3")
        content, image = record(0x1A5C, 46 * 300)
        path = self.bus.package(content)
        flash = Flash("flash", path, "--bus", self.bus.path, "--yes", "--json")
        flash.expect_event("progress")
        os.truncate(path, 1000)
        code, out, err = flash.finish()
        self.assertEqual(code, 0, err)
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "succeeded")
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)
        with open(self.bus.flash_out, "rb") as f:
            self.assertEqual(f.read(), image)

    def test_flash_identifies_the_gamepad_it_updates(self):
        """The image and the confirmation follow the identification made right before."""
        self.bus.plug("--product-id", "0x1b61", "--version", "150")
        ours, _ = record(0x1A5C, 300, version=257)
        theirs, image = record(0x1B61, 200, version=310, seed=2)
        path = self.bus.package(ours + theirs)
        result = run("flash", path, "--bus", self.bus.path, "--yes", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        events = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(events[0]["text"], "New firmware 3.10 and current is 1.50\nNot signed.")
        commands = self.bus.commands_received()
        self.assertEqual(commands[commands.index("CMD_BEGIN") - 1], "CMD_GET_INFO")
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)
        with open(self.bus.flash_out, "rb") as f:
            self.assertEqual(f.read(), image)

    def test_package_changed_at_the_prompt(self):
        """Written while the question waits for its answer: refused, nothing sent."""
        self.bus.plug()
        content, _ = record(0x1A5C, 100)
        path = self.bus.package(content)
        pid, fd, shown = self.flash_at_the_prompt(path)
        self.assertIn(b"New firmware 2.57", shown)
        self.bus.package(record(0x1A5C, 100, version=999)[0])
        os.write(fd, b"y\n")
        output = read_until(fd, None)
        self.assertEqual(wait_child(pid), 2, output)
        os.close(fd)
        # Said once, though standard output and standard error are the same terminal.
        self.assertEqual(output.count(b"changed while you were asked"), 1, output)
        self.assertNotIn("CMD_BEGIN", self.bus.commands_received())

    def test_names_that_are_no_text(self):
        content, _ = record(0x1A5C, 100)
        directory = self.bus.dir.name.encode()
        path = os.path.join(directory, b"fw\x1b[2J\xff\xfe.dat")
        with open(path, "wb") as f:
            f.write(content)
        machine = subprocess.run([FLASH, "inspect", path, "--json"], capture_output=True)
        self.assertEqual(machine.returncode, 0, machine.stderr)
        listing = json.loads(machine.stdout.decode("utf-8", errors="strict"))
        self.assertTrue(listing["file"].endswith("fw\x1b[2J\ufffd\ufffd.dat"))
        human = subprocess.run([FLASH, "inspect", path], capture_output=True)
        self.assertNotIn(b"\x1b", human.stdout)
        self.assertIn(b"fw\\x1b[2J\\xff\\xfe.dat", human.stdout)

    def test_terminal(self):
        """On a terminal 40 columns wide: the bar fits, a stop starts a line of its own, and
        Ctrl-C at the prompt cancels without talk of blocks."""
        # Each block is 2 % of the image: the block under way when the stop comes changes the
        # percent, and the bar must not be drawn again under the stop's line.
        self.bus.plug("--latency-ms", "50")
        content, _ = record(0x1A5C, 46 * 50)
        path = self.bus.package(content)
        for answer, code in (("interrupt at the prompt", 3), ("interrupt in the transfer", 1)):
            with self.subTest(answer):
                pid, fd = pty.fork()
                if pid == 0:
                    os.execv(FLASH, [FLASH, "flash", path, "--bus", self.bus.path])
                termios.tcsetwinsize(fd, (24, 40))
                output = read_until(fd, b"[y/N]")
                if answer == "interrupt at the prompt":
                    os.kill(pid, signal.SIGINT)
                else:
                    os.write(fd, b"y\n")
                    output += read_until(fd, b"% ")
                    os.kill(pid, signal.SIGINT)
                output += read_until(fd, None)
                text = output.decode(errors="replace")
                self.assertEqual(wait_child(pid), code, text)
                lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
                bars = [line for line in lines if "bytes" in line]
                self.assertLessEqual(max(map(len, bars), default=0), 39, text)
                self.assertEqual(bool(bars), code == 1, text)
                stopping = [line for line in lines if "Stopping" in line]
                if code == 3:
                    self.assertEqual(stopping, [])
                else:
                    self.assertEqual(stopping, ["Stopping after the current block..."])

    def test_usage(self):
        cases = [([], 2), (["--help"], 0), (["flash", "--help"], 0), (["-h"], 0), (["--version"], 0),
                 (["info", "--wait", "-1"], 2), (["info", "--wait=x"], 2), (["inspect"], 2),
                 (["info", "--yes"], 2), (["frobnicate"], 2), (["info", "--bus", ""], 2),
                 (["info", "--bus="], 2), (["info", "--json=1"], 2), (["info", "--device="], 2)]
        for args, code in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                if code == 2:
                    self.assertIn("kestrix-flash --help", result.stderr)
        # Each mistake is named as what it is.
        for args, says in ((["--versoin"], "unknown option '--versoin'."),
                           (["info", "--frob"], "unknown option '--frob'."),
                           (["info", "--yes"], "'--yes' is not an option of the info command."),
                           (["info", "--watch", "--wait", "5"], "--wait does not go with it"),
                           (["info", "--verify-wait", "5"],
                            "'--verify-wait' is not an option of the info command."),
                           (["flash", "x.dat", "--verify-wait=soon"],
                            "--verify-wait takes a number of seconds from 0 to 86400, not 'soon'"),
                           (["--json"], "'--json' needs a command first")):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(says, result.stderr)
        self.assertIn("--bus DIR", run("flash", "--help").stdout)  # Windows has no bus
        # A usage error still gives the JSON result line that a script waits for.
        usage = run("inspect", "--json", "--frobnicate")
        self.assertEqual(json.loads(usage.stdout)["outcome"], "usage")
        # Values after '=' are taken; a bus that is not a directory is named as such.
        for bus, says in ((self.bus.path, "no gamepad in update mode"),
                          (__file__, "is not a directory"),
                          (self.bus.path + "/none", "does not exist")):
            result = run("info", "--bus=" + bus, "--wait=0")
            self.assertIn(says, result.stderr)

    def test_package_that_cannot_be_opened_says_why(self):
        self.bus.plug()
        content, _ = record(0x1A5C, 100)
        path = self.bus.package(content)
        too_long = os.path.join(self.bus.dir.name, "f" * 300 + ".dat")
        # path, what the message says
        cases = [(path + ".missing", "No such file"),
                 (too_long, "its name (or the name of a folder on its path) is longer than the "
                            "system allows"),
                 (self.bus.dir.name, "not a regular file")]
        for package, says in cases:
            for command in (["inspect", package], ["flash", package, "--bus", self.bus.path]):
                with self.subTest(package=package[-20:], command=command[0]):
                    result = run(*command, "--yes" if command[0] == "flash" else "--json")
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(says, result.stderr)
        self.assertNotIn("CMD_BEGIN", self.bus.commands_received())

    def test_every_outcome_is_documented(self):
        names = set()
        for name in os.listdir(os.path.join(SOURCE, "cli")):
            with open(os.path.join(SOURCE, "cli", name)) as f:
                text = f.read()
            names |= set(re.findall(r'kExit\w+,\s*"(\w+)"', text))
            names |= set(re.findall(r'kUnknownOutcome = "(\w+)"', text))
        # Outcomes of a run are named where every front end words them.
        with open(os.path.join(SOURCE, "update", "OutcomeText.cpp")) as f:
            names |= set(re.findall(r'ERunOutcome::\w+,\s*"(\w+)"', f.read()))
        self.assertGreater(len(names), 15)
        helps = "".join(run(command, "--help").stdout for command in ("info", "inspect", "flash"))
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        with open(os.path.join(SOURCE, "packaging", "man", "kestrix-flash.1")) as f:
            manual = f.read().replace("\\", "")
        for where, text in (("--help", helps), ("README.md", readme), ("kestrix-flash.1", manual)):
            with self.subTest(where):
                self.assertEqual(sorted(n for n in names if n not in text), [])
                self.assertIn("model_not_supported", text)

    def test_debug_output_shows_each_step(self):
        content, _ = record(0x1A5C, 46 * 40)
        for value in (None, "0", "1"):
            with self.subTest(KESTRIX_DEBUG=value):
                self.bus.close()
                self.bus = Bus()
                # Answers lost on the way make the host send blocks again.
                self.bus.plug("--drop-percent", "10", "--seed", "2")
                env = {k: v for k, v in os.environ.items() if k != "KESTRIX_DEBUG"}
                if value is not None:
                    env["KESTRIX_DEBUG"] = value
                result = run("flash", self.bus.package(content), "--bus", self.bus.path, "--yes",
                             env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = [DEBUG_LINE.match(line) for line in result.stderr.splitlines()]
                steps = [m.group(2) for m in lines if m]
                if value != "1":
                    self.assertEqual(steps, [])
                    continue
                times = [int(m.group(1)) for m in lines if m]
                self.assertEqual(times, sorted(times))
                self.assertEqual(steps[0], "identification: model 0x1A5C")
                self.assertTrue(steps[1].startswith("begin: image of 1840 bytes for 0x00001000"))
                self.assertEqual(steps[2], "begin: accepted")
                tenths = [s for s in steps if s.startswith("blocks: ")]
                self.assertEqual([re.search(r"\((\d+) %", s).group(1) for s in tenths],
                                 [str(10 * i) for i in range(1, 11)])
                self.assertEqual(tenths[-1], "blocks: 40 of 40 acknowledged (100 %, 1840 of 1840 "
                                             "bytes)")
                self.assertTrue(any(s.endswith("sent again") for s in steps), steps)
                self.assertEqual(steps[-2:], ["finish: confirmed; restart sent",
                                              "restart: answered"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
