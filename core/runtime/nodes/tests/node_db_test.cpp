// Node database: servers, nodes, the index table, the KDBE functions and the
// iterator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kmf/runtime/node_iterator.h"

namespace {

// A payload that reports its destruction and carries a name.
class Item : public CObjBase {
public:
    // The counter is borrowed and has to outlive the item. Pass null when a destruction should not
    // be counted, as the tests with a foreign server or the iterator fixture do.
    Item(char name, int* destroyed) : name_(name), destroyed_(destroyed) {}
    ~Item() override
    {
        if (destroyed_) ++*destroyed_;
    }
    char name_;
    int* destroyed_;
};

// A null node gives '-', so a failed lookup shows up as a wrong letter in the comparison instead
// of a crash. The payload is cast without a check: the node must carry an Item, not a null payload
// as in some tests below.
char NameOf(CStdNode* node)
{
    return node ? static_cast<Item*>(KDBEGetData(node))->name_ : '-';
}

// A server holding one node per letter, in order.
class NodeDb : public ::testing::TestWithParam<int> {
public:
    // Appends to whatever the server already holds. Each item reports to destroyed_, which
    // TearDown balances against the server's count and released_.
    void Fill(const char* names)
    {
        for (const char* p = names; *p; ++p) {
            CStdNode* node = KDBECreateNode(new Item(*p, &destroyed_), 0);
            KDBEAddToEnd(server_, node);
        }
    }
    // Walks the forward links rather than the index table, so it still finds the right node when
    // the table is what a test is checking. The first match wins, and an absent letter gives null.
    CStdNode* Node(char name)
    {
        for (CStdNode* n = KDBEGetFirstNode(server_); n; n = KDBEGetNextNode(n))
            if (NameOf(n) == name) return n;
        return nullptr;
    }
    // The order seen forwards, checked against the backward links, the count
    // and both index lookups.
    std::string Order()
    {
        // The backward walk inserts at the front, so both strings come out equal when the next and
        // previous links agree. A node reached in one direction but not in the other makes them
        // differ.
        std::string forward, backward;
        for (CStdNode* n = KDBEGetFirstNode(server_); n; n = KDBEGetNextNode(n)) forward += NameOf(n);
        for (CStdNode* n = KDBEGetLastNode(server_); n; n = KDBEGetPrevNode(n))
            backward.insert(backward.begin(), NameOf(n));
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(KDBEGetCount(server_), forward.size());
        for (unsigned i = 0; i < forward.size(); ++i) {
            CStdNode* n = KDBEGetNode(server_, static_cast<LONGLONG>(i));
            EXPECT_EQ(NameOf(n), forward[i]) << "GetNode(" << i << ")";
            EXPECT_EQ(KDBEGetAbsIndex(server_, n), static_cast<LONGLONG>(i));
            EXPECT_EQ(KDBEGetServer(n), server_);
            EXPECT_EQ(n->m_dwFlags & KDBE_NODE_DETACHED, 0u);
        }
        // One position past the end must give null. On an empty server this asks for position 0.
        EXPECT_EQ(KDBEGetNode(server_, static_cast<LONGLONG>(forward.size())), nullptr);
        return forward;
    }
    // The parameter, 0 or 1, is the fast index flag, so each TEST_P body runs once without the
    // index table and once with it.
    void SetUp() override { server_ = KDBECreateServer(GetParam()); }
    void TearDown() override
    {
        // The count has to be read before the server goes. Example: after filling ABC and
        // destroying B by hand, the count is 2 and released_ is 1, so three destructions are
        // expected in all.
        const size_t count = KDBEGetCount(server_);
        KDBEDestroyServer(server_);
        EXPECT_EQ(destroyed_, static_cast<int>(count) + released_);
    }

