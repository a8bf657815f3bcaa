#!/usr/bin/env python3
"""The shell scripts' checks cannot fail by chance, and their job count can be chosen.

Under `set -o pipefail` a pipeline fails when any command in it fails, and a reader that stops
early (`grep -q`, `head`) ends the writer before it, when it writes on, with SIGPIPE: the check
then fails on a busy machine and passes on a quiet one. Every build and test runs as many jobs
as `scripts/build-jobs.sh` says.
"""
import os
import pathlib
import re
import subprocess
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
# A pipe into a reader that may stop before the writer has written everything.
EARLY_READER = re.compile(r"\|\s*(grep\s+-\w*[qmlL]|head\b|sed\s+(-n\s+)?['\"]?\d*q)")
NPROC = re.compile(r"\bnproc\b")


def shell_scripts():
    for path in sorted(ROOT.rglob("*.sh")):
        relative = path.relative_to(ROOT)
        if relative.parts[0].startswith("build") or relative.parts[0] == ".git":
            continue
        yield relative, path.read_text(encoding="utf-8")


def code_lines(text):
    for number, line in enumerate(text.splitlines(), 1):
        if not line.lstrip().startswith("#"):
            yield number, line


class PipelinesTest(unittest.TestCase):
    def test_no_pipe_under_pipefail_ends_in_a_reader_that_stops_early(self):
        found = []
        for relative, text in shell_scripts():
            if "pipefail" not in text:
                continue
            found += ["%s:%d: %s" % (relative, number, line.strip())
                      for number, line in code_lines(text) if EARLY_READER.search(line)]
        self.assertEqual(found, [], "pipes whose reader may stop early:\n" + "\n".join(found))


class BuildJobsTest(unittest.TestCase):
    def jobs(self, **environment):
        env = {k: v for k, v in os.environ.items()
               if k not in ("KESTRIX_JOBS", "CMAKE_BUILD_PARALLEL_LEVEL")}
        env.update(environment)
        return subprocess.run(["bash", "-c", "source scripts/build-jobs.sh && build_jobs"],
                              cwd=ROOT, env=env, capture_output=True, text=True)

    def test_the_override_wins_and_a_wrong_one_is_refused(self):
        processors = str(os.cpu_count())
        cases = [
            ({}, processors),
            ({"KESTRIX_JOBS": "3"}, "3"),
            ({"CMAKE_BUILD_PARALLEL_LEVEL": "2"}, "2"),
            ({"KESTRIX_JOBS": "5", "CMAKE_BUILD_PARALLEL_LEVEL": "2"}, "5"),
        ]
        for environment, expected in cases:
            with self.subTest(environment=environment):
                result = self.jobs(**environment)
                self.assertEqual((result.returncode, result.stdout.strip()), (0, expected))
        for wrong in ("0", "four", "-j4"):
            with self.subTest(wrong=wrong):
                result = self.jobs(KESTRIX_JOBS=wrong)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(wrong, result.stderr)

    def test_no_script_counts_the_processors_itself(self):
        found = ["%s:%d" % (relative, number)
                 for relative, text in shell_scripts()
                 if relative != pathlib.Path("scripts/build-jobs.sh")
                 for number, line in code_lines(text) if NPROC.search(line)]
        self.assertEqual(found, [], "scripts that run $(nproc) jobs whatever was asked")


if __name__ == "__main__":
    unittest.main()
