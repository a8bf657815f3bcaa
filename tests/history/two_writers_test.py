#!/usr/bin/env python3
"""Two processes append to one history at once, across several rotations: every line of both
files is whole JSON, each writer's lines keep their order, and no rotation lost the newest file."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

WRITER = os.environ.get("KESTRIX_HISTORY_WRITER", "")
RUN = os.environ.get("KESTRIX_RUN", "")


class TwoWriters(unittest.TestCase):
    def test_lines_never_interleave(self):
        count, pad = 400, 6000  # about 2.4 MB each: the file rotates several times
        with tempfile.TemporaryDirectory() as folder:
            # Under Wine the folder is named through its drive for the whole file system.
            command = [RUN, WRITER, "Z:" + folder] if RUN else [WRITER, folder]
            writers = [subprocess.Popen(command + [name, str(count), str(pad)])
                       for name in ("a", "b")]
            for writer in writers:
                self.assertEqual(writer.wait(timeout=300), 0)
            lines = []
            for name in ("history.jsonl.1", "history.jsonl"):
                with open(os.path.join(folder, name), "rb") as f:
                    content = f.read()
                self.assertTrue(content.endswith(b"\n"), name)
                lines += content.decode("utf-8").splitlines()
            self.assertFalse(os.path.exists(os.path.join(folder, "history.jsonl.2")))
            seen = {"a": [], "b": []}
            for line in lines:
                record = json.loads(line)  # a line mixed with another's would not parse
                self.assertEqual(len(record["pad"]), pad)
                seen[record["writer"]].append(record["sequence"])
            for name, sequence in seen.items():
                self.assertEqual(sequence, sorted(sequence), name)
                self.assertEqual(len(sequence), len(set(sequence)), name)
            # The two files hold more than one rotation's worth: a rotation done twice over
            # would have thrown the newer file away.
            self.assertGreater(sum(len(line) + 1 for line in lines), 1 << 20)
            self.assertIn(count - 1, seen["a"] + seen["b"])


if __name__ == "__main__":
    if not WRITER:
        sys.exit("KESTRIX_HISTORY_WRITER names the writer program")
    unittest.main(verbosity=2)
