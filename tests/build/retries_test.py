#!/usr/bin/env python3
"""The retry check on ctest logs made here: it names each test that passed only on its second run,
lets a first run pass for LeakSanitizer's tracer crash at exit, and fails on any other first failure.

Usage: retries_test.py CHECKER
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = None

RULE = "-" * 58


def run_block(name, output, passed, index=1, total=3):
    """One run of a test as ctest writes it to LastTest.log."""
    return "\n".join([
        f"{index}/{total} Testing: {name}", f"{index}/{total} Test: {name}",
        f'Command: "/usr/bin/bash" "-c" "{name}"', "Directory: /tmp/build",
        f'"{name}" start time: Dec 28 05:40 UTC', "Output:", RULE, *output, "<end of output>",
        "Test time =   0.02 sec", RULE, "Test Passed." if passed else "Test Failed.",
        f'"{name}" end time: Dec 28 05:40 UTC', f'"{name}" time elapsed: 00:00:00', RULE, ""])


def log(*blocks):
    return "\n".join(["Start testing: Dec 28 05:40 UTC", RULE, *blocks, "End testing: Dec 28 05:41 UTC", ""])


PASSED_CASE = ["[ RUN      ] Window.Draws", "[       OK ] Window.Draws (120 ms)", "[  PASSED  ] 1 test."]
TRACER = ["Tracer caught signal 11: addr=0x7f0000001000 pc=0x55d1 sp=0x7f00", "==4242==LeakSanitizer has encountered a fatal error.",
          "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1"]


class RetriesCheck(unittest.TestCase):
    def check(self, text):
        with tempfile.TemporaryDirectory() as root:
            path = Path(root) / "LastTest.log"
            path.write_text(text)
            result = subprocess.run([sys.executable, CHECKER, str(path)], capture_output=True, text=True)
            return result.returncode, result.stdout + result.stderr

    def test_a_run_without_retries_passes_and_says_so(self):
        rc, out = self.check(log(run_block("a", ["fine"], True), run_block("b", PASSED_CASE, True, 2)))
        self.assertEqual(rc, 0, out)
        self.assertIn("retried tests: none", out)

    def test_the_tracer_crash_before_a_pass_is_named_and_let_pass(self):
        rc, out = self.check(log(run_block("Window.Draws", PASSED_CASE + TRACER, False),
                                 run_block("other", ["fine"], True, 2),
                                 run_block("Window.Draws", PASSED_CASE, True)))
        self.assertEqual(rc, 0, out)
        self.assertIn("Window.Draws: passed on run 2", out)
        self.assertIn("tracer crashed", out)
        self.assertNotIn("other", out)

    def test_any_other_first_failure_fails_the_run_and_names_its_cause(self):
        cases = {
            "an assertion": (["[ RUN      ] A.B", "/src/tests/a/ATest.cpp:12: Failure", "Expected equality",
                              "[  FAILED  ] A.B (3 ms)"], "ATest.cpp:12: Failure"),
            "a script's failure": (["FAIL: the device choice was not answered"], "FAIL: the device choice"),
            "a timeout, no output": ([], "no output"),
            "a leak": (["==1==ERROR: LeakSanitizer: detected memory leaks", "Direct leak of 8 byte(s)"],
                       "ERROR: LeakSanitizer"),
            # The tracer crashed, yet the test itself had failed before its exit.
            "a failed case hidden by the crash": (["/src/tests/a/ATest.cpp:9: Failure", "[  FAILED  ] A.B (3 ms)"]
                                                  + TRACER, "Tracer caught signal"),
            "the crash after a leak report": (["==1==ERROR: LeakSanitizer: detected memory leaks"] + TRACER,
                                              "Tracer caught signal"),
            "another signal of the tracer": (["Tracer caught signal 7: addr=0x0", TRACER[1]], "signal 7"),
        }
        for what, (output, cause) in cases.items():
            with self.subTest(what):
                rc, out = self.check(log(run_block("flaky", output, False), run_block("flaky", ["ok"], True)))
                self.assertEqual(rc, 1, out)
                self.assertIn("flaky: passed on run 2", out)
                self.assertIn(cause, out)
                self.assertIn("1 failed first for another reason", out)

    def test_each_retried_test_is_named_once_the_unknown_ones_counted(self):
        rc, out = self.check(log(run_block("x", TRACER, False), run_block("y", ["FAIL: late"], False, 2),
                                 run_block("z", ["FAIL: twice"], False, 3), run_block("y", [], True, 2),
                                 run_block("x", [], True), run_block("z", ["FAIL: twice"], False, 3)))
        self.assertEqual(rc, 1, out)
        self.assertIn("retried tests: 2 passed only on a later run", out)
        self.assertEqual(out.count("x: passed on run 2"), 1, out)
        self.assertEqual(out.count("y: passed on run 2"), 1, out)
        self.assertNotIn("z:", out, "a test that failed both runs fails ctest itself")
        self.assertIn("1 failed first for another reason", out)

    def test_output_lines_that_look_like_the_log_s_own_stay_output(self):
        tricky = ["1/9 Testing: fake", "Test Passed.", "Output:"] + PASSED_CASE + TRACER
        rc, out = self.check(log(run_block("t", tricky, False), run_block("t", tricky[:3], True)))
        self.assertEqual(rc, 0, out)
        self.assertIn("t: passed on run 2", out)
        self.assertNotIn("fake", out)

    def test_a_missing_log_is_an_error(self):
        result = subprocess.run([sys.executable, CHECKER, "/nonexistent/LastTest.log"], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot read", result.stderr)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
