#!/usr/bin/env python3
"""The unity check's --alone mode on small build folders of one batch each,
compiled by clang as CI's folder is: a test source that compiles only after
its neighbour in the batch is named, and so is one that leans on a standard
header of the folder's precompiled header, which GCC's folders do not have."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
CHECK = os.path.join(ROOT, 'scripts', 'check_unity.py')
FLAGS = '-std=c++20 -Wall -Wextra -Werror'

HELPER_H = '#pragma once\ninline int helper() { return 1; }\n'
USES_HELPER = '#include "helper.h"\nint a() { return helper(); }\n'
CALLS_HELPER_UNDECLARED = 'int b() { return helper(); }\n'
STATIC_HELPER = 'static int shared() { return 2; }\nint c() { return 0; }\n'
CALLS_STATIC_HELPER = 'int d() { return shared(); }\n'
GTEST = '#include <gtest/gtest.h>\n'
PATH_WITHOUT_ITS_HEADER = GTEST + 'TEST(Paths, Name) { EXPECT_EQ(std::filesystem::path("a/b").filename(), "b"); }\n'
PATH_WITH_ITS_HEADER = '#include <filesystem>\n' + PATH_WITHOUT_ITS_HEADER

# (case, the batch's sources in order, whether the folder has a precompiled
# header of GoogleTest and <filesystem>, the sources that must be named)
CASES = [
    ('an include taken from the source before', [USES_HELPER, CALLS_HELPER_UNDECLARED], False, {1}),
    ('a static function the next source calls', [STATIC_HELPER, CALLS_STATIC_HELPER], False, {0, 1}),
    ('each source standing alone', [USES_HELPER, '#include "helper.h"\n' + CALLS_HELPER_UNDECLARED], False, set()),
    ('a standard header from the precompiled one', [PATH_WITH_ITS_HEADER, PATH_WITHOUT_ITS_HEADER], True, {1}),
    ('GoogleTest from the precompiled header', [PATH_WITH_ITS_HEADER, PATH_WITH_ITS_HEADER.replace('Name', 'Two')],
     True, set()),
]


def make_folder(work, sources, pch):
    """A tree with the sources and a build folder that compiles them as one
    batch, as CMake writes it; its compile_commands.json names the batch and,
    with pch, the shared header's making."""
    tree, build = os.path.join(work, 'tree'), os.path.join(work, 'build')
    os.makedirs(os.path.join(build, 'CMakeFiles', 'pch.dir'))
    unity_dir = os.path.join(build, 'CMakeFiles', 'some_tests.dir', 'Unity')
    os.makedirs(unity_dir)
    os.makedirs(tree)
    with open(os.path.join(tree, 'helper.h'), 'w') as f:
        f.write(HELPER_H)
    paths = []
    for i, text in enumerate(sources):
        paths.append(os.path.join(tree, f's{i}_test.cpp'))
        with open(paths[-1], 'w') as f:
            f.write(text)
    unity = os.path.join(unity_dir, 'unity_0_cxx.cxx')
    with open(unity, 'w') as f:
        f.write(''.join(f'/* generated */\n#include "{p}"\n\n' for p in paths))
    flags = f'{FLAGS} -I{tree}'
    entries = []
    if pch:
        header = os.path.join(build, 'CMakeFiles', 'pch.dir', 'cmake_pch.hxx')
        with open(header, 'w') as f:
            f.write('#include <gtest/gtest.h>\n#include <filesystem>\n')
        with open(header + '.cxx', 'w') as f:
            f.write('/* generated */\n')
        entries.append({'directory': build, 'file': header + '.cxx',
                        'command': f'clang++ {flags} -Xclang -emit-pch -Xclang -include -Xclang {header} '
                                   f'-x c++-header -o {header}.pch -c {header}.cxx'})
        flags += f' -Xclang -include-pch -Xclang {header}.pch -Xclang -include -Xclang {header}'
    entries.append({'directory': build, 'file': unity,
                    'command': f'clang++ {flags} -o CMakeFiles/some_tests.dir/Unity/unity_0_cxx.cxx.o -c {unity}'})
    with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
        json.dump(entries, f)
    return build


@unittest.skipUnless(shutil.which('clang++'), 'clang++ is not installed')
class AloneTest(unittest.TestCase):
    def test_cases(self):
        for name, sources, pch, named in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                done = subprocess.run([sys.executable, CHECK, '--alone', make_folder(work, sources, pch)],
                                      capture_output=True, text=True)
                found = {int(m) for m in re.findall(r'^check-unity: \S*/s(\d+)_test\.cpp does not compile alone '
                                                    r'\(in some_tests\): .*error', done.stdout, re.M)}
                self.assertEqual(found, named, done.stdout + done.stderr)
                self.assertEqual(done.returncode, 1 if named else 0, done.stdout + done.stderr)
                if not named:
                    self.assertIn(f'the {len(sources)} test sources of 1 program(s) compile alone', done.stdout)


if __name__ == '__main__':
    unittest.main()