    CStdServer* server_ = nullptr;
    int destroyed_ = 0;
    int released_ = 0; // payloads freed before the server went
};

TEST_P(NodeDb, FirstAttachMakesFirstAndLast)
{
    EXPECT_EQ(KDBEGetNode(server_, 0LL), nullptr);
    Fill("A");
    EXPECT_EQ(KDBEGetFirstNode(server_), KDBEGetLastNode(server_));
    EXPECT_EQ(Order(), "A");
}

// Gives the table of moves its own suite and short accessors. The operations are captureless
// lambdas stored as plain function pointers, so they reach the fixture through the pointer they
// are passed.
class NodeDbMoves : public NodeDb {
public:
    CStdNode* N(char c) { return Node(c); }
    CStdServer* S() { return server_; }
};

TEST_P(NodeDbMoves, KeepListAndIndexConsistent)
{
    // Every case starts from ABCDE and names the complete order expected afterwards. Swaps appear
    // with their arguments in both orders because neighbours share links that a swap must not
    // overwrite too early.
    static const struct {
        const char* name;
        void (*op)(NodeDbMoves* t);
        const char* expected;
    } cases[] = {
        {"swap neighbours a,b", [](NodeDbMoves* t) { KDBESwapNodes(t->N('B'), t->N('C')); }, "ACBDE"},
        {"swap neighbours b,a", [](NodeDbMoves* t) { KDBESwapNodes(t->N('C'), t->N('B')); }, "ACBDE"},
        {"swap distant", [](NodeDbMoves* t) { KDBESwapNodes(t->N('A'), t->N('E')); }, "EBCDA"},
        {"swap distant reversed", [](NodeDbMoves* t) { KDBESwapNodes(t->N('D'), t->N('B')); }, "ADCBE"},
        {"swap with itself", [](NodeDbMoves* t) { KDBESwapNodes(t->N('C'), t->N('C')); }, "ABCDE"},
        {"to end", [](NodeDbMoves* t) { KDBEToEnd(t->N('B')); }, "ACDEB"},
        {"to end of last", [](NodeDbMoves* t) { KDBEToEnd(t->N('E')); }, "ABCDE"},
        {"to begin", [](NodeDbMoves* t) { KDBEToBegin(t->N('D')); }, "DABCE"},
        {"move forward", [](NodeDbMoves* t) { KDBEMoveForward(t->N('B')); }, "ACBDE"},
        {"move forward of last", [](NodeDbMoves* t) { KDBEMoveForward(t->N('E')); }, "ABCDE"},
        {"move backward of second", [](NodeDbMoves* t) { KDBEMoveBackward(t->N('B')); }, "BACDE"},
        {"move backward of first", [](NodeDbMoves* t) { KDBEMoveBackward(t->N('A')); }, "ABCDE"},
        {"move backward", [](NodeDbMoves* t) { KDBEMoveBackward(t->N('D')); }, "ABDCE"},
        {"add before null goes to end", [](NodeDbMoves* t) { KDBEAddBefore(t->S(), nullptr, KDBERemove(t->N('A'))); },
         "BCDEA"},
        {"add after null goes to begin", [](NodeDbMoves* t) { KDBEAddAfter(t->S(), nullptr, KDBERemove(t->N('E'))); },
         "EABCD"},
        {"add before", [](NodeDbMoves* t) { KDBEAddBefore(t->S(), t->N('B'), KDBERemove(t->N('D'))); }, "ADBCE"},
        {"detach middle",
         [](NodeDbMoves* t) {
             // Deleting the node destroys its payload while the server lives on, so the case has
             // to raise released_ itself or the sum in TearDown would be one short.
             KDBEDelete(t->N('B'));
             ++t->released_;
         },
         "ACDE"},
        {"delete by payload",
         [](NodeDbMoves* t) {
             // This overload is given the payload instead of the node and has to find the node
             // that carries it.
             KDBEDelete(t->S(), KDBEGetData(t->N('E')));
             ++t->released_;
         },
         "ABCD"},
    };
    // All cases reuse one server, so links, a count or index entries left wrong by one case would
    // also show up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fill("ABCDE");
        c.op(this);
        EXPECT_EQ(Order(), c.expected);
        // Empty the server for the next case.
        while (CStdNode* n = KDBEGetFirstNode(server_)) {
            // The first node is fetched afresh on each round because the previous one no longer
            // exists. Each deletion is counted, which keeps TearDown's sum right across all the
            // cases.
            KDBEDelete(n);
            ++released_;
        }
    }
}

