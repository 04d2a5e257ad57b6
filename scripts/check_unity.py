#!/usr/bin/python3
"""Shows that compiling the test sources together (BASALT_UNITY_TESTS) changes
no test: every function and object compiled from a test source does the same
whether its source is compiled alone or in its batch.

Each batch of a build folder configured with BASALT_UNITY_TESTS=ON is
compiled to assembly without optimisation (so that no function's code
depends on another's), once as the batch and once source by source, with
the folder's own flags; the functions and objects of both are compared by
name. A name lookup that finds another source's helper, a using-directive
or a macro that reaches into the next source: anything that changes what a
test does changes its code.

What a batch may change without changing what runs is left out of the
comparison: the numbers of jump labels, string constants and unnamed
enumerations (constants are compared by their contents), and the clean-ups
that run while an exception passes. The compiler knows of a function whose
body it has compiled that it cannot throw, and a batch compiles more of them
before a given test; so it omits a clean-up around a call it knows cannot
throw, where the source compiled alone has one. A function's code is
compared as the instructions that run from its entry and from its catch
handlers; the types its handlers catch are compared too. The standard
library's and GoogleTest's functions are compared by what they call of the
tree's code, and the static initialisers, one per compilation, by what they
call and read together.

With --alone it checks instead that every test source of the batches
compiles alone (syntax only, with the folder's flags, warnings as errors
where the folder has them), as it would in a folder configured without
BASALT_UNITY_TESTS, and names each one that does not. In a clang folder
whose test programs share a precompiled header, each source reads one of
GoogleTest's header alone, made by the folder's own command for it, and
includes the standard headers of the shared one itself, as it must for GCC,
which has none; the folder need not be built first. CI runs it on its
AddressSanitizer folder: a third of the time clang or GCC take without a
precompiled header.

usage: check_unity.py BUILD [TARGET...]   (a GCC build folder; every test
program when no target is named; exits 1 on a difference)
       check_unity.py --alone BUILD [TARGET...]   (any folder configured so;
exits 1 when a source does not compile alone)
"""
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

FLAGS_DROPPED = re.compile(r'^(-O\d?|-Os|-Og|-g\d?|-Werror|-MD|-MT|-MF|-o|-c)$')
STATIC_INIT = re.compile(r'^(_GLOBAL__sub_I_|_Z41__static_initialization_and_destruction_0ii$)')
# The standard library's and GoogleTest's code, whose source is the system's
# headers, and what the compiler's runtime calls to throw and unwind.
SYSTEM = re.compile(r'^_Z(N|NK|L|ZN|ZNK)?(St|Sa|Sb|Ss|Si|So|Sd|9__gnu_cxx|7testing)|^__cxa_|^_Unwind_|^__gxx_|^_ZdlPv|^_Znwm')
NO_RETURN = re.compile(r'^call\s+(_Unwind_Resume|__cxa_rethrow|__cxa_throw|_ZSt9terminatev|__stack_chk_fail)\b')
# GCC's constants: string literals and aggregate initialisers.
CONSTANT = re.compile(r'\.LC\d+|\bC\.\d+\.\d+')


def command_words(entry):
    """An entry's command from the compiler on (without a launcher before it)."""
    words = shlex.split(entry['command'])
    return words[next(i for i, w in enumerate(words) if re.search(r'(c\+\+|g\+\+)$', w)):]


def compile_command(entry, source, out):
    """The folder's command for the batch, made to write unoptimised assembly
    of source to out."""
    words = command_words(entry)
    kept, skip = [], False
    for w in words[:-1]:
        if skip:
            skip = False
        elif FLAGS_DROPPED.match(w):
            skip = w in ('-MT', '-MF', '-o')
        else:
            kept.append(w)
    # GCC's passes that mark a function that cannot throw, once compiled,
    # for the functions compiled after it are left out: a batch compiles
    # more of them first.
    return kept + ['-O0', '-g0', '-fno-asynchronous-unwind-tables', '-fdisable-tree-nothrow', '-fdisable-rtl-nothrow',
                   '-w', '-S', '-o', out, source]


