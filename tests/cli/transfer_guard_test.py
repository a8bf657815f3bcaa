#!/usr/bin/env python3
"""kestrix-flash holds logind's inhibitor lock while it sends an image, against a mock logind
on a private system bus (python3-dbusmock's logind template)."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dbus

from cli_test import Bus, Flash, record

WHY = ("A firmware update is being written to the gamepad. Interrupting it may leave the gamepad "
       "without working firmware.")


def wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class PrivateSystemBus:
    """A bus daemon of our own that stands in for the system bus, optionally with a mock logind."""

    def __init__(self, with_logind):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.logind = None
        self.manager = None
        if with_logind:
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
            self.logind = subprocess.Popen([sys.executable, "-m", "dbusmock", "--template", "logind"],
                                           env=env, stdout=subprocess.DEVNULL)
            bus = dbus.bus.BusConnection(self.address)
            if not wait_for(lambda: bus.name_has_owner("org.freedesktop.login1")):
                raise RuntimeError("the mock logind did not come up")
            self.manager = dbus.Interface(bus.get_object("org.freedesktop.login1",
                                                         "/org/freedesktop/login1"),
                                          "org.freedesktop.login1.Manager")

    def inhibitors(self):
        return [tuple(str(field) for field in entry[:4]) for entry in self.manager.ListInhibitors()]

    def close(self):
        for process in (self.logind, self.daemon):
            if process is not None:
                process.terminate()
                process.wait(timeout=10)
        self.daemon.stdout.close()


class TransferGuardTest(unittest.TestCase):
    def setUp(self):
        self.bus = Bus()
        self.bus.plug("--latency-ms", "5", "--restart-into", "update")
        content, self.image = record(0x1A5C, 46 * 120)
        self.path = self.bus.package(content)
        self.system = None

    def tearDown(self):
        if self.system:
            self.system.close()
        self.bus.close()

    def flash(self, system_bus, during=None):
        """Flashes with DBUS_SYSTEM_BUS_ADDRESS at `system_bus`; `during(process)` runs once the
        transfer has reported progress. Answers the final JSON line."""
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=system_bus)
        # --wait: the gamepad is away for a moment after each restart, and comes back with the
        # image that the next run sends again.
        flash = Flash("flash", self.path, "--bus", self.bus.path, "--yes", "--json", "--wait", "10",
                      "--allow-reinstall", env=env)
        if during:
            flash.expect_event("progress")
            during(flash.process)
        _, out, _ = flash.finish()
        return json.loads(out.splitlines()[-1])

    def test_the_lock_is_held_during_the_transfer_only(self):
        self.system = PrivateSystemBus(with_logind=True)
        seen = []
        # (what happens during the transfer, the outcome)
        cases = [(lambda process: None, "succeeded"),
                 (lambda process: process.send_signal(signal.SIGINT), "stopped")]
        for action, outcome in cases:
            with self.subTest(outcome=outcome):
                self.assertEqual(self.system.inhibitors(), [])

                def during(process):
                    seen.append(self.system.inhibitors())
                    action(process)

                result = self.flash(self.system.address, during)
                self.assertEqual(result["outcome"], outcome)
                self.assertEqual(seen.pop(), [("sleep:shutdown", "Kestrix Update", WHY, "block")])
                self.assertTrue(wait_for(lambda: self.system.inhibitors() == []),
                                self.system.inhibitors())

    def test_no_logind_and_no_bus_are_no_error(self):
        cases = [("no bus", lambda: "unix:path=" + os.path.join(self.bus.dir.name, "no-bus")),
                 ("a bus without logind", lambda: PrivateSystemBus(with_logind=False))]
        for name, make in cases:
            with self.subTest(name):
                made = make()
                address = made if isinstance(made, str) else made.address
                try:
                    self.assertEqual(self.flash(address)["outcome"], "succeeded")
                finally:
                    if not isinstance(made, str):
                        made.close()
        self.bus.process.send_signal(signal.SIGTERM)
        self.bus.process.wait(timeout=10)
        with open(self.bus.flash_out, "rb") as f:
            self.assertEqual(f.read(), self.image)


if __name__ == "__main__":
    unittest.main()