TEST_P(NodeDb, RemovedNodeIsDetachedAndNotFound)
{
    Fill("ABC");
    // Removing, unlike deleting, hands the node back alive with its payload. From here the test
    // owns it and must destroy it.
    CStdNode* b = KDBERemove(Node('B'));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(KDBEGetServer(b), nullptr);
    EXPECT_NE(b->m_dwFlags & KDBE_NODE_DETACHED, 0u);
    EXPECT_EQ(KDBEGetNextNode(b), nullptr);
    // Its stored position is stale; it must not be reported as in the server.
    EXPECT_EQ(KDBEGetAbsIndex(server_, b), 4294967295LL);
    // C moves up from position 2 to 1 once B is gone, and both the lookup by position and the
    // lookup by node have to agree on that.
    EXPECT_EQ(NameOf(KDBEGetNode(server_, 1LL)), 'C');
    EXPECT_EQ(KDBEGetAbsIndex(server_, Node('C')), 1);
    EXPECT_EQ(Order(), "AC");
    // The server no longer reaches this node, so destroying the server would not free it. The
    // payload goes with the node and is therefore added to released_.
    KDBEDestroyNode(b);
    ++released_;
}

TEST_P(NodeDb, RelativeIndexesWrapIn32Bits)
{
    Fill("ABCD");
    CStdNode* a = Node('A');
    CStdNode* c = Node('C');
    // The offset is added to the position of the given node: C is at 2, so -1 gives 1, which is B.
    // From A the same offset leaves the list and gives null.
    EXPECT_EQ(KDBEGetNode(server_, c, -1LL), Node('B'));
    EXPECT_EQ(KDBEGetNode(server_, a, -1LL), nullptr);
    // With two numbers the first is the starting position and the second the offset: 1 + 2 = 3,
    // which is D.
    EXPECT_EQ(KDBEGetNode(server_, 1LL, 2LL), Node('D'));
    // Only the low halves count.
    EXPECT_EQ(KDBEGetNode(server_, 0x100000002LL), c);
    EXPECT_EQ(KDBEGetRelIndex(server_, a, c), KDBEGetAbsIndex(server_, c));
    EXPECT_EQ(KDBEGetRelIndex(server_, c, c), 0);
    // From C at 2 to A at 0 the distance is 0 - 2, which wraps to 0xFFFFFFFE in 32 bits and is
    // widened without its sign. A caller must not test this result for being negative.
    const LONGLONG back = KDBEGetRelIndex(server_, c, a);
    EXPECT_EQ(back, 0xFFFFFFFELL); // -2 in the low half, zero high half
    // Feeding the wrapped distance back works because the sum wraps as well: 2 + 0xFFFFFFFE is 0
    // in 32 bits, the position of A.
    EXPECT_EQ(KDBEGetNode(server_, c, back), a);

    CIterator it(server_);
    it.SetPos(c);
    // The iterator reports the same distance as a signed number, measured from its current node,
    // so here it really is -2.
    EXPECT_EQ(it.GetIndex(a), -2);
    // The lookup by payload is relative too: D at 3 minus the current position 2 gives 1.
    EXPECT_EQ(it.GetIndex(static_cast<CObjBase*>(KDBEGetData(Node('D')))), 1);
    EXPECT_EQ(it[-2], KDBEGetData(a));

    // A node of another server.
    CStdServer* other = KDBECreateServer(0);
    // The null counter keeps this payload out of destroyed_. Otherwise destroying the second
    // server would upset the sum in TearDown.
    CStdNode* foreign = KDBEAddToEnd(other, KDBECreateNode(new Item('X', nullptr), 0));
    EXPECT_EQ(KDBEGetAbsIndex(server_, foreign), 4294967295LL);
    EXPECT_EQ(KDBEGetAbsIndex(server_, nullptr), 4294967295LL);
    it.SetFirstPos();
    // Measured from the first node at position 0, the not-found value 4294967295 reads as -1 when
    // taken as signed 32 bits.
    EXPECT_EQ(it.GetIndex(static_cast<CObjBase*>(KDBEGetData(foreign))), -1);
    KDBEDestroyServer(other);
}

