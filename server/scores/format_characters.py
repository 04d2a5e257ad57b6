#!/usr/bin/python3
"""Writes the table of Unicode's format characters (general category Cf)
that server/scores/FormatCharacters.h declares, as the Python running it
knows them.

    format_characters.py build/generated/FormatCharacterTable.cpp
"""
import os
import sys
import unicodedata


def ranges():
    """The Cf code points as (first, last) runs, in order."""
    runs = []
    for cp in range(sys.maxunicode + 1):
        if unicodedata.category(chr(cp)) != 'Cf':
            continue
        if runs and runs[-1][1] == cp - 1:
            runs[-1][1] = cp
        else:
            runs.append([cp, cp])
    return runs


def main(out):
    lines = [
        '// Written by server/scores/format_characters.py from Unicode %s: do not edit.' % unicodedata.unidata_version,
        '#include "server/scores/FormatCharacters.h"',
        '',
        'namespace scores {',
        '',
        'namespace {',
        '',
        'constexpr CodePointRange kRanges[] = {',
    ]
    lines += ['    {0x%04X, 0x%04X},' % (first, last) for first, last in ranges()]
    lines += [
        '};',
        '',
        '}  // namespace',
        '',
        'std::span<const CodePointRange> formatCharacters()',
        '{',
        '    return kRanges;',
        '}',
        '',
        '}  // namespace scores',
    ]
    text = '\n'.join(lines) + '\n'
    # Written only when it changes, so that nothing is built again for nothing.
    try:
        with open(out, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: format_characters.py OUT.cpp')
    main(sys.argv[1])
