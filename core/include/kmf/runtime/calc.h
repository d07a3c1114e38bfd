// calCalculate: the evaluator of the short expressions typed into unit edit
// fields ("2*(10+5)", "sin30", "12.5mm"), extended by the caller's keywords.
#pragma once

#include "kmf/export.h"

struct calKWItem;

// A keyword's handler. top holds a copy of the operand on top of the stack
// (0 when it is empty) and may be changed; setting *replaceTop nonzero puts
// it back in place of the top operand. word is the whole lower-cased word
// with its argument, name the entry's name that matched. A nonzero return
// pushes *result as a new operand. table and user are what calCalculate got,
// so a handler can evaluate its argument with the same keywords.
using calKWHandler = int (*)(double* top, int* replaceTop, char* word, double* result, calKWItem* table, void* user,
                             const char* name);

// One keyword. A table ends with an entry whose name is null; that entry's
// continuation, when not null, continues the search in a further table.
struct calKWItem {
    const char* name;
    calKWHandler handler;
    calKWItem* continuation;
};

// 0 without touching result for a null text or result. 1 after an evaluation:
// result is the value, or 0 (with the beep) when the expression is malformed.
// 0 with result 0 when an error broke the evaluation off (a keyword that
// replaces a missing operand, an integer remainder by zero, an integer
// remainder overflowing, out of memory, a text longer than 4096 bytes).
KMF_CAPI int calCalculate(char* text, double* result, calKWItem* table, void* user);