// Parameterised tests run just for the suites instantiated here, and the derived fixture counts as
// a suite of its own, hence the second instantiation below.
INSTANTIATE_TEST_SUITE_P(FastIndex, NodeDb, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Indexed" : "Plain"; });
INSTANTIATE_TEST_SUITE_P(FastIndex, NodeDbMoves, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Indexed" : "Plain"; });

TEST(NodeDbIndex, TableFollowsTheFlag)
{
    CStdServer* server = KDBECreateServer(1);
    CStdNode* a = KDBEAddToEnd(server, KDBECreateNode(nullptr, 0));
    CStdNode* b = KDBEAddToEnd(server, KDBECreateNode(nullptr, 0));
    EXPECT_EQ(b->m_dwIndex, 1u);
    KDBESetFastIndex(server, 0);
    KDBEToBegin(b); // no table: positions are not rewritten
    EXPECT_EQ(b->m_dwIndex, 1u);
    // The stored m_dwIndex still says 1, yet the answer is 0: without a table the position has to
    // come from the list itself and not from the field.
    EXPECT_EQ(KDBEGetAbsIndex(server, b), 0);
    KDBESetFastIndex(server, 2); // any nonzero value builds it
    // Building the table numbers the nodes afresh in list order, which repairs the positions left
    // stale by the move: b becomes 0 and a becomes 1.
    EXPECT_EQ(b->m_dwIndex, 0u);
    EXPECT_EQ(a->m_dwIndex, 1u);
    EXPECT_EQ(KDBEGetNode(server, 1LL), a);
    KDBEDestroyServer(server);
}

TEST(NodeDbNodes, RefusedFlagsLeaveThePayloadWithTheCaller)
{
    int destroyed = 0;
    Item* item = new Item('A', &destroyed);
    // A null result means no node took the payload, so the same item can be offered again and is
    // finally owned by the node created below.
    EXPECT_EQ(KDBECreateNode(item, 0x20000), nullptr);
    EXPECT_EQ(KDBECreateNode(item, 0x40000), nullptr);
    EXPECT_EQ(destroyed, 0);
    CStdNode* node = KDBECreateNode(item, 0x10000 | 0x8000); // other bits are ignored
    ASSERT_NE(node, nullptr);
    // Neither 0x10000 nor 0x8000 reaches the node: it starts with the detached bit alone, and its
    // position is 0xFFFFFFFF until it is attached.
    EXPECT_EQ(node->m_dwFlags, KDBE_NODE_DETACHED);
    EXPECT_EQ(node->m_dwIndex, 0xFFFFFFFFu);
    EXPECT_EQ(KDBEGetLinkNode(node), node);
    EXPECT_EQ(KDBECreateLinkNode(node), nullptr);
    KDBEDestroyNode(node);
    EXPECT_EQ(destroyed, 1);
}

TEST(NodeDbNodes, UserFlagsNeverTouchTheDetachedBit)
{
    CStdNode* node = KDBECreateNode(nullptr, 0);
    KDBESetUserFlags(node, 0xFFFF);
    EXPECT_EQ(KDBEGetUserFlags(node), 0xFFFF);
    KDBEResetUserFlags(node, 0x00F0);
    EXPECT_EQ(KDBEGetUserFlags(node), 0xFF0F);
    // Clearing 0x00F0 from 0xFFFF leaves 0xFF0F in the low 16 bits. The detached bit lies outside
    // them and survives both calls, since the node was never attached.
    EXPECT_EQ(node->m_dwFlags, KDBE_NODE_DETACHED | 0xFF0Fu);
    KDBEDestroyNode(node);
}

TEST(NodeDbNodes, LabelsAndSearches)
{
    CStdServer* server = KDBECreateServer(0);
    // The labels cover an absent one, a pair differing just in case and a duplicate, so a search
    // has to skip null labels, respect case and be able to continue after a hit.
    const char* labels[] = {nullptr, "layer", "Layer", "layer"};
    std::vector<CStdNode*> nodes;
    for (const char* label : labels) {
        CStdNode* n = KDBEAddToEnd(server, KDBECreateNode(nullptr, 0));
        KDBESetLabel(n, label);
        nodes.push_back(n);
    }
    EXPECT_EQ(KDBEFindFirstLabeled(server, "missing"), nullptr);
    EXPECT_EQ(KDBEFindFirstLabeled(server, "layer"), nodes[1]);
    EXPECT_EQ(KDBEFindFirstLabeled(server, "Layer"), nodes[2]);
    // The labelled search continues after the given node: from position 1 it finds 3 and not 1
    // again. The callback search further down differs and tests the given node first.
    EXPECT_EQ(KDBEFindNextLabeled(server, nodes[1], "layer"), nodes[3]);
    EXPECT_EQ(KDBEFindNextLabeled(server, nodes[3], "layer"), nullptr);

    // The label is a copy; replacing and removing it frees the old one.
    char text[] = "temp";
    KDBESetLabel(nodes[0], text);
    text[0] = 'X';
    EXPECT_STREQ(KDBEGetLabel(nodes[0]), "temp");
    KDBESetLabel(nodes[0], nullptr);
    EXPECT_EQ(KDBEGetLabel(nodes[0]), nullptr);

    auto isLabeled = [](CStdNode* n, void*) { return KDBEGetLabel(n) ? 1 : 0; };
    // Node 0 lost its label above, so the first node for which the callback returns nonzero is
    // node 1.
    EXPECT_EQ(KDBEFindFirst(server, isLabeled, nullptr, 0), nodes[1]);
    EXPECT_EQ(KDBEFindNext(nodes[2], isLabeled, nullptr, 0), nodes[2]); // inclusive
    KDBEDestroyServer(server);
}

TEST(NodeDbWalk, MaskSkipsAndNonzeroStops)
{
    CStdServer* server = KDBECreateServer(0);
    const unsigned short flags[] = {0x0004, 0x0001, 0x0006, 0x0000, 0x0004};
    for (unsigned short f : flags) KDBESetUserFlags(KDBEAddToEnd(server, KDBECreateNode(nullptr, 0)), f);

    struct Visit {
        std::vector<unsigned> seen;
        unsigned stopAt;
    };
    // The callback returns nonzero to end the walk. It records the position before deciding, so
    // the node that stops the walk is part of the result.
    auto record = [](CStdNode* n, void* user) {
        auto* v = static_cast<Visit*>(user);
        const unsigned pos = static_cast<unsigned>(KDBEGetAbsIndex(KDBEGetServer(n), n));
        v->seen.push_back(pos);
        return pos == v->stopAt ? 1 : 0;
    };
    // Mask 0 visits every node; any other mask needs one shared bit, not all of them: 0x0003
    // selects both 0x0001 at position 1 and 0x0006 at position 2. A stopAt of 99 is beyond the
    // five positions and lets the walk finish.
    static const struct {
        unsigned short mask;
        unsigned stopAt;
        std::vector<unsigned> expected;
    } cases[] = {
        {0, 99, {0, 1, 2, 3, 4}}, {0x0004, 99, {0, 2, 4}}, {0x0003, 99, {1, 2}}, {0, 1, {0, 1}}, {0x0004, 2, {0, 2}},
    };
    for (const auto& c : cases) {
        Visit v{{}, c.stopAt};
        KDBEForEach(server, record, &v, c.mask);
        EXPECT_EQ(v.seen, c.expected) << "mask " << c.mask << " stop " << c.stopAt;
    }
    Visit fromThird{{}, 99};
    // Given a node instead of a server, the walk begins with that node itself and runs to the end:
    // 2, 3, 4.
    KDBEForEach(KDBEGetNode(server, 2LL), record, &fromThird, 0);
    EXPECT_EQ(fromThird.seen, (std::vector<unsigned>{2, 3, 4}));

    CIterator it(server);
    Visit all{{}, 99};
    it.ForEach(nullptr, record, &all, 0);
    EXPECT_EQ(all.seen.size(), 5u);
    KDBEDestroyServer(server);
}

TEST(NodeDbLocks, LastUnlockDestroysTheServer)
{
    int destroyed = 0;
    CStdServer* server = KDBECreateServer(1);
    CStdNode* node = KDBEAddToEnd(server, KDBECreateNode(new Item('A', &destroyed), 0));
    // Locking through a node holds the whole server, which is why the matching unlock below can
    // name the server.
    KDBELockForRead(node);
    KDBEDestroyServer(server); // the lock still keeps it alive
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(KDBEGetFirstNode(server), node);
    // This gives back the last reference, so the server, its node and the payload are destroyed
    // here. Neither pointer may be used afterwards.
    KDBEUnlock(server);
    EXPECT_EQ(destroyed, 1);
}

TEST(NodeDbLocks, IteratorGivesBackEveryLock)
{
    CStdServer* server = KDBECreateServer(0);
    {
        CIterator it(server);
        it.LockForRead();
        it.LockForRead();
        // Four is the reference from creation, this AddRef and two held by the iterator. The
        // Release that follows must undo the probe, or the counts below would be one too high.
        EXPECT_EQ(server->AddRef(), 4u);
        server->Release();
    }
    // Two means creation plus this AddRef: the iterator's destructor has returned everything it
    // held, without any call to Unlock.
    EXPECT_EQ(server->AddRef(), 2u);
    server->Release();
    {
        CIterator it(server);
        it.LockForWrite();
        it.Unlock();
        it.Unlock(); // not locked any more: nothing
    }
    // Had the second Unlock released once more, the reference from creation would already be gone.
    // Reaching 0 exactly here shows that it did not.
    EXPECT_EQ(server->Release(), 0u);
}

// An iterator over a server of named nodes.
class IteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = KDBECreateServer(0);
        for (char c : std::string("ABC"))
            nodes_.push_back(KDBEAddToEnd(server_, KDBECreateNode(new Item(c, nullptr), 0)));
    }
    void TearDown() override { KDBEDestroyServer(server_); }
    CStdServer* server_ = nullptr;
    std::vector<CStdNode*> nodes_;
};

