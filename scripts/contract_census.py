#!/usr/bin/env python3
"""The census of the contracts: which default bodies still stand in for a missing owner.

A contract is a class that a `cContract<...>` slot holds (core/contract.h). For each contract
this lists the virtual methods whose default body is empty or answers a constant (literals,
named constants, a value built from them, the parameters) and that no production class derived
from the contract overrides. Such a default either waits for its owner, or is right as it stands:
a comment right above the method's declaration (or after it on the same line) saying
"default is right" names it so, and the census counts it as settled.

Production code is every *.h and *.cpp outside build, tests, testing, bench and fuzz folders.

Usage:
  contract_census.py [--root ROOT] [--contract NAME ...]  prints the census (of the named
                                                          contracts only, when given); exits 0
  contract_census.py [--root ROOT] --require-clean FILE   prints the census of the contracts
                                                          listed in FILE (one name a line, #
                                                          comments) and exits 1 when one of them
                                                          has an unsettled default or is missing
"""
import argparse
import os
import re
import sys

SKIPPED = {'build', 'tests', 'testing', 'fuzz', 'bench'}
RIGHT_MARK = re.compile(r'default is right', re.I)
CLASS_HEAD = re.compile(r'\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?(:[^{;()]*)?\{')
CONTRACT_SLOT = re.compile(r'\bcContract\s*<\s*(\w+)\s*>')
IDENT = re.compile(r'[A-Za-z_]\w*')
# Words a constant body may hold besides its parameters and named constants.
KEYWORDS = {
    'return', 'true', 'false', 'nullptr', 'static_cast', 'const', 'unsigned', 'signed', 'int',
    'char', 'bool', 'float', 'double', 'long', 'short', 'void', 'auto', 'std', 'int8_t',
    'int16_t', 'int32_t', 'int64_t', 'uint8_t', 'uint16_t', 'uint32_t', 'uint64_t', 'size_t',
    'string', 'DWORD', 'BOOL', 'TRUE', 'FALSE', 'nullopt',
}


def production_sources(root):
    for folder, subdirs, files in os.walk(root):
        subdirs[:] = sorted(s for s in subdirs if not s.startswith('.') and s not in SKIPPED)
        for name in sorted(files):
            if name.endswith(('.h', '.cpp')):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root), path


def blank_comments_and_strings(text):
    """The text with comments, string and character literals blanked (same length, lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            # a literal keeps its quotes, so that a body returning one stays a constant
            out.append(c + ' ' * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def matching(text, start, opening, closing):
    """The index just past the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def top_level(body):
    """The class body with nested braces' contents removed."""
    out, depth = [], 0
    for c in body:
        if c == '{':
            depth += 1
            if depth == 1:
                out.append('{')
        elif c == '}':
            depth -= 1
            if depth == 0:
                out.append('}')
        elif depth == 0:
            out.append(c)
    return ''.join(out)


class ClassDef:
    def __init__(self, name, bases, body, body_start, path, text, code):
        self.name, self.bases, self.body = name, bases, body
        self.body_start, self.path, self.text, self.code = body_start, path, text, code


def find_classes(path, text, code):
    for m in CLASS_HEAD.finditer(code):
        open_brace = m.end() - 1
        close = matching(code, open_brace, '{', '}')
        bases = []
        if m.group(2):
            for part in m.group(2)[1:].split(','):
                words = [w for w in IDENT.findall(re.sub(r'<.*>', '', part))
                         if w not in ('public', 'private', 'protected', 'virtual')]
                if words:
                    bases.append(words[-1])
        yield ClassDef(m.group(1), bases, code[open_brace + 1:close - 1], open_brace + 1, path,
                       text, code)


def parameter_names(params):
    names = set()
    for part in params.split(','):
        part = part.split('=')[0]
        words = IDENT.findall(part)
        if len(words) >= 2:
            names.add(words[-1])
    return names


def is_constant_body(body, params):
    """Empty, or only returns and assignments of literals, named constants and parameters."""
    tokens = re.findall(r'[A-Za-z_]\w*|\S', body)
    for i, tok in enumerate(tokens):
        if not IDENT.fullmatch(tok):
            continue
        following = tokens[i + 1] if i + 1 < len(tokens) else ''
        if tok in KEYWORDS or tok in params:
            continue
        if re.fullmatch(r'k[A-Z]\w*|[A-Z][A-Z0-9_]+', tok):
            continue
        # a value built from constants: sSignalSet(55), cRect{}, std::string()
        if re.fullmatch(r'[sc][A-Z]\w*', tok) and following in ('(', '{'):
            continue
        return False
    return True


class Method:
    def __init__(self, name, kind, line, comment):
        self.name, self.kind, self.line, self.comment = name, kind, line, comment


def comment_at(text, offset, end):
    """The comment block right above the declaration at `offset` and its trailing comments."""
    lines = text.split('\n')
    first = text.count('\n', 0, offset)
    last = text.count('\n', 0, end)
    found = []
    k = first - 1
    while k >= 0 and lines[k].strip().startswith('//'):
        found.insert(0, lines[k].strip())
        k -= 1
    for line in lines[first:last + 1]:
        if '//' in line:
            found.append(line[line.index('//'):])
    return ' '.join(found), first + 1


