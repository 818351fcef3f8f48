#!/usr/bin/env python3
"""Writes app/startup_code.ld: the functions `vantor -noscope` runs from its start to idle, which
the program's link places side by side at the front of its code.

The kernel maps a program's code into a process in blocks around each page it first runs, so code
run at start-up that lies scattered over the whole program keeps nearly all of it resident. Placed
together, these functions fill a block of their own and the rest of the code stays on disk until
something runs it.

The functions are found by running the program under valgrind's callgrind (a release build whose
libraries were compiled with one section per function, as the top CMakeLists.txt does for builds
without the sanitizers) from the start until it has been idle for a while. Each function's
section name is looked up among the sections of the build's object files; a function the script
cannot place is counted and left where the link puts it.

Run it again after large changes to what start-up runs: a function that start-up runs and the list
does not name costs a block of its own, a name in the list that no longer exists costs nothing.

Usage: order_startup_code.py [--idle SECONDS] BUILD_DIR
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

RUNNING_LINE = 'is running'
# Start-up runs thousands of the program's functions: a run that recorded fewer went wrong (its
# record was cut short), and its list would undo the placement.
MIN_FUNCTIONS = 1000
START_TIMEOUT_S = 300
OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'app', 'startup_code.ld')

HEADER = """\
/* The functions `vantor -noscope` runs from its start to idle, placed side by side ahead of the
   rest of the program's code, so that the blocks the kernel maps around the code it runs hold
   little else (written by scripts/order_startup_code.py; the static initializers and the
   functions the compiler marks hot come first). */
SECTIONS
{
  .text.startup_code :
  {
    *(.text.startup .text.startup.*)
    *(.text.hot .text.hot.*)
"""
FOOTER = """\
  }
}
INSERT BEFORE .text;
"""


def run_under_callgrind(vantor, idle_s, out_file):
    """Runs `vantor -noscope` under callgrind on a scratch root until it has idled for idle_s."""
    with tempfile.TemporaryDirectory(prefix='vantor-order-') as root:
        env = dict(os.environ, VANTOR_ROOT=root)
        env.pop('DISPLAY', None)
        log_path = os.path.join(root, 'stderr.log')
        with open(log_path, 'wb') as log:
            proc = subprocess.Popen(
                ['valgrind', '--tool=callgrind', '--demangle=no', '--callgrind-out-file=' + out_file,
                 vantor, '-noscope'], env=env, stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + START_TIMEOUT_S
        try:
            while True:
                with open(log_path, 'rb') as log:
                    if RUNNING_LINE.encode() in log.read():
                        break
                if proc.poll() is not None or time.monotonic() > deadline:
                    sys.exit('order_startup_code: the program showed no running line')
                time.sleep(0.5)
            time.sleep(idle_s)
        finally:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                proc.wait()


def functions_run(callgrind_file, program):
    """The names of the program's functions that ran (callgrind's fn= entries of its object)."""
    names, objects = {}, {}
    current_object = None
    ran = set()
    ref = re.compile(r'^\((\d+)\)(?: (.*))?$')

    def resolve(table, text):
        m = ref.match(text)
        if not m:
            return text
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), '')

    with open(callgrind_file, encoding='utf-8', errors='replace') as f:
        for line in f:
            if line.startswith('ob='):
                current_object = resolve(objects, line[3:].rstrip('\n'))
            elif line.startswith('cob='):
                resolve(objects, line[4:].rstrip('\n'))
            elif line.startswith('fn='):
                name = resolve(names, line[3:].rstrip('\n'))
                if current_object and os.path.realpath(current_object) == program:
                    ran.add(name)
            elif line.startswith('cfn='):
                resolve(names, line[4:].rstrip('\n'))
    return ran


def code_sections(build_dir):
    """The names of the code sections in the build's libraries and object files."""
    files = []
    for folder, subdirs, entries in os.walk(build_dir):
        subdirs[:] = [s for s in subdirs if s not in ('bench', 'tests')]
        files += [os.path.join(folder, e) for e in entries if e.endswith(('.a', '.o'))]
    sections = set()
    for i in range(0, len(files), 200):
        out = subprocess.run(['readelf', '-S', '-W'] + files[i:i + 200], capture_output=True,
                             text=True, check=False).stdout
        for line in out.splitlines():
            m = re.match(r'^\s*\[\s*\d+\]\s+(\.text\.\S+)', line)
            if m:
                sections.add(m.group(1))
    return sections


def sections_of(name, sections):
    """The sections that hold function `name` (a constructor or destructor under each of its
    names: the complete object's is an alias of the base object's)."""
    found = []
    candidates = {name}
    for alias, base in (('C1E', 'C2E'), ('D1E', 'D2E')):
        if alias in name:
            candidates.add(name.replace(alias, base))
    for n in sorted(candidates):
        if n.endswith('.cold'):
            tries = ['.text.unlikely.' + n[:-len('.cold')]]
        else:
            tries = ['.text.' + n, '.text.unlikely.' + n]  # the latter: a function placed cold whole
        for s in tries:
            if s in sections:
                found.append(s)
                break
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--idle', type=float, default=5.0, help='seconds of idling measured')
    parser.add_argument('build_dir')
    args = parser.parse_args()
    program = os.path.realpath(os.path.join(args.build_dir, 'app', 'vantor'))
    with tempfile.TemporaryDirectory(prefix='vantor-order-') as scratch:
        out_file = os.path.join(scratch, 'callgrind.out')
        run_under_callgrind(program, args.idle, out_file)
        ran = functions_run(out_file, program)
    if len(ran) < MIN_FUNCTIONS:
        sys.exit('order_startup_code: the run recorded only %d functions; run it again' % len(ran))
    sections = code_sections(args.build_dir)
    placed, missing = set(), 0
    for name in ran:
        found = sections_of(name, sections)
        placed.update(found)
        missing += not found
    with open(OUTPUT, 'w', encoding='utf-8') as out:
        out.write(HEADER)
        for s in sorted(placed):
            out.write('    *(%s)\n' % s)
        out.write(FOOTER)
    print('order_startup_code: %d functions ran, %d sections placed, %d functions not placed'
          % (len(ran), len(placed), missing))


if __name__ == '__main__':
    main()
