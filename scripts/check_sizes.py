#!/usr/bin/env python3
"""Size check: no source file over MAX_FILE_LINES lines and no function over
MAX_FUNCTION_LINES lines. Only the files listed in DATA_TABLES, which hold
nothing but a format's constant tables, may be longer; their functions are
measured all the same.

A function's length runs from the first line of its declaration to its closing
brace; lambdas and local classes count towards the function that holds them,
and a lambda at file or class scope counts on its own. The scanner reads C++
as tokens with comments, string and character literals and preprocessor lines
taken out, keeps only the first branch of each #if group, and follows braces to
tell namespaces, classes and initialisers from function bodies.

usage: check_sizes.py [ROOT [DIR...]]   (default: the repository root; DIRS)
Prints one line per offence and exits 1 when there is one, 2 when a file cannot
be read as C++ (unbalanced braces).
"""
import os
import re
import sys

MAX_FILE_LINES = 800
MAX_FUNCTION_LINES = 120
SOURCE_SUFFIXES = ('.c', '.cc', '.cpp', '.h', '.hpp')

# The folders read, from the repository root.
DIRS = ['core', 'src', 'projects', 'tests/support', 'server', 'tests/server/scores/support']

# Files that may run past MAX_FILE_LINES, as path: reason. Only a file of pure
# data tables belongs here; code that grew is split, and no function is ever
# let off.
DATA_TABLES = {
    'core/basalt/src/soundlib/ModTables.cpp':
        "the MOD format's period table (16 finetune rows of 84 notes) and vibrato sine, one value a line",
}

_PUNCT = ('->*', '<<=', '>>=', '...', '::', '->', '<<', '>>', '<=', '>=',
          '==', '!=', '&&', '||', '++', '--', '+=', '-=', '*=', '/=', '%=',
          '&=', '|=', '^=', '.*')
_IDENT = re.compile(r'[A-Za-z_$][A-Za-z0-9_$]*')
_NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*")
_RAW_PREFIX = re.compile(r'(?:u8|u|U|L)?R"([^()\\ \t\n]{0,16})\(')
_KEYWORDS_BEFORE_PAREN = {
    'decltype', 'noexcept', 'alignas', 'sizeof', 'alignof', 'static_assert',
    '__attribute__', '__declspec', 'requires', 'throw', 'explicit'}
_CLASS_KEYS = {'class', 'struct', 'union', 'enum'}
_ACCESS = {'public', 'private', 'protected'}


class ScanError(Exception):
    pass


def _first_branches_only(text):
    """Blanks preprocessor lines and every #else/#elif branch, keeping newlines."""
    out = []
    skipping = []  # per open #if: True once its first branch has ended
    lines = text.split('\n')
    continued = False
    for line in lines:
        stripped = line.lstrip()
        directive = continued or stripped.startswith('#')
        if directive:
            if not continued:
                word = re.match(r'#\s*(\w*)', stripped).group(1)
                if word in ('if', 'ifdef', 'ifndef'):
                    skipping.append(False)
                elif word in ('else', 'elif', 'elifdef', 'elifndef') and skipping:
                    skipping[-1] = True
                elif word == 'endif' and skipping:
                    skipping.pop()
            continued = line.endswith('\\')
            out.append('')
        elif any(skipping):
            out.append('')
        else:
            out.append(line)
    return '\n'.join(out)


def tokenize(text):
    """Returns (token, line) pairs for the code outside comments and literals.

    Literals become a single token '"' or "'" so that declarations keep their
    shape; preprocessor lines are dropped before this runs."""
    tokens = []
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif c in ' \t\r\f\v\\':
            i += 1
        elif text.startswith('//', i):
            end = text.find('\n', i)
            i = n if end < 0 else end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            line += text.count('\n', i, end)
            i = end
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            tokens.append((c, line))
            line += text.count('\n', i, j)
            i = j
        elif c.isalpha() or c == '_' or c == '$':
            raw = _RAW_PREFIX.match(text, i)
            if raw:
                close = ')' + raw.group(1) + '"'
                end = text.find(close, raw.end())
                end = n if end < 0 else end + len(close)
                tokens.append(('"', line))
                line += text.count('\n', i, end)
                i = end
                continue
            m = _IDENT.match(text, i)
            word = m.group(0)
            i = m.end()
            if word in ('u8', 'u', 'U', 'L') and i < n and text[i] in '"\'':
                continue  # encoding prefix: the literal follows
            tokens.append((word, line))
        elif c.isdigit() or (c == '.' and i + 1 < n and text[i + 1].isdigit()):
            m = _NUMBER.match(text, i)
            tokens.append(('0', line))
            i = m.end()
        else:
            for p in _PUNCT:
                if text.startswith(p, i):
                    tokens.append((p, line))
                    i += len(p)
                    break
            else:
                tokens.append((c, line))
                i += 1
    return tokens


