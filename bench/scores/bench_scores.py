#!/usr/bin/env python3
"""The score server's speed.

1. Against nginx: the server (over SQLite) and nginx serving a static answer
   of 50 rows, each pinned to the same one core, under the same load from
   other cores: wrk, every request a new submission as the game sends it, on
   a connection of its own. Rounds alternate between the two, the first side
   changing each round; the server's tables grow past 100,000 rows over the
   run. Prints each side's submissions per second (best and median) and the
   ratio server / nginx per round (min and median). Goal: at least 0.5.
2. Table size: the server over 1,000 rows and over 1,000,000 rows (made with
   scores_fill), alternating rounds of the same load: submissions per second
   and median latency of both, and the ratio; the resident memory of the
   server holding 1,000,000 rows. Goal: about the same cost, under 150 MB.

usage: bench_scores [--rounds N] [--seconds S] [--connections C] [--part 1|2]
"""
import argparse
import os
import re
import shutil
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.normpath(os.path.join(HERE, "..", ".."))
SERVER = os.path.join(BUILD, "cubematch-scores")
FILL = os.path.join(HERE, "scores_fill")
SCRIPT = os.path.join(HERE, "submit.lua")
RATIO_GOAL = 0.5
MEMORY_GOAL_MB = 150
NGINX_CONF = """
worker_processes 1;
master_process off;
daemon off;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log;
events {{ worker_connections 8192; }}
http {{
    client_body_temp_path {work}/body;
    proxy_temp_path {work}/proxy;
    fastcgi_temp_path {work}/fastcgi;
    uwsgi_temp_path {work}/uwsgi;
    scgi_temp_path {work}/scgi;
    access_log /dev/null;
    server {{
        listen 127.0.0.1:{port} backlog=4096;
        location = /servlet/submit_scores_pos {{
            default_type "text/plain; charset=utf-8";
            alias {work}/answer.txt;
            # A static file answers GET only: a POST is served the file too.
            error_page 405 =200 $uri;
        }}
    }}
}}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc, limit=60):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise RuntimeError("the server ended before it listened")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {port} after {limit} s")


def start_server(db, core):
    """The server pinned to core: (process, port, seconds to its first line)."""
    began = time.monotonic()
    proc = subprocess.Popen(["taskset", "-c", str(core), SERVER, "--listen", "127.0.0.1:0", "--db", db,
                             "--rate", "0", "--max-connections", "4000"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    match = re.match(r"listening on 127\.0\.0\.1:(\d+)", line)
    if not match:
        proc.kill()
        raise RuntimeError(f"the server did not start: {line!r}")
    return proc, int(match.group(1)), time.monotonic() - began


def start_nginx(work, core):
    port = free_port()
    with open(os.path.join(work, "answer.txt"), "w") as f:
        for i in range(1, 51):
            f.write(f"{i}-*-player{i}-*-{1000000 - i}\n")
    conf = os.path.join(work, "nginx.conf")
    with open(conf, "w") as f:
        f.write(NGINX_CONF.format(work=work, port=port))
    proc = subprocess.Popen(["taskset", "-c", str(core), "nginx", "-c", conf, "-p", work],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_port(port, proc)
    return proc, port


def load(port, args, round_number):
    """wrk's run: (requests per second, median latency ms, requests not answered 200)."""
    out = subprocess.run(["taskset", "-c", args.load_cores, "wrk", "-t", str(args.threads), "-c",
                          str(args.connections), "-d", f"{args.seconds}s", "--latency", "-s", SCRIPT,
                          f"http://127.0.0.1:{port}/", "--", str(round_number)],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=args.seconds + 120).stdout
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
    if not rate:
        raise RuntimeError("wrk gave no figures:\n" + out)
    median = re.search(r"50%\s+([\d.]+)(us|ms|s)", out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}
    latency = float(median.group(1)) * scale[median.group(2)] if median else float("nan")
    failed = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    bad = int(failed.group(1)) if failed else 0
    bad += sum(int(g) for g in errors.groups()) if errors else 0
    return float(rate.group(1)), latency, bad


