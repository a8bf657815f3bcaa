#!/usr/bin/env python3
"""Signed packages and the administrator's policy on the command line (KESTRIX_POLICY_DIR): what
inspect and info say, and flash and flash --all refusing what the policy or a signature refuses,
sending nothing. Keys and signatures are made here with the minisign tool."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import Bus, record, run  # noqa: E402


def minisign(*args):
    subprocess.run(["minisign", *args], check=True, capture_output=True, stdin=subprocess.DEVNULL)


class SignatureTest(unittest.TestCase):
    def setUp(self):
        self.bus = Bus()
        self.keys = tempfile.TemporaryDirectory(prefix="kestrix-keys-")
        self.policy = os.path.join(self.keys.name, "policy")
        os.makedirs(os.path.join(self.policy, "trusted-keys"))
        for name in ("vendor", "stranger"):
            minisign("-G", "-W", "-p", os.path.join(self.keys.name, name + ".pub"),
                     "-s", os.path.join(self.keys.name, name + ".key"))
        with open(os.path.join(self.keys.name, "vendor.pub")) as f:
            key = f.read().split("\n", 1)[1]
        with open(os.path.join(self.policy, "trusted-keys", "vendor.pub"), "w") as f:
            f.write("untrusted comment: Example Corp. IT\n" + key)
        self.env = dict(os.environ, KESTRIX_POLICY_DIR=self.policy)
        self.env.pop("KESTRIX_NO_HISTORY", None)  # the history records the signature

    def tearDown(self):
        self.bus.close()
        self.keys.cleanup()

    def package(self, signer=None, legacy=False, tamper=False):
        path = self.bus.package(record(0x1A5C, 46 * 10)[0])
        if os.path.exists(path + ".minisig"):
            os.remove(path + ".minisig")
        if signer:
            minisign("-S", *(["-l"] if legacy else []), "-s",
                     os.path.join(self.keys.name, signer + ".key"), "-m", path)
        if tamper:
            with open(path, "r+b") as f:
                f.seek(100)
                f.write(b"\xff")
        return path

    def set_policy(self, text):
        with open(os.path.join(self.policy, "policy.conf"), "w") as f:
            f.write(text)

    def test_inspect_names_the_signature(self):
        for signer, legacy, tamper, state in (("vendor", False, False, "signed"),
                                              ("vendor", True, False, "signed"),
                                              (None, False, False, "not_signed"),
                                              ("stranger", False, False, "untrusted"),
                                              ("vendor", False, True, "bad")):
            with self.subTest(signer=signer, legacy=legacy, tamper=tamper):
                path = self.package(signer, legacy, tamper)
                result = run("inspect", path, "--json", env=self.env)
                signature = json.loads(result.stdout.splitlines()[-1])["signature"]
                self.assertEqual(signature["state"], state)
                self.assertEqual(signature["signer"],
                                 "Example Corp. IT" if state == "signed" else None)
                self.assertEqual(len(signature["sha256"]), 64)
        text = run("inspect", self.package("vendor"), env=self.env).stdout
        self.assertIn("Signature: Signed by Example Corp. IT.", text)

    def test_flash_refuses_what_the_policy_or_the_signature_refuses(self):
        # policy.conf, how the package is signed, the outcome and what the message names
        rows = [("", None, False, "succeeded", ""),
                ("", "vendor", True, "bad_signature", "does not match"),
                ("require_signature = true\n", None, False, "not_signed", "require_signature in"),
                ("require_signature = true\n", "stranger", False, "untrusted_signature",
                 "require_signature in"),
                ("require_signature = true\n", "vendor", False, "succeeded", ""),
                ("approved_sha256 = " + "0" * 64 + "\n", "vendor", False, "not_approved",
                 "approved_sha256 in"),
                ("require_signatures = true\n", "vendor", False, "policy_unusable",
                 "policy.conf, line 1"),
                ]
        for text, signer, tamper, outcome, says in rows:
            with self.subTest(policy=text, signer=signer, tamper=tamper):
                self.bus.close()
                self.bus = Bus()
                self.bus.plug()
                self.set_policy(text)
                path = self.package(signer, tamper=tamper)
                # The history of this bus's own test folder.
                env = dict(self.env, XDG_STATE_HOME=os.environ["XDG_STATE_HOME"])
                result = run("flash", path, "--bus", self.bus.path, "--yes", "--json", env=env)
                final = json.loads(result.stdout.splitlines()[-1])
                self.assertEqual(final["outcome"], outcome, result.stderr)
                self.assertEqual(result.returncode, 0 if outcome == "succeeded" else 2)
                self.assertIn(says, final.get("message", ""))
                if outcome != "policy_unusable":
                    self.assertEqual("CMD_BEGIN" in self.bus.commands_received(),
                                     outcome == "succeeded")
                if outcome == "succeeded":
                    state = "signed" if signer else "not_signed"
                    self.assertEqual(final["signature"]["state"], state)
                    history = os.path.join(os.environ["XDG_STATE_HOME"], "kestrix-update",
                                           "history.jsonl")
                    with open(history) as f:
                        begins = [json.loads(l) for l in f if '"begin"' in l]
                    self.assertEqual(begins[-1]["signature"], state)

    def test_all_skips_the_gamepads_the_policy_refuses_and_info_names_it(self):
        self.set_policy("require_signature = true\n")
        self.bus.plug(name="a")
        result = run("flash", self.package(None), "--all", "--bus", self.bus.path, "--yes",
                     "--json", env=self.env)
        self.assertEqual(result.returncode, 2, result.stderr)
        plan = [json.loads(l) for l in result.stdout.splitlines() if '"plan"' in l][0]
        self.assertEqual(plan["gamepads"][0]["skipped"], "not_signed")
        self.assertNotIn("CMD_BEGIN", self.bus.commands_received("a"))
        info = json.loads(run("info", "--bus", self.bus.path, "--json", env=self.env)
                          .stdout.splitlines()[-1])["policy"]
        self.assertTrue(info["require_signature"])
        self.assertEqual([k["name"] for k in info["trusted_keys"]], ["Example Corp. IT"])
        self.assertIn("require_signature = true",
                      run("info", "--bus", self.bus.path, env=self.env).stdout)


if __name__ == "__main__":
    unittest.main()
