#!/usr/bin/env python3
"""Idle cost of the main loop.

Runs the program (driver=gdi, presenting a frame every 42 ms) and the bare
SDL2 program presenting the same frames, in alternating rounds on one Xvfb
server, and prints processor time and voluntary context switches per second
of each with the program's ratio to the bare one (min and median over the
rounds). Goal: both ratios at most 1.5.

usage: bench_idle [--rounds N] [--seconds S]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.normpath(os.path.join(HERE, "..", ".."))


def measure(argv, env, seconds, stop_by_signal):
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if stop_by_signal:
        time.sleep(seconds)
        proc.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = status
    cpu = usage.ru_utime + usage.ru_stime
    return cpu * 1000.0 / wall, usage.ru_nvcsw / wall


def inner(args):
    work = tempfile.mkdtemp(prefix="bench-idle-")
    try:
        program = os.path.join(BUILD, "cubematch")
        data = os.path.join(BUILD, "game.dat")
        if not os.path.exists(data):
            # The program needs its data file beside it to stay up.
            shutil.copy(program, work)
            program = os.path.join(work, "cubematch")
            open(os.path.join(work, "game.dat"), "wb").close()
        env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                   BASALT_RUNTIME_DIR=os.path.join(work, "run"),
                   BASALT_REGISTRY_DB=os.path.join(work, "registry.db"))
        bare = os.path.join(HERE, "idle_bare")
        rows = {"program": [], "bare": []}
        for _ in range(args.rounds):
            rows["program"].append(measure([program, "driver=gdi"], env, args.seconds, True))
            rows["bare"].append(measure([bare, str(int(args.seconds))], env, args.seconds, False))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"idle at 42 ms frames, driver=gdi, {args.rounds} rounds of {args.seconds} s under Xvfb")
    ok = True
    for i, what in enumerate(("cpu ms/s", "voluntary switches/s")):
        p = [r[i] for r in rows["program"]]
        b = [r[i] for r in rows["bare"]]
        ratios = [x / y if y > 0 else float("inf") for x, y in zip(p, b)]
        print(f"  {what:22s} program median {statistics.median(p):8.1f}  bare median {statistics.median(b):8.1f}"
              f"  ratio min {min(ratios):5.2f} median {statistics.median(ratios):5.2f}  (goal <= 1.5)")
        ok = ok and statistics.median(ratios) <= 1.5
    print("  goal " + ("met" if ok else "NOT met"))
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=4)
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    if args.inner:
        return inner(args)
    if not shutil.which("xvfb-run"):
        print("bench_idle: xvfb-run is missing; skipped")
        return 0
    return subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable,
                            os.path.abspath(__file__), "--inner", "--rounds", str(args.rounds),
                            "--seconds", str(args.seconds)])


if __name__ == "__main__":
    sys.exit(main())
