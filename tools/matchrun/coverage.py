#!/usr/bin/env python3
"""The liveness check of whole matches (`make coverage`).

Plays a fixed set of full matches with the coverage build of matchrun (the
match and animation libraries carry gcov's counters), half of them with a
scripted person at a pad, then asks gcovr for the line and function counts
of every file of match/ and anim/ and prints them per file and per folder,
with every function no match entered. Fails when a function that
tools/matchrun/unreached.txt does not list was never entered, or when a
listed one no longer exists. Without --run it only reports the counters the
last run left.

unreached.txt: one function a line, "file | function | reason", the file
relative to the source root and the function as gcovr names it (demangled,
with its parameters); blank lines and lines starting with # are skipped.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time

# The runs: six pairings of different formations and tactics from the
# shipped world, one of them of two lower-league sides (their goalkeepers are
# not flamboyant, so they wait under pressure before they kick), each three
# matches CPU against CPU and three with a person
# at a pad (whole matches; one process per pairing and kind); practice
# sessions (corners, direct and library free kicks, the person taking them
# in three of them); a match joined at its shoot-out, the person taking his
# side's spot kicks (no match of the set is sure to give his side a
# penalty), and one joined in its second half; the goalkeeper drill; a short
# match recorded and replayed. A behaviour a match meets a few times in a
# dozen matches is met in these 36 whatever the last change to the match did
# to its course.
# RECORDING stands for the recording's path.
PAIRINGS = [(101, 102), (103, 104), (1001, 1002), (105, 106), (558, 550), (1003, 1004)]
MATCHES_PER_RUN = "3"
RECORDING = "@recording"
RUNS = [["--seed", str(k + 1), "--count", MATCHES_PER_RUN, "--home", str(h), "--away", str(a)]
        for k, (h, a) in enumerate(PAIRINGS)] + \
       [["--seed", str(k + 11), "--count", MATCHES_PER_RUN, "--home", str(h), "--away", str(a),
         "--pad", "away" if k % 2 else "home"] for k, (h, a) in enumerate(PAIRINGS)] + \
       [["--seed", "21", "--half-seconds", "120", "PRACTICE_MODE=3"],
        ["--seed", "22", "--half-seconds", "120", "PRACTICE_MODE=11"],
        ["--seed", "25", "--half-seconds", "120", "PRACTICE_MODE=4", "--pad", "away"],
        ["--seed", "26", "--half-seconds", "120", "PRACTICE_MODE=5", "--pad", "away"],
        ["--seed", "27", "--half-seconds", "120", "PRACTICE_MODE=14", "--pad", "away"],
        # A match joined at its shoot-out: the person takes his side's spot kicks;
        # a league game, whose result the tie decision gives.
        ["--seed", "31", "--half-seconds", "30", "--pad", "INTERVENTION/INTERVENE_GAME=1", "INTERVENTION/HALF=6",
         "OPTIONS/MLSGAME=1"],
        # A match joined in its second half: the goalkeeper restart it resumes with.
        ["--seed", "29", "--half-seconds", "30", "INTERVENTION/INTERVENE_GAME=1", "INTERVENTION/HALF=1"],
        ["--seed", "23", "--keeper-drill", "100"],
        # Every player posed again from his replay records.
        ["--seed", "28", "--half-seconds", "30", "--records"],
        ["--seed", "24", "--half-seconds", "30", "--record", RECORDING],
        ["--replay", RECORDING]]

FOLDERS = ("match/", "anim/")


def play(matchrun, data, build, log, seed_offset):
    started = time.monotonic()
    recording = os.path.join(build, "coverage.rec")
    for run in RUNS:
        args = [matchrun, "--data", data] + [recording if a == RECORDING else a for a in run]
        if seed_offset:
            args = [str(int(a) + seed_offset) if i > 0 and args[i - 1] == "--seed" else a for i, a in enumerate(args)]
        print("== matchrun " + " ".join(args[1:]), flush=True)
        out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        log.write("== matchrun " + " ".join(args[1:]) + "\n" + out.stdout)
        first = next((l for l in out.stdout.splitlines() if l.startswith(("match ", "drill", "keeper drill"))),
                     "(%d lines)" % len(out.stdout.splitlines()))
        print("   " + first, flush=True)
        if out.returncode != 0:
            print(out.stdout[-4000:])
            sys.exit("matchrun failed (exit %d)" % out.returncode)
    return time.monotonic() - started


def read_unreached(path):
    listed = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split(" | ")]
            if len(parts) != 3 or not all(parts):
                sys.exit("%s:%d: expected 'file | function | reason'" % (path, number))
            listed[(parts[0], parts[1])] = parts[2]
    return listed


def in_scope(name):
    return name.startswith(FOLDERS) and "/tests/" not in name


def report(root, build, unreached_path):
    cmd = ["gcovr", "-r", root, "--object-directory", build, "--json", "-", "-j", "2"]
    for folder in FOLDERS:
        cmd += ["--filter", re.escape(os.path.join(root, folder))]
    cmd += ["--exclude", ".*/tests/.*"]
    data = json.loads(subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True).stdout)
    files = {}
    for entry in data["files"]:
        name = entry["file"]
        if not in_scope(name):
            continue
        lines = [l for l in entry["lines"] if not l.get("gcovr/noncode")]
        functions = {}
        for fn in entry["functions"]:
            # A function inlined into several units appears once per unit.
            functions[fn["name"]] = functions.get(fn["name"], 0) + fn["execution_count"]
        files[name] = (len(lines), sum(1 for l in lines if l["count"] > 0), functions)

    def pct(a, b):
        return "%5.1f%%" % (100.0 * a / b) if b else "    -"

    print("\n%-48s %7s %7s %7s %7s" % ("file", "lines", "hit", "funcs", "entered"))
    folder_sums = {f: [0, 0, 0, 0] for f in FOLDERS}
    never = []
    for name in sorted(files):
        total, hit, functions = files[name]
        entered = sum(1 for c in functions.values() if c > 0)
        print("%-48s %7d %s %7d %s" % (name, total, pct(hit, total), len(functions), pct(entered, len(functions))))
        sums = folder_sums[next(f for f in FOLDERS if name.startswith(f))]
        sums[0] += total
        sums[1] += hit
        sums[2] += len(functions)
        sums[3] += entered
        never += [(name, fn) for fn, c in sorted(functions.items()) if c == 0]
    print()
    for folder, (total, hit, funcs, entered) in folder_sums.items():
        print("%-8s lines %6d hit %6d (%s), functions %5d entered %5d (%s)" %
              (folder, total, hit, pct(hit, total), funcs, entered, pct(entered, funcs)))

    listed = read_unreached(unreached_path)
    existing = {(name, fn) for name, (_, _, functions) in files.items() for fn in functions}
    unexpected = [k for k in never if k not in listed]
    print("\nnever entered: %d functions, %d of them listed in %s" %
          (len(never), len(never) - len(unexpected), os.path.relpath(unreached_path, root)))
    for name, fn in never:
        print("  %s%s | %s" % ("  " if (name, fn) in listed else "! ", name, fn))
    kinds = {}
    for key in never:
        if key in listed:
            kind = listed[key].split(":")[0]
            kinds[kind] = kinds.get(kind, 0) + 1
    print("listed and never entered, by reason: " + ", ".join("%s %d" % kv for kv in sorted(kinds.items())))
    gone = [k for k in listed if k not in existing]
    entered_now = [k for k in listed if k in existing and k not in set(never)]
    for name, fn in entered_now:
        print("listed but entered now (may leave the list): %s | %s" % (name, fn))
    failed = False
    if gone:
        failed = True
        for name, fn in gone:
            print("listed but no such function: %s | %s" % (name, fn))
    if unexpected:
        failed = True
        print("\n%d functions never entered and not listed (marked !): make them live, or list them "
              "in %s with the reason" % (len(unexpected), os.path.relpath(unreached_path, root)))
    return not failed


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True, help="the coverage build folder")
    p.add_argument("--data", required=True, help="the folder holding data/")
    p.add_argument("--unreached", required=True, help="the list of functions allowed to stay unreached")
    p.add_argument("--run", action="store_true", help="clear the counters and play the matches first")
    p.add_argument("--seed-offset", type=int, default=0,
                   help="adds this to every run's seed: other matches of the same kinds, to see which "
                        "functions only the fixed seeds reach")
    p.add_argument("--log", default=None, help="matchrun's output goes here (default: BUILD/coverage.log)")
    a = p.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.abspath(a.build)
    if a.run:
        for folder, _, names in os.walk(build):
            for n in names:
                if n.endswith(".gcda"):
                    os.remove(os.path.join(folder, n))
        with open(a.log or os.path.join(build, "coverage.log"), "w") as log:
            seconds = play(os.path.join(build, "tools/matchrun/matchrun"), a.data, build, log, a.seed_offset)
        print("%d runs in %.0f s" % (len(RUNS), seconds))
    ok = report(root, build, os.path.abspath(a.unreached))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