TEST_F(IteratorTest, DeletingTheCurrentNodeRepairsThePosition)
{
    // The first two columns are indexes into nodes_, and the third is the letter the iterator must
    // stand on afterwards.
    static const struct {
        int current;
        int deleted;
        char expected;
    } cases[] = {
        {1, 1, 'A'}, // current deleted: back to the first node
        {0, 0, 'B'}, // the first node deleted while current: the second
        {2, 1, 'C'}, // another node deleted: the position stays
    };
    for (const auto& c : cases) {
        // The fixture is rebuilt by hand so that each case starts from a fresh ABC. nodes_ must be
        // emptied in between, as SetUp appends and the old pointers refer to destroyed nodes. The
        // iterator is created afterwards because it is bound to the new server.
        TearDown();
        nodes_.clear();
        SetUp();
        CIterator it(server_);
        it.SetPos(nodes_[c.current]);
        it.Delete(nodes_[c.deleted]);
        EXPECT_EQ(NameOf(it.GetPos()), c.expected) << "current " << c.current << " deleted " << c.deleted;
        EXPECT_EQ(KDBEGetCount(server_), 2u);
    }
}

TEST_F(IteratorTest, RemovingTheOnlyNodeLeavesNoPosition)
{
    CIterator it(server_);
    KDBEDelete(nodes_[1]);
    KDBEDelete(nodes_[2]);
    it.StorePos();
    // Hands over the detached node, which TearDown can no longer reach through the server. The
    // test destroys it at the end.
    CStdNode* removed = it.Remove();
    EXPECT_EQ(removed, nodes_[0]);
    EXPECT_EQ(it.GetPos(), nullptr);
    it.RestorePos(); // the stored node was cleared too
    EXPECT_EQ(it.GetPos(), nullptr);
    EXPECT_EQ(it(), nullptr);
    KDBEDestroyNode(removed);
}

