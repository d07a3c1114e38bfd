#!/usr/bin/env python3
"""Writes a program's help folder from its resource scripts and its words.

  make_help.py WORDS HELP_FOLDER --headers H... --scripts RC...

WORDS is the program's own text (an .ini file, help/README.md): what the
program and each of its windows, menus and dialogs are for, what the fields
do, the keys. The scripts give the rest: every menu with its commands,
shortcuts and prompts (from the string tables), every dialog with its fields,
the accelerator tables' keys.

The folder gets index.html (the contents), a page per menu, per dialog and
per window the words name, commands.html for the commands that no menu holds
(when the words ask for it), and contexts.txt, which maps each help context a
program asks for to a page: a command's (0x10000 plus its id) to the page of
the menu that holds it, a menu's, dialog's or accelerator table's (0x20000
plus its id) to its page, and the contexts the words list to theirs. A context
without a page of its own leads to its parent's, never to nothing.
"""
import argparse
import configparser
import html
import os
import re
import sys

HID_BASE_COMMAND = 0x10000
HID_BASE_RESOURCE = 0x20000

# ---- reading the scripts ----------------------------------------------------------------------

STRING = r'"((?:[^"]|"")*)"'
TOKEN = re.compile(r'"(?:[^"]|"")*"|[A-Za-z_][A-Za-z0-9_]*|0[xX][0-9A-Fa-f]+|-?\d+|\S')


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


def read_ids(paths):
    ids = {}
    for path in paths:
        text = open(path, encoding='utf-8').read()
        for m in re.finditer(r'^\s*#\s*define\s+(\w+)\s+\(?\s*(-?(?:0x[0-9A-Fa-f]+|\d+))[uUlL]*\s*\)?', text, re.M):
            ids.setdefault(m.group(1), int(m.group(2), 0))  # as the preprocessor: the first stands
    return ids


def script_lines(path):
    """The script's lines as token lists, without comments and preprocessor lines."""
    text = open(path, encoding='utf-8').read()
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    for line in text.splitlines():
        if line.lstrip().startswith('#'):
            continue
        toks = [t for t in TOKEN.findall(line)]
        # A line comment outside strings ends the line.
        for i in range(len(toks) - 1):
            if toks[i] == '/' and toks[i + 1] == '/':
                toks = toks[:i]
                break
        if toks:
            yield toks


def is_string(tok):
    return len(tok) >= 2 and tok[0] == '"' and tok[-1] == '"'


def unquote(tok):
    return text_of(tok[1:-1])


class Resources:
    def __init__(self, ids):
        self.ids = ids
        self.menus = []        # (id, name, tree)
        self.dialogs = []      # (id, name, caption, controls)
        self.strings = {}      # id -> text
        self.accelerators = []  # (table id, name, [(key text, command id)])
        self.toolbars = []      # (id, name, [command id])

    def value(self, tok):
        if tok in self.ids:
            return self.ids[tok]
        try:
            return int(tok, 0)
        except ValueError:
            return None


def args_of(toks):
    """The comma-separated arguments of a statement's tokens (each a token list)."""
    out, cur = [], []
    for t in toks:
        if t == ',':
            out.append(cur)
            cur = []
        else:
            cur.append(t)
    out.append(cur)
    return out


def read_block(lines, i):
    """The lines of a BEGIN...END block starting at lines[i] (BEGIN), and the index after it."""
    depth, body = 0, []
    while i < len(lines):
        toks = lines[i]
        if toks[0] in ('BEGIN', '{'):
            depth += 1
            if depth > 1:
                body.append(toks)
        elif toks[0] in ('END', '}'):
            depth -= 1
            if depth == 0:
                return body, i + 1
            body.append(toks)
        else:
            body.append(toks)
        i += 1
    raise SystemExit('a block without its END')


def read_menu(res, body):
    tree, stack = [], []
    stack.append(tree)
    for toks in body:
        head = toks[0]
        if head in ('BEGIN', '{'):
            continue
        if head in ('END', '}'):
            stack.pop()
            continue
        if head == 'POPUP':
            sub = []
            stack[-1].append(('popup', unquote(toks[1]), sub))
            stack.append(sub)
            continue
        if head == 'MENUITEM':
            if len(toks) > 1 and toks[1] == 'SEPARATOR':
                stack[-1].append(('sep',))
                continue
            a = args_of(toks[1:])
            text = unquote(a[0][0]) if a and a[0] and is_string(a[0][0]) else ''
            command = res.value(a[1][0]) if len(a) > 1 and a[1] else None
            if not text and (command in (None, 0)):
                stack[-1].append(('sep',))
            elif command is not None:
                stack[-1].append(('item', text, command))
    return tree


