#!/usr/bin/env python3
"""Reads ctest's log of a run with `--repeat until-pass:N` (Testing/Temporary/LastTest.log), names
every test that passed only on a later run with how its first run ended, and fails unless each of
those first runs ended in LeakSanitizer's tracer crash at exit after the test itself had passed.

Usage: check_retries.py LASTTEST_LOG
"""

import re
import sys

START = re.compile(r"^\d+/\d+ Testing: (.+)$")
RESULT = re.compile(r"^Test (Passed|Failed)\.$")


def runs(text):
    """The runs in the log, in the order they ended: (test name, passed, output)."""
    name, state, output = None, "", []
    for line in text.splitlines():
        if name is None:
            m = START.match(line)
            if m:
                name, state, output = m.group(1), "head", []
        elif state == "head":
            state = "rule" if line == "Output:" else state
        elif state == "rule":
            state = "output"
        elif state == "output":
            if line == "<end of output>":
                state = "tail"
            else:
                output.append(line)
        else:
            m = RESULT.match(line)
            if m:
                yield name, m.group(1) == "Passed", "\n".join(output)
                name = None


def tracer_crash(output):
    """LeakSanitizer's tracer crashed at exit while nothing else went wrong: no leak it found, no
    failed test case, no failure an end-to-end script reported."""
    lines = output.splitlines()
    return (any(line.startswith("Tracer caught signal 11") for line in lines)
            and any("LeakSanitizer has encountered a fatal error" in line for line in lines)
            and not any("ERROR: LeakSanitizer: detected memory leaks" in line for line in lines)
            and not any(line.startswith("[  FAILED  ]") for line in lines)
            and not any(line.startswith("FAIL: ") for line in lines))


def first_failure_line(output):
    """The line that tells best why a run failed, for the report."""
    lines = output.splitlines()
    for pattern in (r"^Tracer caught signal", r"^FAIL: ", r"Failure$|^\S+:\d+: Failure", r"ERROR: \w+Sanitizer",
                    r"^\[  FAILED  \]"):
        for line in lines:
            if re.search(pattern, line):
                return line.strip()
    tail = [line for line in lines if line.strip()]
    return tail[-1].strip() if tail else "no output"


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        text = open(argv[1], encoding="utf-8", errors="replace").read()
    except OSError as e:
        print(f"check_retries: cannot read {argv[1]}: {e.strerror}", file=sys.stderr)
        return 2
    history = {}
    for name, passed, output in runs(text):
        history.setdefault(name, []).append((passed, output))
    retried = [(name, h) for name, h in history.items() if len(h) > 1 and h[-1][0] and not h[0][0]]
    if not retried:
        print("retried tests: none")
        return 0
    unexplained = 0
    print(f"retried tests: {len(retried)} passed only on a later run")
    for name, h in sorted(retried):
        known = tracer_crash(h[0][1])
        unexplained += 0 if known else 1
        cause = "LeakSanitizer's tracer crashed at exit" if known else first_failure_line(h[0][1])
        print(f"  {name}: passed on run {len(h)}; run 1 {'(known) ' if known else ''}failed: {cause}")
    if unexplained:
        print(f"retried tests: {unexplained} failed first for another reason than the tracer crash")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
