#!/usr/bin/env python3
"""The score server's speed, each figure from alternating rounds of the same
load (wrk, submissions as the game sends them: returning players of rows made
by scores_fill, at random, and in the parts against nginx and over
PostgreSQL one in ten a new player), the first side changing each round; min
and median of the rounds are printed, and for every comparison the rate and
the CPU per request of each side, how busy each side's core and the load's
cores were, the ratios and a verdict on each goal: met, NOT met, or why
there is none.

  start     start-up on 1,000,000 rows against SQLite reading the columns
            a start reads of every row through its C API without printing,
            both on the server's core. Goal: at most 2x.
  rows      returning players alone: the server with 1,000 rows against
            1,000,000 rows, the same load on the same core, after a round of
            each unmeasured; the memory of the server holding 1,000,000 rows,
            then with 10,000 connections idle after an answer (its default
            --max-connections), and the largest its log grew. Goals: at least
            0.9x, under 150 MB, the log under 64 MB.
  closed    returning players (1,000 rows, --nginx-rows to change), one
            connection per request, against nginx answering a static file of
            the same size on the same core (its listener deferred, as the
            server's is). Goals: rate at least 0.9x, CPU per request at most
            1.0x.
  filling   new players alone, filling a table that grows from empty over
            the rounds, one connection per request, against nginx. Goals:
            rate at least 0.9x, CPU per request at most 1.0x.
  kept      returning players with connections kept, against nginx. Goals:
            rate at least 0.9x, CPU per request at most 1.1x.
  postgres  over PostgreSQL, two server processes on two cores against one
            on one core, the load on three cores, PostgreSQL on the others
            (at least two). Goal: at least 1.6x.

A rate is compared only where the servers set it, not the load: the load's
cores (everything that ran on them, from /proc/stat: user, system, irq and
softirq time) short of 95 % busy in every round of both sides, else the
comparison says "not comparable: load saturated" instead of a verdict; and
only against a yardstick that set its own rate: nginx at least 95 % busy in
every round (else "not comparable: nginx not saturated"); the server with
1,000 rows, or one server over PostgreSQL, which may wait on its store, at
any use. The server and nginx share the last core of the affinity set; the
load takes the others (--load-cores to choose). A part that needs more
cores than this run has says "not measured: needs N cores" and the run goes
on, its status 0; a part that lacks a tool says so and the run ends with
status 1.

usage: bench_scores [--rounds N] [--seconds S] [--connections C]
                    [--load-cores LIST] [--nginx-rows N] [--pg-rows N]
                    [--part NAME ...]
"""
import argparse
import glob
import os
import pwd
import re
import resource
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
SMALL, BIG = 1000, 1000000
# Connections the million-row server holds idle while its memory is read: the server's default
# --max-connections.
IDLE = 10000
# Submissions in a hundred that are a new player's, in the parts that mix them.
NEW_SHARE = 10
# A yardstick's core at least this busy in every round is saturated.
SATURATED = 0.95
# The postgres part's cores besides its two servers': PostgreSQL's, and the
# load's, which makes the submissions of two servers at once (some 1.5 cores
# for 16,000 a second: on two it was saturated).
PG_DATABASE_CORES = 2
PG_LOAD_CORES = 3
# The cores a part needs: the server's, which its yardstick shares, and
# enough for a load that saturates the yardstick (the postgres part: two
# servers, the database, the load).
NEEDS = {"start": 1, "rows": 4, "closed": 4, "filling": 4, "kept": 4,
         "postgres": 2 + PG_DATABASE_CORES + PG_LOAD_CORES}
PARTS = tuple(NEEDS)
# The start-up's yardstick: a command that reads the columns a start reads
# of every row of the file named last through SQLite's C API, without
# printing (scores_fill --read sums them); None while there is none, and the
# part says the goal is not measured.
SQLITE_READ = [FILL, "--read"]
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
        # Deferred as the server's listener is: a connection is accepted
        # with its request.
        listen 127.0.0.1:{port} backlog=4096 deferred;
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