TEST_F(IteratorTest, WalksAndAddsAroundTheCurrentNode)
{
    CIterator it(server_);
    // The postfix form returns the payload of the node it leaves, the prefix form that of the node
    // it arrives at, and the call operator reads the current one without moving.
    EXPECT_EQ(static_cast<Item*>(it++)->name_, 'A');
    EXPECT_EQ(static_cast<Item*>(it())->name_, 'B');
    EXPECT_EQ(static_cast<Item*>(++it)->name_, 'C');
    EXPECT_EQ(++it, nullptr); // past the end
    EXPECT_EQ(it.GetPos(), nullptr);
    EXPECT_EQ(--it, nullptr); // null stays null
    it.SetLastPos();
    EXPECT_EQ(static_cast<Item*>(--it)->name_, 'B');

    // The new node goes before B and becomes the current one, so the list is now A X B C with the
    // iterator on X.
    CStdNode* x = it.AddBefore(it.CreateNode(new Item('X', nullptr)));
    EXPECT_EQ(it.GetPos(), x);
    EXPECT_EQ(NameOf(KDBEGetNextNode(x)), 'B');
    it.SetPos(nullptr);
    CStdNode* y = it.AddAfter(it.CreateNode(new Item('Y', nullptr))); // no current node: at the beginning
    EXPECT_EQ(KDBEGetFirstNode(server_), y);
    // The position is cleared again so that the next call really runs without a current node. The
    // list then reads Y A X B C Z.
    it.SetPos(nullptr);
    CStdNode* z = it.AddBefore(it.CreateNode(new Item('Z', nullptr))); // no current node: at the end
    EXPECT_EQ(KDBEGetLastNode(server_), z);
    EXPECT_EQ(it.GetCount(), 6u);
    // Swaps the current node, Z, with Y. The position follows the node and not the place, so the
    // iterator is still on Z, now at the front.
    it.SwapNode(y);
    EXPECT_EQ(it.GetPos(), z);
    EXPECT_EQ(KDBEGetFirstNode(server_), z);
    EXPECT_EQ(KDBEGetLastNode(server_), y);
}

