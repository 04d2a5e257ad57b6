#!/usr/bin/env python3
"""The score server's speed, each figure from alternating rounds of the same
load (wrk, submissions as the game sends them: returning players of rows made
by scores_fill, at random, and in the parts against nginx and over
PostgreSQL one in ten a new player), the first side changing each round; min
and median of the rounds are printed.

  start     start-up on 1,000,000 rows against SQLite reading every column
            of every row through its C API (scores_fill --read), both on the
            server's core. Goal: at most 2x.
  rows      returning players alone: the server with 1,000 rows against
            1,000,000 rows, the same load on the same core: submissions per
            second, CPU per submission, latency; the memory of the server
            holding 1,000,000 rows, and the largest its log grew. Goals: at
            least 0.9x, under 150 MB, the log copied back well before 64 MB.
  closed    the server (1,000 rows, --nginx-rows to change) against nginx
            answering a static file of the same size, one connection per
            request: rate and CPU per request, both on one core. Goals: at
            least 0.5x (aim 0.8x), CPU at most 1.25x.
  kept      the same with connections kept. Goal: at least 0.8x.
  postgres  over PostgreSQL (on cores of its own), two server processes on
            two cores against one on one core. Goal: at least 1.6x.

The server and nginx share the last core of the affinity set; the load takes
the others (--load-cores to choose): two cores are enough to run, more let
the load saturate nginx, which each round's line says (nginx's core busy).
The postgres part needs four cores (two servers, the load, the database).
A part that cannot run says why and the benchmark ends with status 1.

usage: bench_scores [--rounds N] [--seconds S] [--connections C]
                    [--load-cores LIST] [--nginx-rows N] [--pg-rows N]
                    [--part NAME ...]
"""
import argparse
import glob
import os
import pwd
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.normpath(os.path.join(HERE, "..", ".."))
SERVER = os.path.join(BUILD, "cubematch-scores")
FILL = os.path.join(HERE, "scores_fill")
SCRIPT = os.path.join(HERE, "submit.lua")
PARTS = ("start", "rows", "closed", "kept", "postgres")
SMALL, BIG = 1000, 1000000
# Submissions in a hundred that are a new player's, besides those of the rows part.
NEW_SHARE = 10
TICK = os.sysconf("SC_CLK_TCK")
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
    keepalive_requests 1000000;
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


class CannotRun(Exception):
    """A part that cannot run on this machine: why."""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def cpu_seconds(pid):
    """User and system time of a process and its threads so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def memory_mb(pid):
    """Resident memory now and at its peak."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return int(fields["VmRSS"].split()[0]) / 1024, int(fields["VmHWM"].split()[0]) / 1024


