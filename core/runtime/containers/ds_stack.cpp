// dsStack: a linked stack of pointer-sized values.
#include "kmf/internal/runtime/ds_stack.h"

#include <new>

// Chains the elements from the top downwards, so push and pop change just the top link. An empty
// stack gives 0 from dsStackTop and dsStackPop, so a caller that stores 0 needs dsStackIsEmpty to
// tell the two apart.
dsStack* dsStackCreate()
{
    dsStack* stack = new (std::nothrow) dsStack;
    if (stack) stack->top = nullptr;
    return stack;
}

void dsStackDelete(dsStack* stack)
{
    if (!stack) return;
    while (stack->top) dsStackPop(stack);
    delete stack;
}

// Returns 0 when memory runs out and leaves the stack as it was.
int dsStackPush(dsStack* stack, ULONG_PTR value)
{
    dsStackElement* element = new (std::nothrow) dsStackElement;
    if (!element) return 0;
    element->value = value;
    element->next = stack->top;
    stack->top = element;
    return 1;
}

ULONG_PTR dsStackTop(dsStack* stack)
{
    return stack->top ? stack->top->value : 0;
}

ULONG_PTR dsStackPop(dsStack* stack)
{
    dsStackElement* element = stack->top;
    if (!element) return 0;
    stack->top = element->next;
    const ULONG_PTR value = element->value;
    delete element;
    return value;
}

int dsStackIsEmpty(dsStack* stack)
{
    return stack->top ? 0 : 1;
}