def cpu_times(pid):
    """User and system time of a process and its threads so far, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return int(fields[11]) / TICK, int(fields[12]) / TICK


def cpu_seconds(pid):
    return sum(cpu_times(pid))


def core_times(cores):
    """Jiffies so far of each of cores, from /proc/stat: (busy, all), busy being every process's user, nice,
    system, irq and softirq time."""
    times = {}
    with open("/proc/stat") as f:
        for line in f:
            name, *fields = line.split()
            if name[:3] == "cpu" and name[3:].isdigit() and int(name[3:]) in cores:
                user, nice, system, idle, iowait, irq, softirq, steal = map(int, fields[:8])
                busy = user + nice + system + irq + softirq
                times[int(name[3:])] = (busy, busy + idle + iowait + steal)
    return times


def cores_busy(before, after):
    """How busy the cores were between two core_times(): their busy jiffies over all of them."""
    busy = sum(after[c][0] - before[c][0] for c in before)
    return busy / max(1, sum(after[c][1] - before[c][1] for c in before))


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

    def __init__(self, db, core, connections=4000):
        began = time.monotonic()
        self.proc = subprocess.Popen(["taskset", "-c", str(core), SERVER, "--listen", "127.0.0.1:0", "--db", db,
                                      "--rate", "0", "--max-connections", str(connections),
                                      "--max-connections-per-address", "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        self.start_seconds = time.monotonic() - began
        self.start_cpu = cpu_seconds(self.proc.pid) if self.proc.poll() is None else float("nan")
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


def core_list(text):
    """The cores of a taskset list ("0-2,5")."""
    cores = []
    for piece in text.split(","):
        first, _, last = piece.partition("-")
        cores += range(int(first), int(last or first) + 1)
    return cores


def start_load(port, cores, args, round_number, filled, mode, new_share):
    threads = len(core_list(cores))
    connections = max(args.connections, threads)
    return subprocess.Popen(["taskset", "-c", cores, "wrk", "-t", str(threads), "-c", str(connections), "-d",
                             f"{args.seconds}s", "--latency", "-s", SCRIPT, f"http://127.0.0.1:{port}/", "--",
                             str(round_number), str(filled), mode, str(new_share)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def load_figures(proc, args):
    """wrk's figures: requests, its seconds, requests per second, median and 99th-percentile latency ms, not
    answered 200."""
    out = proc.communicate(timeout=args.seconds + 120)[0]
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
    count = re.search(r"(\d+) requests in ([\d.]+)(ms|s|m)\b", out)
    if not rate or not count:
        raise RuntimeError("wrk gave no figures:\n" + out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0, "m": 60000.0}

    def percentile(p):
        found = re.search(rf"\s{p}%\s+([\d.]+)(us|ms|s|m)\b", out)
        return float(found.group(1)) * scale[found.group(2)] if found else float("nan")

    failed = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    bad = (int(failed.group(1)) if failed else 0) + (sum(int(g) for g in errors.groups()) if errors else 0)
    return {"requests": int(count.group(1)), "seconds": float(count.group(2)) * scale[count.group(3)] / 1000,
            "rate": float(rate.group(1)), "p50": percentile(50), "p99": percentile(99), "bad": bad}


def measure(targets, load_cores, args, round_number, filled, mode, new_share, database_cores=()):
    """One round's load on each (port, pid) target at once, each by a wrk of its own: the figures of the
    targets together (rates added, the rest averaged), with CPU per request (µs) and how busy their cores, the
    load's and the database's were while the load ran."""
    before = [cpu_times(pid) for _, pid in targets]
    load_before = core_times(set(core_list(load_cores)))
    database_before = core_times(set(database_cores))
    loads = [start_load(port, load_cores, args, round_number, filled, mode, new_share) for port, _ in targets]
    figures = [load_figures(proc, args) for proc in loads]
    load_busy = cores_busy(load_before, core_times(set(load_before)))
    database_busy = cores_busy(database_before, core_times(set(database_before)))
    for f, (_, pid), was in zip(figures, targets, before):
        # Outside wrk's seconds the target has nothing to do.
        user, system = (now - then for now, then in zip(cpu_times(pid), was))
        f["cpu_us"] = (user + system) * 1e6 / max(f["requests"], 1)
        f["system_us"] = system * 1e6 / max(f["requests"], 1)
        f["busy"] = (user + system) / f["seconds"]
    total = {"rate": sum(f["rate"] for f in figures), "requests": sum(f["requests"] for f in figures),
             "bad": sum(f["bad"] for f in figures)}
    total.update({k: statistics.mean(f[k] for f in figures) for k in ("cpu_us", "system_us", "busy", "p50", "p99")})
    # Everything that ran on the load's cores: wrk, the kernel's work for its connections, and anyone else's.
    total["load_busy"] = load_busy
    if database_cores:
        total["database_busy"] = database_busy
    return total


def alternate(sides, args, load_cores, filled, mode, first_round, new_share=NEW_SHARE, database_cores=()):
    """Rounds of the same load on each (name, targets) side in turn, the first side changing each round: per
    name a list of figures."""
    rounds = {name: [] for name, _ in sides}
    for r in range(args.rounds):
        for name, targets in (sides if r % 2 == 0 else sides[::-1]):
            rounds[name].append(measure(targets, load_cores, args, first_round + r, filled, mode, new_share,
                                        database_cores))
    return rounds


def spread(values):
    return f"min {min(values):6.2f}  median {statistics.median(values):6.2f}"


def verdict(value, goal, lower=False):
    met = value <= goal if lower else value >= goal
    return f"goal {'<=' if lower else '>='} {goal}: {'met' if met else 'NOT met'}"


def print_side(name, figures, unit):
    rates = [f["rate"] for f in figures]
    busy = [100 * f["busy"] for f in figures]
    print(f"  {name:<14s} {unit}/s min {min(rates):8.0f}  median {statistics.median(rates):8.0f}   "
          f"latency median {statistics.median(f['p50'] for f in figures):6.2f} ms, "
          f"99% {statistics.median(f['p99'] for f in figures):6.2f} ms")
    print(f"  {'':<14s} CPU/request median {statistics.median(f['cpu_us'] for f in figures):6.1f} µs "
          f"({statistics.median(f['system_us'] for f in figures):5.1f} in the system)   "
          f"core busy min {min(busy):3.0f} %, median {statistics.median(busy):3.0f} %   "
          f"load's cores {100 * statistics.median(f['load_busy'] for f in figures):3.0f} %"
          + (f"   PostgreSQL's {100 * statistics.median(f['database_busy'] for f in figures):3.0f} %"
             if "database_busy" in figures[0] else ""))


def compare(ours, theirs, yardstick, rate_goal, cpu_goal, waits=False):
    """The ratios of our side's rate and CPU per request to the yardstick's, round by round, each with its
    verdict. A verdict needs rates that the servers set, not the load: the load's cores short of saturated in
    every round of both sides, and the yardstick's core saturated in every round, or, for a yardstick that waits
    on its store (the server itself), at any use; else the comparison is "not comparable" and says why."""
    busy = min(f["busy"] for f in theirs)
    load = max(f["load_busy"] for f in ours + theirs)
    print(f"  {yardstick} (the yardstick) busy: min {100 * busy:3.0f} %, the load's cores at most {100 * load:3.0f} % "
          f"(saturated at {100 * SATURATED:.0f} %)")
    why = ("load saturated" if load >= SATURATED
           else f"{yardstick} not saturated" if busy < SATURATED and not waits else None)
    for what, key, goal, lower in (("rate", "rate", rate_goal, False), ("CPU/request", "cpu_us", cpu_goal, True)):
        ratios = [a[key] / b[key] for a, b in zip(ours, theirs)]
        line = f"  ratio {what + ',':<13s} {spread(ratios)}"
        if goal is not None:
            line += f"   not comparable: {why}" if why else f"   {verdict(statistics.median(ratios), goal, lower)}"
        print(line)


def fill(path, count):
    if os.path.exists(path):
        return
    began = time.monotonic()
    subprocess.run([FILL, path, str(count)], check=True)
    print(f"  made {count:,} rows in {time.monotonic() - began:.1f} s", flush=True)


def read_rows(db, core):
    """SQLite reading the columns a start reads of every row of db on core (SQLITE_READ): seconds and CPU
    seconds."""
    began = time.monotonic()
    proc = subprocess.Popen(["taskset", "-c", str(core)] + SQLITE_READ + [db], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(SQLITE_READ)} {db} ended with status {proc.returncode}")
    return time.monotonic() - began, usage.ru_utime + usage.ru_stime


def part_start(work, args):
    db = os.path.join(work, f"rows-{BIG}.db")
    sides = {"server": [], "SQLite read": []}
    for r in range(args.rounds):
        for name in (("server", "SQLite read") if r % 2 == 0 else ("SQLite read", "server")):
            if name == "server":
                server = Server(db, args.core)
                sides[name].append((server.start_seconds, server.start_cpu))
                server.stop()
            elif SQLITE_READ:
                sides[name].append(read_rows(db, args.core))
    print(f"start-up on {BIG:,} rows against SQLite reading the columns it reads, both on core {args.core}, "
          f"{args.rounds} rounds")
    for name, times in sides.items():
        if times:
            print(f"  {name:<14s} seconds {spread([t for t, _ in times])}   CPU seconds median "
                  f"{statistics.median(c for _, c in times):5.2f}   core busy median "
                  f"{100 * statistics.median(c / t for t, c in times):3.0f} %")
    if not sides["SQLite read"]:
        print("  ratio server / SQLite read: not measured: no reader of the rows through SQLite's C API "
              "(SQLITE_READ)", flush=True)
        return
    for what, i, goal in (("seconds", 0, 2.0), ("CPU", 1, None)):
        ratios = [a[i] / b[i] for a, b in zip(sides["server"], sides["SQLite read"])]
        print(f"  ratio server / SQLite read, {what + ':':<8s} {spread(ratios)}"
              + (f"   {verdict(statistics.median(ratios), goal, lower=True)}" if goal else ""), flush=True)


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


def descriptors_for(count):
    """This process's descriptor limit raised for count sockets and a few more: "" when it is, else why not (the
    server, started after, inherits the limit)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    need = count + 200
    if hard != resource.RLIM_INFINITY and hard < need:
        return f"needs {need:,} file descriptors, the limit is {hard:,}"
    if soft != resource.RLIM_INFINITY and soft < need:
        resource.setrlimit(resource.RLIMIT_NOFILE, (need, hard))
    return ""


