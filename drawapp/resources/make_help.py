#!/usr/bin/env python3
"""Writes the drawing application's help folder from its resource scripts.

  make_help.py SOURCE_FOLDER HELP_FOLDER

index.html lists the menus; each menu has a page with every command's
text, shortcut and prompt; commands.html lists the commands of the bars
that no menu holds, dialogs.html the dialogs. contexts.txt maps the help
contexts the framework asks for to those pages: a command's (0x10000 plus
its id), a resource's (0x20000 plus its id) and the frame's (1861).
"""
import html
import os
import re
import sys

HID_BASE_COMMAND = 0x10000
HID_BASE_RESOURCE = 0x20000
FRAME_CONTEXT = 1861


def text_of(literal):
    """The text of a script string: "" is a quote, \\n, \\t and \\\\ as in C."""
    out, i = [], 0
    while i < len(literal):
        c = literal[i]
        if c == '"' and literal[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
            continue
        if c == '\\' and i + 1 < len(literal):
            out.append({'n': '\n', 't': '\t', 'r': '\r', '\\': '\\'}.get(literal[i + 1], literal[i + 1]))
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out)


STRING = r'"((?:[^"]|"")*)"'


def read_ids(path):
    ids = {}
    for m in re.finditer(r'^#define (\w+) (\(?-?(?:0x[0-9A-Fa-f]+|\d+)\)?)', open(path, encoding='utf-8').read(), re.M):
        ids.setdefault(m.group(1), int(m.group(2).strip('()'), 0))  # as the preprocessor: the first stands
    return ids


def value(token, ids):
    return ids[token] if token in ids else int(token, 0)


def read_strings(paths, ids):
    strings = {}
    for path in paths:
        for m in re.finditer(r'^\s+(\w+)\s+' + STRING + r'\s*$', open(path, encoding='utf-8').read(), re.M):
            strings[value(m.group(1), ids)] = text_of(m.group(2))
    return strings


def read_menus(path, ids):
    """Menus in script order: (id, name, tree); a tree is a list of
    ('item', text, id), ('sep',) and ('popup', text, tree)."""
    menus, stack, current = [], [], None
    for line in open(path, encoding='utf-8'):
        s = line.strip()
        m = re.match(r'^(\w+) MENU$', s)
        if m:
            current = (value(m.group(1), ids), m.group(1), [])
            menus.append(current)
            stack = [current[2]]
            continue
        if s == 'BEGIN' or not s or s.startswith('//'):
            continue
        if s == 'END':
            stack.pop()
            continue
        m = re.match(r'^POPUP ' + STRING + '$', s)
        if m:
            sub = []
            stack[-1].append(('popup', text_of(m.group(1)), sub))
            stack.append(sub)
            continue
        if s == 'MENUITEM SEPARATOR':
            stack[-1].append(('sep',))
            continue
        m = re.match(r'^MENUITEM ' + STRING + r', (\w+)$', s)
        if m:
            stack[-1].append(('item', text_of(m.group(1)), value(m.group(2), ids)))
            continue
        raise SystemExit(f'{path}: cannot read "{s}"')
    return menus


def read_dialogs(path, ids):
    dialogs, last = [], None
    for line in open(path, encoding='utf-8'):
        m = re.match(r'^(\w+) DIALOG ', line)
        if m:
            last = [value(m.group(1), ids), '']
            dialogs.append(last)
        m = re.match(r'^CAPTION ' + STRING, line)
        if m and last:
            last[1] = text_of(m.group(1))
    return dialogs


def plain(text):
    return text.replace('&&', '\0').replace('&', '').replace('\0', '&')


def page_name(name):
    return re.sub(r'[^a-z0-9]+', '_', name.lower()).strip('_') + '.html'


HEAD = '''<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>{title}</title>
<style>body{{font-family:sans-serif;margin:2em}}table{{border-collapse:collapse}}td,th{{border:1px solid #bbb;padding:3px 8px;text-align:left}}</style>
</head>
<body>
<p><a href="index.html">Contents</a></p>
<h1>{title}</h1>
'''