def unnamed(text):
    """Unnamed enumerations are numbered through the compilation; in a
    mangled name the length of the number's name comes before it."""
    out, done = [], 0
    for m in re.finditer(r'(\d*)\._anon_', text):
        if m.start() < done:
            continue
        end = m.end()
        if m.group(1) and int(m.group(1)) > 7:
            end = m.start(1) + len(m.group(1)) + int(m.group(1))
        else:
            while end < len(text) and text[end].isdigit():
                end += 1
        out.append(text[done:m.start()] + 'ANON')
        done = end
    return ''.join(out) + text[done:]


def parse(path):
    """{symbol: normalised lines} of an assembly file's functions and objects."""
    with open(path) as f:
        lines = [line.rstrip() for line in f]
    constants, label = {}, None
    for line in lines:
        m = re.match(r'^(\.LC\d+|C\.\d+\.\d+):$', line)
        if m:
            label = m.group(1)
            constants[label] = []
        elif label and re.match(r'^\s+\.(string|ascii|long|quad|value|byte|zero)\b', line):
            constants[label].append(line.strip())
        else:
            label = None
    symbols, aliases, name, body = {}, {}, None, []
    for line in lines:
        m = re.match(r'^\s+\.set\s+([\w.$]+),\s*([\w.$]+)$', line)
        if m and not m.group(1).startswith('.L'):
            aliases[m.group(1)] = m.group(2)
        m = re.match(r'^([A-Za-z_.$][\w.$]*):$', line)
        if m and not m.group(1).startswith('.L') and not CONSTANT.fullmatch(m.group(1)):
            name, body = m.group(1), []
            continue
        if name is None:
            continue
        if re.match(rf'^\s+\.size\s+{re.escape(name)},', line):
            symbols[unnamed(name)] = normalise(body, constants)
            name = None
            continue
        body.append(line.strip())
    for alias, target in aliases.items():
        if unnamed(target) in symbols:
            symbols.setdefault(unnamed(alias), symbols[unnamed(target)])
    return symbols


def exception_table(lines):
    """The catch handlers' labels (call sites with an action) and the types
    caught, from a function's exception table."""
    entries = [re.match(r'^\.uleb128\s+(\S+)', line) for line in lines]
    handlers = set()
    start = next((i for i, line in enumerate(lines) if re.match(r'^\.LLSDACSB\d+:$', line)), None)
    if start is not None:
        sites = []
        for line, m in zip(lines[start + 1:], entries[start + 1:]):
            if re.match(r'^\.LLSDACSE\d+:$', line):
                break
            if m:
                sites.append(m.group(1))
        for i in range(0, len(sites) - 3, 4):
            if sites[i + 3] != '0':
                handlers.add(sites[i + 2].split('-')[0])
    caught = sorted(set(re.findall(r'_ZTI\w+', ' '.join(lines))))
    return handlers, caught


def reachable(code, roots):
    """The indices of the lines run from the entry and from the roots, by
    falling through and by jumps."""
    where = {line[:-1]: i for i, line in enumerate(code) if re.match(r'^\.L\w+:$', line)}
    table = [t for line in code if line.startswith(('.long', '.quad')) for t in re.findall(r'\.L\d+', line)]
    seen, todo = set(), [0] + [where[r] for r in roots if r in where]
    while todo:
        i = todo.pop()
        while i < len(code) and i not in seen:
            seen.add(i)
            line = code[i]
            m = re.match(r'^(j\w+)\s+(\S+)$', line)
            if m and m.group(2).startswith('*'):
                todo += [where[t] for t in table if t in where]
                break
            if m:
                todo.append(where.get(m.group(2), len(code)))
                if m.group(1) == 'jmp':
                    break
            if line == 'ret' or NO_RETURN.match(line):
                break
            i += 1
    return seen