def virtual_methods(cls, out_of_line):
    """The contract's virtual methods with a default: (name, 'empty'|'constant'|'computed')."""
    body = cls.body
    for m in re.finditer(r'\bvirtual\b', body):
        paren = body.find('(', m.end())
        if paren < 0:
            continue
        head = body[m.end():paren]
        names = IDENT.findall(head)
        if not names or '~' in head or 'operator' in head:
            continue
        name = names[-1]
        close = matching(body, paren, '(', ')')
        params = parameter_names(body[paren + 1:close - 1])
        j = close
        while j < len(body) and body[j] not in '{;=':
            j += 1
        if j >= len(body):
            continue
        if body[j] == '=':  # pure: no default
            continue
        if body[j] == '{':
            end = matching(body, j, '{', '}')
            inner = body[j + 1:end - 1]
        else:
            end = j + 1
            inner = out_of_line.get((cls.name, name))
        if inner is None:
            kind = 'computed'
        elif not inner.strip():
            kind = 'empty'
        elif is_constant_body(inner, params):
            kind = 'constant'
        else:
            kind = 'computed'
        offset = cls.body_start + m.start()
        comment, line = comment_at(cls.text, offset, cls.body_start + end)
        yield Method(name, kind, line, comment)


def out_of_line_bodies(sources, contract_names):
    bodies = {}
    pattern = re.compile(r'\b(\w+)::(\w+)\s*\(')
    for path, text, code in sources:
        if not path.endswith('.cpp'):
            continue
        for m in pattern.finditer(code):
            if m.group(1) not in contract_names:
                continue
            close = matching(code, m.end() - 1, '(', ')')
            j = close
            while j < len(code) and code[j] not in '{;':
                j += 1
            if j < len(code) and code[j] == '{':
                end = matching(code, j, '{', '}')
                bodies[(m.group(1), m.group(2))] = code[j + 1:end - 1]
    return bodies


def census(root):
    sources = []
    for rel, path in production_sources(root):
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        sources.append((rel, text, blank_comments_and_strings(text)))
    contract_names = set()
    classes = []
    for rel, text, code in sources:
        contract_names.update(CONTRACT_SLOT.findall(code))
        classes.extend(find_classes(rel, text, code))
    by_name = {}
    for cls in classes:
        by_name.setdefault(cls.name, []).append(cls)
    out_of_line = out_of_line_bodies(sources, contract_names)

    # The methods every class declares and the classes each one derives from, by name.
    declared = {}
    for cls in classes:
        names = set(re.findall(r'(\w+)\s*\(', top_level(cls.body)))
        declared.setdefault(cls.name, set()).update(names)

    def derives_from(name, base, seen):
        if name in seen:
            return False
        seen.add(name)
        for cls in by_name.get(name, []):
            for b in cls.bases:
                if b == base or derives_from(b, base, seen):
                    return True
        return False

    result = {}
    for contract in sorted(contract_names):
        defs = [c for c in by_name.get(contract, []) if c.path.endswith('.h')]
        if not defs:
            continue
        cls = defs[0]
        overridden = set()
        for other in by_name:
            if other != contract and derives_from(other, contract, set()):
                overridden |= declared.get(other, set())
        rows = []
        for method in virtual_methods(cls, out_of_line):
            if method.kind == 'computed':
                state = 'computed default'
            elif method.name in overridden:
                state = 'overridden'
            elif RIGHT_MARK.search(method.comment):
                state = 'right as it stands'
            else:
                state = 'AT DEFAULT (%s)' % method.kind
            rows.append((method, state))
        result[contract] = (cls.path, rows)
    return result


def unsettled(rows):
    return [m for m, state in rows if state.startswith('AT DEFAULT')]


def print_contract(name, path, rows):
    open_rows = unsettled(rows)
    print('%s (%s): %d methods, %d at a stand-in default' % (name, path, len(rows),
                                                             len(open_rows)))
    for method, state in rows:
        if state.startswith('AT DEFAULT') or state == 'right as it stands':
            print('  %s:%d %s: %s' % (path, method.line, method.name, state))


def read_list(path):
    names = []
    with open(path) as f:
        for line in f:
            line = line.split('#')[0].strip()
            if line:
                names.append(line)
    return names


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(__file__), '..'))
    parser.add_argument('--contract', nargs='*', default=[])
    parser.add_argument('--require-clean', metavar='FILE')
    args = parser.parse_args(argv)
    found = census(args.root)
    wanted = list(args.contract)
    if args.require_clean:
        wanted += read_list(args.require_clean)
    failed = False
    for name in wanted or sorted(found):
        if name not in found:
            print('%s: no such contract (no cContract slot holds a class of that name)' % name)
            failed = True
            continue
        path, rows = found[name]
        print_contract(name, path, rows)
        if args.require_clean and unsettled(rows):
            failed = True
    if not wanted:
        total = sum(len(unsettled(rows)) for _, rows in found.values())
        print('%d contracts, %d methods at a stand-in default' % (len(found), total))
    return 1 if failed and args.require_clean else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