def write(folder, name, title, body):
    with open(os.path.join(folder, name), 'w', encoding='utf-8') as f:
        f.write(HEAD.format(title=html.escape(title)) + body + '</body>\n</html>\n')


def main(source, folder):
    ids = read_ids(os.path.join(source, 'resource.h'))
    strings = read_strings([os.path.join(source, n) for n in ('prompts.rc', 'strings.rc', 'MorvaneRes.rc')], ids)
    menus = read_menus(os.path.join(source, 'menus.rc'), ids)
    dialogs = read_dialogs(os.path.join(source, 'dialogs.rc'), ids)
    os.makedirs(folder, exist_ok=True)
    contexts = [(FRAME_CONTEXT, 'index.html', 'the main frame')]
    command_page = {}
    titles = {100: 'Start menus', 1861: 'Document menus', 1862: 'Menus while an object is edited in place',
              1863: 'Menus of an embedded drawing', 1864: 'Menus of a drawing edited in place'}
    index = ['<h2>Menus</h2>\n<ul>\n']

    def rows(tree, path, out, page):
        for node in tree:
            if node[0] == 'popup':
                rows(node[2], path + [plain(node[1])], out, page)
            elif node[0] == 'item':
                label, _, keys = node[1].partition('\t')
                prompt = strings.get(node[2], '').split('\n')[0].strip()
                out.append('<tr><td>{}</td><td>{}</td><td>{}</td></tr>\n'.format(
                    html.escape(' > '.join(path + [plain(label)])), html.escape(keys), html.escape(prompt)))
                command_page.setdefault(node[2], page)

    # The document's menus first: a command's context leads to the menu it is used from most.
    menus.sort(key=lambda m: m[0] != 1861)
    for menu_id, name, tree in menus:
        title = titles.get(menu_id) or 'Pop-up menu: ' + plain(tree[0][1]).lower()
        page = page_name(name.replace('IDR_', ''))
        body = ['<table>\n<tr><th>Command</th><th>Shortcut</th><th>What it does</th></tr>\n']
        rows(tree, [], body, page)
        body.append('</table>\n')
        write(folder, page, title, ''.join(body))
        tops = ', '.join(html.escape(plain(n[1])) for n in tree if n[0] == 'popup')
        index.append(f'<li><a href="{page}">{html.escape(title)}</a>: {tops}</li>\n')
        contexts.append((HID_BASE_RESOURCE + menu_id, page, name))
    # The commands of the bars that no menu holds.
    others = sorted(i for i, t in strings.items()
                    if (20000 <= i < 30000 or 45000 <= i < 46000) and i not in command_page and t.strip())
    body = ['<table>\n<tr><th>Command</th><th>What it does</th></tr>\n']
    for i in others:
        prompt, _, tip = strings[i].partition('\n')
        body.append(f'<tr><td>{html.escape(tip or prompt)}</td><td>{html.escape(prompt)}</td></tr>\n')
        command_page[i] = 'commands.html'
    body.append('</table>\n')
    write(folder, 'commands.html', 'Commands of the bars', ''.join(body))
    index.append('<li><a href="commands.html">Commands of the bars</a></li>\n')
    body = ['<ul>\n']
    for dialog_id, caption in dialogs:
        body.append(f'<li>{html.escape(caption or "(untitled)")}</li>\n')
        contexts.append((HID_BASE_RESOURCE + dialog_id, 'dialogs.html', caption))
    body.append('</ul>\n')
    write(folder, 'dialogs.html', 'Dialogs', ''.join(body))
    index.append('<li><a href="dialogs.html">Dialogs</a></li>\n</ul>\n')
    write(folder, 'index.html', 'Kavren Draw 4 Help', ''.join(index))
    for command, page in sorted(command_page.items()):
        contexts.append((HID_BASE_COMMAND + command, page, ''))
    with open(os.path.join(folder, 'contexts.txt'), 'w', encoding='utf-8') as f:
        f.write('# help context, page\n')
        seen = set()
        for number, page, _ in contexts:
            if number not in seen:
                seen.add(number)
                f.write(f'{number} {page}\n')


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
