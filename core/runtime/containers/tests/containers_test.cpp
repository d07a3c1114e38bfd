// dsDList with its blind nodes, the stack, and the identifier map.
#include <gtest/gtest.h>

#include <string>

#include "ds_chunk_array.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/internal/runtime/ds_stack.h"

namespace {

// The visible data of a list, forwards, as letters; checked against the walk
// backwards.
std::string Visible(dsDList* list)
{
    std::string forward, backward;
    ULONG_PTR data = 0;
    for (dsDListNode* n = dsDListFirst(list, &data); n; n = dsDListNext(n, &data)) forward += static_cast<char>(data);
    // The call that ends the walk finds no node and must have stored 0.
    EXPECT_EQ(data, 0u);
    for (dsDListNode* n = dsDListLast(list, &data); n; n = dsDListPrev(n, &data))
        backward.insert(backward.begin(), static_cast<char>(data));
    EXPECT_EQ(forward, backward);
    return forward;
}

// Every node, blind ones as '.', following the raw links.
std::string Raw(dsDList* list)
{
    std::string s;
    for (dsDListNode* n = list->head; n; n = n->next) s += n->data ? static_cast<char>(n->data) : '.';
    return s;
}

// The list grows as B, AB, ABD, ABCD, AbBCD. With a null reference node, after = 1 means the head
// and after = 0 the tail.
TEST(DsDList, AddAtBothEndsAndAroundANode)
{
    dsDList* list = dsDListCreate();
    dsDListNode* b = dsDListAdd(list, nullptr, 1, 'B'); // head
    dsDListAdd(list, nullptr, 1, 'A');                  // head
    dsDListAdd(list, nullptr, 0, 'D');                  // tail
    dsDListAdd(list, b, 1, 'C');                        // after B
    dsDListAdd(list, b, 0, 'b');                        // before B
    EXPECT_EQ(Visible(list), "AbBCD");
    EXPECT_EQ(dsDListAdd(nullptr, nullptr, 1, 'X'), nullptr);
    EXPECT_EQ(dsDListRemove(list, b), static_cast<ULONG_PTR>('B'));
    // A null node or a null list removes nothing and gives 0, so the list below has lost just B.
    EXPECT_EQ(dsDListRemove(list, nullptr), 0u);
    EXPECT_EQ(dsDListRemove(nullptr, list->head), 0u);
    EXPECT_EQ(Visible(list), "AbCD");
    dsDListDelete(list);
    dsDListDelete(nullptr);
}

// A data word is as wide as a pointer, so an address survives the round trip; changing the data
// hands back the old word.
TEST(DsDList, DataWordsHoldPointers)
{
    dsDList* list = dsDListCreate();
    int target = 7;
    dsDListNode* n = dsDListAdd(list, nullptr, 0, reinterpret_cast<ULONG_PTR>(&target));
    ULONG_PTR data = 0;
    EXPECT_EQ(dsDListFirst(list, &data), n);
    EXPECT_EQ(*reinterpret_cast<int*>(data), 7);
    EXPECT_EQ(dsDListChangeData(n, 'Z'), reinterpret_cast<ULONG_PTR>(&target));
    EXPECT_EQ(dsDListData(n), static_cast<ULONG_PTR>('Z'));
    dsDListDelete(list);
}

TEST(DsDList, BlindNodesAreSkippedAndConsolidated)
{
    dsDList* list = dsDListCreate();
    dsDListNode* nodes[5];
    for (int i = 0; i < 5; ++i) nodes[i] = dsDListAdd(list, nullptr, 0, static_cast<ULONG_PTR>('A' + i));
    // Data 0 makes this node blind from the start. It sits between C and D, so the raw list is now
    // "ABC.DE".
    dsDListAdd(list, nodes[2], 1, 0); // a node made blind
    // Dropping nodes during a walk: the walk still finds its way.
    std::string walked;
    ULONG_PTR data;
    for (dsDListNode* n = dsDListFirst(list, &data); n; n = dsDListNext(n, &data)) {
        walked += static_cast<char>(data);
        if (data == 'B' || data == 'C' || data == 'E') {
            // Blinding returns the old data and leaves the node linked, which is why dsDListNext
            // can still go on from it.
            EXPECT_EQ(dsDListBlind(n), data);
        }
    }
    EXPECT_EQ(walked, "ABCDE");
    // The dots are B, C, the node added blind, and E.
    EXPECT_EQ(Raw(list), "A...D.");
    EXPECT_EQ(Visible(list), "AD");
    // Three blind nodes lie between A and D, and both directions must step over them all.
    EXPECT_EQ(dsDListNext(nodes[0], nullptr), nodes[3]);
    EXPECT_EQ(dsDListPrev(nodes[3], nullptr), nodes[0]);
    dsDListConsolidateBlindness(list);
    EXPECT_EQ(Raw(list), "AD");
    // E was blind at the end of the list, so consolidating has to move the tail back to D.
    EXPECT_EQ(list->tail, nodes[3]);

    // All blind: the walkers find nothing and store 0.
    dsDListBlind(nodes[0]);
    dsDListBlind(nodes[3]);
    // 99 is there to be overwritten: a walker that left data alone would fail the check for 0.
    data = 99;
    EXPECT_EQ(dsDListFirst(list, &data), nullptr);
    EXPECT_EQ(data, 0u);
    data = 99;
    EXPECT_EQ(dsDListLast(list, &data), nullptr);
    EXPECT_EQ(data, 0u);
    dsDListConsolidateBlindness(list);
    // Removing the last node must reset both ends, not just one.
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    dsDListDelete(list);
}

TEST(DsDList, SwapAndReattach)
{
    // a and b are indexes into A B C D. The cases cover neighbours in both argument orders, the
    // two ends in both orders, and a node swapped with itself, which changes nothing.
    static const struct {
        int a, b;
        const char* expected;
    } cases[] = {
        {1, 2, "ACBD"}, {2, 1, "ACBD"}, {0, 3, "DBCA"}, {3, 0, "DBCA"}, {1, 1, "ABCD"},
    };
    for (const auto& c : cases) {
        dsDList* list = dsDListCreate();
        dsDListNode* nodes[4];
        for (int i = 0; i < 4; ++i) nodes[i] = dsDListAdd(list, nullptr, 0, static_cast<ULONG_PTR>('A' + i));
        dsDListSwap(list, nodes[c.a], nodes[c.b]);
        EXPECT_EQ(Visible(list), c.expected) << c.a << "<->" << c.b;
        dsDListDelete(list);
    }

    // A blind node between two neighbours does not count as a neighbour.
    dsDList* list = dsDListCreate();
    dsDListNode* a = dsDListAdd(list, nullptr, 0, 'A');
    dsDListAdd(list, nullptr, 0, 0);
    dsDListNode* b = dsDListAdd(list, nullptr, 0, 'B');
    // The raw list is "A.B" and the arguments come in reverse order. dsDListSwap must see A as the
    // visible node before B; the raw list then becomes "B.A".
    dsDListSwap(list, b, a);
    EXPECT_EQ(Visible(list), "BA");
    // Detach keeps the node; attach puts it back anywhere.
    dsDListNode* d = dsDListDetach(list, b);
    EXPECT_EQ(Visible(list), "A");
    // No reference node and after = 0 put B at the tail, so the order is now A, B.
    dsDListAttach(list, nullptr, 0, d);
    EXPECT_EQ(Visible(list), "AB");
    dsDListDelete(list);
}

// Popping an empty stack gives 0 and leaves it empty; values come back last in, first out.
TEST(DsStack, PushPopAndEmpty)
{
    dsStack* stack = dsStackCreate();
    EXPECT_EQ(dsStackIsEmpty(stack), 1);
    EXPECT_EQ(dsStackPop(stack), 0u);
    EXPECT_EQ(dsStackIsEmpty(stack), 1);
    double operand = 2.5;
    EXPECT_EQ(dsStackPush(stack, 1), 1);
    EXPECT_EQ(dsStackPush(stack, reinterpret_cast<ULONG_PTR>(&operand)), 1);
    EXPECT_EQ(*reinterpret_cast<double*>(dsStackTop(stack)), 2.5);
    EXPECT_EQ(dsStackIsEmpty(stack), 0);
    EXPECT_EQ(dsStackPop(stack), reinterpret_cast<ULONG_PTR>(&operand));
    EXPECT_EQ(dsStackPop(stack), 1u);
    EXPECT_EQ(dsStackTop(stack), 0u);
    dsStackPush(stack, 3);
    dsStackDelete(stack); // frees what is left
}

TEST(DsChunkArray, EntriesLiveInTheirChunks)
{
    // Two chunks of 3 entries give indexes 0 to 5.
    dsChunkArray* array = dsChunkArrayCreate(3, 2);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(dsChunkArrayGetSize(array), 6u);
    int values[7];
    for (unsigned i = 0; i < 7; ++i) dsChunkArraySet(array, i, &values[i]); // index 6 lies beyond: ignored
    EXPECT_EQ(dsChunkArrayGet(array, 4), &values[4]);
    // Index 4 lies in the second chunk (4 / 3 = 1) at entry 1 (4 % 3 = 1).
    EXPECT_EQ(array->first->next->entries[1], &values[4]);
    EXPECT_EQ(dsChunkArrayGet(array, 6), nullptr);
    EXPECT_EQ(dsChunkArrayGrow(array, 1), 1);
    EXPECT_EQ(dsChunkArrayGetSize(array), 9u);
    EXPECT_EQ(dsChunkArrayGet(array, 6), nullptr); // a new chunk is empty
    // Static, so that the lambda can reach it without a capture; a capturing lambda would not
    // convert to the plain function pointer dsChunkCleanup. It is set to 0 separately because a
    // static keeps its value if the test runs again.
    static int cleaned;
    cleaned = 0;
    dsChunkArrayDelete(array, [](void**, unsigned size) { cleaned += static_cast<int>(size); });
    // Three chunks of 3 entries each, the one added by growing included.
    EXPECT_EQ(cleaned, 9);
}

TEST(DsIdMap, GrowsAndReusesTheLowestFreeSlot)
{
    dsIdMap* map = dsIdMapCreate(4, 1);
    int id = -1;
    // The first four pairs fill the only chunk, with identifiers 0 to 3 in order.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(dsIdMapAdd(map, 100 + i, 200 + i, &id), 1);
        EXPECT_EQ(id, i);
    }
    // The fifth pair finds no free slot, so a second chunk of 4 is added: identifier 4, capacity
    // 8.
    EXPECT_EQ(dsIdMapAdd(map, 104, 204, &id), 1);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(dsChunkArrayGetSize(map), 8u);
    // Slots 1 and 2 become free while 5 to 7 are free as well; the next two pairs must take 1 and
    // then 2.
    dsIdMapRemove(map, 1);
    dsIdMapRemove(map, 2);
    EXPECT_EQ(dsIdMapAdd(map, 7, 300, &id), 1);
    EXPECT_EQ(id, 1);
    // The identifier pointer may be null. Key 7 is now stored twice, so the map does not demand
    // unique keys.
    EXPECT_EQ(dsIdMapAdd(map, 7, 301, nullptr), 1); // takes slot 2

    int value = 0;
    EXPECT_EQ(dsIdMapFindValue(map, 7, &value), 1);
    EXPECT_EQ(value, 300); // the first in slot order
    // Key 101 was in slot 1, which was removed and then reused.
    EXPECT_EQ(dsIdMapFindValue(map, 101, &value), 0);
    int key = 0;
    EXPECT_EQ(dsIdMapFindKey(map, &key, 204), 1);
    EXPECT_EQ(key, 104);
    EXPECT_EQ(dsIdMapFindKey(map, &key, 999), 0);
    dsIdMapRemove(map, 99); // beyond the capacity: nothing
    dsIdMapDelete(map);     // frees the pairs
}

} // namespace
