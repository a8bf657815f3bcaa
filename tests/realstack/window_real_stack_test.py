#!/usr/bin/env python3
"""The real window, kestrix-update, through the system's own HID stack on a fake gamepad in a
umockdev testbed, on an X display of its own with a window manager (run by with-x-display.sh):
the gamepad plugged in after start shows its version in the title, a whole update through the
window ends with the success box, and the gamepad's leaving puts the plain title back."""

import os
import subprocess
import sys
import time
import unittest

import fakehid
from fakehid import TIME_SCALE, rig

UPDATE = os.environ["KESTRIX_UPDATE"]
CAPTION = "Kestrix Update v2.10"


def xdotool(*args):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10)
    return done.stdout.split() if done.returncode == 0 else []


def windows_named(title):
    """The visible windows whose title is exactly `title`."""
    found = xdotool("search", "--onlyvisible", "--name", "^%s$" % title.replace("(", "\\(")
                    .replace(")", "\\)").replace(".", "\\."))
    return set(found)


def visible_windows():
    """Every visible window with a name, as {id: name}."""
    names = {}
    for window in xdotool("search", "--onlyvisible", "--name", "."):
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                              text=True, timeout=10).stdout.strip()
        names[window] = name
    return names


def wait_until(condition, seconds, what):
    if not rig.wait_for(condition, seconds * TIME_SCALE):
        raise AssertionError("waited %d s in vain for %s; visible windows %s, active %s" %
                             (seconds, what, visible_windows(), xdotool("getactivewindow")))


class RealStackWindow(unittest.TestCase):
    def setUp(self):
        self.work = rig.Workdir(prefix="kestrix-realstack-ui-")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.testbed = fakehid.Testbed(self.work)
        self.window_err = self.work.file("window.err")
        with open(self.window_err, "wb") as err:
            self.window = subprocess.Popen([UPDATE], stdout=subprocess.DEVNULL, stderr=err,
                                           env=self.testbed.environment(QT_QPA_PLATFORM="xcb"))

    def tearDown(self):
        # What the window said, for a failure's report (ctest shows it only then).
        with open(self.window_err, errors="replace") as err:
            said = err.read().strip()
        if said:
            print("kestrix-update said:\n" + said, file=sys.stderr)
        try:
            for process in (self.window, self.wm):
                if process.poll() is None:
                    process.terminate()
                    try:
                        process.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()
            self.testbed.close()
        finally:
            self.work.cleanup()

    def press(self, window, *keys):
        xdotool("windowactivate", "--sync", window)
        if keys:
            xdotool("key", "--clearmodifiers", *keys)

    def open_chooser(self, main):
        before = set(visible_windows())
        for _ in range(5):
            self.press(main, "Tab", "space")
            if rig.wait_for(lambda: set(visible_windows()) - before, 4 * TIME_SCALE):
                break
        wait_until(lambda: set(visible_windows()) - before, 10, "the file chooser")
        new = set(visible_windows()) - before
        active = xdotool("getactivewindow")
        return active[0] if active and active[0] in new else sorted(new)[0]

    def test_arrival_update_and_removal(self):
        wait_until(lambda: windows_named(CAPTION), 30, "the window with the plain title")
        [main] = windows_named(CAPTION)

        self.testbed.add("pad", "--version", "123")
        identified = CAPTION + " (GamePad V1.23  rev 1)"
        wait_until(lambda: main in windows_named(identified), 20, "the version in the title")

        ours, image = rig.record(rig.UPDATE_MODE_ID, 2000, version=257)
        package = self.work.write("firmware.dat", ours)
        # Tab gives "USB Update", the only control that takes the focus, the focus; the chooser
        # takes the file name typed into it. Keys sent before the window manager has given the
        # window the focus are lost, so they are sent again while no other window has come.
        chooser = self.open_chooser(main)
        self.press(chooser)
        xdotool("type", "--delay", "5", package)
        xdotool("key", "Return")
        # The question with the new and the current version; its default button is OK.
        wait_until(lambda: (windows_named(CAPTION) - {main}) and chooser not in
                   xdotool("search", "--onlyvisible", "--name", "."), 20, "the question")
        [question] = windows_named(CAPTION) - {main}
        self.press(question, "Return")
        # The success box comes after the transfer, when the gamepad has taken the image.
        wait_until(lambda: windows_named(CAPTION) - {main, question}, 60,
                   "the box at the end of the update")
        [box] = windows_named(CAPTION) - {main, question}
        self.assertIn("CMD_FINISH", self.testbed.commands_received("pad"))
        self.assertEqual(self.testbed.commands_received("pad")[-1], "CMD_RESTART")
        self.press(box, "Return")
        wait_until(lambda: box not in windows_named(CAPTION), 10, "the box to close")

        # The gamepad comes back from its restart on a new node: the title shows its new version.
        wait_until(lambda: main in windows_named(CAPTION + " (GamePad V2.57  rev 1)"), 20,
                   "the new version in the title")
        # Stopped, the gamepad leaves: the plain title.
        self.assertEqual(self.testbed.flash("pad"), image)
        wait_until(lambda: main in windows_named(CAPTION), 20, "the plain title after removal")
        self.assertIsNone(self.window.poll(), "the window ended")


if __name__ == "__main__":
    unittest.main()