def kept_idle(port, count):
    """count connections to port, each kept open after one answered request (a health check), as a player's
    idles between two submissions: the sockets."""
    request = b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    sockets = []
    try:
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            sockets.append(s)
            s.sendall(request)
            # Answered before the next: the server holds each as idle, not as a request under way.
            if not s.recv(4096).startswith(b"HTTP/1.1 200"):
                raise RuntimeError("the server did not answer a health check 200")
    except BaseException:
        for s in sockets:
            s.close()
        raise
    return sockets


def still_open(sock):
    """Whether the peer has not closed the socket (nothing more is sent on it)."""
    sock.setblocking(False)
    try:
        return sock.recv(1, socket.MSG_PEEK) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False


def part_rows(work, args):
    cannot_idle = descriptors_for(IDLE)
    small = Server(os.path.join(work, f"rows-{SMALL}.db"), args.core)
    big = Server(os.path.join(work, f"rows-{BIG}.db"), args.core, IDLE if not cannot_idle else 4000)
    log = None
    idle = None
    try:
        # An unmeasured round on each first: the servers' caches fill, and
        # the larger file's check, which runs once the server listens, ends.
        for count, server in ((SMALL, small), (BIG, big)):
            measure([(server.port, server.pid)], args.load_cores, args, 99, count, "close", new_share=0)
        log = LogWatch(os.path.join(work, f"rows-{BIG}.db"))
        # The two loads differ only in the rows the returning players come from.
        rounds = {SMALL: [], BIG: []}
        for r in range(args.rounds):
            for count, server in ((SMALL, small), (BIG, big)) if r % 2 == 0 else ((BIG, big), (SMALL, small)):
                rounds[count].append(measure([(server.port, server.pid)], args.load_cores, args, 100 + r, count,
                                             "close", new_share=0))
        resident, peak = memory_mb(big.pid)
        if not cannot_idle:
            sockets = kept_idle(big.port, IDLE)
            idle = memory_mb(big.pid)[0]
            closed = sum(1 for s in sockets if not still_open(s))
            for s in sockets:
                s.close()
            if closed:
                raise RuntimeError(f"the server closed {closed} of the idle connections before its memory was read")
    finally:
        largest = log.stop() if log else 0
        small.stop()
        big.stop()
    print(f"returning players: the server with {SMALL:,} and with {BIG:,} rows on core {args.core}, the same load "
          f"(wrk on cores {args.load_cores}, -c{args.connections}, a connection per request), "
          f"{args.rounds} rounds of {args.seconds} s after one unmeasured round each")
    for count, figures in rounds.items():
        print_side(f"{count:,} rows", figures, "submissions")
    compare(rounds[BIG], rounds[SMALL], f"the server with {SMALL:,} rows", 0.9, None, waits=True)
    print(f"  memory with {BIG:,} rows: resident {resident:6.1f} MB, peak {peak:6.1f} MB   "
          f"{verdict(peak, 150, lower=True)}")
    print(f"  memory with {BIG:,} rows and {IDLE:,} connections idle after an answer: "
          + (f"not measured: {cannot_idle}" if cannot_idle
             else f"resident {idle:6.1f} MB, {(idle - resident) * 1024 / IDLE:4.1f} KiB a connection"))
    print(f"  log with {BIG:,} rows: at most {largest / 1048576:6.1f} MB   "
          f"{verdict(round(largest / 1048576, 1), 64, lower=True)}")
    print(f"  submissions not answered 200: {sum(f['bad'] for f in rounds[SMALL] + rounds[BIG])}", flush=True)


