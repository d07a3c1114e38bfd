#!/usr/bin/env python3
# File-local names (anonymous namespaces, statics at namespace scope) that two
# sources of one unity target both define, whichever batches they fall in now:
# a file added to the target regroups the batches, and such a pair then stops
# the unity build. Builds without KV_UNITY never show them, so CI runs this.
# A text scan, not a compiler: it skips macros and using-directives.
#
#   scripts/unity-clashes.py <configured build folder with KV_UNITY=ON>
import collections, glob, os, re, sys

if len(sys.argv) != 2:
    sys.exit('usage: unity-clashes.py <build folder>')
build = sys.argv[1]
source_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

def strip(text):
    text = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\\n])*'", "''", text)
    text = re.sub(r'^\s*#[^\n]*(\\\n[^\n]*)*', ' ', text, flags=re.M)
    return text

def names(path):
    text = strip(open(path, errors='replace').read())
    out = []
    stack = []  # 'anon', ('ns', name), 'block'
    stmt = ''
    for m in re.finditer(r'[{};]|[^{};]+', text):
        tok = m.group(0)
        at_ns = all(s != 'block' for s in stack)
        if tok in '{;' and at_ns:
            s = ' '.join(stmt.split())
            nm = re.match(r'^(?:inline\s+)?namespace(?:\s+([\w:]+))?\s*$', s) if tok == '{' else None
            if nm:
                stack.append(('ns', nm.group(1)) if nm.group(1) else 'anon')
                stmt = ''
                continue
            local = 'anon' in stack or re.match(r'^(template\s*<.*>\s*)?static\b', s)
            if local and s and not s.startswith('using namespace') and not s.startswith('extern'):
                name = None
                k = re.match(r'^(?:template\s*<.*?>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)', s)
                u = re.match(r'^using\s+(\w+)\s*=', s)
                if k:
                    name = k.group(1)
                elif u:
                    name = u.group(1)
                else:
                    head = re.split(r'[(=\[{]', s, 1)[0]
                    ids = re.findall(r'[~\w:]+', head)
                    if ids and '::' not in ids[-1] and ids[-1] != 'operator':
                        name = ids[-1]
                if name and not re.match(r'^(template|typename|public|private|[A-Z0-9_]+)$', name):
                    ns = '::'.join(x[1] for x in stack if x != 'anon')
                    # Functions overload: only the same parameter list clashes.
                    sig = ''
                    f = re.match(r'^[^=]*?\b' + re.escape(name) + r'\s*(\(.*)$', s)
                    if f and not k and not u:
                        params = re.sub(r'\s*=[^,)]*', '', f.group(1))
                        params = re.sub(r'\b\w+\s*([,)])', r'\1', params)
                        sig = re.sub(r'\s+', '', params)
                    out.append((ns + '::' + name + sig, s[:80]))
            stmt = ''
            if tok == '{':
                stack.append('block')
            continue
        if tok == '{':
            stack.append('block')
            stmt = ''
        elif tok == '}':
            if stack:
                stack.pop()
            stmt = ''
        elif tok == ';':
            stmt = ''
        else:
            stmt += tok
    return out

# One folder of batches per target (cmake/Kavren.cmake: <folder>/Unity/<target>/).
unity_dirs = sorted(glob.glob(os.path.join(build, '**', 'Unity', '*', ''), recursive=True))
if not unity_dirs:
    sys.exit(f'unity-clashes: no unity batches in {build} (configure it with -DKV_UNITY=ON)')
clashes = 0
for unity_dir in unity_dirs:
    sources = []
    for f in sorted(glob.glob(os.path.join(unity_dir, 'unity_*_cxx.cxx'))):
        sources += [os.path.normpath(os.path.join(unity_dir, inc))
                    for inc in re.findall(r'#include "([^"]+)"', open(f).read())]
    seen = collections.defaultdict(list)
    for src in sources:
        if not os.path.exists(src):
            continue  # written by the build itself (resource tables): not there yet
        for name, decl in set(names(src)):
            seen[name].append((src, decl))
    for name, where in sorted(seen.items()):
        files = {w[0] for w in where}
        if len(files) > 1:
            clashes += 1
            print(f'{os.path.relpath(unity_dir, build)}: {name}')
            for src, decl in where:
                print(f'    {os.path.relpath(src, source_root)}: {decl}')
if clashes:
    sys.exit(f'unity-clashes: {clashes} file-local names defined twice in one target; rename one of each')