def normalise(body, constants):
    cut = next((i for i, line in enumerate(body) if line.startswith('.section\t.gcc_except_table')), len(body))
    handlers, caught = exception_table(body[cut:])
    # Where a call's exception region begins and ends moves with what the
    # compiler knows of the callee; sections are named in full at first use.
    code = [line for line in body[:cut]
            if line and not line.startswith(('.loc', '.file', '.cfi', '.section', '.text', '.globl', '.LEHB', '.LEHE'))]
    keep = reachable(code, handlers)
    code = [line for i, line in enumerate(code) if i in keep]
    # A jump to the next line (around a clean-up no longer there) goes nowhere.
    while True:
        jumps = [i for i in range(len(code) - 1) if code[i] == 'jmp\t' + code[i + 1][:-1]]
        if not jumps:
            break
        code = [line for i, line in enumerate(code) if i not in jumps]
    targets = {t for line in code if not line.endswith(':') for t in re.findall(r'\.L\w+', line)}
    code = [line for line in code if not (re.match(r'^\.L\w+:$', line) and line[:-1] not in targets)]
    renamed = {}

    def constant(label, depth=0):
        # A table's rows may point at further constants.
        return 'CONSTANT' + repr([CONSTANT.sub(lambda m: constant(m.group(0), depth + 1), line)
                                  if depth < 4 else line for line in constants[label]])

    def local(m):
        label = m.group(0)
        if label in constants:
            return constant(label)
        return renamed.setdefault(label, f'.J{len(renamed)}')

    out = [unnamed(CONSTANT.sub(local, re.sub(r'\.L\w+', local, line))) for line in code]
    return out + ['CATCHES ' + ' '.join(caught)] if caught else out


def calls(body):
    """The functions a body calls and the objects it reads, in turn."""
    refs = []
    for line in body:
        if not line.startswith(('.', 'CATCHES')):
            refs += [''.join(r).split('@')[0] for r in re.findall(r'^call\s+(\S+)|(\S+)\(%rip\)', line)]
    return refs


def init_calls(symbols):
    """What the static initialiser calls and reads: a compilation's one
    initialiser runs its sources' statements in turn, and starts the
    standard streams once. The destructors it registers go with the objects
    it makes."""
    body = symbols.get('_Z41__static_initialization_and_destruction_0ii', [])
    return collections.Counter(r for r in calls(body)
                               if not re.search(r'ios_base4Init|__ioinit|__dso_handle|__cxa_atexit', r))


def failed_compilations(jobs):
    """Runs the commands, as many at once as this process has cores; the
    source (a command's last word) and the messages of each that failed."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        done = pool.map(lambda c: subprocess.run(c, capture_output=True, text=True), jobs)
        return [(job[-1], d.stderr) for job, d in zip(jobs, done) if d.returncode != 0]


def first_error(messages):
    return next((line for line in messages.splitlines() if re.search(r'\berror:', line)), messages.strip()[:200])


def batch_sources(unity):
    with open(unity) as f:
        return re.findall(r'^#include "([^"]+)"', f.read(), re.M)


def check_batch(entry, unity, work):
    sources = batch_sources(unity)
    outs = [os.path.join(work, f'{i}.s') for i in range(len(sources) + 1)]
    failed = failed_compilations([compile_command(entry, unity, outs[0])]
                                 + [compile_command(entry, s, o) for s, o in zip(sources, outs[1:])])
    if failed:
        return [f'{source} does not compile: {first_error(messages)}' for source, messages in failed], len(sources), 0
    together = parse(outs[0])
    problems, inits = [], collections.Counter()
    for source, out in zip(sources, outs[1:]):
        alone = parse(out)
        inits += init_calls(alone)
        for name, body in alone.items():
            if STATIC_INIT.match(name):
                continue
            # A constructor or destructor of a class without virtual bases
            # has its two variants' one body emitted under either name.
            twins = [name[:m.start(1)] + '21'[int(m.group(1)) - 1] + name[m.end(1):]
                     for m in re.finditer(r'[CD]([12])', name)]
            found = together.get(name, next((together[t] for t in twins if together.get(t) == body), None))
            if found is None:
                problems.append(f'{source}: {name} is not in its batch')
            elif SYSTEM.match(name):
                # A lookup a batch changed shows in what they call of the tree.
                if [r for r in calls(found) if not SYSTEM.match(r)] != [r for r in calls(body) if not SYSTEM.match(r)]:
                    problems.append(f'{source}: {name} calls other code in its batch')
            elif found != body:
                problems.append(f'{source}: {name} differs in its batch')
    if init_calls(together) != inits:
        problems.append(f'{unity}: the static initialiser differs from its sources\'')
    return problems, len(sources), sum(1 for n in together if not STATIC_INIT.match(n))


def program(unity):
    return re.search(r'/CMakeFiles/([^/]+)\.dir/', unity).group(1)


def alone_command(entry, source, pch):
    """The folder's command for the batch, made to check source alone, syntax
    only; the precompiled header it names replaced by pch's."""
    words, kept, i = command_words(entry), [], 0
    while i < len(words) - 1:
        word = words[i]
        if word in ('-o', '-MT', '-MF'):
            i += 2
        elif word in ('-c', '-MD'):
            i += 1
        elif word == '-Xclang' and i + 3 < len(words) and words[i + 1] in pch:
            kept += [word, words[i + 1], '-Xclang', pch[words[i + 1]]]
            i += 4
        else:
            kept.append(word)
            i += 1
    return kept + ['-fsyntax-only', source]


