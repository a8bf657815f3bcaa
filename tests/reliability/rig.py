"""What the reliability tests share: packages, an emulated gamepad process on a private bus,
and kestrix-flash runs with a bound on their time."""

import json
import os
import signal
import struct
import subprocess
import tempfile
import time

FLASH = os.environ["KESTRIX_FLASH"]
EMULATOR = os.environ["KESTRIX_EMULATOR"]
# Sanitized builds run several times slower; every bound is multiplied by this.
TIME_SCALE = float(os.environ.get("KESTRIX_TIME_SCALE", "1"))

UPDATE_MODE_ID = 0x1A5C
HEADER = struct.Struct("<HHIII12x")


def image_bytes(size, seed=1):
    """Made-up image content; different seeds give different bytes."""
    x = (seed * 2654435761 + 12345) & 0xFFFFFFFF
    out = bytearray(size)
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def record(product, size, version=257, beta=0, start=0x1000, seed=1, claimed=None):
    """One package record: (header + image, image). `claimed` lets the header lie about the size."""
    image = image_bytes(size, seed)
    header = HEADER.pack(version, beta, start, size if claimed is None else claimed, product)
    return header + image, image


def sanitizer_report(text):
    """The first line of a sanitizer report in `text`, or None."""
    for line in text.splitlines():
        if "Sanitizer" in line or "runtime error:" in line:
            return line.strip()
    return None


def error_lines(stderr):
    return [line for line in stderr.splitlines() if line.startswith("kestrix-flash: ")]


def clear_message_problem(stderr):
    """None when stderr ends a failure with one clear line, else what is wrong with it."""
    errors = error_lines(stderr)
    if len(errors) != 1:
        return "%d error lines on stderr" % len(errors)
    text = errors[0][len("kestrix-flash: "):]
    if len(text) < 20 or len(text) > 240 or not text.endswith("."):
        return "unclear message: %r" % text
    return None


class Workdir:
    """A temporary directory with a bus directory in it."""

    def __init__(self, prefix="kr-"):
        self._dir = tempfile.TemporaryDirectory(prefix=prefix)
        self.path = self._dir.name
        self.bus = os.path.join(self.path, "bus")
        os.mkdir(self.bus)
        # An update history of the test's own, untouched by the other tests' updates.
        os.environ["XDG_STATE_HOME"] = os.path.join(self.path, "state")

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, content):
        path = self.file(name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def cleanup(self):
        self._dir.cleanup()


def socket_present(bus, product):
    prefix = "6e3b-%04x-" % product
    return any(n.startswith(prefix) and n.endswith(".sock") for n in os.listdir(bus))


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


class Gamepad:
    """kestrix-gamepad-emu as a process on the work directory's bus, with a flash file and a log."""

    def __init__(self, work, *options, log_times=True, name="pad"):
        self.work = work
        self.flash_out = work.file("flash-%s.bin" % name)
        self.log_path = work.file("emu-%s.jsonl" % name)
        self.stderr_path = work.file("emu-%s.err" % name)
        args = [EMULATOR, "--bus", work.bus, "--name", name, "--flash-out", self.flash_out,
                "--log", self.log_path, *options]
        if not log_times:
            args.append("--log-no-time")
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=err)
        if not wait_for(lambda: socket_present(work.bus, UPDATE_MODE_ID) or
                        self.process.poll() is not None, 20 * TIME_SCALE) or \
                self.process.poll() is not None:
            self.stop()
            raise RuntimeError("the emulated gamepad did not appear on the bus: " + self.stderr())

    def stop(self):
        """SIGTERM and wait; answers the exit status (negative: killed by a signal)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20 * TIME_SCALE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                return "hang"
        return self.process.returncode

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def flash(self):
        with open(self.flash_out, "rb") as f:
            return f.read()

    def log(self):
        with open(self.log_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def commands_received(self):
        return [e.get("cmd") for e in self.log() if e["dir"] == "in"]

    def taken_version_word(self):
        """The version word of the last CMD_FINISH the boot loader accepted, or None."""
        word = None
        for entry in self.log():
            if entry["dir"] == "in" and entry.get("cmd") == "CMD_FINISH" and "note" not in entry:
                report = bytes.fromhex(entry["hex"])
                word = struct.unpack_from("<I", report, 1 + 17 + 4)[0]
        return word


class Result:
    def __init__(self, returncode, stdout, stderr, seconds):
        self.returncode = returncode  # None: killed after its bound
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds

    def json_lines(self):
        events = []
        for line in self.stdout.splitlines():
            try:
                events.append(json.loads(line))
            except ValueError:
                pass
        return events

    def outcome(self):
        results = [e for e in self.json_lines() if e.get("event") == "result"]
        return results[-1] if results else None


def run(args, bound, prefix=()):
    """Runs kestrix-flash with `args`; killed after `bound` seconds (already scaled)."""
    started = time.monotonic()
    try:
        done = subprocess.run([*prefix, FLASH, *args], capture_output=True, text=True,
                              timeout=bound, stdin=subprocess.DEVNULL)
        return Result(done.returncode, done.stdout, done.stderr, time.monotonic() - started)
    except subprocess.TimeoutExpired as expired:
        def text(b):
            return b.decode(errors="replace") if isinstance(b, bytes) else (b or "")
        return Result(None, text(expired.stdout), text(expired.stderr),
                      time.monotonic() - started)
