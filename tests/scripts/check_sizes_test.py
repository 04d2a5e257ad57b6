#!/usr/bin/env python3
"""The size check's scanner on small sources that each hold one construct it
must read right, then the whole check on a small tree."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'scripts'))
import check_sizes as sizes  # noqa: E402

# (source, the functions it holds as (name, first line, last line))
CASES = [
    ('void f()\n{\n  g();\n}\n', [('f', 1, 4)]),
    ('namespace a { namespace {\nint A::b(int x) const\n{\n}\n} }\n', [('A::b', 2, 4)]),
    ('template <typename T, int N = 3>\nstd::vector<T> make(std::function<void()> cb)\n{\n}\n',
     [('make', 1, 4)]),
    ('class C : public B<int> {\npublic:\n  void f() override { if (x) { y(); } }\n'
     '  int v_{0};\n  struct D { int g() { return 1; } };\n};\n',
     [('C::f', 3, 3), ('C::D::g', 5, 5)]),
    ('C::C(int a)\n  : x_{a}, y_(a),\n    z_{{1, 2}}\n{\n  body();\n}\n', [('C::C', 1, 6)]),
    ('C::~C() {}\nbool C::operator==(const C& o) const { return true; }\n'
     'int C::operator()(int) { return 0; }\nC::operator bool() const { return true; }\n',
     [('C::~C', 1, 1), ('C::operator==', 2, 2), ('C::operator()', 3, 3), ('C::operator bool', 4, 4)]),
    ('auto f() -> decltype(g())\n{\n}\n', [('f', 1, 3)]),
    ('void f(const std::vector<int>& v = {},\n       int n = {})\n{\n}\n', [('f', 1, 4)]),
    # Braces in comments, literals and preprocessor lines, and a #else branch.
    ('// }\n/* { */\nvoid f()\n{\n  const char* s = "}{";\n  char c = \'{\';\n'
     '  auto r = R"x(})\n{)x";\n  int n = 1\'000;\n}\n', [('f', 3, 10)]),
    ('#define OPEN {\n#if A\nvoid f() {\n#else\nvoid f(int) {\n#endif\n}\n', [('f', 3, 7)]),
    # Initialisers are not functions; lambdas in them and at file scope are.
    ('const int t[] = {1, 2};\nenum class E : int { a, b };\nstruct { int x; } s{1};\n'
     'const Row rows[] = {\n  {1, [](int) {\n    return 0;\n  }},\n};\n'
     'auto g = [](int a) mutable -> std::vector<int> {\n};\nextern "C" {\nint h() { return 0; }\n}\n',
     [('lambda', 5, 7), ('lambda', 9, 10), ('h', 12, 12)]),
    # Lambdas and local classes inside a function count towards it.
    ('void f()\n{\n  auto l = [&](int a) {\n  };\n  struct L { void m() {} };\n}\n', [('f', 1, 6)]),
    ('[[nodiscard]] static inline int f() noexcept { return 0; }\n', [('f', 1, 1)]),
]


class ScannerTest(unittest.TestCase):
    def test_cases(self):
        for source, expected in CASES:
            with self.subTest(source=source):
                self.assertEqual(sizes.scan(source), expected)

    def test_unbalanced_braces_are_refused(self):
        for source in ('void f() {\n', 'void f() {}\n}\n'):
            with self.subTest(source=source), self.assertRaises(sizes.ScanError):
                sizes.scan(source)


class CheckTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as tree:
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
                with open(os.path.join(tree, name), 'w') as f:
                    f.write(text)
            done = subprocess.run(['bash', os.path.join(ROOT, 'scripts', 'check-sizes.sh'), tree],
                                  capture_output=True, text=True)
            return done.returncode, done.stderr.splitlines()

    def test_offences_one_line_each(self):
        long_body = 'void longOne()\n{\n' + 'x();\n' * 118 + '}\n'
        files = {
            'core/c/Big.cpp': '\n' * 801,
            'src/a/Fine.cpp': 'void f()\n{\n' + 'x();\n' * 117 + '}\n',
            'src/a/Long.cpp': long_body,
            'projects/b/Big.h': '\n' * 801,
            'tests/support/Long.h': long_body,
            'tests/Ignored.cpp': long_body + '\n' * 900,
        }
        code, lines = self.run_check(files)
        self.assertEqual(code, 1)
        self.assertEqual(lines, [
            'core/c/Big.cpp: file is 801 lines (at most 800)',
            'src/a/Long.cpp:1: function longOne is 121 lines (at most 120)',
            'projects/b/Big.h: file is 801 lines (at most 800)',
            'tests/support/Long.h:1: function longOne is 121 lines (at most 120)',
        ])

    def test_data_table_may_be_long_but_not_its_functions(self):
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, 'core'))
            with open(os.path.join(tree, 'core', 'Tables.cpp'), 'w') as f:
                f.write('const int T[] = {\n' + '1,\n' * 900 + '};\nint A::run()\n{\n' + 'x();\n' * 130 + '}\n')
            saved = sizes.DATA_TABLES
            sizes.DATA_TABLES = {'core/Tables.cpp': 'a format\'s constants'}
            try:
                self.assertEqual(sizes.check(tree, ['core']),
                                 ['core/Tables.cpp:903: function A::run is 133 lines (at most 120)'])
            finally:
                sizes.DATA_TABLES = saved

    def test_clean_tree_passes(self):
        self.assertEqual(self.run_check({'src/a/Fine.cpp': 'int f() { return 0; }\n'}), (0, []))

    def test_unreadable_file_is_an_error(self):
        code, lines = self.run_check({'src/a/Broken.cpp': 'void f() {\n'})
        self.assertEqual(code, 2)
        self.assertEqual(lines, ['src/a/Broken.cpp: line 1: "{" is never closed; cannot measure its functions'])


if __name__ == '__main__':
    unittest.main()