def _skip_template_heads(head):
    """Drops leading `template <...>` clauses, attributes and access labels."""
    k = 0
    while k < len(head):
        tok = head[k][0]
        if tok == 'template' and k + 1 < len(head) and head[k + 1][0] == '<':
            k = _after_group(head, k + 1, {'<': 1, '>': -1, '>>': -2})
        elif tok == '[' and k + 1 < len(head) and head[k + 1][0] == '[':
            k = _after_group(head, k, {'[': 1, ']': -1})
        elif tok in _ACCESS and k + 1 < len(head) and head[k + 1][0] == ':':
            k += 2
        else:
            break
    return head[k:]


def _after_group(tokens, k, weights):
    """The index just after the bracketed group that opens at k; weights
    counts each bracket's depth, e.g. {'(': 1, ')': -1}."""
    depth = 0
    while k < len(tokens):
        depth += weights.get(tokens[k][0], 0)
        k += 1
        if depth <= 0:
            break
    return k


def _before_group(tokens, k, weights):
    """The index just before the bracketed group that closes at k; weights
    counts each bracket's depth from the closing side, e.g. {')': 1, '(': -1}."""
    depth = 0
    while k >= 0:
        depth += weights.get(tokens[k][0], 0)
        k -= 1
        if depth <= 0:
            break
    return k


def _skip_access_labels(head):
    k = 0
    while k + 1 < len(head) and head[k][0] in _ACCESS and head[k + 1][0] == ':':
        k += 2
    return head[k:]


def _top_level(head):
    """Yields (index, token) for the head's tokens outside (), [] and <>; an
    opening bracket is yielded itself."""
    paren = angle = 0
    prev = None
    for k, (tok, _) in enumerate(head):
        if paren == 0 and angle == 0:
            yield k, tok
        if tok in ('(', '['):
            paren += 1
        elif tok in (')', ']'):
            paren -= 1
        elif paren == 0 and prev != 'operator':
            if tok == '<' and prev is not None and _IDENT.fullmatch(prev):
                angle += 1
            elif tok == '>' and angle:
                angle -= 1
            elif tok == '>>' and angle:
                angle = max(0, angle - 2)
        prev = tok


def _function_name(head, open_index):
    """The declared name before the parameter list opening at open_index:
    Class::name, ~Class, operator==, operator() and the like."""
    k = open_index - 1
    j = k
    while j >= 0 and j >= open_index - 6 and head[j][0] != 'operator':
        j -= 1
    if j >= 0 and head[j][0] == 'operator':
        name = 'operator'
        for t, _ in head[j + 1:open_index]:
            name += (' ' if _IDENT.fullmatch(t) and _IDENT.fullmatch(name[-1]) else '') + t
        parts = [name]
        k = j - 1
    else:
        if k < 0 or not _IDENT.fullmatch(head[k][0]):
            return None
        parts = [head[k][0]]
        k -= 1
        if k >= 0 and head[k][0] == '~':
            parts[0] = '~' + parts[0]
            k -= 1
    while k >= 1 and head[k][0] == '::':
        k -= 1
        if head[k][0] == '>':  # Outer<T>::name
            k = _before_group(head, k, {'>': 1, '<': -1})
        if k < 0 or not _IDENT.fullmatch(head[k][0]):
            break
        parts.insert(0, head[k][0])
        k -= 1
    return '::'.join(parts)


def _is_lambda_body(tokens, brace):
    """Whether the '{' at index brace opens a lambda's body."""
    k = brace - 1
    arrow = k  # a trailing return type: [](int) -> std::vector<int> {
    while arrow >= 0 and tokens[arrow][0] not in ('->', ')', ';', '{', '}', '(', '='):
        arrow -= 1
    if arrow >= 0 and tokens[arrow][0] == '->':
        k = arrow - 1
    while k >= 0 and tokens[k][0] in ('mutable', 'constexpr', 'noexcept'):
        k -= 1
    if k >= 0 and tokens[k][0] == ')':
        k = _before_group(tokens, k, {')': 1, '(': -1})
    if k < 0 or tokens[k][0] != ']':
        return False
    k = _before_group(tokens, k, {']': 1, '[': -1})
    return k < 0 or tokens[k][0] in ('=', '(', ',', '{', 'return', ':', '?')


