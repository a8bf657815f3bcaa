#!/usr/bin/env python3
"""kestrix-flash end to end against the emulated gamepad on a temporary virtual HID bus."""

import json
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

FLASH = os.environ["KESTRIX_FLASH"]
EMULATOR = os.environ["KESTRIX_EMULATOR"]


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


def run(*args, timeout=60):
    return subprocess.run([FLASH, *args], capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


class CliTest(unittest.TestCase):
    def setUp(self):
        self.bus = Bus()

    def tearDown(self):
        self.bus.close()

    def flash_with_signal_at_progress(self, path, signum, timeout):
        """Flashes with --json and sends `signum` once the transfer reports progress."""
        process = subprocess.Popen([FLASH, "flash", path, "--bus", self.bus.path, "--yes", "--json"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in process.stdout:
            if json.loads(line).get("event") == "progress":
                process.send_signal(signum)
                break
        out, err = process.communicate(timeout=timeout)
        return process, out, err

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

        waiting = subprocess.Popen([FLASH, "info", "--bus", self.bus.path, "--wait", "30", "--json"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(0.5)
        self.bus.plug()
        out, err = waiting.communicate(timeout=30)
        self.assertEqual(waiting.returncode, 0, err)
        self.assertTrue(json.loads(out)["gamepads"][0]["identified"])

    def test_gamepad_that_does_not_answer(self):
        self.bus.plug("--no-identify")
        result = run("info", "--bus", self.bus.path)
        self.assertEqual(result.returncode, 1)
        self.assertIn("did not answer", result.stderr)

    def test_flash_with_json_progress(self):
        self.bus.plug()
        content, image = record(0x1A5C, 3001, version=310, beta=4)
        other, _ = record(0x1A41, 100)
        path = self.bus.package(other + content)
        result = run("flash", path, "--bus", self.bus.path, "--yes", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        events = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(events[0], {"event": "confirm",
                                     "text": "New firmware 3.10 beta4 and current is 1.23"})
        percents = [e["percent"] for e in events if e["event"] == "progress"]
        self.assertEqual(percents, sorted(percents))
        self.assertEqual(percents[-1], 100)
        self.assertEqual(events[-1]["outcome"], "succeeded")
        self.assertEqual(events[-1]["exit_code"], 0)
        self.assertIn("Do not unplug", result.stderr)
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)
        with open(self.bus.flash_out, "rb") as f:
            self.assertEqual(f.read(), image)

    def test_flash_failures(self):
        content, _ = record(0x1A5C, 500)
        cases = [
            ("wrong model", record(0x1B61, 500)[0], [], 2, "no firmware for this gamepad model"),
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
        process, out, err = self.flash_with_signal_at_progress(path, signal.SIGINT, 30)
        self.assertEqual(process.returncode, 1, err)
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "stopped")
        self.assertIn("run the update again", err)

    def test_cancel_at_the_prompt(self):
        self.bus.plug()
        content, _ = record(0x1A5C, 100)
        path = self.bus.package(content)
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(FLASH, [FLASH, "flash", path, "--bus", self.bus.path])
        output = b""
        deadline = time.monotonic() + 30
        while b"[y/N]" not in output and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.5)[0]:
                output += os.read(fd, 1024)
        self.assertIn(b"New firmware 2.57 and current is 1.23", output)
        os.write(fd, b"n\n")
        while True:
            try:
                chunk = os.read(fd, 1024)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 3, output.decode(errors="replace"))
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

    def test_failures_are_named_in_json(self):
        content, _ = record(0x1A5C, 100)
        # options of the gamepad (None: none plugged), outcome, exit code
        cases = [(None, "not_found", 1), (["--no-identify"], "not_answering", 1)]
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

    def test_output_that_cannot_be_written(self):
        self.bus.plug("--latency-ms", "1")
        content, image = record(0x1A5C, 46 * 100)
        path = self.bus.package(content)
        # A reader that takes one line and goes: the transfer must still complete.
        process = subprocess.Popen([FLASH, "flash", path, "--bus", self.bus.path, "--yes", "--json"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.readline()
        process.stdout.close()
        err = process.stderr.read().decode()
        process.stderr.close()
        self.assertEqual(process.wait(timeout=60), 1, err)
        self.assertIn("could not write to standard output (Broken pipe)", err)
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
        process, out, err = self.flash_with_signal_at_progress(path, signal.SIGHUP, 60)
        self.assertEqual(process.returncode, 0, err)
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
        process = subprocess.Popen([FLASH, "flash", path, "--bus", self.bus.path, "--yes", "--json"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if not select.select([process.stdout], [], [], 1)[0]:
                continue
            line = process.stdout.readline()
            if not line or json.loads(line).get("event") == "progress":
                break
        os.truncate(path, 1000)
        out, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 0, err)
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
        self.assertEqual(events[0]["text"], "New firmware 3.10 and current is 1.50")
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
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(FLASH, [FLASH, "flash", path, "--bus", self.bus.path])
        shown = read_until(fd, b"[y/N]")
        self.assertIn(b"New firmware 2.57", shown)
        self.bus.package(record(0x1A5C, 100, version=999)[0])
        os.write(fd, b"y\n")
        output = read_until(fd, None)
        deadline = time.monotonic() + 30
        done, status = os.waitpid(pid, os.WNOHANG)
        while not done and time.monotonic() < deadline:
            time.sleep(0.05)
            done, status = os.waitpid(pid, os.WNOHANG)
        if not done:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(fd)
        self.assertTrue(done, output)
        self.assertEqual(os.waitstatus_to_exitcode(status), 2, output)
        self.assertIn(b"changed after the update was confirmed", output)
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
        self.bus.plug("--latency-ms", "3")
        content, _ = record(0x1A5C, 46 * 300)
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
                _, status = os.waitpid(pid, 0)
                text = output.decode(errors="replace")
                self.assertEqual(os.waitstatus_to_exitcode(status), code, text)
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
        # A usage error still gives the JSON result line that a script waits for.
        usage = run("inspect", "--json", "--frobnicate")
        self.assertEqual(json.loads(usage.stdout)["outcome"], "usage")
        # Values after '=' are taken; a bus that is not a directory is named as such.
        for bus, says in ((self.bus.path, "no gamepad in update mode"),
                          (__file__, "is not a directory"),
                          (self.bus.path + "/none", "does not exist")):
            result = run("info", "--bus=" + bus, "--wait=0")
            self.assertIn(says, result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
