#!/usr/bin/env python3
"""scripts/check_avx_code.py on small sources built for AVX2: each fault it
looks for is found, and code that keeps the rules passes."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
CHECK = os.path.join(ROOT, 'scripts', 'check_avx_code.py')

HEAD = '#include <immintrin.h>\n'
# A loop over eight floats at a time, then the rest in a local function.
ADD = '''
__attribute__((noinline)) static void rest(float* p, int n) { for (int i = 0; i < n; ++i) p[i] += 1; }
void addOne(float* p, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(p + i, _mm256_add_ps(_mm256_loadu_ps(p + i), _mm256_set1_ps(1)));
    %s
    rest(p + i, n - i);
}
'''
CASES = {
    'a local call with dirty upper halves': (ADD % '', 'upper halves dirty'),
    'a local call after vzeroupper': (ADD % '_mm256_zeroupper();', None),
    'a table made at load time': ('''
struct Table { const char* name; void (*f[7])(); };
namespace {
void a() {} void b() {} void c() {} void d() {} void e() {} void f() {} void g() {}
Table make(const char* name) { return {name, {a, b, c, d, e, f, g}}; }
const Table kTable = make("x");
}
const Table* table() { return &kTable; }
''', 'at load time'),
    'a weak definition': ('''
inline __attribute__((noinline)) void two(float* p) { _mm256_storeu_ps(p, _mm256_set1_ps(2)); }
void useTwo(float* p) { two(p); }
''', 'weak definition'),
}


class CheckAvxCode(unittest.TestCase):
    def run_check(self, source):
        with tempfile.TemporaryDirectory() as folder:
            cpp, obj = os.path.join(folder, 'case.cpp'), os.path.join(folder, 'case.o')
            with open(cpp, 'w') as f:
                f.write(HEAD + source)
            subprocess.run(['g++', '-std=c++20', '-O2', '-mavx2', '-c', cpp, '-o', obj], check=True)
            return subprocess.run([sys.executable, CHECK, obj], capture_output=True, text=True)

    def test_cases(self):
        for what, (source, fault) in CASES.items():
            with self.subTest(what):
                result = self.run_check(source)
                if fault:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(fault, result.stdout)
                else:
                    self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == '__main__':
    unittest.main()
