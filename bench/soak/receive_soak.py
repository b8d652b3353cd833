#!/usr/bin/python3
"""Receive-mode soak: 200 calls in a row on the built-in virtual fax line.

Runs the driver built in BUILD_DIR (bench/soak/receive_soak_driver; the
script builds nothing): the desktop program's main window, offscreen, in
receive mode on the device "virtual:" at a fast time scale, takes CALLS
calls of a two-page standard fax; every K-th call is broken in the middle of
a page by a scripted fault (the far end hangs up during page 2 or page 1).
The driver checks after each call that a good fax is stored with its row in
ORVREC.DBF and that a failed one leaves no file and no row, and at the end
that the receive folder holds exactly the stored faxes with one row each.

Prints the program's resident memory (VmRSS) and open file descriptors after
calls 1, 100 and 200 (goal: flat within a few percent and a handful of
descriptors), the checks and the calls per minute.

Time scale: line seconds per wall second. 8 is the fastest at which every
call of the fax goes through here; above it the program's Class 1 receiver,
whose own timers run in wall time, misses the compressed line's timing
(clean calls end with "Bad response from modem" at 20 and may hang at 10).

Usage: bench/soak/receive_soak.py BUILD_DIR [--calls N] [--fail-every K]
                                  [--time-scale X] [--list-fds]
"""
import os
import re
import subprocess
import sys
import time


def option(name, default):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    return default


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    driver = os.path.join(build, "bench", "soak", "receive_soak_driver")
    if not os.access(driver, os.X_OK):
        print(f"{driver} is missing: build the target receive_soak_driver first")
        return 2
    calls = int(option("--calls", "200"))
    fail_every = option("--fail-every", "10")
    scale = option("--time-scale", "8")
    marks = sorted({1, max(1, calls // 2), calls})
    argv = [driver, "--calls", str(calls), "--fail-every", fail_every, "--time-scale", scale,
            "--measure", ",".join(map(str, marks))]
    if "--list-fds" in sys.argv:
        argv.append("--list-fds")

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    started = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    measures, problems, summary = {}, [], {}
    outcomes = {"ok": 0, "failed": 0, "timeout": 0}
    for line in proc.stdout:
        line = line.rstrip("\n")
        if line.startswith("call "):
            outcome = line.split()[2]
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
            done = sum(outcomes.values())
            if done % 10 == 0 or outcome != "ok":
                print(f"  {line}", flush=True)
        elif line.startswith("measure "):
            m = re.match(r"measure (\d+) rss_kb=(\d+) fds=(\d+)", line)
            measures[int(m.group(1))] = (int(m.group(2)), int(m.group(3)))
        elif line.startswith("  fd "):
            print(line)
        elif line.startswith("problem "):
            problems.append(line[len("problem "):])
            print(f"  {line}", flush=True)
        elif line.startswith("summary "):
            summary = dict(item.split("=", 1) for item in line.split()[1:])
    rc = proc.wait()
    elapsed = time.monotonic() - started

    print()
    print(f"receive mode on the virtual fax line, time scale {scale}, a fault every {fail_every} calls")
    print(f"{'after call':>10}  {'VmRSS KiB':>10}  {'vs call 1':>9}  {'open fds':>8}  {'vs call 1':>9}")
    first = measures.get(marks[0])
    for mark in marks:
        if mark not in measures:
            print(f"{mark:>10}  {'-':>10}")
            continue
        rss, fds = measures[mark]
        rss_change = f"{100.0 * (rss - first[0]) / first[0]:+.1f} %" if first else "-"
        fd_change = f"{fds - first[1]:+d}" if first else "-"
        print(f"{mark:>10}  {rss:>10}  {rss_change:>9}  {fds:>8}  {fd_change:>9}")
    good, failed = int(summary.get("good", 0)), int(summary.get("failed", 0))
    wall = float(summary.get("wall_s", elapsed))
    print(f"calls: {good + failed} ({good} stored, {failed} failed by a fault) in {wall:.0f} s: "
          f"{60.0 * (good + failed) / wall:.1f} calls per minute" if wall > 0 else "calls: none")
    print("checks: every good fax stored with its row, every failed call without a file or row: "
          + ("held" if not problems and rc == 0 else f"{len(problems)} problem(s)"))
    for p in problems:
        print(f"  {p}")
    if first and calls in measures:
        rss, fds = measures[calls]
        flat = abs(rss - first[0]) <= 0.05 * first[0] and abs(fds - first[1]) <= 5
        print("goal (flat within 5 % and 5 descriptors): " + ("met" if flat else "missed"))
    return rc


if __name__ == "__main__":
    sys.exit(main())
