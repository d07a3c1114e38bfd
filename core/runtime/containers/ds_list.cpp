// dsDList: the doubly linked list of data words with blind nodes.
#include "kmf/runtime/ds_list.h"

#include <new>

namespace {

// Keeps a doubly linked list in which a node whose data is 0 is blind: the walkers go through
// Visible and pass over it, while attaching and detaching work on the raw links. A caller can
// therefore blind nodes during a walk, since they stay linked, and free them afterwards with
// dsDListConsolidateBlindness. Adding, removing and swapping go through dsDListAttach and
// dsDListDetach, which keep head and tail in step.
dsDListNode* Visible(dsDListNode* node, bool forward, ULONG_PTR* data)
{
    while (node && node->data == 0) node = forward ? node->next : node->prev;
    if (data) *data = node ? node->data : 0;
    return node;
}

} // namespace

dsDList* dsDListCreate()
{
    dsDList* list = new (std::nothrow) dsDList;
    if (list) {
        list->head = nullptr;
        list->tail = nullptr;
    }
    return list;
}

void dsDListDelete(dsDList* list)
{
    if (!list) return;
    dsDListNode* node = list->head;
    while (node) {
        dsDListNode* next = node->next;
        delete node;
        node = next;
    }
    delete list;
}

dsDListNode* dsDListFirst(dsDList* list, ULONG_PTR* data)
{
    return Visible(list->head, true, data);
}

dsDListNode* dsDListLast(dsDList* list, ULONG_PTR* data)
{
    return Visible(list->tail, false, data);
}

dsDListNode* dsDListNext(dsDListNode* node, ULONG_PTR* data)
{
    return Visible(node->next, true, data);
}

dsDListNode* dsDListPrev(dsDListNode* node, ULONG_PTR* data)
{
    return Visible(node->prev, false, data);
}

ULONG_PTR dsDListData(dsDListNode* node)
{
    return node->data;
}

// Storing 0 blinds the node; storing another value makes it visible again.
ULONG_PTR dsDListChangeData(dsDListNode* node, ULONG_PTR data)
{
    const ULONG_PTR old = node->data;
    node->data = data;
    return old;
}

dsDListNode* dsDListAdd(dsDList* list, dsDListNode* ref, int after, ULONG_PTR data)
{
    if (!list) return nullptr;
    dsDListNode* node = new (std::nothrow) dsDListNode;
    if (!node) return nullptr;
    node->prev = nullptr;
    node->next = nullptr;
    node->data = data;
    dsDListAttach(list, ref, after, node);
    return node;
}

void dsDListAttach(dsDList* list, dsDListNode* ref, int after, dsDListNode* node)
{
    if (!list || !node) return;
    if (after) {
        // Right after ref, or at the head.
        node->prev = ref;
        node->next = ref ? ref->next : list->head;
    } else {
        // Right before ref, or at the tail.
        node->next = ref;
        node->prev = ref ? ref->prev : list->tail;
    }
    if (node->prev)
        node->prev->next = node;
    else
        list->head = node;
    if (node->next)
        node->next->prev = node;
    else
        list->tail = node;
}

// The node keeps its own old prev and next; dsDListAttach overwrites both.
dsDListNode* dsDListDetach(dsDList* list, dsDListNode* node)
{
    if (!list || !node) return node;
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    return node;
}

// The result is 0 for a null argument and also for a blind node.
ULONG_PTR dsDListRemove(dsDList* list, dsDListNode* node)
{
    if (!list || !node) return 0;
    dsDListDetach(list, node);
    const ULONG_PTR data = node->data;
    delete node;
    return data;
}

void dsDListSwap(dsDList* list, dsDListNode* a, dsDListNode* b)
{
    if (!list || !a || !b || a == b) return;
    // With b the visible node before a, p below would be b itself, and attaching b after itself
    // would break the chain, so the two change roles.
    if (Visible(a->prev, false, nullptr) == b) {
        dsDListNode* t = a;
        a = b;
        b = t;
    }
    // p is taken before a is unlinked. For A B C D with a = B and b = C, p is A: moving B behind C
    // gives A C B D, and C then goes back in right after A.
    dsDListNode* p = Visible(a->prev, false, nullptr);
    dsDListDetach(list, a);
    dsDListAttach(list, b, 1, a);
    dsDListDetach(list, b);
    dsDListAttach(list, p, 1, b);
}

ULONG_PTR dsDListBlind(dsDListNode* node)
{
    return dsDListChangeData(node, 0);
}

void dsDListConsolidateBlindness(dsDList* list)
{
    if (!list) return;
    dsDListNode* node = list->head;
    while (node) {
        // Read first, because the node may be deleted on the next line.
        dsDListNode* next = node->next;
        if (node->data == 0) dsDListRemove(list, node);
        node = next;
    }
}