CONTROL_KINDS = {
    'LTEXT': 'label', 'RTEXT': 'label', 'CTEXT': 'label', 'GROUPBOX': 'group',
    'PUSHBUTTON': 'button', 'DEFPUSHBUTTON': 'button', 'PUSHBOX': 'button',
    'CHECKBOX': 'check', 'AUTOCHECKBOX': 'check', 'STATE3': 'check', 'AUTO3STATE': 'check',
    'RADIOBUTTON': 'radio', 'AUTORADIOBUTTON': 'radio',
    'EDITTEXT': 'field', 'COMBOBOX': 'list', 'LISTBOX': 'list', 'SCROLLBAR': 'slider', 'ICON': 'picture',
}
CLASS_KINDS = {'edit': 'field', 'combobox': 'list', 'listbox': 'list', 'syslistview32': 'list',
               'systreeview32': 'list', 'msctls_trackbar32': 'slider', 'msctls_updown32': 'spin',
               'msctls_progress32': 'progress', 'systabcontrol32': 'tabs', 'static': 'label'}


def read_dialog(res, body):
    controls = []
    for toks in body:
        head = toks[0]
        kind = CONTROL_KINDS.get(head)
        a = args_of(toks[1:])
        if head == 'CONTROL' and len(a) >= 4:
            text = unquote(a[0][0]) if a[0] and is_string(a[0][0]) else ''
            cls = unquote(a[2][0]).lower() if a[2] and is_string(a[2][0]) else ''
            style = ' '.join(a[3])
            kind = CLASS_KINDS.get(cls, 'control')
            if cls == 'button':
                kind = ('check' if 'CHECKBOX' in style or '3STATE' in style else
                        'radio' if 'RADIO' in style else 'group' if 'GROUPBOX' in style else 'button')
            if cls == 'static' and ('SS_BITMAP' in style or 'SS_ICON' in style or 'SS_ETCHED' in style
                                    or 'FRAME' in style or 'RECT' in style):
                kind = 'picture'
            controls.append((kind, text, res.value(a[1][0]) if a[1] else None))
        elif kind in ('field', 'list', 'slider'):
            controls.append((kind, '', res.value(a[0][0]) if a[0] else None))
        elif kind:
            text = unquote(a[0][0]) if a[0] and is_string(a[0][0]) else ''
            controls.append((kind, text, res.value(a[1][0]) if len(a) > 1 and a[1] else None))
    return controls


def key_text(res, toks):
    """An accelerator's key as a person reads it: Ctrl+Shift+F1."""
    a = args_of(toks)
    key = a[0][0]
    flags = {t for arg in a[2:] for t in arg}
    mods = [m for m, f in (('Ctrl', 'CONTROL'), ('Shift', 'SHIFT'), ('Alt', 'ALT')) if f in flags]
    if is_string(key):
        k = unquote(key)
        if k.startswith('^'):
            mods, k = ['Ctrl'], k[1:]
        name = k.upper() if 'VIRTKEY' in flags or len(k) != 1 else k
    else:
        name = key[3:] if key.startswith('VK_') else key
        name = {'BACK': 'Backspace', 'RETURN': 'Enter', 'ESCAPE': 'Esc', 'PRIOR': 'Page Up', 'NEXT': 'Page Down',
                'DELETE': 'Delete', 'INSERT': 'Insert', 'ADD': 'Num +', 'SUBTRACT': 'Num -', 'SPACE': 'Space',
                'LEFT': 'Left', 'RIGHT': 'Right', 'UP': 'Up', 'DOWN': 'Down', 'HOME': 'Home', 'END': 'End',
                'TAB': 'Tab'}.get(name, name)
    return '+'.join(mods + [name]), res.value(a[1][0]) if len(a) > 1 and a[1] else None


