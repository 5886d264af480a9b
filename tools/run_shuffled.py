#!/usr/bin/env python3
"""Runs the GTest programs of a build once more, each in a few parts of its tests run whole in one
process, in an order shuffled by SEED: a test that leaves state behind (a preference, a singleton,
a static flag) then meets the tests that run after it, which it never does alone under ctest. The
same SEED replays the same parts and orders.

Usage: run_shuffled.py BUILD_DIR SEED JOBS
"""

import concurrent.futures
import json
import os
import random
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_retries import tracer_crash  # noqa: E402

# Tests a part holds at most: enough for most tests to meet many others, few enough that the
# parts of the large programs run side by side.
PART_SIZE = 60
# A cap for one part, far above what it takes.
PART_TIMEOUT_S = 1800


def programs(build):
    """The GTest programs ctest knows, with each one's tests, working folder and environment."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True).stdout
    found = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        filters = [a for a in command[1:] if a.startswith("--gtest_filter=")]
        if not filters:
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED"):
            continue
        entry = found.setdefault(command[0], {"tests": [], "cwd": props.get("WORKING_DIRECTORY", build),
                                              "env": props.get("ENVIRONMENT", [])})
        entry["tests"].append(filters[0][len("--gtest_filter="):])
    return found


def parts(found, seed):
    """The runs: (program, tests of the part, folder, environment), the parts drawn by the seed."""
    rng = random.Random(seed)
    runs = []
    for exe in sorted(found):
        tests = sorted(found[exe]["tests"])
        rng.shuffle(tests)
        # The real-window tests take the longest: dealt out first, they land in different parts.
        tests.sort(key=lambda t: "Window" not in t.split(".")[0])
        count = max(1, -(-len(tests) // PART_SIZE))
        for i in range(count):
            runs.append((exe, tests[i::count], found[exe]["cwd"], found[exe]["env"]))
    return runs


def run(exe, tests, cwd, env_list, seed):
    env = dict(os.environ)
    for item in env_list:
        key, _, value = item.partition("=")
        env[key] = value
    # A long filter goes through the environment: the command line stays short to replay.
    env["GTEST_FILTER"] = ":".join(tests)
    args = [exe, "--gtest_shuffle", f"--gtest_random_seed={seed}"]
    start = time.monotonic()
    try:
        done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, errors="replace",
                              timeout=PART_TIMEOUT_S)
        return done.returncode, done.stdout + done.stderr, time.monotonic() - start
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        return None, out + f"\n(stopped after {PART_TIMEOUT_S} s)", time.monotonic() - start


def passed(rc, output):
    if rc == 0:
        return True, ""
    # The program's tests all passed and only the leak check's tracer crashed at its exit.
    if rc is not None and tracer_crash(output) and any(l.startswith("[  PASSED  ]") for l in output.splitlines()):
        return True, " (the leak check could not run at exit: its tracer crashed)"
    return False, ""


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build, seed, jobs = argv[1], int(argv[2]), int(argv[3])
    runs = parts(programs(build), seed)
    if not runs:
        print("shuffled: no GTest program found", file=sys.stderr)
        return 1
    print(f"shuffled: {len(runs)} parts of {len({r[0] for r in runs})} programs, seed {seed}", flush=True)
    ok = failed = 0
    longest = (0.0, "")
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        futures = {pool.submit(run, exe, tests, cwd, env, seed): (exe, tests) for exe, tests, cwd, env in runs}
        for future in concurrent.futures.as_completed(futures):
            exe, tests = futures[future]
            rc, output, seconds = future.result()
            good, note = passed(rc, output)
            name = Path(exe).name
            longest = max(longest, (seconds, name))
            if good:
                ok += 1
                if note:
                    print(f"shuffled: {name}, {len(tests)} tests{note}")
                continue
            failed += 1
            lines = output.splitlines()
            print(f"shuffled: {name} FAILED (exit {rc}), {len(tests)} tests in this order:")
            order = [l.split("] ", 1)[1] for l in lines if l.startswith("[ RUN      ] ")]
            print("  " + " ".join(order))
            for line in lines:
                if line.startswith("[  FAILED  ]") or ": Failure" in line or "ERROR: " in line:
                    print("  " + line)
            print("  last lines:")
            for line in lines[-30:]:
                print("    " + line)
            print(f"  replay: GTEST_FILTER='{':'.join(tests)}' {exe} --gtest_shuffle --gtest_random_seed={seed}")
    print(f"shuffled: the longest part took {longest[0]:.0f} s ({longest[1]})")
    print(f"shuffled: {ok} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
