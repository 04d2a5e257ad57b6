#!/usr/bin/env python3
"""Start-up cost to the first frame.

Runs the program and a bare SDL2 program that opens a window of the same size
and presents one frame the same way, each ended right after its first
presented frame by a preloaded library, and prints the program's cost against
the bare one's:
- instructions under callgrind (the dynamic loader included), and
- wall and processor time over alternating rounds, the one going first
  changing every round (min and median of the per-round ratios), and the
  minor page faults of each (for information: each page either side maps and
  touches for the first time costs one),
headless (SDL's dummy video driver) and on an X server (Xvfb). Goal: at most
1.15 in instructions, wall and processor time.

usage: bench_startup [--rounds N] [--driver phal|gdi] [--no-callgrind] [--no-x11]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.normpath(os.path.join(HERE, "..", ".."))
GOAL = 1.15


def commands(args):
    program = [os.path.join(BUILD, "cubematch")]
    bare = [os.path.join(HERE, "startup_bare")]
    if args.driver == "gdi":
        program.append("driver=gdi")
        bare.append("rgb555")
    return program, bare


def environment(work, video):
    return dict(os.environ, SDL_VIDEODRIVER=video, SDL_AUDIODRIVER="dummy",
                LD_PRELOAD=os.path.join(HERE, "libstartup_first_frame.so"),
                BASALT_RUNTIME_DIR=os.path.join(work, "run"),
                BASALT_REGISTRY_DB=os.path.join(work, "registry.db"),
                XDG_DATA_HOME=os.path.join(work, "data"))


def timed(argv, env):
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"bench_startup: {argv[0]} ended with status {status}")
    return wall * 1e3, (usage.ru_utime + usage.ru_stime) * 1e3, usage.ru_minflt


def instructions(argv, env, work):
    # A process that forks (some video drivers do) leaves a log for the child
    # too, whose count repeats the parent's up to the fork: only the first
    # process's count is taken.
    logs = os.path.join(work, "callgrind")
    shutil.rmtree(logs, ignore_errors=True)
    os.makedirs(logs)
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                    f"--log-file={logs}/%p"] + argv,
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    counts, parents = {}, {}
    for name in os.listdir(logs):
        with open(os.path.join(logs, name)) as f:
            for line in f:
                if "Parent PID:" in line:
                    parents[name] = line.split(":")[-1].strip()
                elif "Collected :" in line:
                    counts[name] = int(line.split(":")[-1].strip())
    for name, count in counts.items():
        if parents.get(name) not in counts:
            return count
    sys.exit(f"bench_startup: callgrind gave no count for {argv[0]}")


def ratios(ours, peer):
    r = sorted(a / b for a, b in zip(ours, peer))
    return r[0], statistics.median(r)


def measure(args, video, label):
    work = tempfile.mkdtemp(prefix="bench-startup-")
    ok = True
    try:
        # The runtime folder exists, as a session's does.
        os.makedirs(os.path.join(work, "run"))
        env = environment(work, video)
        program, bare = commands(args)
        # Once each untimed, so that both start with the same files cached.
        timed(program, env)
        timed(bare, env)
        print(f"{label} (SDL_VIDEODRIVER={video}, driver={args.driver})")
        if args.callgrind and shutil.which("valgrind"):
            p = instructions(program, env, work)
            b = instructions(bare, env, work)
            ok = ok and p / b <= GOAL
            print(f"  instructions       program {p / 1e6:8.2f} M  bare {b / 1e6:8.2f} M  ratio {p / b:5.2f}")
        rows = {"program": [], "bare": []}
        for r in range(args.rounds):
            order = [("program", program), ("bare", bare)]
            if r % 2:
                order.reverse()
            for name, argv in order:
                rows[name].append(timed(argv, env))
        for i, what in enumerate(("wall ms", "cpu ms", "minor faults")):
            p = [row[i] for row in rows["program"]]
            b = [row[i] for row in rows["bare"]]
            lo, med = ratios(p, b)
            if i < 2:
                ok = ok and med <= GOAL
            print(f"  {what:18s} program {min(p):8.2f}    bare {min(b):8.2f}    ratio min {lo:5.2f} median {med:5.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--driver", choices=("phal", "gdi"), default="phal")
    parser.add_argument("--no-callgrind", dest="callgrind", action="store_false")
    parser.add_argument("--no-x11", dest="x11", action="store_false")
    parser.add_argument("--inner-x11", action="store_true")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(BUILD, "game.dat")):
        sys.exit("bench_startup: game.dat is missing beside the program (build the gamedata target)")
    if args.inner_x11:
        return 0 if measure(args, "x11", "under Xvfb") else 1
    ok = measure(args, "dummy", "headless")
    if args.x11:
        if shutil.which("xvfb-run"):
            inner = [sys.executable, os.path.abspath(__file__), "--inner-x11", "--rounds", str(args.rounds),
                     "--driver", args.driver] + ([] if args.callgrind else ["--no-callgrind"])
            ok = subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"] + inner) == 0 and ok
        else:
            print("under Xvfb: xvfb-run is missing; skipped")
    print(f"goal (every figure <= {GOAL}) " + ("met" if ok else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
