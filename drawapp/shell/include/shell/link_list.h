// The drawing application's small doubly linked lists: {head, tail} of nodes
// {payload, previous, next}. Their users keep the counts.
#pragma once

#include "win/types.h"

template <class T>
struct LinkNode {
    T payload{};
    LinkNode* prev = nullptr;
    LinkNode* next = nullptr;
};

template <class T>
struct LinkList {
    LinkNode<T>* head = nullptr;
    LinkNode<T>* tail = nullptr;
};

// With after set, node goes right after ref (a null ref: the new head);
// otherwise right before ref (a null ref: the new tail).
template <class T>
void LinkListInsert(LinkList<T>& list, LinkNode<T>* ref, BOOL after, LinkNode<T>* node)
{
    if (after) {
        node->prev = ref;
        node->next = ref ? ref->next : list.head;
    } else {
        node->next = ref;
        node->prev = ref ? ref->prev : list.tail;
    }
    if (node->next)
        node->next->prev = node;
    else
        list.tail = node;
    if (node->prev)
        node->prev->next = node;
    else
        list.head = node;
}

// The node at position index from the head, or null.
template <class T>
LinkNode<T>* LinkListAt(const LinkList<T>& list, int index)
{
    if (index < 0) return nullptr;
    LinkNode<T>* n = list.head;
    while (n && index-- > 0) n = n->next;
    return n;
}

// Unlinks and frees every node.
template <class T>
void LinkListFree(LinkList<T>& list)
{
    for (LinkNode<T>* n = list.head; n;) {
        LinkNode<T>* next = n->next;
        delete n;
        n = next;
    }
    list.head = list.tail = nullptr;
}

template <class T>
void LinkListAppend(LinkList<T>& list, const T& payload)
{
    auto* node = new LinkNode<T>;
    node->payload = payload;
    LinkListInsert(list, static_cast<LinkNode<T>*>(nullptr), FALSE, node);
}
