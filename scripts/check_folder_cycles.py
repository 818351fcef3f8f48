#!/usr/bin/env python3
"""Fails when the module folders include each other in a cycle.

A module is the folder nearest to a source file that holds a CMakeLists.txt (the tree's top is
not one). Every `#include "..."` of a non-test source (*.h, *.cpp) that names a file of another
module is an edge from its module to that one. The folders stand in floors, each above the ones
it includes, only while these edges have no cycle; this prints every cycle with one include that
closes it and exits 1, or prints the floors it found and exits 0.

Usage: check_folder_cycles.py [ROOT]
"""
import os
import re
import sys

SKIPPED = {'build', 'tests', 'testing', 'fuzz', 'bench'}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def walk(root):
    for folder, subdirs, files in os.walk(root):
        subdirs[:] = sorted(s for s in subdirs if not s.startswith('.') and s not in SKIPPED)
        yield os.path.relpath(folder, root), files


def modules_of(root):
    return {rel for rel, files in walk(root) if 'CMakeLists.txt' in files and rel != '.'}


def module_of(path, modules):
    parts = path.split('/')
    for i in range(len(parts) - 1, 0, -1):
        candidate = '/'.join(parts[:i])
        if candidate in modules:
            return candidate
    return None


def include_edges(root, modules):
    """{(from, to): 'file -> header'} for every include across module folders."""
    edges = {}
    for rel, files in walk(root):
        for name in sorted(files):
            if not name.endswith(('.h', '.hpp', '.cpp', '.cc')):
                continue
            path = os.path.normpath(os.path.join(rel, name))
            source = module_of(path, modules)
            if source is None:
                continue
            with open(os.path.join(root, path), errors='replace') as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                target = module_of(header, modules)
                if target and target != source:
                    edges.setdefault((source, target), f'{path} -> {header}')
    return edges


def strongly_connected(nodes, edges):
    graph = {n: sorted(b for (a, b) in edges if a == n) for n in nodes}
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for n in sorted(nodes):
        if n not in index:
            visit(n)
    return result


def floors(nodes, edges):
    """Each module's floor: 0 for one that includes no other module, else one above the highest
    module it includes (only meaningful without cycles)."""
    level = {}

    def floor_of(n):
        if n not in level:
            level[n] = 0
            level[n] = 1 + max((floor_of(b) for (a, b) in edges if a == n), default=-1)
        return level[n]

    for n in nodes:
        floor_of(n)
    return level


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    modules = modules_of(root)
    edges = include_edges(root, modules)
    cycles = [c for c in strongly_connected(modules, edges) if len(c) > 1]
    if cycles:
        for cycle in cycles:
            print('include cycle between module folders:', ' '.join(cycle))
            for (a, b), where in sorted(edges.items()):
                if a in cycle and b in cycle:
                    print(f'  {a} -> {b}: {where}')
        return 1
    level = floors(modules, edges)
    for n in range(max(level.values(), default=-1) + 1):
        print(f'floor {n}:', ' '.join(sorted(m for m in modules if level[m] == n)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