# The comparisons against nginx: (the server's rows, as the part fills them; the load's mode, submissions in a
# hundred that are a new player's, first round number; goals of rate and CPU per request; what the load is).
NGINX_PARTS = {
    "closed": (lambda args: args.nginx_rows, "close", NEW_SHARE, 200, 0.9, 1.0,
               "returning players, one connection per request"),
    "filling": (lambda args: 0, "close", 100, 500, 0.9, 1.0,
                "new players filling a table that grows from empty, one connection per request"),
    "kept": (lambda args: args.nginx_rows, "keep", NEW_SHARE, 300, 0.9, 1.1, "returning players, connections kept"),
}


def part_nginx(work, args, part):
    rows_of, mode, new_share, first_round, rate_goal, cpu_goal, what = NGINX_PARTS[part]
    rows = rows_of(args)
    db = os.path.join(work, f"{part}-{rows}.db")
    if rows:
        fill(db, rows)
    nginx = Nginx(work, args.core)
    try:
        server = Server(db, args.core)
    except Exception:
        nginx.stop()
        raise
    try:
        rounds = alternate([("server", [(server.port, server.pid)]), ("nginx", [(nginx.port, nginx.pid)])], args,
                           args.load_cores, rows, mode, first_round, new_share)
    finally:
        server.stop()
        nginx.stop()
    ours, theirs = rounds["server"], rounds["nginx"]
    table = f"{rows:,} rows" if rows else f"a table from empty to {sum(f['requests'] - f['bad'] for f in ours):,} rows"
    print(f"{what}: the server ({table}) against nginx's static answer of 50 rows, both on core "
          f"{args.core}; wrk on cores {args.load_cores}, -c{args.connections}, {args.rounds} rounds of "
          f"{args.seconds} s each side")
    print_side("server", ours, "requests")
    print_side("nginx", theirs, "requests")
    compare(ours, theirs, "nginx", rate_goal, cpu_goal)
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
    # The servers on the last two cores, the load on the PG_LOAD_CORES before them, PostgreSQL on the rest.
    cores = sorted(os.sched_getaffinity(0))
    first, second = cores[-1], cores[-2]
    load = cores[-2 - PG_LOAD_CORES:-2]
    database = cores[:-2 - PG_LOAD_CORES]
    load_cores = ",".join(map(str, load))
    cluster = PostgresCluster(",".join(map(str, database)))
    servers = []
    try:
        began = time.monotonic()
        subprocess.run([FILL, cluster.uri, str(args.pg_rows)], check=True)
        cluster.settle()
        print(f"  made {args.pg_rows:,} rows in PostgreSQL in {time.monotonic() - began:.1f} s", flush=True)
        servers = [Server(cluster.uri, first), Server(cluster.uri, second)]
        targets = [(s.port, s.pid) for s in servers]
        rounds = alternate([("one", targets[:1]), ("two", targets)], args, load_cores, args.pg_rows, "close", 400,
                           database_cores=database)
    finally:
        for s in servers:
            s.stop()
        cluster.stop()
    print(f"over PostgreSQL (cores {','.join(map(str, database))}, {args.pg_rows:,} rows): one server on core {first} "
          f"against two on cores {first},{second}; wrk on cores {load_cores}, -c{args.connections} each server, "
          f"{args.rounds} rounds of {args.seconds} s")
    print_side("one server", rounds["one"], "submissions")
    print_side("two servers", rounds["two"], "submissions")
    compare(rounds["two"], rounds["one"], "one server", 1.6, None, waits=True)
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
    missing = [tool for tool in ("wrk", "taskset") if not shutil.which(tool)]
    if missing:
        print(f"bench_scores: cannot run: it needs wrk and taskset; {', '.join(missing)} missing")
        return 1
    cores = sorted(os.sched_getaffinity(0))
    args.core = cores[-1]
    args.load_cores = args.load_cores or ",".join(str(c) for c in cores[:-1])
    have = len(cores) if args.load_cores == "" else 1 + len(set(core_list(args.load_cores)) - {args.core})
    failed = []
    work = tempfile.mkdtemp(prefix="bench-scores-", dir=BUILD)
    try:
        for part in parts:
            if have < NEEDS[part]:
                print(f"{part}: not measured: needs {NEEDS[part]} cores (this run has {have})", flush=True)
                continue
            try:
                for count in {"start": (BIG,), "rows": (SMALL, BIG)}.get(part, ()):
                    fill(os.path.join(work, f"rows-{count}.db"), count)
                {"start": part_start, "rows": part_rows, "postgres": part_postgres}.get(
                    part, lambda w, a: part_nginx(w, a, part))(work, args)
            except CannotRun as e:
                print(f"{part}: cannot run: {e}", flush=True)
                failed.append(part)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failed:
        print(f"bench_scores: parts not run: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
