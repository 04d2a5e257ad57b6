#!/usr/bin/env python3
"""A runtime exception that escapes a test names its class, code, the site
of its raise and its message: in the test's failure (GoogleTest catching
it) and, when nothing catches it, before the program ends.

usage: escaping_exceptions_test.py PROBE
(PROBE: the test program built from EscapingExceptions_probe.cpp)
"""
import signal
import subprocess
import sys

PROBE = sys.argv[1]
failures = []


def run(*args):
    done = subprocess.run([PROBE, *args], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def expect(output, line, what):
    if line not in output.splitlines():
        failures.append(f'{what}: no line {line!r} in:\n{output}')


status, output = run()
if status != 1:
    failures.append(f'the probe ended with {status}, not 1 (its tests fail)')
for line, what in [
    ('Runtime exception DIOException(0x6000000), raised at probe\\disk(7), message "the disk is full", '
     'thrown in the test body', 'a formatted raise'),
    ('Runtime exception DEOFException(0x6000002), raised at probe\\reader(21), message "cut short", '
     'thrown in the test body', 'a message given by a handler'),
    ('Runtime exception DNullPointerException(0x5000080), raised at probe\\setup(33), thrown in SetUp()',
     'a raise in SetUp'),
]:
    expect(output, line, what)
if 'Unknown C++ exception' not in output:
    failures.append("GoogleTest's own failure line is gone: the failures must still count")

# Nothing catches it: the default terminate handler still ends the program.
status, output = run('--gtest_catch_exceptions=0', '--gtest_filter=Escaping.FormattedRaiseFromTheBody')
if status != -signal.SIGABRT:
    failures.append(f'uncaught, the probe ended with {status}, not by SIGABRT')
expect(output, 'terminate: runtime exception DIOException(0x6000000), raised at probe\\disk(7), '
       'message "the disk is full", taken by no handler', 'an exception no handler takes')

for f in failures:
    print(f, file=sys.stderr)
print(f'escaping exceptions: {len(failures)} failures' if failures else 'escaping exceptions: named')
sys.exit(1 if failures else 0)
