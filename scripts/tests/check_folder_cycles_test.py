#!/usr/bin/env python3
"""The folder-cycle check: quiet on the tree as it is, and failing, with the include that closes
the cycle, once a lower folder includes a higher one."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, '..', 'check_folder_cycles.py')
TREE = os.path.normpath(os.path.join(HERE, '..', '..'))


def run_check(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stdout


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


def copy_sources(src, dst):
    """The tree's module folders: their CMakeLists and sources, nothing built."""
    for folder, subdirs, files in os.walk(src):
        subdirs[:] = [s for s in subdirs if not s.startswith('.') and s != 'build']
        for name in files:
            if name == 'CMakeLists.txt' or name.endswith(('.h', '.cpp')):
                rel = os.path.relpath(os.path.join(folder, name), src)
                os.makedirs(os.path.join(dst, os.path.dirname(rel)), exist_ok=True)
                shutil.copyfile(os.path.join(folder, name), os.path.join(dst, rel))


class FolderCycleCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_the_tree_has_no_cycle(self):
        code, out = run_check(TREE)
        self.assertEqual(code, 0, out)
        self.assertIn('floor 0:', out)

    def test_a_back_include_into_the_ground_fails(self):
        copy_sources(TREE, self.root)
        with open(os.path.join(self.root, 'core', 'units.h'), 'a') as f:
            f.write('\n#include "app/app.h"\n')
        code, out = run_check(self.root)
        self.assertEqual(code, 1, out)
        self.assertIn('core -> app: core/units.h -> app/app.h', out)

    def test_small_trees(self):
        cases = [
            # (files, expected exit code, expected text)
            ({'low/CMakeLists.txt': '', 'low/a.h': '', 'high/CMakeLists.txt': '',
              'high/b.cpp': '#include "low/a.h"\n'}, 0, 'floor 1: high'),
            ({'low/CMakeLists.txt': '', 'low/a.cpp': '#include "high/b.h"\n',
              'high/CMakeLists.txt': '', 'high/b.h': '#include "low/a.h"\n'}, 1, 'low -> high'),
            # a test may include anything: tests are not part of the floors
            ({'low/CMakeLists.txt': '', 'low/a.h': '', 'low/tests/a_test.cpp': '#include "high/b.h"\n',
              'high/CMakeLists.txt': '', 'high/b.h': '#include "low/a.h"\n'}, 0, 'floor 0: low'),
            # a nested module is a folder of its own
            ({'remote/CMakeLists.txt': '', 'remote/r.cpp': '#include "remote/lang/p.h"\n',
              'remote/lang/CMakeLists.txt': '', 'remote/lang/p.cpp': '#include "remote/r.h"\n'},
             1, 'remote/lang -> remote'),
        ]
        for files, code, text in cases:
            with self.subTest(files=sorted(files)):
                root = tempfile.mkdtemp(dir=self.root)
                for path, body in files.items():
                    write(root, path, body)
                got, out = run_check(root)
                self.assertEqual(got, code, out)
                self.assertIn(text, out)


if __name__ == '__main__':
    unittest.main()
