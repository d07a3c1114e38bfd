// CItemList: a two-ended list of nodes {item, previous, next}, the child list
// of the mapper objects. Nodes are the list's; items are not.
#pragma once

#include <new>

namespace kmf::render {

struct CItemNode {
    void* item;
    CItemNode* previous;
    CItemNode* next;
};

struct CItemList {
    CItemNode* first = nullptr;
    CItemNode* last = nullptr;

    // after set: directly after ref (null ref: at the head); after clear:
    // directly before ref (null ref: at the tail).
    void InsertNode(CItemNode* ref, bool after, CItemNode* node)
    {
        if (after) {
            node->previous = ref;
            node->next = ref ? ref->next : first;
        } else {
            node->next = ref;
            node->previous = ref ? ref->previous : last;
        }
        if (node->previous)
            node->previous->next = node;
        else
            first = node;
        if (node->next)
            node->next->previous = node;
        else
            last = node;
    }

    void Unlink(CItemNode* node)
    {
        if (node->previous)
            node->previous->next = node->next;
        else
            first = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            last = node->previous;
        node->previous = node->next = nullptr;
    }

    CItemNode* Find(const void* item) const
    {
        for (CItemNode* n = first; n; n = n->next)
            if (n->item == item) return n;
        return nullptr;
    }

    void FreeAll()
    {
        for (CItemNode* n = first; n;) {
            CItemNode* next = n->next;
            delete n;
            n = next;
        }
        first = last = nullptr;
    }
};

} // namespace kmf::render