def rows(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as c:
        return c.execute("SELECT count(*) FROM scores").fetchone()[0]


def memory_mb(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return int(fields["VmRSS"].split()[0]) / 1024, int(fields["VmHWM"].split()[0]) / 1024


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def alternate(sides, args, first_round=0):
    """Rounds of the same load on each side in turn: per side lists of (rate, latency)."""
    figures = {name: [] for name, _ in sides}
    bad = 0
    for r in range(args.rounds):
        order = sides if r % 2 == 0 else sides[::-1]
        for name, port in order:
            rate, latency, failed = load(port, args, first_round + r)
            bad += failed if name != "nginx" else 0
            figures[name].append((rate, latency))
    return figures, bad


def against_nginx(work, args):
    db = os.path.join(work, "grow.db")
    server, server_port, _ = start_server(db, args.core)
    nginx, nginx_port = start_nginx(work, args.core)
    try:
        figures, bad = alternate([("server", server_port), ("nginx", nginx_port)], args)
    finally:
        stop(server)
        stop(nginx)
    ours = [f[0] for f in figures["server"]]
    peer = [f[0] for f in figures["nginx"]]
    ratios = [a / b for a, b in zip(ours, peer)]
    print(f"server (SQLite) against nginx's static 50-row answer, both on core {args.core}; load wrk "
          f"-t{args.threads} -c{args.connections} on cores {args.load_cores}, one connection per request, "
          f"{args.rounds} rounds of {args.seconds} s each side")
    print(f"  server  submissions/s  best {max(ours):9.0f}  median {statistics.median(ours):9.0f}")
    print(f"  nginx   answers/s      best {max(peer):9.0f}  median {statistics.median(peer):9.0f}")
    print(f"  ratio server / nginx   min {min(ratios):5.2f}  median {statistics.median(ratios):5.2f}   "
          f"goal >= {RATIO_GOAL}: {'met' if statistics.median(ratios) >= RATIO_GOAL else 'NOT met'}")
    print(f"  rows in the table at the end: {rows(db)}; submissions not answered 200: {bad}", flush=True)


def table_size(work, args):
    dbs = {}
    for count in (1000, 1000000):
        db = os.path.join(work, f"rows-{count}.db")
        began = time.monotonic()
        subprocess.run([FILL, db, str(count)], check=True)
        dbs[count] = db
        print(f"  made {count} rows in {time.monotonic() - began:.1f} s", flush=True)
    small, small_port, small_start = start_server(dbs[1000], args.core)
    big, big_port, big_start = start_server(dbs[1000000], args.core)
    try:
        figures, bad = alternate([("1,000", small_port), ("1,000,000", big_port)], args, first_round=100)
        resident, peak = memory_mb(big.pid)
    finally:
        stop(small)
        stop(big)
    few = figures["1,000"]
    many = figures["1,000,000"]
    ratios = [b[0] / a[0] for a, b in zip(few, many)]
    print(f"the server with 1,000 and with 1,000,000 rows in the table, on core {args.core}; the same load, "
          f"{args.rounds} rounds of {args.seconds} s each")
    for name, side, start in (("1,000", few, small_start), ("1,000,000", many, big_start)):
        print(f"  {name:>9s} rows  submissions/s median {statistics.median(f[0] for f in side):9.0f}  "
              f"latency median {statistics.median(f[1] for f in side):6.2f} ms  start {start:5.2f} s")
    print(f"  ratio 1,000,000 / 1,000 rows (submissions/s)  min {min(ratios):5.2f}  "
          f"median {statistics.median(ratios):5.2f}")
    print(f"  resident memory with 1,000,000 rows {resident:6.1f} MB (peak {peak:6.1f} MB)   goal < "
          f"{MEMORY_GOAL_MB} MB: {'met' if peak < MEMORY_GOAL_MB else 'NOT met'}")
    print(f"  submissions not answered 200: {bad}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--seconds", type=int, default=4)
    parser.add_argument("--connections", type=int, default=256)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--part", type=int, default=0, help="1 or 2 runs that part alone")
    args = parser.parse_args()
    for tool in ("wrk", "nginx", "taskset"):
        if not shutil.which(tool):
            print(f"bench_scores: {tool} is missing; skipped")
            return 0
    cores = sorted(os.sched_getaffinity(0))
    if len(cores) < 3:
        print("bench_scores: needs three cores (one for the servers, two for the load); skipped")
        return 0
    args.core = cores[-1]
    args.load_cores = ",".join(str(c) for c in cores[-3:-1])
    work = tempfile.mkdtemp(prefix="bench-scores-", dir=BUILD)
    try:
        if args.part in (0, 1):
            against_nginx(work, args)
        if args.part in (0, 2):
            table_size(work, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
