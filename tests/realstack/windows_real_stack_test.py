#!/usr/bin/env python3
"""The Windows programs through Windows' own HID stack (SetupAPI, hid.dll, overlapped reads,
WM_DEVICECHANGE) under Wine, on fake gamepads in a umockdev testbed: Wine's HID bus driver
(winebus) finds the fake hidraw nodes through its udev backend and gives them to the programs
as HID interfaces. Run on an X display of its own with a window manager (with-x-display.sh)."""

import fcntl
import json
import os
import subprocess
import sys
import time
import unittest

if not os.environ.get("KESTRIX_FAKE_HIDRAW"):
    print("skipped: no kestrix-fake-hidraw of a Linux build (KESTRIX_HOST_FAKE_HIDRAW)")
    sys.exit(77)

import fakehid  # noqa: E402
from fakehid import TIME_SCALE, rig  # noqa: E402

FLASH = os.environ["KESTRIX_FLASH_EXE"]
UPDATE = os.environ["KESTRIX_UPDATE_EXE"]
# A prefix of its own: made outside any testbed, with the SDL bus off so that the udev bus
# (which reads hidraw) starts.
PREFIX = os.environ.get("KESTRIX_WINEPREFIX", "/tmp/wine-kestrix") + "-hid"
CAPTION = "Kestrix Update v2.10"
WINE_ENV = {"WINEPREFIX": PREFIX, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def prepare_prefix():
    os.makedirs(os.path.dirname(PREFIX), exist_ok=True)
    with open(PREFIX + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(PREFIX, ".kestrix-hid-ready")):
            return
        env = dict(os.environ, **WINE_ENV)
        for command in (["wineboot", "-i"],
                        ["wine", "reg", "add", r"HKLM\System\CurrentControlSet\Services\winebus",
                         "/v", "Enable SDL", "/t", "REG_DWORD", "/d", "0", "/f"],
                        ["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v",
                         "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"],
                        ["wineserver", "-w"]):
            subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300, check=True)
        open(os.path.join(PREFIX, ".kestrix-hid-ready"), "w").close()


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def xdotool(*args):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10)
    return done.stdout.split() if done.returncode == 0 else []


def windows_named(title):
    pattern = "^%s$" % title.replace("(", "\\(").replace(")", "\\)").replace(".", "\\.")
    return set(xdotool("search", "--onlyvisible", "--name", pattern))


def wait_until(condition, seconds, what):
    if not rig.wait_for(condition, seconds * TIME_SCALE):
        raise AssertionError("waited %d s in vain for %s" % (seconds,
                                                            what() if callable(what) else what))


class Result:
    def __init__(self, returncode, stdout, stderr):
        self.returncode, self.stdout, self.stderr = returncode, stdout, stderr


class RealStackWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        prepare_prefix()
        # A window manager, so that keys reach the window that has the focus.
        cls.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.wm.terminate()
        cls.wm.wait(timeout=10)

    def setUp(self):
        self.work = rig.Workdir(prefix="kestrix-realstack-win-")
        os.chmod(self.work.path, 0o755)
        self.testbed = fakehid.Testbed(self.work)
        self.env = dict(self.testbed.environment(), **WINE_ENV)
        # winebus reads the devices when it starts: a server, and with it the bus, of this
        # testbed's own.
        self.wineserver("-k")
        self.wineserver("-p")

    def tearDown(self):
        try:
            self.wineserver("-k")
            self.testbed.close()
        finally:
            self.work.cleanup()

    def wineserver(self, option):
        subprocess.run(["wineserver", option], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def run_flash(self, *args, bound=90):
        """kestrix-flash.exe under Wine; its output through files, as Wine's helpers would hold
        a pipe open after it ends."""
        out, err = self.work.file("flash.out"), self.work.file("flash.err")
        with open(out, "wb") as o, open(err, "wb") as e:
            try:
                done = subprocess.run(["wine", FLASH, *args], env=self.env, stdin=subprocess.DEVNULL,
                                      stdout=o, stderr=e, timeout=bound * TIME_SCALE)
            except subprocess.TimeoutExpired:
                self.fail("kestrix-flash.exe %s did not end within %d s" % (" ".join(args), bound))
        with open(out, errors="replace") as o, open(err, errors="replace") as e:
            return Result(done.returncode, o.read(), e.read())

    def package(self, size=2000):
        content, image = rig.record(rig.UPDATE_MODE_ID, size, version=257)
        return windows_path(self.work.write("firmware.dat", content)), image

    def test_info_and_a_whole_flash(self):
        self.testbed.add("pad", "--version", "123")
        info = self.run_flash("info")
        self.assertEqual(info.returncode, 0, info.stdout + info.stderr)
        self.assertIn("Firmware:     1.23", info.stdout)
        package, image = self.package()
        result = self.run_flash("flash", package, "--yes")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(self.testbed.flash("pad"), image)

    def test_two_gamepads_and_the_one_named(self):
        self.testbed.add("a", "--version", "123")
        self.testbed.add("b", "--version", "140")
        listing = self.run_flash("info", "--json")
        self.assertEqual(listing.returncode, 0, listing.stdout + listing.stderr)
        pads = {p["version"]: p["path"] for p in json.loads(listing.stdout)["gamepads"]}
        self.assertEqual(sorted(pads), ["1.23", "1.40"])
        package, image = self.package()
        before = len(self.testbed.commands_received("a"))
        chosen = self.run_flash("flash", package, "--device", pads["1.40"], "--yes")
        self.assertEqual(chosen.returncode, 0, chosen.stdout + chosen.stderr)
        self.assertEqual(len(self.testbed.commands_received("a")), before)
        self.assertEqual(self.testbed.flash("b"), image)

    def test_unplugged_mid_transfer(self):
        self.testbed.add("pad", "--leave-after-blocks", "10")
        package, _ = self.package(3000)
        started = time.monotonic()
        result = self.run_flash("flash", package, "--yes", bound=60)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("did not complete", result.stderr)
        self.assertIsNone(rig.clear_message_problem(result.stderr), result.stderr)
        self.assertLess(time.monotonic() - started, 30 * TIME_SCALE)

    def test_window_arrival_and_update(self):
        # Wine starts its HID bus with the first program; the gamepad must arrive once the bus
        # watches for it, as a user's gamepad would, not while it starts.
        self.assertEqual(self.run_flash("info").returncode, 1)
        window = subprocess.Popen(["wine", UPDATE], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: windows_named(CAPTION), 60, "the window with the plain title")
            [main] = windows_named(CAPTION)
            self.testbed.add("pad", "--version", "123")
            identified = CAPTION + " (GamePad V1.23  rev 1)"
            wait_until(lambda: main in windows_named(identified), 30,
                       lambda: "the version in the title (the title: %r, the gamepad got %s)" %
                       (xdotool("getwindowname", main), self.testbed.commands_received("pad")))

            package, image = self.package()
            # "USB Update" takes the focus with Tab; the chooser takes the typed file name.
            xdotool("windowactivate", "--sync", main)
            xdotool("key", "--clearmodifiers", "Tab", "space")
            wait_until(lambda: xdotool("getactivewindow") not in ([], [main]), 30,
                       "the file chooser")
            xdotool("type", "--delay", "5", package)
            xdotool("key", "Return")
            wait_until(lambda: windows_named(CAPTION) - {main}, 30, "the question")
            [question] = windows_named(CAPTION) - {main}
            xdotool("windowactivate", "--sync", question)
            xdotool("key", "Return")
            wait_until(lambda: windows_named(CAPTION) - {main, question}, 90,
                       "the box at the end of the update")
            self.assertEqual(self.testbed.commands_received("pad")[-1], "CMD_RESTART")
            self.assertEqual(self.testbed.flash("pad"), image)
        finally:
            window.terminate()
            try:
                window.wait(timeout=20)
            except subprocess.TimeoutExpired:
                window.kill()
                window.wait()


if __name__ == "__main__":
    unittest.main()