def read_script(res, path):
    lines = list(script_lines(path))
    i = 0
    while i < len(lines):
        toks = lines[i]
        if toks[0] == 'STRINGTABLE':
            j = i + 1
            while j < len(lines) and lines[j][0] not in ('BEGIN', '{'):
                j += 1
            body, i = read_block(lines, j)
            for t in body:
                rest = [x for x in t[1:] if x != ',']
                if rest and is_string(rest[0]):
                    number = res.value(t[0])
                    if number is not None:
                        res.strings[number] = unquote(rest[0])
            continue
        if len(toks) >= 2 and toks[1] == 'TOOLBAR' and i + 1 < len(lines) and lines[i + 1][0] in ('BEGIN', '{'):
            body, i = read_block(lines, i + 1)
            number = res.value(toks[0])
            buttons = [res.value(t[1]) for t in body if t[0] == 'BUTTON' and len(t) > 1]
            if number is not None:
                res.toolbars.append((number, toks[0], [b for b in buttons if b is not None]))
            continue
        if len(toks) >= 2 and toks[1] in ('MENU', 'MENUEX', 'DIALOG', 'DIALOGEX', 'ACCELERATORS'):
            name, kind, number = toks[0], toks[1], res.value(toks[0])
            caption = ''
            j = i + 1
            while j < len(lines) and lines[j][0] not in ('BEGIN', '{'):
                if lines[j][0] == 'CAPTION' and len(lines[j]) > 1:
                    caption = unquote(lines[j][1])
                j += 1
            body, i = read_block(lines, j)
            if number is None:
                continue
            if kind.startswith('MENU'):
                res.menus.append((number, name, read_menu(res, body)))
            elif kind.startswith('DIALOG'):
                res.dialogs.append((number, name, caption, read_dialog(res, body)))
            else:
                keys = [key_text(res, t) for t in body]
                res.accelerators.append((number, name, [k for k in keys if k[1] is not None]))
            continue
        # Any other statement: its block, when it has one, is skipped.
        if i + 1 < len(lines) and lines[i + 1][0] in ('BEGIN', '{') and len(toks) >= 2:
            _, i = read_block(lines, i + 1)
            continue
        i += 1


# ---- writing the pages -----------------------------------------------------------------------------

def plain(text):
    return text.replace('&&', '\0').replace('&', '').replace('\0', '&')


def page_name(prefix, name):
    base = re.sub(r'^(IDR_|IDD_|IDM_)', '', name)
    return prefix + re.sub(r'[^a-z0-9]+', '_', base.lower()).strip('_') + '.html'


HEAD = '''<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>{title}</title>
<style>body{{font-family:sans-serif;margin:2em;max-width:60em}}table{{border-collapse:collapse}}td,th{{border:1px solid #bbb;padding:3px 8px;text-align:left;vertical-align:top}}</style>
</head>
<body>
<p><a href="index.html">Contents</a></p>
<h1>{title}</h1>
'''


def paragraphs(text):
    parts = [p.strip() for p in re.split(r'\n\s*\n', text or '') if p.strip()]
    return ''.join('<p>{}</p>\n'.format(html.escape(' '.join(p.split()))) for p in parts)


FIELD_WORDS = {
    'field': 'Type the value here.',
    'list': 'Choose one of the entries.',
    'check': 'Turns this on or off.',
    'radio': 'Chooses this one of the group.',
    'slider': 'Drag to set the value.',
    'spin': 'Steps the value beside it up or down.',
    'tabs': 'Chooses which page of settings is shown.',
    'control': 'Shows or sets this part of the settings.',
}
BUTTON_WORDS = {'OK': 'Applies the settings and closes the dialog.',
                'Cancel': 'Closes the dialog and changes nothing.',
                'Close': 'Closes the dialog.', 'Help': 'Shows this page.',
                'Apply': 'Applies the settings and keeps the dialog open.',
                'Browse...': 'Opens a dialog to pick a folder or a file for the field beside it.',
                'Check All': 'Ticks every entry of the list.', 'Uncheck All': 'Clears every tick of the list.',
                'Remove All': 'Empties the list.', 'Add...': 'Adds an entry to the list, picked in a dialog.',
                'Options...': 'Opens the options of the chosen format.',
                'Properties...': 'Opens the settings of the chosen printer.'}


