#!/usr/bin/python3
"""Sending a 3-page fax at 14400 bps to spandsp, against spandsp itself.

Runs, in one go and on the same three pages (fine resolution, from
tests/data/pages; each side codes them with its own T.4 coder):
  1. the baselines: two spandsp fax terminals send the pages to each other
     (spandsp-faxline baseline, unpaced), restricted to one-dimensional
     Modified Huffman coding, allowed 2-D coding without error correction,
     and free (error correction and T.6 coding allowed);
  2. orvfax send, Class 1 at 14400 bps, to spandsp's answering fax terminal
     over its T.31 modem on a pseudo-terminal, in real time: once without
     error correction (the far end offering none) and once with --ecm
     against a far end free to negotiate (the coding each run used is
     printed).
Session time: from the call (baseline) or the sender's first command to the
receiving terminal's end of session (T.30 phase E); see tests/peer/README.md.
Prints the session times, their ratios (goal: at most 1.05) and the CPU time
the sending process used (goal: under 2% of one core over the session).

Usage: bench/send/send_vs_baseline.py BUILD_DIR [--pages a,b,c]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "data", "pages"))
DEFAULT_PAGES = ["letter_fine", "table_fine", "letter_fine"]


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw)


def result_fields(line):
    fields = {}
    for part in line.replace('" ', '"\n').split("\n"):
        for item in part.split(" "):
            if "=" in item:
                key, value = item.split("=", 1)
                fields[key] = value.strip('"')
    return fields


def last_result(text):
    lines = [l for l in text.splitlines() if l.startswith("code=")]
    return result_fields(lines[-1]) if lines else {}


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    pages = DEFAULT_PAGES
    if "--pages" in sys.argv:
        pages = sys.argv[sys.argv.index("--pages") + 1].split(",")
    orvfax = os.path.join(build, "apps", "orvfax", "orvfax")
    faxline = os.path.join(build, "tests", "peer", "spandsp-faxline")
    work = tempfile.mkdtemp(prefix="orv-send-bench-")
    try:
        ofa, tifs = [], []
        for i, name in enumerate(pages):
            pbm = os.path.join(PAGES_DIR, name + ".pbm")
            fine = name.endswith("_fine")
            # One uncompressed TIFF per page: spandsp codes it for the
            # baseline, Orvelle's converter codes it into the OFA file sent.
            t = os.path.join(work, "p%d.tif" % i)
            with open(pbm, "rb") as src, open(t, "wb") as out:
                subprocess.run(["pamtotiff", "-none", "-xresolution", "204", "-yresolution",
                                "196" if fine else "98", "-resolutionunit", "inch"],
                               stdin=src, stdout=out, check=True, stderr=subprocess.DEVNULL)
            tifs.append(t)
            o = os.path.join(work, "p%d.ofa" % i)
            run([orvfax, "convert", t, "-o", o] + (["--fine"] if fine else []))
            ofa.append(o)
        tif = os.path.join(work, "pages.tif")
        run(["tiffcp"] + tifs + [tif])

        baseline_1d = last_result(run([faxline, "baseline", "--tx", tif, "--no-ecm", "--1d-only",
                                       "--time-scale", "0"]).stdout)
        baseline_2d = last_result(run([faxline, "baseline", "--tx", tif, "--no-ecm",
                                       "--time-scale", "0"]).stdout)
        baseline_free = last_result(run([faxline, "baseline", "--tx", tif, "--time-scale", "0"]).stdout)
        baselines = (("1-D", baseline_1d), ("2-D allowed", baseline_2d),
                     ("free (ECM, T.6)", baseline_free))

        def send(line_args, send_args):
            line = subprocess.Popen([faxline, "answer", "--rx", os.path.join(work, "got.tif"),
                                     "--timeout", "600"] + line_args,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            device = line.stdout.readline().strip().split("=", 1)[1]
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            done = subprocess.run([orvfax, "send", "--device", device, "--class", "1", "--bps", "14400",
                                   "--number", "5550100", "--station", "12345"] + send_args + ofa,
                                  capture_output=True, text=True)
            wall = time.monotonic() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            rest, _ = line.communicate(timeout=60)
            cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            return last_result(rest), done, wall, cpu

        runs = (("without ECM", send(["--no-ecm"], [])), ("with --ecm", send([], ["--ecm"])))

        print("pages: %s (%s bytes coded)" % (",".join(pages),
                                             sum(os.path.getsize(o) for o in ofa)))
        for name, base in baselines:
            print("baseline %-16s spandsp to spandsp: code=%s pages=%s bit_rate=%s ecm=%s coding=%s"
                  " session_time=%s s (line_time %s s)" % (
                      name, base.get("code"), base.get("pages"), base.get("bit_rate"), base.get("ecm"),
                      base.get("coding"), base.get("session_time"), base.get("line_time")))
        for name, (ours, done, wall, cpu) in runs:
            print("orvfax send %-12s to spandsp: code=%s pages=%s bit_rate=%s ecm=%s coding=%s"
                  " session_time=%s s (line_time %s s), orvfax wall %.1f s, exit %d" % (
                      name, ours.get("code"), ours.get("pages"), ours.get("bit_rate"), ours.get("ecm"),
                      ours.get("coding"), ours.get("session_time"), ours.get("line_time"), wall,
                      done.returncode))
            for negotiated in [l for l in done.stdout.splitlines() if l.startswith("Negotiated")]:
                print("  orvfax: " + negotiated)
            if done.returncode != 0:
                print(done.stdout + done.stderr)
            for base_name, base in baselines:
                ratio = float(ours.get("session_time", "nan")) / float(base.get("session_time", "nan"))
                print("  session time ratio against the %s baseline: %.3f (goal <= 1.05)" % (base_name, ratio))
            print("  orvfax CPU: %.2f s = %.2f%% of one core over %.1f s (goal < 2%%)" % (
                cpu, 100.0 * cpu / wall, wall))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
