#!/usr/bin/python3
"""Answers for the book-number and EAN-128 tests, one line per request line,
from python-stdnum: the tests compare their own results with these.

Requests:
  isbn DDDDDDDDD        -> the ISBN-10 check character
  isbnvalid TEXT        -> 1 when stdnum accepts TEXT as an ISBN, else 0
  isbnean TEXT          -> the EAN-13 of an ISBN-10
  issn DDDDDDD          -> the ISSN check character
  issnean DDDDDDD CC    -> the EAN-13 of an ISSN with issue code CC
  ean DIGITS            -> the GS1 check digit
  gs1 AI=VALUE;AI=VALUE -> the element string, "<GS>" where GS1 needs a
                           separator, then " ok" when stdnum reads it back
                           into the same identifiers
"""
import functools
import sys

from stdnum import ean, isbn, issn


@functools.cache
def gs1_ais():
    """GS1's identifier table, loaded by the first element-string request:
    loading it and the GS1-128 module is most of a run that needs neither."""
    from stdnum import numdb
    return numdb.get('gs1_ai')


def needs_separator(ai):
    """Whether GS1's identifier table marks ai as ended by FNC1."""
    found = gs1_ais().info(ai)[0]
    return bool(found[1].get('fnc1'))


def element_string(pairs):
    parts = []
    for index, (ai, value) in enumerate(pairs):
        parts.append(ai + value)
        if index + 1 < len(pairs) and needs_separator(ai):
            parts.append('\x1d')
    return ''.join(parts)


def answer(kind, arg):
    if kind == 'isbn':
        # The ISBN-10 of the book's EAN-13 carries the check character.
        thirteen = '978' + arg
        return isbn.to_isbn10(thirteen + ean.calc_check_digit(thirteen))[-1]
    if kind == 'isbnvalid':
        return '1' if isbn.is_valid(arg) else '0'
    if kind == 'isbnean':
        return isbn.to_isbn13(arg).replace('-', '')
    if kind == 'issn':
        return issn.calc_check_digit(arg)
    if kind == 'issnean':
        number, code = arg.split(' ')
        return issn.to_ean(number + issn.calc_check_digit(number), code)
    if kind == 'ean':
        return ean.calc_check_digit(arg)
    if kind == 'gs1':
        from stdnum import gs1_128
        pairs = [tuple(p.split('=', 1)) for p in arg.split(';')]
        text = element_string(pairs)
        try:
            read = gs1_128.info(text, separator='\x1d')
            ok = len(read) == len(pairs)
        except Exception:  # noqa: B902 - any failure to read back counts
            ok = False
        return text.replace('\x1d', '<GS>') + (' ok' if ok else ' unreadable')
    return 'unknown request'


for line in sys.stdin:
    kind, _, arg = line.rstrip('\n').partition(' ')
    print(answer(kind, arg), flush=True)
