"""The fake gamepads of kestrix-fake-hidraw: a umockdev testbed with hidraw nodes, and programs
run inside it (LD_PRELOAD=libumockdev-preload.so.0) so that they reach the gamepads through the
system's own HID stack. Every wait here is bounded."""

import json
import os
import select
import subprocess
import sys
import time

FAKE = os.environ["KESTRIX_FAKE_HIDRAW"]
TIME_SCALE = float(os.environ.get("KESTRIX_TIME_SCALE", "1"))
PRELOAD = "libumockdev-preload.so.0"

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
# Only rig's packages and waits are used here; it names its programs on import.
os.environ.setdefault("KESTRIX_FLASH", "")
os.environ.setdefault("KESTRIX_EMULATOR", "")
import rig  # noqa: E402


def read_line(stream, seconds):
    """One line from a pipe, or None when none comes within `seconds`."""
    deadline = time.monotonic() + seconds
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return None
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            return None
        line += chunk
    return line.decode().rstrip("\n")


def asan_options():
    """AddressSanitizer's options for programs whose preload comes before its runtime."""
    return ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))


class Testbed:
    """kestrix-fake-hidraw as a process; gamepads are added and pulled with commands."""

    def __init__(self, work):
        self.work = work
        self.stderr_path = work.file("fake-hidraw.err")
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([FAKE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=err, env=dict(os.environ,
                                                                 ASAN_OPTIONS=asan_options()))
        first = read_line(self.process.stdout, 20 * TIME_SCALE)
        if first is None or not first.startswith("root "):
            self.close()
            raise RuntimeError("the fake hidraw testbed did not start: %r %s" %
                               (first, self.stderr()))
        self.root = first[len("root "):]

    def command(self, line, seconds=20):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        answer = read_line(self.process.stdout, seconds * TIME_SCALE)
        if answer is None or answer.startswith("error"):
            raise RuntimeError("%r: %r %s" % (line, answer, self.stderr()))
        return answer

    def add(self, name, *options):
        """Plugs a gamepad in with kestrix-gamepad-emu's options; answers its /dev path."""
        options = [*options, "--flash-out", self.flash_path(name), "--log", self.log_path(name),
                   "--log-no-time"]
        return self.command("add %s %s" % (name, " ".join(options))).split()[-1]

    def flash_path(self, name):
        return self.work.file("flash-%s.bin" % name)

    def log_path(self, name):
        return self.work.file("log-%s.jsonl" % name)

    def log(self, name):
        with open(self.log_path(name), encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def commands_received(self, name):
        return [e.get("cmd") for e in self.log(name) if e["dir"] == "in"]

    def flash(self, name):
        self.command("stop " + name)
        with open(self.flash_path(name), "rb") as f:
            return f.read()

    def environment(self, **extra):
        """The environment of a program that runs inside the testbed."""
        env = dict(os.environ, UMOCKDEV_DIR=self.root, **extra)
        env["LD_PRELOAD"] = " ".join(filter(None, [PRELOAD, os.environ.get("LD_PRELOAD")]))
        env["ASAN_OPTIONS"] = asan_options()
        return env

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.stdout.close()
            try:
                self.process.wait(timeout=20 * TIME_SCALE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise RuntimeError("the fake hidraw testbed did not end")
        if self.process.returncode != 0:
            raise RuntimeError("the fake hidraw testbed ended with %r: %s" %
                               (self.process.returncode, self.stderr()))
