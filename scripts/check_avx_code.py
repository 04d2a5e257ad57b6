#!/usr/bin/env python3
"""Reads the machine code of object files or static libraries and checks the
code that uses 256-bit (ymm) registers:

- wherever it calls out, jumps out or returns, the upper halves of the ymm
  registers are clean (a vzeroupper since the last ymm instruction on every
  path). GCC leaves the instruction out before a call to a local function,
  and dirty upper halves then slow the SSE code that runs next, even in
  other functions, by up to three times;
- it runs nothing at load time: a static initializer with ymm instructions
  runs on every processor, those without AVX too;
- it is no weak definition, which the linker could choose for the whole
  program, callers on processors without AVX among them.

usage: check_avx_code.py FILE...   (exit status 1 when anything is found)
"""
import re
import subprocess
import sys
from collections import defaultdict

FUNCTION = re.compile(r'^([0-9a-f]+) <(.*)>:$')
INSTRUCTION = re.compile(r'^\s+([0-9a-f]+):\s+(.*)$')
MEMBER = re.compile(r'^(\S.*):\s+file format ')
DIRECT_JUMP = re.compile(r'^(j\w+)\s+([0-9a-f]+)\b')


def functions(path):
    """(member, name, [(address, instruction)]) for each function of path."""
    text = subprocess.run(['objdump', '-d', '--no-show-raw-insn', '-C', path], capture_output=True, text=True,
                          check=True).stdout
    member, name, body = path, None, []
    for line in text.splitlines():
        m = MEMBER.match(line)
        if m:
            member = m.group(1)
            continue
        m = FUNCTION.match(line)
        if m:
            if name:
                yield member, name, body
            name, body = m.group(2), []
            continue
        m = INSTRUCTION.match(line)
        if m and name:
            body.append((int(m.group(1), 16), m.group(2).strip()))
    if name:
        yield member, name, body


def weak_names(path):
    text = subprocess.run(['nm', '-C', '--defined-only', path], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in text.splitlines():
        parts = line.split(' ', 2)
        if len(parts) == 3 and parts[1] in ('W', 'V'):
            names.add(parts[2])
    return names


def leaves_dirty(body):
    """The calls, returns and jumps out that a path reaches with dirty upper halves."""
    index = {address: i for i, (address, _) in enumerate(body)}
    successors = defaultdict(list)
    for i, (_, ins) in enumerate(body):
        op = ins.split()[0]
        following = [i + 1] if i + 1 < len(body) else []
        jump = DIRECT_JUMP.match(ins)
        if op.startswith('ret') or (op == 'jmp' and not jump):
            continue
        if jump:
            target = int(jump.group(2), 16)
            successors[i] = ([index[target]] if target in index else []) + (following if op != 'jmp' else [])
        else:
            successors[i] = following
    dirty = {0: False}
    work = [0]
    while work:
        i = work.pop()
        ins = body[i][1]
        if ins.startswith(('vzeroupper', 'vzeroall', 'call')):
            after = False  # a call is flagged below when reached dirty; its callee returns clean
        else:
            after = dirty[i] or 'ymm' in ins
        for s in successors[i]:
            if s not in dirty or (after and not dirty[s]):
                dirty[s] = dirty.get(s, False) or after
                work.append(s)
    found = []
    for i, (address, ins) in enumerate(body):
        if not dirty.get(i) or 'ymm' in ins:
            continue
        op = ins.split()[0]
        jump = DIRECT_JUMP.match(ins)
        out = op == 'jmp' and (not jump or int(jump.group(2), 16) not in index)
        if op.startswith(('call', 'ret')) or out:
            found.append(f'{address:x}: {ins}')
    return found


def main(paths):
    faults = []
    for path in paths:
        weak = weak_names(path)
        for member, name, body in functions(path):
            if not any('ymm' in ins for _, ins in body):
                continue
            where = f'{member}: {name}'
            if name.startswith('_GLOBAL__sub_I'):
                faults.append(f'{where}: runs ymm instructions at load time')
            if name in weak:
                faults.append(f'{where}: a weak definition with ymm instructions')
            for exit in leaves_dirty(body):
                faults.append(f'{where}: upper halves dirty at {exit}')
    for fault in faults:
        print(fault)
    print(f'check_avx_code: {len(paths)} file(s), {len(faults)} fault(s)')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