def classify(head):
    """What a '{' after these declaration tokens opens, as (kind, name); kind
    is 'namespace', 'class', 'init' or 'function'."""
    head = _skip_template_heads(head)
    words = [t for t, _ in head]
    if not words:
        return ('init', None)
    if 'namespace' in words[:2]:
        return ('namespace', None)
    if words[0] == 'extern' and words[1:] in ([], ['"']):
        return ('namespace', None)
    open_index = None
    for k, tok in _top_level(head):
        if tok in _CLASS_KEYS and open_index is None:
            after = words[k + 1:]
            named = after and _IDENT.fullmatch(after[0]) and after[0] not in _CLASS_KEYS
            return ('class', after[0] if named else None)
        if tok == '=' and (k == 0 or words[k - 1] != 'operator'):
            return ('init', None)
        if tok == '(' and open_index is None:
            before = words[k - 1] if k else ''
            if before in _KEYWORDS_BEFORE_PAREN or before == 'operator':
                continue
            open_index = k
    if open_index is None:
        return ('init', None)
    # A brace in a constructor's initialiser list (`: member{value}`) follows
    # the member's name; the body follows `)`, `}` or a qualifier.
    close = _after_group(head, open_index, {'(': 1, ')': -1}) - 1
    last = words[-1]
    if ':' in words[close + 1:] and (last == '>' or _IDENT.fullmatch(last) and last not in (
            'const', 'override', 'final', 'noexcept', 'mutable', 'try')):
        return ('init', None)
    return ('function', _function_name(head, open_index) or '?')


def scan(text):
    """Returns the functions of a C++ text as (name, first line, last line)."""
    tokens = tokenize(_first_branches_only(text))
    functions = []
    # Each open scope: [kind, name, first line]; kind is namespace, class,
    # init, function or block (any brace inside a function).
    scopes = []
    head_start = 0
    for i, (tok, line) in enumerate(tokens):
        in_function = any(s[0] in ('function', 'block') for s in scopes)
        if tok == '{':
            if in_function:
                scopes.append(['block', None, line])
                continue
            if scopes and scopes[-1][0] == 'init':
                if _is_lambda_body(tokens, i):
                    scopes.append(['function', 'lambda', line])
                else:
                    scopes.append(['init', None, line])
                continue
            head = tokens[head_start:i]
            if _is_lambda_body(tokens, i):
                kind, name = 'function', 'lambda'
            elif sum({'(': 1, ')': -1}.get(t, 0) for t, _ in head) > 0:
                kind, name = 'init', None  # a default argument: f(const V& v = {})
            else:
                kind, name = classify(head)
            if kind == 'function':
                first = _skip_access_labels(head)
                scopes.append([kind, name, first[0][1] if first else line])
            else:
                scopes.append([kind, name, line])
                if kind != 'init':
                    head_start = i + 1
        elif tok == '}':
            if not scopes:
                raise ScanError('line %d: "}" closes nothing' % line)
            kind, name, first = scopes.pop()
            if kind == 'function':
                functions.append((_qualified(scopes, name), first, line))
            if kind != 'init' and not any(s[0] in ('function', 'block') for s in scopes):
                head_start = i + 1
        elif tok == ';' and not in_function and not (scopes and scopes[-1][0] == 'init'):
            head_start = i + 1
    if scopes:
        raise ScanError('line %d: "{" is never closed' % scopes[-1][2])
    return functions


def _qualified(scopes, name):
    """Prefixes a member defined inside its class with the class's name."""
    owners = [s[1] for s in scopes if s[0] == 'class' and s[1]]
    return '::'.join(owners + [name])


def check(root, dirs):
    offences = []
    for d in dirs:
        for folder, subdirs, files in os.walk(os.path.join(root, d)):
            subdirs.sort()
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, f)
                rel = os.path.relpath(path, root)
                with open(path, encoding='utf-8', errors='replace') as fh:
                    text = fh.read()
                lines = text.count('\n') + (0 if text.endswith('\n') or not text else 1)
                if lines > MAX_FILE_LINES and rel not in DATA_TABLES:
                    offences.append('%s: file is %d lines (at most %d)'
                                    % (rel, lines, MAX_FILE_LINES))
                try:
                    functions = scan(text)
                except ScanError as e:
                    print('%s: %s; cannot measure its functions' % (rel, e), file=sys.stderr)
                    return None
                for name, first, last in functions:
                    length = last - first + 1
                    if length > MAX_FUNCTION_LINES:
                        offences.append('%s:%d: function %s is %d lines (at most %d)'
                                        % (rel, first, name, length, MAX_FUNCTION_LINES))
    return offences


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    dirs = argv[2:] or DIRS
    offences = check(root, [d for d in dirs if os.path.isdir(os.path.join(root, d))])
    if offences is None:
        return 2
    for o in offences:
        print(o, file=sys.stderr)
    return 1 if offences else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