class Book:
    def __init__(self, words, res, folder):
        self.words, self.res, self.folder = words, res, folder
        self.contexts = []  # (number, page), the first for a number stands
        # Words for commands that no string describes, whichever menu holds them.
        self.commands = {}
        if words.has_section('commands'):
            for key, text in words['commands'].items():
                number = res.value(key)
                if number is not None:
                    self.commands[number] = text
        os.makedirs(folder, exist_ok=True)

    def section(self, kind, name):
        key = f'{kind} {name}'
        return self.words[key] if self.words.has_section(key) else {}

    def write(self, name, title, body):
        with open(os.path.join(self.folder, name), 'w', encoding='utf-8') as f:
            f.write(HEAD.format(title=html.escape(title)) + body + '</body>\n</html>\n')

    def prompt(self, command):
        return self.res.strings.get(command, '').split('\n')[0].strip()

    def menu_page(self, number, name, tree, command_page):
        words = self.section('menu', name)
        title = words.get('title') or ('Pop-up menu: ' + plain(tree[0][1]).lower() if tree and tree[0][0] == 'popup'
                                       else 'Menu ' + name)
        page = words.get('page') or page_name('menu_', name)
        keys = {}
        for _, _, table in self.res.accelerators:
            for key, command in table:
                keys.setdefault(command, []).append(key)
        rows = []

        def walk(nodes, path):
            for node in nodes:
                if node[0] == 'popup':
                    walk(node[2], path + [plain(node[1])])
                elif node[0] == 'item':
                    label, _, shortcut = node[1].partition('\t')
                    shortcut = shortcut or ', '.join(keys.get(node[2], []))
                    item = ' > '.join(path + [plain(label)])
                    what = words.get(item) or words.get(str(node[2])) or self.prompt(node[2]) or \
                        self.commands.get(node[2], '')
                    rows.append('<tr><td>{}</td><td>{}</td><td>{}</td></tr>\n'.format(
                        html.escape(' > '.join(path + [plain(label)])), html.escape(shortcut), html.escape(what)))
                    command_page.setdefault(node[2], page)

        walk(tree, [])
        body = paragraphs(words.get('text', ''))
        body += '<table>\n<tr><th>Command</th><th>Shortcut</th><th>What it does</th></tr>\n' + ''.join(rows)
        body += '</table>\n'
        self.write(page, title, body)
        self.contexts.append((HID_BASE_RESOURCE + number, page))
        return page, title, ', '.join(plain(n[1]) for n in tree if n[0] == 'popup')

    def dialog_page(self, number, name, caption, controls):
        words = self.section('dialog', name)
        title = words.get('title') or caption or plain(name)
        page = page_name('dialog_', name)
        rows, label = [], ''
        for kind, text, control in controls:
            if kind == 'label':
                label = plain(text).rstrip(':').strip()
                continue
            if kind in ('picture', 'progress', 'spin') or (kind == 'control' and not text.strip() and not label):
                continue
            if kind == 'group':
                if text.strip():
                    rows.append('<tr><th colspan="2">{}</th></tr>\n'.format(html.escape(plain(text).strip())))
                label = ''
                continue
            name_of = plain(text).strip() if kind in ('button', 'check', 'radio') else label
            label = ''
            what = words.get(name_of) or (words.get(str(control)) if control is not None else None) or (
                BUTTON_WORDS.get(name_of, ('Opens the dialog "' + name_of.rstrip('.') + '".') if name_of.endswith('...')
                                 else 'Carries out "' + name_of + '".')
                if kind == 'button' else FIELD_WORDS.get(kind, ''))
            if not name_of:
                name_of = {'field': '(field)', 'list': '(list)', 'slider': '(slider)'}.get(kind, '(control)')
            rows.append('<tr><td>{}</td><td>{}</td></tr>\n'.format(html.escape(name_of), html.escape(what)))
        body = paragraphs(words.get('text', '') or f'The dialog "{title}".')
        if rows:
            body += '<table>\n<tr><th>Field</th><th>What it does</th></tr>\n' + ''.join(rows) + '</table>\n'
        body += ('<p>Enter confirms the dialog, Esc closes it without changes, Tab moves to the next field '
                 'and Alt with an underlined letter to that field.</p>\n')
        self.write(page, title, body)
        self.contexts.append((HID_BASE_RESOURCE + number, page))
        return page, title


def read_words(path):
    words = configparser.ConfigParser(interpolation=None, strict=True, delimiters=('=',))
    words.optionxform = str
    words.read(path, encoding='utf-8')
    return words