def googletest_header(entries, work):
    """{-include-pch: file, -include: header} of GoogleTest's header alone,
    precompiled by the folder's command for its shared header; empty when the
    folder has none (GCC's)."""
    entry = next((e for e in entries.values() if '-emit-pch' in shlex.split(e['command'])), None)
    if entry is None:
        return {}
    header, pch = os.path.join(work, 'googletest.hxx'), os.path.join(work, 'googletest.hxx.pch')
    with open(header, 'w') as f:
        f.write('#include <gtest/gtest.h>\n')
    words = command_words(entry)
    for i, word in enumerate(words[:-1]):
        if word == '-o':
            words[i + 1] = pch
        elif word == '-include' and words[i - 1] == '-Xclang':
            words[i + 2] = header
    done = subprocess.run(words, cwd=entry['directory'], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f'GoogleTest\'s header does not precompile: {first_error(done.stderr)}')
    return {'-include-pch': pch, '-include': header}


def check_alone(entries, batches):
    """Prints each test source that does not compile alone; the number of them."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as work:
        pch = googletest_header(entries, work)
        jobs = [alone_command(entries[u], s, pch) for u in batches for s in batch_sources(u)]
        of = {s: program(u) for u in batches for s in batch_sources(u)}
        failed = failed_compilations(jobs)
    for source, messages in failed:
        print(f'check-unity: {os.path.relpath(source, root)} does not compile alone (in {of[source]}): '
              f'{first_error(messages)}')
        print(''.join('  ' + line + '\n' for line in messages.splitlines()[:40]), end='')
    if not failed:
        print(f'check-unity: the {len(jobs)} test sources of {len({program(u) for u in batches})} program(s) '
              'compile alone')
    return len(failed)


def main():
    alone = sys.argv[1:2] == ['--alone']
    args = sys.argv[2:] if alone else sys.argv[1:]
    build, wanted = args[0], set(args[1:])
    if not os.path.isfile(os.path.join(build, 'compile_commands.json')):
        print(f'check-unity: {build} is not a configured build folder (no compile_commands.json)')
        return 2
    with open(os.path.join(build, 'compile_commands.json')) as f:
        entries = {os.path.normpath(os.path.join(e['directory'], e['file'])): e for e in json.load(f)}
    batches = sorted(p for p in entries if re.search(r'/CMakeFiles/[^/]+\.dir/Unity/unity_\d+_cxx\.cxx$', p))
    if wanted:
        batches = [p for p in batches if program(p) in wanted]
    if not batches:
        print(f'check-unity: no batches in {build} (configure it with -DBASALT_UNITY_TESTS=ON)')
        return 2
    if alone:
        try:
            return 1 if check_alone(entries, batches) else 0
        except RuntimeError as e:
            print(f'check-unity: {e}')
            return 1
    failed = 0
    for unity in batches:
        with tempfile.TemporaryDirectory() as work:
            problems, sources, symbols = check_batch(entries[unity], unity, work)
        target = re.search(r'/CMakeFiles/([^/]+)\.dir/Unity/(\w+)', unity)
        print(f'{target.group(1)} {target.group(2)}: {sources} sources, {symbols} functions and objects, '
              f'{len(problems)} differences', flush=True)
        for p in problems:
            print('  ' + p)
        failed += len(problems)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
