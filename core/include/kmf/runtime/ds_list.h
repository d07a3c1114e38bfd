// dsDList: a doubly linked list of data words with blind nodes.
//
// A node whose data word is 0 is blind: the four walkers skip it, so 0 can
// never be stored as visible data. Code that walks the list and must drop
// the node it stands on blinds it (dsDListBlind) and consolidates after the
// walk. The data word is pointer-sized: callers keep pointers in it.
// Not synchronised.
#pragma once

#include "kmf/export.h"

struct dsDListNode {
    dsDListNode* prev;
    dsDListNode* next;
    ULONG_PTR data;
};

struct dsDList {
    dsDListNode* head;
    dsDListNode* tail;
};

KV_EXTERN_C
{
    KMF_API dsDList* dsDListCreate();
    KMF_API void dsDListDelete(dsDList * list);
    // Walkers: the nearest non-blind node; its data into *data when data is not
    // null (0 when there is none).
    KMF_API dsDListNode* dsDListFirst(dsDList * list, ULONG_PTR * data);
    KMF_API dsDListNode* dsDListLast(dsDList * list, ULONG_PTR * data);
    KMF_API dsDListNode* dsDListNext(dsDListNode * node, ULONG_PTR * data);
    KMF_API dsDListNode* dsDListPrev(dsDListNode * node, ULONG_PTR * data);
    KMF_API ULONG_PTR dsDListData(dsDListNode * node);
    KMF_API ULONG_PTR dsDListChangeData(dsDListNode * node, ULONG_PTR data);
    // after nonzero: right after ref (at the head when ref is null); after 0:
    // right before ref (at the tail when ref is null).
    KMF_API dsDListNode* dsDListAdd(dsDList * list, dsDListNode * ref, int after, ULONG_PTR data);
    KMF_API void dsDListAttach(dsDList * list, dsDListNode * ref, int after, dsDListNode* node);
    KMF_API dsDListNode* dsDListDetach(dsDList * list, dsDListNode * node);
    KMF_API ULONG_PTR dsDListRemove(dsDList * list, dsDListNode * node);
    KMF_API void dsDListSwap(dsDList * list, dsDListNode * a, dsDListNode * b);
    KMF_API ULONG_PTR dsDListBlind(dsDListNode * node);
    KMF_API void dsDListConsolidateBlindness(dsDList * list);
}