def numbers(text, ids):
    """Context numbers, or resource names for their resource contexts."""
    return [HID_BASE_RESOURCE + ids[t] if t in ids else int(t, 0) for t in (text or '').split()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('words')
    parser.add_argument('folder')
    parser.add_argument('--headers', nargs='*', default=[])
    parser.add_argument('--scripts', nargs='+', required=True)
    a = parser.parse_args()
    words = read_words(a.words)
    res = Resources(read_ids(a.headers))
    for path in a.scripts:
        read_script(res, path)
    book = Book(words, res, a.folder)
    main_words = words['help']
    # The contents page itself first: the frame's own contexts lead to it.
    for number in numbers(main_words.get('contexts'), res.ids):
        book.contexts.append((number, 'index.html'))
    book.contexts.append((HID_BASE_RESOURCE, 'index.html'))

    index = [paragraphs(main_words.get('text', ''))]
    # The windows the words describe.
    windows = [s for s in words.sections() if s.startswith('window ')]
    if windows:
        index.append('<h2>Windows</h2>\n<ul>\n')
        for s in windows:
            w = words[s]
            page = page_name('window_', s.split(' ', 1)[1])
            body = paragraphs(w.get('text', ''))
            keys = [(k[4:], v) for k, v in w.items() if k.startswith('key ')]
            if keys:
                body += '<h2>Keys</h2>\n<table>\n<tr><th>Key</th><th>What it does</th></tr>\n'
                body += ''.join('<tr><td>{}</td><td>{}</td></tr>\n'.format(html.escape(k), html.escape(v))
                                for k, v in keys)
                body += '</table>\n'
            book.write(page, w.get('title', s), body)
            for number in numbers(w.get('contexts'), res.ids):
                book.contexts.append((number, page))
            index.append(f'<li><a href="{page}">{html.escape(w.get("title", s))}</a></li>\n')
        index.append('</ul>\n')

    command_page = {}
    order = main_words.get('menu order', '').split()
    menus = sorted(res.menus, key=lambda m: order.index(m[1]) if m[1] in order else len(order))
    index.append('<h2>Menus</h2>\n<ul>\n')
    for number, name, tree in menus:
        page, title, tops = book.menu_page(number, name, tree, command_page)
        index.append('<li><a href="{}">{}</a>{}</li>\n'.format(page, html.escape(title),
                                                               (': ' + html.escape(tops)) if tops else ''))
    # The commands of the bars that no menu holds.
    ranges = [tuple(int(x, 0) for x in r.split('-')) for r in main_words.get('bar commands', '').split()]
    if ranges:
        others = sorted(i for i, t in res.strings.items()
                        if any(lo <= i <= hi for lo, hi in ranges) and i not in command_page and t.strip())
        body = ['<table>\n<tr><th>Command</th><th>What it does</th></tr>\n']
        for i in others:
            prompt, _, tip = res.strings[i].partition('\n')
            body.append(f'<tr><td>{html.escape(tip or prompt)}</td><td>{html.escape(prompt)}</td></tr>\n')
            command_page[i] = 'commands.html'
        body.append('</table>\n')
        book.write('commands.html', 'Commands of the bars', ''.join(body))
        index.append('<li><a href="commands.html">Commands of the bars</a></li>\n')
    index.append('</ul>\n')

    # Every dialog its own page.
    if res.dialogs:
        index.append('<h2>Dialogs</h2>\n<ul>\n')
        for number, name, caption, controls in res.dialogs:
            page, title = book.dialog_page(number, name, caption, controls)
            index.append(f'<li><a href="{page}">{html.escape(title)}</a></li>\n')
        index.append('</ul>\n')
    keys = [(k, v) for k, v in words['keys'].items()] if words.has_section('keys') else []
    accel_page = main_words.get('keys page', 'index.html')
    for number, name, table in res.accelerators:
        book.contexts.append((HID_BASE_RESOURCE + number, accel_page))
        # A key's command that no menu holds leads to the keys' page.
        for key, command in table:
            if command not in command_page:
                command_page[command] = accel_page
                if res.strings.get(command, '').strip():
                    keys.append((key, res.strings[command].split('\n')[0]))
    if keys:
        index.append('<h2>Keys</h2>\n<table>\n<tr><th>Key</th><th>What it does</th></tr>\n')
        index.extend('<tr><td>{}</td><td>{}</td></tr>\n'.format(html.escape(k), html.escape(v)) for k, v in keys)
        index.append('</table>\n')
    # A toolbar button's command that no menu or key holds leads to the bars' page.
    bar_page = main_words.get('bar page', 'index.html')
    for _, _, buttons in res.toolbars:
        for command in buttons:
            command_page.setdefault(command, bar_page)
    book.write('index.html', main_words['title'], ''.join(index))
    for command, page in sorted(command_page.items()):
        book.contexts.append((HID_BASE_COMMAND + command, page))
    # Contexts the words add, each to a page of the book.
    if words.has_section('contexts'):
        for number, page in words['contexts'].items():
            book.contexts.append((int(number, 0), page))
    with open(os.path.join(a.folder, 'contexts.txt'), 'w', encoding='utf-8') as f:
        f.write('# help context, page\n')
        seen = set()
        for number, page in book.contexts:
            if number in seen:
                continue
            if not os.path.isfile(os.path.join(a.folder, page)):
                sys.exit(f'{a.words}: context {number} leads to {page}, which the folder lacks')
            seen.add(number)
            f.write(f'{number} {page}\n')


if __name__ == '__main__':
    main()
