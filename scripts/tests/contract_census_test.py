#!/usr/bin/env python3
"""The contract census: the tree's listed contracts keep no stand-in default, and on small trees
it finds the defaults that stand in (empty or constant, not overridden by production code) and
passes those that are overridden, computed or named right."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CENSUS = os.path.join(HERE, '..', 'contract_census.py')
CLEAN_LIST = os.path.join(HERE, '..', 'contract_census_clean.txt')
TREE = os.path.normpath(os.path.join(HERE, '..', '..'))


def run_census(*args):
    result = subprocess.run([sys.executable, CENSUS] + list(args), capture_output=True, text=True)
    return result.returncode, result.stdout


SLOT = 'namespace { cContract<cN> g_n; }\n'


def contract(methods):
    return 'class cN {\n public:\n  virtual ~cN() = default;\n%s};\n' % methods


class ContractCensus(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_the_listed_contracts_are_clean(self):
        code, out = run_census('--root', TREE, '--require-clean', CLEAN_LIST)
        self.assertEqual(code, 0, out)
        self.assertIn('cAnalysisNeighbours', out)

    def test_small_trees(self):
        override = ('class cApp final : public cN {\n public:\n'
                    '  void Redraw() override { Paint(); }\n};\n')
        cases = [
            # (what, files, exit code of --require-clean, expected text, text that must not show)
            ('an empty default stands in', {'low/n.h': contract('  virtual void Redraw() {}\n')},
             1, 'Redraw: AT DEFAULT (empty)', None),
            ('a constant answer stands in',
             {'low/n.h': contract('  virtual int32_t Count() { return -1; }\n'
                                  '  virtual sSet Members(int b) { return sSet(kAll); }\n')},
             1, 'Members: AT DEFAULT (constant)', None),
            ('an override in the application settles it',
             {'low/n.h': contract('  virtual void Redraw() {}\n'), 'app/wiring.cpp': override},
             0, '0 at a stand-in default', 'AT DEFAULT'),
            ('a test fake does not',
             {'low/n.h': contract('  virtual void Redraw() {}\n'), 'app/tests/fake.cpp': override},
             1, 'Redraw: AT DEFAULT', None),
            ('a default named right is settled',
             {'low/n.h': contract('  // No grid without a display: the default is right.\n'
                                  '  virtual int32_t Grid() { return 0; }\n')},
             0, 'Grid: right as it stands', 'AT DEFAULT'),
            ('a default that calls its owner below is no stand-in',
             {'low/n.h': contract('  virtual int32_t Flag() { return g_pOwner->Flag(); }\n')},
             0, '0 at a stand-in default', 'AT DEFAULT'),
            ('an empty default defined in the source file',
             {'low/n.h': contract('  virtual void Hold(int32_t hold);\n'),
              'low/n.cpp': 'void cN::Hold(int32_t) {}\n'},
             1, 'Hold: AT DEFAULT (empty)', None),
            ('a pure method has no default',
             {'low/n.h': contract('  virtual void Hold(int32_t hold) = 0;\n')},
             0, '0 methods', 'AT DEFAULT'),
            ('a derived class of a derived class overrides too',
             {'low/n.h': contract('  virtual void Redraw() {}\n'),
              'app/a.h': 'class cBase : public cN {};\n',
              'app/b.cpp': 'class cLeaf : public cBase {\n  void Redraw() override;\n};\n'},
             0, '0 at a stand-in default', 'AT DEFAULT'),
        ]
        for what, files, code, text, absent in cases:
            with self.subTest(what):
                root = tempfile.mkdtemp(dir=self.root)
                files = dict(files)
                files['low/slot.cpp'] = SLOT
                for path, body in files.items():
                    full = os.path.join(root, path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, 'w') as f:
                        f.write(body)
                clean = os.path.join(root, 'clean.txt')
                with open(clean, 'w') as f:
                    f.write('# the contracts that must be clean\ncN\n')
                got, out = run_census('--root', root, '--require-clean', clean)
                self.assertEqual(got, code, out)
                self.assertIn(text, out)
                if absent:
                    self.assertNotIn(absent, out)
                # the census alone lists the same and never fails
                got, whole = run_census('--root', root)
                self.assertEqual(got, 0, whole)
                self.assertIn('1 contracts', whole)

    def test_a_listed_contract_that_is_gone_fails(self):
        write_list = os.path.join(self.root, 'clean.txt')
        with open(write_list, 'w') as f:
            f.write('cNoSuchNeighbours\n')
        code, out = run_census('--root', self.root, '--require-clean', write_list)
        self.assertEqual(code, 1, out)
        self.assertIn('cNoSuchNeighbours: no such contract', out)


if __name__ == '__main__':
    unittest.main()
