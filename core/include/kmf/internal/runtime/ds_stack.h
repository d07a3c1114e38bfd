// dsStack: a linked stack of pointer-sized values (the calculator keeps
// pointers to its operand blocks in it). Library-internal: not exported.
#pragma once

#include "win/types.h"

struct dsStackElement {
    ULONG_PTR value;
    dsStackElement* next; // the element below
};

struct dsStack {
    dsStackElement* top;
};

dsStack* dsStackCreate();
void dsStackDelete(dsStack* stack);
int dsStackPush(dsStack* stack, ULONG_PTR value); // 1, or 0 when out of memory
ULONG_PTR dsStackTop(dsStack* stack);             // 0 when empty
ULONG_PTR dsStackPop(dsStack* stack);             // 0 when empty
int dsStackIsEmpty(dsStack* stack);
