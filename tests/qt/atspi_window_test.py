#!/usr/bin/env python3
"""Reads the running update window through AT-SPI, as a screen reader does.

    atspi_window_test.py DEMO_PROGRAM

Runs on an X display with an accessibility bus (scripts/with-x-display.sh and
scripts/with-accessibility-bus.sh). Starts the demo with two emulated gamepads (so that the
window shows a notice) and lets it update the first one, slowly enough to watch; meanwhile it
finds the push button "USB Update" and its state, the progress bar and its value, the
instruction text, the notice and, at the end, the success label. Every wait is bounded.
"""

import os
import signal
import subprocess
import sys
import time

try:
    import pyatspi
    from gi.repository import Atspi
except ImportError as error:
    sys.exit(f"atspi_window_test: pyatspi is missing (Debian package python3-pyatspi): {error}")

APP_NAME = "kestrix-update-demo"
INSTRUCTIONS_START = "1. Move the mode switch to 'D'."
NOTICE_START = "Several gamepads are in update mode"
WAIT_S = 60


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=WAIT_S, interval=0.05):
    """The first true answer of probe(), or Failure after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            answer = probe()
        except Failure:
            raise
        except Exception:  # an object that went away while being read: read again
            answer = None
        if answer:
            return answer
        if time.monotonic() > deadline:
            raise Failure(f"not found within {timeout} s: {what}")
        time.sleep(interval)


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == APP_NAME:
            # Read each property anew: the values change while the test watches them.
            app.set_cache_mask(Atspi.Cache.NONE)
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(app, role, name_start):
    for node in descendants(app):
        if node.getRole() == role and node.name.startswith(name_start):
            return node
    return None


def states(node):
    return node.getState()


def showing(node):
    return states(node).contains(pyatspi.STATE_SHOWING)


def enabled(node):
    return states(node).contains(pyatspi.STATE_ENABLED)


def check(condition, message):
    if not condition:
        raise Failure(message)


def read_window(app, demo):
    button = wait_for('push button "USB Update"',
                      lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "USB Update"))
    check(button.name == "USB Update", f"the button is named {button.name!r}")
    check(states(button).contains(pyatspi.STATE_FOCUSABLE), "the button cannot take the focus")
    check(button.description, "the button has no description")

    bar = wait_for("progress bar", lambda: find(app, pyatspi.ROLE_PROGRESS_BAR, ""))
    check(bar.name == "Update progress", f"the progress bar is named {bar.name!r}")
    value = bar.queryValue()
    check(value.minimumValue == 0 and value.maximumValue == 100,
          f"the progress range is {value.minimumValue} to {value.maximumValue}")

    instructions = wait_for("instruction text",
                            lambda: find(app, pyatspi.ROLE_LABEL, INSTRUCTIONS_START))
    paragraphs = instructions.name.split("\n\n")
    check(len(paragraphs) == 3, f"the instructions read {instructions.name!r}")

    notice = wait_for("the notice of several gamepads",
                      lambda: find(app, pyatspi.ROLE_ALERT, NOTICE_START))
    check(showing(notice), "the notice is not showing")

    # The update: the bar advances while the button is unavailable.
    seen = []
    button_during_run = []

    def watch_run():
        if demo.poll() is not None:
            raise Failure(f"the demo ended early with {demo.returncode}")
        position = bar.queryValue().currentValue
        if 0 < position < 100:
            seen.append(position)
            button_during_run.append(enabled(button))
        return len(seen) >= 3 and seen[-1] > seen[0]

    wait_for("the progress bar advancing during the update", watch_run, interval=0.02)
    check(seen == sorted(seen), f"the progress went back: {seen}")
    check(not any(button_during_run), "the button was available during the update")

    success = wait_for(
        "the success label showing",
        lambda: (lambda label: label if label is not None and showing(label) else None)(
            find(app, pyatspi.ROLE_ALERT, "Firmware upgraded!")))
    check(success.name == "Firmware upgraded!", f"the success label reads {success.name!r}")
    wait_for("the button available again after the update", lambda: enabled(button))
    print(f"atspi_window_test: button, progress {seen[0]:.0f}..{seen[-1]:.0f}, instructions, "
          "notice and success label read")


def dump_bus():
    """What the accessibility bus shows, for the reader of a failure."""
    try:
        for app in pyatspi.Registry.getDesktop(0):
            print(f"  application {app.name!r}", file=sys.stderr)
            if app.name != APP_NAME:
                continue
            for node in descendants(app):
                state_names = [pyatspi.stateToString(s) for s in node.getState().getStates()]
                print(f"    {node.getRoleName()} {node.name[:60]!r} {' '.join(state_names)}",
                      file=sys.stderr)
    except Exception as error:  # the bus itself may be what failed
        print(f"  the accessibility bus cannot be read: {error}", file=sys.stderr)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    demo = subprocess.Popen([sys.argv[1], "--gamepads", "2", "--autoplay", "--latency-ms", "5"],
                            env=env)
    try:
        def demo_on_the_bus():
            if demo.poll() is not None:
                raise Failure(f"the demo ended with {demo.returncode} before it appeared")
            return find_application()

        app = wait_for(f"the application {APP_NAME} on the accessibility bus", demo_on_the_bus)
        read_window(app, demo)
    except Failure as failure:
        print(f"atspi_window_test: {failure}", file=sys.stderr)
        dump_bus()
        return 1
    finally:
        if demo.poll() is None:
            demo.send_signal(signal.SIGTERM)
            try:
                demo.wait(timeout=30)
            except subprocess.TimeoutExpired:
                demo.kill()
                demo.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
