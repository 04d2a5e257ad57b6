#!/usr/bin/env python3
"""A runtime exception that escapes a test names its class, code, the site
of its raise (module and line, and the place in the source that threw it)
and its message: as a failure of its own that reaches the XML output
(GoogleTest catching it) and, when nothing catches it, before the program
ends.

usage: escaping_exceptions_test.py PROBE SOURCE
(PROBE: the test program built from SOURCE, EscapingExceptions_probe.cpp)
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PROBE, SOURCE = sys.argv[1], sys.argv[2]
failures = []
with open(SOURCE, encoding='utf-8') as f:
    source_lines = f.read().splitlines()


def line_of(text):
    """The line of the probe's source that holds text."""
    return next(i for i, line in enumerate(source_lines, 1) if text in line)


def described(exception, function, module, line, message=None):
    """A pattern of what the report says of an exception raised at module's
    line, from the place in the probe's source that names the module."""
    thrown_at = line_of('"' + module.replace('\\', '\\\\') + '"')
    text = f'{exception}, raised at {module}({line}) in {function} (\0:{thrown_at})'
    if message:
        text += f', message "{message}"'
    return re.escape(text).replace('\0', r'\S*EscapingExceptions_probe\.cpp')


def run(*args):
    done = subprocess.run([PROBE, *args], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def expect(text, pattern, what):
    if not any(pattern.fullmatch(line) for line in text.splitlines()):
        failures.append(f'{what}: no line {pattern.pattern!r} in:\n{text}')


# test (its XML testcase; '' for the run's own failures), what the report
# says, where GoogleTest caught it, what it checks
CASES = [
    ('FormattedRaiseFromTheBody',
     described('DIOException(0x6000000)', 'TestBody', 'probe\\disk', 7, 'the disk is full'),
     'the test body', 'a formatted raise'),
    ('MessageGivenByAHandlerKeepsTheRaisesSite',
     described('DEOFException(0x6000002)', 'TestBody', 'probe\\reader', 21, 'cut short'),
     'the test body', 'a message given by a handler'),
    ('RethrownAfterAnotherRaiseOfItsClass',
     described('DIOException(0x6000000)', 'TestBody', 'probe\\outer', 40),
     'the test body', 'a rethrow after another raise of its class'),
    ('BodyNeverRuns',
     described('DNullPointerException(0x5000080)', 'SetUp', 'probe\\setup', 33),
     'SetUp()', 'a raise in SetUp'),
    ('',
     described('DIllegalStateException(0x5000100)', 'SetUpTestSuite', 'probe\\suite', 55),
     'SetUpTestSuite() of EscapingSuite', 'a raise in SetUpTestSuite'),
]

with tempfile.TemporaryDirectory() as folder:
    xml_path = os.path.join(folder, 'probe.xml')
    status, output = run(f'--gtest_output=xml:{xml_path}')
    if status != 1:
        failures.append(f'the probe ended with {status}, not 1 (its tests fail)')
    if 'Unknown C++ exception' not in output:
        failures.append("GoogleTest's own failure line is gone: the failures must still count")
    messages = {}
    for case in ET.parse(xml_path).getroot().iter('testcase'):
        for failure in case.iter('failure'):
            messages.setdefault(case.get('name'), []).append(failure.get('message'))
    for test, description, where, what in CASES:
        pattern = re.compile('Runtime exception ' + description + re.escape(f', thrown in {where}'))
        expect(output, pattern, what)
        expect('\n'.join(messages.get(test, [])), pattern, f'{what}, in the XML output')

# Nothing catches it: the default terminate handler still ends the program.
status, output = run('--gtest_catch_exceptions=0', '--gtest_filter=Escaping.FormattedRaiseFromTheBody')
if status != -signal.SIGABRT:
    failures.append(f'uncaught, the probe ended with {status}, not by SIGABRT')
expect(output, re.compile('terminate: runtime exception ' + CASES[0][1] + ', taken by no handler'),
       'an exception no handler takes')

for f in failures:
    print(f, file=sys.stderr)
print(f'escaping exceptions: {len(failures)} failures' if failures else 'escaping exceptions: named')
sys.exit(1 if failures else 0)
