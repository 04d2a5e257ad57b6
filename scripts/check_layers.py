#!/usr/bin/env python3
"""Library edges: each library, test program and fuzz target may include the
headers of, and link, only itself and the libraries it declares, directly or
through what they declare; a library's headers only those of its PUBLIC
dependencies. Anything else reaches a library above it or beside it.

What each target declares, links and is built from comes from the build's
layers.txt (written when CMake configures, see basalt_declare in
cmake/Basalt.cmake). Headers belong to the library that builds a source of
the same name beside them, or that owns their folder whole; a header that
belongs to no library is checked as part of each file that includes it.

The README's map of the code ("How the code fits together") is kept true
as well, when ROOT has a README: its list names every library of the build
and no other, each after the libraries it declares, and every path written
there exists.

usage: check_layers.py LAYERS_TXT [ROOT]
Prints one line per offence and fails when there is one, else what it checked.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
HEADER_EXTS = ('.h', '.hpp')
MAP_HEADING = '## How the code fits together'
MAP_ROW = re.compile(r'^- `([A-Za-z0-9_]+)`')
QUOTED = re.compile(r'`([^`\s]+)`')
SOURCE_EXTS = ('.cpp', '.cc', '.c')


def read_layers(path):
    targets = {}
    current = None
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            key, _, rest = line.strip().partition(' ')
            words = rest.split()
            if key == 'target':
                current = targets[words[0]] = {
                    'kind': '', 'public': [], 'private': [], 'dirs': [], 'links': [], 'sources': []}
            elif key == 'kind':
                current['kind'] = words[0]
            elif key == 'source':
                current['sources'].append(rest.strip())
            else:
                current[key] = words
    return targets


class Layers:
    def __init__(self, targets, root):
        self.targets = targets
        self.root = root
        self.libraries = {n for n, t in targets.items() if t['kind'] == 'library'}
        self.owner = self._owners()
        self._closures = {}
        self._includes = {}

    def own(self, names):
        return [n for n in names if n in self.libraries]

    def declared(self, name):
        t = self.targets[name]
        return self.own(t['public'] + t['private'])

    def closure(self, name, public_only=False):
        """The libraries `name` stands on: what it declares and, from each of
        those, what they hand on (all of it for linking, their PUBLIC
        dependencies for headers)."""
        key = (name, public_only)
        if key not in self._closures:
            self._closures[key] = set()  # a cycle ends here; reported apart
            t = self.targets[name]
            first = self.own(t['public']) if public_only else self.declared(name)
            seen = set()
            for dep in first:
                seen.add(dep)
                seen |= self.closure(dep, public_only)
            self._closures[key] = seen
        return self._closures[key]

    def in_cycle(self, name):
        stack, seen = list(self.declared(name)), set()
        while stack:
            dep = stack.pop()
            if dep == name:
                return True
            if dep not in seen:
                seen.add(dep)
                stack.extend(self.declared(dep))
        return False

    def _owners(self):
        owner = {}
        # A source's header beside it, then a platform interface built by the
        # back end in the folder below it (core/platform/Window.h by
        # core/platform/sdl/Window.cpp), then the headers of owned folders.
        for up in (0, 1):
            for name in sorted(self.libraries):
                for src in self.targets[name]['sources']:
                    folder, base = os.path.split(os.path.splitext(src)[0])
                    home = os.path.dirname(folder) if up else folder
                    for ext in HEADER_EXTS:
                        header = os.path.join(home, base + ext)
                        if os.path.exists(os.path.join(self.root, header)):
                            owner.setdefault(header, name)
        for name in sorted(self.libraries):
            for d in self.targets[name]['dirs']:
                full = os.path.join(self.root, d)
                for f in sorted(os.listdir(full)) if os.path.isdir(full) else []:
                    rel = os.path.join(d, f)
                    if f.endswith(HEADER_EXTS):
                        owner.setdefault(rel, name)
        return owner

    def includes(self, path):
        """(line text, resolved project path) for each project include of a file."""
        if path not in self._includes:
            found = []
            try:
                with open(os.path.join(self.root, path), encoding='utf-8', errors='replace') as f:
                    text = f.read()
            except OSError:
                text = ''
            here = os.path.dirname(path)
            for m in INCLUDE.finditer(text):
                inc = m.group(1)
                for base in (here, 'core', '', 'tests'):
                    cand = os.path.normpath(os.path.join(base, inc))
                    if os.path.isfile(os.path.join(self.root, cand)):
                        found.append((inc, cand))
                        break
            self._includes[path] = found
        return self._includes[path]

    def check_file(self, name, path, allowed, offences, checked, seen, used):
        """Checks one file of `name` and, inline, the unowned headers it
        includes; adds the libraries whose headers it includes to `used`."""
        if path in seen:
            return
        seen.add(path)
        checked['files'] += 1
        for inc, target in self.includes(path):
            checked['includes'] += 1
            lib = self.owner.get(target)
            if lib is None:
                if target.endswith(HEADER_EXTS):
                    self.check_file(name, target, allowed, offences, checked, seen, used)
                continue
            used.add(lib)
            if lib == name or lib in allowed:
                continue
            if lib in self.closure(name):
                why = f'which {name} declares only PRIVATE, so its headers may not include it'
            else:
                why = f'which {name} does not declare'
            offences.add(f'{path}: includes "{inc}" of {lib}, {why}')

    def check(self):
        offences = set()
        checked = {'files': 0, 'includes': 0}
        for name in sorted(self.targets):
            t = self.targets[name]
            if self.in_cycle(name):
                offences.add(f'{name}: depends on itself through what it declares')
            for link in self.own(t['links']):
                if link not in self.declared(name) and link != name:
                    offences.add(f'{name}: links {link}, which it does not declare')
            allowed = self.closure(name)
            used = set()
            seen = set()
            for src in t['sources']:
                if src.endswith(SOURCE_EXTS):
                    self.check_file(name, src, allowed, offences, checked, seen, used)
            if name not in self.libraries:
                continue
            headers = sorted(h for h, lib in self.owner.items() if lib == name)
            public = self.closure(name, public_only=True)
            needed = set()
            seen = set()
            for h in headers:
                self.check_file(name, h, public, offences, checked, seen, needed)
            for dep in self.declared(name):
                if dep not in used | needed:
                    offences.add(f'{name}: declares {dep}, but none of its files includes a header of it')
                elif dep in t['public'] and not ({dep} | self.closure(dep)) & needed:
                    offences.add(f'{name}: declares {dep} PUBLIC, but none of its headers includes it '
                                 f'or what it hands on: make it PRIVATE')
        return sorted(offences), checked


def check_map(readme, layers):
    """Offences of the README's map against the build's libraries and the tree."""
    lines = readme.splitlines()
    if MAP_HEADING not in lines:
        return [f'README.md: no section "{MAP_HEADING[3:]}"']
    start = lines.index(MAP_HEADING) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith('## ')), len(lines))
    section = lines[start:end]
    offences = []
    listed = []
    for line in section:
        m = MAP_ROW.match(line)
        if not m:
            continue
        name = m.group(1)
        if name not in layers.libraries:
            offences.append(f'README.md: names the library {name}, which the build does not have')
            continue
        for dep in layers.declared(name):
            if dep not in listed:
                offences.append(f'README.md: lists {name} before {dep}, which it stands on')
        listed.append(name)
    for name in sorted(layers.libraries - set(listed)):
        offences.append(f'README.md: does not name the library {name}')
    for line in section:
        for token in QUOTED.findall(line):
            if '/' in token and not os.path.exists(os.path.join(layers.root, token)):
                offences.append(f'README.md: names {token}, which does not exist')
    return offences


def main():
    layers_txt = sys.argv[1]
    root = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), '..')
    layers = Layers(read_layers(layers_txt), os.path.abspath(root))
    offences, checked = layers.check()
    readme = os.path.join(layers.root, 'README.md')
    if os.path.exists(readme):
        with open(readme, encoding='utf-8') as f:
            offences += check_map(f.read(), layers)
    for line in offences:
        print(line, file=sys.stderr)
    kinds = {}
    for t in layers.targets.values():
        kinds[t['kind']] = kinds.get(t['kind'], 0) + 1
    summary = ', '.join(f'{n} {k}' for k, n in sorted(kinds.items()))
    print(f'check-layers: {summary}; {checked["files"]} files, {checked["includes"]} includes, '
          f'{len(layers.owner)} headers with an owner: '
          + (f'{len(offences)} offences' if offences else 'no offence'))
    return 1 if offences else 0


if __name__ == '__main__':
    sys.exit(main())