class Server:
    """cubematch-scores pinned to a core, listening on a port of its own."""

    def __init__(self, db, core):
        began = time.monotonic()
        self.proc = subprocess.Popen(["taskset", "-c", str(core), SERVER, "--listen", "127.0.0.1:0", "--db", db,
                                      "--rate", "0", "--max-connections", "4000",
                                      "--max-connections-per-address", "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        self.start_seconds = time.monotonic() - began
        match = re.match(r"listening on 127\.0\.0\.1:(\d+)", line)
        if not match:
            stop(self.proc)
            raise RuntimeError(f"the server did not start on {db}: {line!r}")
        self.port = int(match.group(1))
        self.pid = self.proc.pid

    def stop(self):
        stop(self.proc)


class Nginx:
    """nginx, one worker pinned to a core, answering the server's answer as a static file."""

    def __init__(self, work, core):
        if not shutil.which("nginx"):
            raise CannotRun("nginx is missing")
        self.port = free_port()
        with open(os.path.join(work, "answer.txt"), "w") as f:
            for i in range(1, 51):
                f.write(f"{i}-*-filler{i}-*-{1000000 - i}\n")
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(work=work, port=self.port))
        self.proc = subprocess.Popen(["taskset", "-c", str(core), "nginx", "-c", conf, "-p", work],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.proc.pid
        end = time.monotonic() + 60
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError("nginx ended before it listened (see its error log)")
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if time.monotonic() > end:
                    raise RuntimeError(f"nginx does not listen on {self.port} after 60 s")
                time.sleep(0.05)

    def stop(self):
        stop(self.proc)


def start_load(port, cores, args, round_number, filled, mode, new_share):
    threads = len(cores.split(","))
    connections = max(args.connections, threads)
    return subprocess.Popen(["taskset", "-c", cores, "wrk", "-t", str(threads), "-c", str(connections), "-d",
                             f"{args.seconds}s", "--latency", "-s", SCRIPT, f"http://127.0.0.1:{port}/", "--",
                             str(round_number), str(filled), mode, str(new_share)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def load_figures(proc, args):
    """wrk's figures: requests, requests per second, median and 99th-percentile latency ms, not answered 200."""
    out = proc.communicate(timeout=args.seconds + 120)[0]
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
    count = re.search(r"(\d+) requests in", out)
    if not rate or not count:
        raise RuntimeError("wrk gave no figures:\n" + out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0, "m": 60000.0}

    def percentile(p):
        found = re.search(rf"\s{p}%\s+([\d.]+)(us|ms|s|m)\b", out)
        return float(found.group(1)) * scale[found.group(2)] if found else float("nan")

    failed = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    bad = (int(failed.group(1)) if failed else 0) + (sum(int(g) for g in errors.groups()) if errors else 0)
    return {"requests": int(count.group(1)), "rate": float(rate.group(1)), "p50": percentile(50),
            "p99": percentile(99), "bad": bad}


def measure(targets, cores, args, round_number, filled, mode, new_share=NEW_SHARE):
    """One round's load on each (name, port, pid) target at once: per name wrk's figures and CPU per request (µs)."""
    before = {name: cpu_seconds(pid) for name, _, pid in targets}
    began = time.monotonic()
    loads = [(name, start_load(port, cores[i % len(cores)], args, round_number, filled, mode, new_share))
             for i, (name, port, _) in enumerate(targets)]
    figures = {name: load_figures(proc, args) for name, proc in loads}
    elapsed = time.monotonic() - began
    for name, _, pid in targets:
        used = cpu_seconds(pid) - before[name]
        figures[name]["cpu_us"] = used * 1e6 / max(figures[name]["requests"], 1)
        figures[name]["busy"] = used / elapsed
    return figures


def alternate(sides, args, filled, mode, first_round):
    """Rounds of the same load on each side in turn, the first side changing each round: per side a list of figures."""
    rounds = {name: [] for name, _ in sides}
    for r in range(args.rounds):
        for name, targets in (sides if r % 2 == 0 else sides[::-1]):
            figures = measure(targets, [args.load_cores], args, first_round + r, filled, mode)
            total = {"rate": sum(f["rate"] for f in figures.values()),
                     "bad": sum(f["bad"] for f in figures.values())}
            total.update({k: statistics.mean(f[k] for f in figures.values()) for k in ("cpu_us", "busy", "p50", "p99")})
            rounds[name].append(total)
    return rounds


def spread(values):
    return f"min {min(values):6.2f}  median {statistics.median(values):6.2f}"


def verdict(value, goal, aim=None, lower=False):
    met = value <= goal if lower else value >= goal
    text = f"goal {'<=' if lower else '>='} {goal}: {'met' if met else 'NOT met'}"
    if aim is not None:
        text += f" (aim {aim}: {'met' if value >= aim else 'not yet'})"
    return text


def print_side(name, figures, unit):
    rates = [f["rate"] for f in figures]
    print(f"  {name:<12s} {unit}/s min {min(rates):8.0f}  median {statistics.median(rates):8.0f}   "
          f"CPU/request median {statistics.median(f['cpu_us'] for f in figures):6.1f} µs   "
          f"core busy median {100 * statistics.median(f['busy'] for f in figures):3.0f} %   "
          f"latency median {statistics.median(f['p50'] for f in figures):6.2f} ms, "
          f"99% {statistics.median(f['p99'] for f in figures):6.2f} ms")


def fill(path, count):
    if os.path.exists(path):
        return
    began = time.monotonic()
    subprocess.run([FILL, path, str(count)], check=True)
    print(f"  made {count:,} rows in {time.monotonic() - began:.1f} s", flush=True)


def part_start(work, args):
    db = os.path.join(work, f"rows-{BIG}.db")
    sides = {"server": [], "SQLite": []}
    for r in range(args.rounds):
        for name in (("server", "SQLite") if r % 2 == 0 else ("SQLite", "server")):
            if name == "server":
                server = Server(db, args.core)
                sides[name].append(server.start_seconds)
                server.stop()
            else:
                began = time.monotonic()
                subprocess.run(["taskset", "-c", str(args.core), FILL, "--read", db], stdout=subprocess.DEVNULL,
                               check=True)
                sides[name].append(time.monotonic() - began)
    ratios = [a / b for a, b in zip(sides["server"], sides["SQLite"])]
    print(f"start-up on {BIG:,} rows against SQLite reading every column of every row (scores_fill --read), "
          f"both on core {args.core}, {args.rounds} rounds")
    for name, times in sides.items():
        print(f"  {name:<8s} seconds  min {min(times):5.2f}  median {statistics.median(times):5.2f}")
    print(f"  ratio server / SQLite  {spread(ratios)}   {verdict(statistics.median(ratios), 2.0, lower=True)}",
          flush=True)


class LogWatch:
    """The largest size a server's SQLite log reaches while it runs, looked at every 20 ms."""

    def __init__(self, db):
        self.path = db + "-wal"
        self.largest = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.wait(0.02):
            try:
                self.largest = max(self.largest, os.stat(self.path).st_size)
            except OSError:
                pass

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.largest


def part_rows(work, args):
    small = Server(os.path.join(work, f"rows-{SMALL}.db"), args.core)
    big = Server(os.path.join(work, f"rows-{BIG}.db"), args.core)
    log = None
    try:
        # An unmeasured round on each first: the servers' caches fill, and
        # the larger file's check, which runs once the server listens, ends.
        for count, server in ((SMALL, small), (BIG, big)):
            measure([("s", server.port, server.pid)], [args.load_cores], args, 99, count, "close", new_share=0)
        log = LogWatch(os.path.join(work, f"rows-{BIG}.db"))
        # The two loads differ only in the rows the returning players come from.
        rounds = {f"{SMALL:,} rows": [], f"{BIG:,} rows": []}
        for r in range(args.rounds):
            order = ((SMALL, small), (BIG, big)) if r % 2 == 0 else ((BIG, big), (SMALL, small))
            for count, server in order:
                figures = measure([("s", server.port, server.pid)], [args.load_cores], args, 100 + r, count, "close",
                                  new_share=0)
                rounds[f"{count:,} rows"].append(figures["s"])
        resident, peak = memory_mb(big.pid)
    finally:
        largest = log.stop() if log else 0
        small.stop()
        big.stop()
    few, many = rounds[f"{SMALL:,} rows"], rounds[f"{BIG:,} rows"]
    ratios = [b["rate"] / a["rate"] for a, b in zip(few, many)]
    print(f"returning players: the server with {SMALL:,} and with {BIG:,} rows on core {args.core}, the same load "
          f"(wrk on cores {args.load_cores}, -c{args.connections}, a connection per request), "
          f"{args.rounds} rounds of {args.seconds} s after one unmeasured round each")
    for name, figures in rounds.items():
        print_side(name, figures, "submissions")
    median = statistics.median(ratios)
    print(f"  ratio {BIG:,} / {SMALL:,} rows  {spread(ratios)}   {verdict(median, 0.9)}")
    print(f"  memory with {BIG:,} rows: resident {resident:6.1f} MB, peak {peak:6.1f} MB   "
          f"{verdict(peak, 150, lower=True)}")
    print(f"  log with {BIG:,} rows: at most {largest / 1048576:6.1f} MB   "
          f"{verdict(round(largest / 1048576, 1), 64, lower=True)}")
    print(f"  submissions not answered 200: {sum(f['bad'] for f in few + many)}", flush=True)


def part_nginx(work, args, mode):
    db = os.path.join(work, f"nginx-{args.nginx_rows}.db")
    fill(db, args.nginx_rows)
    server = Server(db, args.core)
    try:
        nginx = Nginx(work, args.core)
    except Exception:
        server.stop()
        raise
    try:
        rounds = alternate([("server", [("server", server.port, server.pid)]),
                            ("nginx", [("nginx", nginx.port, nginx.pid)])], args, args.nginx_rows, mode,
                           200 if mode == "close" else 300)
    finally:
        server.stop()
        nginx.stop()
    ours, theirs = rounds["server"], rounds["nginx"]
    rates = [a["rate"] / b["rate"] for a, b in zip(ours, theirs)]
    cpus = [a["cpu_us"] / b["cpu_us"] for a, b in zip(ours, theirs)]
    what = "one connection per request" if mode == "close" else "connections kept"
    print(f"the server ({args.nginx_rows:,} rows) against nginx's static answer of 50 rows, both on core {args.core}, "
          f"{what}; "
          f"wrk on cores {args.load_cores}, -c{args.connections}, {args.rounds} rounds of {args.seconds} s each side")
    print_side("server", ours, "requests")
    print_side("nginx", theirs, "requests")
    goal, aim = (0.5, 0.8) if mode == "close" else (0.8, None)
    print(f"  ratio server / nginx, rate           {spread(rates)}   {verdict(statistics.median(rates), goal, aim)}")
    if mode == "close":
        print(f"  ratio server / nginx, CPU/request    {spread(cpus)}   "
              f"{verdict(statistics.median(cpus), 1.25, lower=True)}")
    if statistics.median(f["busy"] for f in theirs) < 0.9:
        print("  (nginx's core was not saturated: the load is too small for it; give the load more cores)")
    print(f"  requests the server did not answer 200: {sum(f['bad'] for f in ours)}", flush=True)


class PostgresCluster:
    """A private PostgreSQL cluster on a Unix socket, pinned to its cores, as "postgres" when run as root."""

    def __init__(self, cores):
        found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                       key=lambda p: [int(x) if x.isdigit() else x for x in re.split(r"(\d+)", p)])
        if not found:
            raise CannotRun("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)")
        bindir = self.bindir = os.path.dirname(found[-1])
        self.user = {}
        if os.geteuid() == 0:
            try:
                pwd.getpwnam("postgres")
            except KeyError:
                raise CannotRun("run as root, PostgreSQL needs the account postgres, which is missing")
            self.user = {"user": "postgres", "group": "postgres", "extra_groups": []}
        self.folder = tempfile.mkdtemp(prefix="bench-scores-pg-")
        if self.user:
            shutil.chown(self.folder, "postgres", "postgres")
        self.port = free_port()
        self.proc = None
        subprocess.run([os.path.join(bindir, "initdb"), "-D", os.path.join(self.folder, "data"), "-U", "scores",
                        "--auth=trust", "-E", "UTF8", "--no-instructions"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, check=True, **self.user)
        self.proc = subprocess.Popen(["taskset", "-c", cores, os.path.join(bindir, "postgres"), "-D",
                                      os.path.join(self.folder, "data"), "-k", self.folder, "-p", str(self.port),
                                      "-c", "listen_addresses=", "-c", "log_min_messages=fatal"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **self.user)
        end = time.monotonic() + 60
        while subprocess.run([os.path.join(bindir, "pg_isready"), "-q", "-h", self.folder, "-p", str(self.port)],
                             check=False).returncode != 0:
            if self.proc.poll() is not None or time.monotonic() > end:
                self.stop()
                raise RuntimeError("PostgreSQL did not come up")
            time.sleep(0.1)
        self.uri = f"postgresql://scores@/postgres?host={self.folder}&port={self.port}"

    def settle(self):
        """After a fill: the tables' statistics and visibility made, and the changes written out, so that
        neither an automatic vacuum nor a checkpoint falls into the rounds."""
        subprocess.run([os.path.join(self.bindir, "psql"), "-X", "-q", "-h", self.folder, "-p", str(self.port), "-U",
                        "scores", "-d", "postgres", "-c", "VACUUM ANALYZE", "-c", "CHECKPOINT"],
                       stdout=subprocess.DEVNULL, check=True)

    def stop(self):
        if self.proc:
            stop(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def part_postgres(work, args):
    cores = sorted(os.sched_getaffinity(0))
    if len(cores) < 4:
        raise CannotRun(f"the postgres part needs four cores (two servers, the load, the database); "
                        f"this process has {len(cores)}")
    first, second = cores[-1], cores[-2]
    rest = cores[:-2]
    load = rest[-max(1, len(rest) // 2):]
    database = [c for c in rest if c not in load]
    load_cores = ",".join(map(str, load))
    cluster = PostgresCluster(",".join(map(str, database)))
    servers = []
    try:
        began = time.monotonic()
        subprocess.run([FILL, cluster.uri, str(args.pg_rows)], check=True)
        cluster.settle()
        print(f"  made {args.pg_rows:,} rows in PostgreSQL in {time.monotonic() - began:.1f} s", flush=True)
        servers = [Server(cluster.uri, first), Server(cluster.uri, second)]
        rounds = {"one": [], "two": []}
        for r in range(args.rounds):
            for name in (("one", "two") if r % 2 == 0 else ("two", "one")):
                targets = [(str(i), s.port, s.pid) for i, s in enumerate(servers[:1 if name == "one" else 2])]
                figures = measure(targets, [load_cores], args, 400 + r, args.pg_rows, "close")
                rounds[name].append({"rate": sum(f["rate"] for f in figures.values()),
                                     "busy": statistics.mean(f["busy"] for f in figures.values()),
                                     "cpu_us": statistics.mean(f["cpu_us"] for f in figures.values()),
                                     "p50": statistics.mean(f["p50"] for f in figures.values()),
                                     "p99": statistics.mean(f["p99"] for f in figures.values()),
                                     "bad": sum(f["bad"] for f in figures.values())})
    finally:
        for s in servers:
            s.stop()
        cluster.stop()
    ratios = [b["rate"] / a["rate"] for a, b in zip(rounds["one"], rounds["two"])]
    print(f"over PostgreSQL (cores {','.join(map(str, database))}, {args.pg_rows:,} rows): one server on core {first} "
          f"against two on cores {first},{second}; wrk on cores {load_cores}, -c{args.connections} each server, "
          f"{args.rounds} rounds of {args.seconds} s")
    print_side("one server", rounds["one"], "submissions")
    print_side("two servers", rounds["two"], "submissions")
    print(f"  ratio two / one  {spread(ratios)}   {verdict(statistics.median(ratios), 1.6)}")
    print(f"  submissions not answered 200: {sum(f['bad'] for f in rounds['one'] + rounds['two'])}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                     usage=argparse.SUPPRESS)
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--seconds", type=int, default=4)
    parser.add_argument("--connections", type=int, default=1000)
    parser.add_argument("--load-cores", help="the cores of the load, as taskset takes them (default: all but the "
                        "server's)")
    parser.add_argument("--nginx-rows", type=int, default=SMALL, help="the rows of the server against nginx")
    parser.add_argument("--pg-rows", type=int, default=BIG)
    parser.add_argument("--part", action="append", choices=PARTS, help="run this part (default: all)")
    args = parser.parse_args()
    parts = args.part or list(PARTS)
    missing = [tool for tool in ("wrk", "taskset", "sqlite3") if not shutil.which(tool)]
    cores = sorted(os.sched_getaffinity(0))
    if missing or len(cores) < 2:
        why = f"{', '.join(missing)} missing" if missing else f"this process has {len(cores)} core"
        print(f"bench_scores: cannot run: it needs wrk, taskset, sqlite3 and two cores; {why}")
        return 1
    args.core = cores[-1]
    args.load_cores = args.load_cores or ",".join(str(c) for c in cores[:-1])
    failed = []
    work = tempfile.mkdtemp(prefix="bench-scores-", dir=BUILD)
    try:
        if set(parts) & {"start", "rows"}:
            fill(os.path.join(work, f"rows-{SMALL}.db"), SMALL)
            fill(os.path.join(work, f"rows-{BIG}.db"), BIG)
        for part in parts:
            try:
                {"start": part_start, "rows": part_rows, "closed": lambda w, a: part_nginx(w, a, "close"),
                 "kept": lambda w, a: part_nginx(w, a, "keep"), "postgres": part_postgres}[part](work, args)
            except CannotRun as e:
                print(f"bench_scores: the {part} part cannot run: {e}", flush=True)
                failed.append(part)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failed:
        print(f"bench_scores: parts not run: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