TEST(IteratorEmpty, GivesNullEverywhere)
{
    CStdServer* server = KDBECreateServer(1);
    // With no node to stand on, the position is null from the start, and reading, stepping,
    // indexing and the flags all have to cope with that.
    CIterator it(server);
    EXPECT_EQ(it.GetPos(), nullptr);
    EXPECT_EQ(it(), nullptr);
    EXPECT_EQ(++it, nullptr);
    EXPECT_EQ(it++, nullptr);
    EXPECT_EQ(it[0], nullptr);
    EXPECT_EQ(it.NextPos(), nullptr);
    EXPECT_EQ(it.GetFlags(), 0);
    KDBEDestroyServer(server);
}

TEST(NodeDbCopy, ACopiedServerOwnsItsOwnNodes)
{
    int destroyed = 0;
    auto* original = new CStdServer;
    KDBESetLabel(KDBEAddToEnd(original, KDBECreateNode(new Item('A', &destroyed), 0)), "a");
    KDBEAddToEnd(original, KDBECreateNode(new Item('B', &destroyed), 0));
    // The copy gets nodes and label texts of its own, but its nodes point to the same payload
    // objects as the original's.
    auto* copy = new CStdServer(*original);
    ASSERT_EQ(copy->GetCount(), 2u);
    EXPECT_NE(copy->GetFirst(), original->GetFirst());
    EXPECT_EQ(KDBEGetData(copy->GetFirst()), KDBEGetData(original->GetFirst()));
    EXPECT_STREQ(KDBEGetLabel(copy->GetFirst()), "a");
    KDBEDestroyServer(original);
    EXPECT_EQ(destroyed, 0); // the copy still holds the payloads
    EXPECT_EQ(NameOf(copy->GetNode(1)), 'B');
    // The payloads go with the last server that holds them, and each is destroyed once: two in
    // total, not four.
    KDBEDestroyServer(copy);
    EXPECT_EQ(destroyed, 2);
}

TEST(NodeDbMemory, AllocAndFree)
{
    void* block = KDBEAlloc(64);
    ASSERT_NE(block, nullptr);
    KDBEFree(block);
    KDBEFree(nullptr);
}

} // namespace
