// The undo records on a real document: deleted and added pages come back
// as the same nodes in their places, locks toggle, and random sequences of
// page and lock steps undo to the original and redo to the edited model.
#include "undo_fixture.h"

#include "kmf/runtime/kdbe.h"

#include <random>

namespace undo_test {
namespace {

// Checks the records by comparing snapshots: the state before a step must return on undo and the
// state after it on redo. Snapshots hold node addresses, so a rebuilt page with equal content
// would not pass. AddPage and DeletePage open their own tracking block, while tests that call a
// record function directly open and close one around it. Records may point at objects local to a
// test, so such tests flush the history before those objects go.
class UndoRecordsTest : public UndoFixture {
protected:
    std::vector<CStdNode*> Pages()
    {
        std::vector<CStdNode*> pages;
        // Index 0 is the master page, so the result has one entry more than GetPageCount.
        for (int i = 0; i <= doc->GetPageCount(); ++i) pages.push_back(model->GetPage(i));
        return pages;
    }
};

TEST_F(UndoRecordsTest, ADeletedPageComesBackAsTheSameNodeInItsPlace)
{
    // Each pass ends undone, back at three pages. The next deletion then frees the group left in
    // the redo part.
    for (int index : {1, 2, 3}) {
        const std::vector<CStdNode*> before = Pages();
        ASSERT_EQ(doc->DeletePage(index), S_OK);
        ASSERT_EQ(doc->GetPageCount(), 2) << index;
        const std::vector<CStdNode*> after = Pages();
        ASSERT_EQ(undo->Undo(), S_OK);
        EXPECT_EQ(Pages(), before) << index;
        ASSERT_EQ(undo->Redo(), S_OK);
        EXPECT_EQ(Pages(), after) << index;
        ASSERT_EQ(undo->Undo(), S_OK);
        EXPECT_EQ(Pages(), before) << index;
    }
    // Deletion tracked: the group has the page's record.
    EXPECT_EQ(manager->RecordCount(0), 1u);
}

TEST_F(UndoRecordsTest, AnAddedPageGoesAndComesBackOnUndoAndRedo)
{
    const std::vector<CStdNode*> before = Pages();
    ASSERT_EQ(doc->AddPage(1), S_OK);
    ASSERT_EQ(manager->GroupCount(), 1u);
    const std::vector<CStdNode*> after = Pages();
    ASSERT_EQ(after.size(), before.size() + 1);
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Pages(), before);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(Pages(), after);
}

TEST_F(UndoRecordsTest, ARefusedDeletionMakesNoRecordAndChangesNothing)
{
    ASSERT_EQ(undo->StartTracking("Delete"), S_OK);
    // The master page cannot be detached: no record, the caller decides.
    EXPECT_EQ(KmfUndoRecord_AddDelPage(doc, 0, 0), E_FAIL);
    // The document has three pages, so 9 names none.
    EXPECT_EQ(KmfUndoRecord_AddDelPage(doc, 9, 0), E_FAIL);
    ASSERT_EQ(undo->StopTracking(), S_OK);
    // The block got no record, and StopTracking frees an empty group.
    EXPECT_EQ(manager->GroupCount(), 0u);
    EXPECT_EQ(doc->GetPageCount(), 3);
}

TEST_F(UndoRecordsTest, LocksToggleAndOnlyAnUndoneLockLeavesTheObjectUnlocked)
{
    CObjectHolder holder;
    tagOBJECTDATA object{nullptr, nullptr, nullptr, &holder};
    // The lock bit expected after Undo, for a step that locks (1) or unlocks (0).
    struct Case {
        int locking;
        DWORD afterUndo;
    } cases[] = {{1, 0}, {0, ABSOBJ_LOCKED}};
    for (const Case& c : cases) {
        holder.SetState(c.locking ? 0 : ABSOBJ_LOCKED);
        ASSERT_EQ(KmfUndoStartTracking(doc, const_cast<char*>("Lock")), S_OK);
        ASSERT_EQ(KmfUndoRecord_LockUnlock(doc, &object, c.locking), S_OK);
        // The test makes the change itself, once the record exists, so that the object is in its
        // edited state before Undo.
        holder.SetState(c.locking ? ABSOBJ_LOCKED : 0);
        ASSERT_EQ(KmfUndoStopTracking(doc), S_OK);
        ASSERT_EQ(undo->Undo(), S_OK);
        EXPECT_EQ(holder.GetState() & ABSOBJ_LOCKED, c.afterUndo) << c.locking;
        ASSERT_EQ(undo->Redo(), S_OK);
        // Redo must give the opposite of Undo, hence the exclusive or: for locking 1 the bit is 0
        // after Undo and set after Redo.
        EXPECT_EQ(holder.GetState() & ABSOBJ_LOCKED, c.afterUndo ^ ABSOBJ_LOCKED) << c.locking;
    }
    ASSERT_EQ(undo->Flush(0), S_OK); // before the holder goes
}

TEST_F(UndoRecordsTest, ASwappedBlendTurnsBackAndForth)
{
    CStdServer* list = KDBECreateServer(0);
    std::vector<CStdNode*> nodes;
    for (int i = 0; i < 5; ++i) {
        CStdNode* node = KDBECreateNode(new CObjectHolder, 0);
        KDBEAddToEnd(list, node);
        nodes.push_back(node);
    }
    auto order = [&] {
        std::vector<CStdNode*> out;
        for (CStdNode* n = KDBEGetFirstNode(list); n; n = KDBEGetNextNode(n)) out.push_back(n);
        return out;
    };
    // start, first, second, third of the blend, then a node after it.
    const std::vector<CStdNode*> swapped = {nodes[0], nodes[3], nodes[2], nodes[1], nodes[4]};
    // The blend is named by its start node. The three nodes behind it change order, 1 2 3 to 3 2
    // 1, while nodes[0] and nodes[4] keep their places.
    tagOBJECTDATA blend{nullptr, nullptr, nodes[0], static_cast<CAbsObject*>(nodes[0]->m_pData)};
    ASSERT_EQ(KmfUndoStartTracking(doc, const_cast<char*>("Swap Blend")), S_OK);
    // The list is not swapped here: its present order stands for the edited state, so Undo gives
    // the swapped order and Redo the present one.
    ASSERT_EQ(KmfUndoRecord_SwapBlend(doc, &blend), S_OK);
    ASSERT_EQ(KmfUndoStopTracking(doc), S_OK);
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(order(), swapped);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(order(), nodes);
    // The history goes first, since its record was made from a node of this list.
    ASSERT_EQ(undo->Flush(0), S_OK);
    KDBEDestroyServer(list);
}

// A canonical dump of what the steps change: the page nodes in order with
// their layer names, and the lock bits of the objects.
std::string Dump(CKWDoc* model, int pages, const std::vector<CObjectHolder*>& objects)
{
    std::string out;
    for (int i = 0; i <= pages; ++i) {
        CStdNode* page = model->GetPage(i);
        // The address stands for the page's identity, so a dump matches only if the same node is
        // back.
        out += std::to_string(reinterpret_cast<uintptr_t>(page)) + ":";
        CStdServer* layers = PageOf(page)->GetLayerServer();
        for (CStdNode* layer = KDBEGetFirstNode(layers); layer; layer = KDBEGetNextNode(layer))
            out += std::string(LayerOf(layer)->GetName()) + ",";
        out += ";";
    }
    for (CObjectHolder* o : objects) out += o->IsLocked() ? "L" : "u";
    return out;
}

TEST_F(UndoRecordsTest, RandomSequencesUndoToTheOriginalAndRedoToTheEdited)
{
    // Sized once and never grown: objects and the records point at the elements, which growth
    // could move.
    std::vector<CObjectHolder> holders(8);
    std::vector<CObjectHolder*> objects;
    for (CObjectHolder& h : holders) objects.push_back(&h);
    // Fixed seeds repeat the same sequences in each run, so a failure can be reproduced.
    for (unsigned seed : {1u, 7u, 42u}) {
        // Each seed starts with no history, so GroupCount counts its own steps and undoing
        // everything stops at its original.
        ASSERT_EQ(undo->Flush(0), S_OK);
        std::mt19937 random(seed);
        const std::string original = Dump(model, doc->GetPageCount(), objects);
        int steps = 0;
        for (int i = 0; i < 300; ++i) {
            const int pages = doc->GetPageCount();
            switch (random() % 3) {
            case 0:
                if (doc->AddPage(static_cast<int>(random() % (pages + 1))) == S_OK) ++steps;
                break;
            case 1:
                // The last ordinary page is never deleted, and the 1 added keeps the master page
                // at index 0 out of the draw.
                if (pages > 1 && doc->DeletePage(1 + static_cast<int>(random() % pages)) == S_OK) ++steps;
                break;
            default: {
                CObjectHolder* o = objects[random() % objects.size()];
                tagOBJECTDATA object{nullptr, nullptr, nullptr, o};
                // Picks the opposite of the present state, so that each lock step is a real
                // change.
                const int lock = o->IsLocked() ? 0 : 1;
                KmfUndoStartTracking(doc, const_cast<char*>("Lock"));
                if (KmfUndoRecord_LockUnlock(doc, &object, lock) == S_OK) ++steps;
                o->SetState(lock ? ABSOBJ_LOCKED : 0);
                KmfUndoStopTracking(doc);
            }
            }
        }
        const std::string edited = Dump(model, doc->GetPageCount(), objects);
        EXPECT_NE(edited, original) << seed;
        // Equal counts also show that nothing was trimmed: the default limit of 20 gives a budget
        // of 20 * 50 = 1000 records, and no step goes while the total stays within it.
        ASSERT_EQ(manager->GroupCount(), static_cast<size_t>(steps)) << seed;
        int undone = 0;
        while (undo->Undo() == S_OK) ++undone;
        EXPECT_EQ(undone, steps) << seed;
        EXPECT_EQ(Dump(model, doc->GetPageCount(), objects), original) << seed;
        while (undo->Redo() == S_OK) {}
        EXPECT_EQ(Dump(model, doc->GetPageCount(), objects), edited) << seed;
    }
    // The holders are destroyed when this body ends, before TearDown releases the manager, so the
    // records must go now.
    ASSERT_EQ(undo->Flush(0), S_OK);
}

} // namespace
} // namespace undo_test
