#!/usr/bin/env python3
"""Idle cost of the program at rest.

The program as it ships (idle_game: its own entry, driven by keys from its
frame observer) on its main menu after the first run and in a running Arcade
level, with the sound off and on, at 240x320 (window enlarged twice) and
480x640, with driver=gdi and the default driver; against a bare SDL2 program
(idle_bare) presenting a frame of the same size every 42 ms the same way,
with the sound on also playing a stream through an SDL audio callback. Both
run on one Xvfb server with SDL's dummy audio driver, in alternating rounds
whose first side alternates too; each measures itself (all its threads) for
a stretch after it has arrived and settled. Prints processor milliseconds
and context switches per second (voluntary and involuntary: every time one
of its threads left a core) of each side and the program's ratio to the
bare one (min and median over the rounds). Goal: both ratios at most 1.3.

usage: bench_idle [--rounds N] [--seconds S] [--only TEXT]
"""
import argparse
import itertools
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.normpath(os.path.join(HERE, "..", ".."))
GOAL = 1.3
SIZES = [(240, 320, 2), (480, 640, 1)]
DRIVERS = ["gdi", "default"]
SCREENS = ["menu", "level"]
SOUNDS = ["off", "on"]


def run(argv, env, limit):
    """The side's own figures: (cpu ms/s, context switches/s)."""
    out = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=limit,
                         text=True).stdout.split()
    if len(out) != 2:
        raise RuntimeError(f"{os.path.basename(argv[0])} gave no figures ({' '.join(argv[1:])})")
    return float(out[0]), float(out[1])


def inner(args):
    work = tempfile.mkdtemp(prefix="bench-idle-")
    try:
        # The program looks for its data beside itself.
        program = os.path.join(work, "idle_game")
        shutil.copy(os.path.join(HERE, "idle_game"), program)
        os.symlink(os.path.join(BUILD, "game.dat"), os.path.join(work, "game.dat"))
        bare = os.path.join(HERE, "idle_bare")
        base_env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")

        def env_for(sound, size):
            folder = os.path.join(work, "sound-" + sound)
            return dict(base_env, BASALT_RUNTIME_DIR=os.path.join(folder, "run"),
                        BASALT_REGISTRY_DB=os.path.join(folder, "registry.db"),
                        BASALT_SCREEN=f"{size[0]}x{size[1]}", BASALT_WINDOW_SCALE=str(size[2]))

        # A first run per sound setting answers the language, the sound
        # question and the name; the measured runs come after it.
        for sound in SOUNDS:
            os.makedirs(os.path.join(work, "sound-" + sound, "run"))
            subprocess.run([program, "menu", sound, "0"], env=env_for(sound, SIZES[0]), timeout=120,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

        print(f"idle at 42 ms frames under Xvfb, {args.rounds} rounds of {args.seconds} s each side; "
              f"ratios program / bare SDL2, goal <= {GOAL}")
        print(f"  {'configuration':34s} {'cpu ms/s':>17s} {'switches/s':>17s}   "
              f"{'cpu ratio':>15s} {'switch ratio':>15s}")
        met = True
        for size, driver, screen, sound in itertools.product(SIZES, DRIVERS, SCREENS, SOUNDS):
            name = f"{size[0]}x{size[1]} {driver} {screen} sound {sound}"
            if args.only and args.only not in name:
                continue
            env = env_for(sound, size)
            extra = ["driver=gdi"] if driver == "gdi" else []
            ours = [program, screen, sound, str(args.seconds)] + extra
            peer = [bare, str(args.seconds), str(size[0]), str(size[1]), str(size[2]),
                    "rgb555" if driver == "gdi" else "rgb565", "sound" if sound == "on" else "quiet"]
            rows = {"program": [], "bare": []}
            for r in range(args.rounds):
                order = [("program", ours), ("bare", peer)]
                for side, argv in (order if r % 2 == 0 else order[::-1]):
                    rows[side].append(run(argv, env, args.seconds + 120))
            line = f"  {name:34s}"
            ratios_text = ""
            for i in range(2):
                p = [x[i] for x in rows["program"]]
                b = [x[i] for x in rows["bare"]]
                ratios = [x / y if y > 0 else float("inf") for x, y in zip(p, b)]
                line += f" {statistics.median(p):7.1f} / {statistics.median(b):7.1f}"
                ratios_text += f"   {min(ratios):5.2f} / {statistics.median(ratios):5.2f}"
                met = met and statistics.median(ratios) <= GOAL
            print(line + ratios_text, flush=True)
        print("  (program / bare medians; ratios min / median)")
        print("  goal " + ("met" if met else "NOT met"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=4)
    parser.add_argument("--only", default="", help="run only configurations whose name holds this text")
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    if args.inner:
        return inner(args)
    if not shutil.which("xvfb-run"):
        print("bench_idle: xvfb-run is missing; skipped")
        return 0
    if not os.path.exists(os.path.join(HERE, "idle_game")):
        print("bench_idle: idle_game was not built; skipped")
        return 0
    return subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                            os.path.abspath(__file__), "--inner", "--rounds", str(args.rounds),
                            "--seconds", str(args.seconds), "--only", args.only])


if __name__ == "__main__":
    sys.exit(main())
