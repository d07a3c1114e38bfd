// The undo manager on a real document: nesting of tracking blocks, the
// order of undo and redo, the redo cursor, names, refusals, disabling,
// trimming to the limit, and a limit of 0 set while a block is open.
#include "undo_fixture.h"

#include "kmf/internal/document/document_classes.h"
#include "kmf/internal/runtime/neighbour_services.h"

#include <cstdint>

namespace undo_test {
namespace {

using UndoManagerTest = UndoFixture;

// Packs a resource id into the pointer that StartTracking takes. CopyName reads a value whose bits
// above the low 16 are all 0 as an id, so such a pointer is never followed as text.
const char* StringId(uintptr_t id)
{
    return reinterpret_cast<const char*>(id);
}

TEST_F(UndoManagerTest, NestedBlocksMakeOneGroupNamedByTheOutermost)
{
    ASSERT_EQ(undo->StartTracking("Outer"), S_OK);
    ASSERT_EQ(undo->StartTracking("Middle"), S_OK);
    ASSERT_EQ(undo->StartTracking("Inner"), S_OK);
    EXPECT_EQ(undo->IsTracking(), 1);
    EXPECT_EQ(Add("a"), S_OK);
    // The depth goes from 3 to 2 and the group stays open, so "b" joins "a" in it.
    EXPECT_EQ(undo->StopTracking(), S_OK);
    EXPECT_EQ(Add("b"), S_OK);
    EXPECT_EQ(undo->StopTracking(), S_OK);
    EXPECT_EQ(undo->IsTracking(), 1);
    EXPECT_EQ(undo->StopTracking(), S_OK);
    EXPECT_EQ(undo->IsTracking(), 0);
    EXPECT_EQ(manager->GroupCount(), 1u);
    EXPECT_EQ(manager->RecordCount(0), 2u);
    EXPECT_EQ(UndoName(), "Outer");
    EXPECT_EQ(model->IsDirty(0), 1);
}

// Only the outermost close marks the document; an empty history gives
// nothing to undo, and an Undo that does nothing leaves the mark alone.
TEST_F(UndoManagerTest, AnEmptyBlockLeavesNoGroupYetMarksTheDocument)
{
    ASSERT_EQ(undo->StartTracking("Nothing"), S_OK);
    ASSERT_EQ(undo->StartTracking("Inside"), S_OK);
    EXPECT_EQ(undo->StopTracking(), S_OK);
    EXPECT_EQ(model->IsDirty(0), 0) << "an inner block does not";
    EXPECT_EQ(undo->StopTracking(), S_OK);
    EXPECT_EQ(manager->GroupCount(), 0u);
    EXPECT_EQ(model->IsDirty(0), 1);
    model->SetDirty(0);
    // With nothing before the cursor, Undo returns ahead of Apply, which is where the document
    // would be marked.
    EXPECT_EQ(undo->Undo(), S_FALSE);
    EXPECT_EQ(model->IsDirty(0), 0);
}

TEST_F(UndoManagerTest, RecordsAreUndoneBackwardsAndRedoneForwards)
{
    Step("A", {"a1", "a2", "a3"});
    Step("B", {"b1"});
    EXPECT_EQ(undo->Undo(), S_OK);
    // The cursor went from 2 to 1: A at index 0 is next to undo, B at index 1 next to redo.
    EXPECT_EQ(UndoName(), "A");
    EXPECT_EQ(RedoName(), "B");
    EXPECT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(undo->Undo(), S_FALSE);
    EXPECT_EQ(UndoName(), "<none>");
    EXPECT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(log,
              (std::vector<std::string>{"undo b1", "undo a3", "undo a2", "undo a1", "redo a1", "redo a2", "redo a3"}));
    EXPECT_EQ(RedoName(), "B");
    log.clear();
    // A new step drops what could have been redone.
    Step("C", {"c1"});
    // StartTracking frees the groups from the cursor on before it opens C. The cursor stood at 1,
    // so B goes and A stays.
    EXPECT_EQ(log, (std::vector<std::string>{"free b1"}));
    EXPECT_EQ(undo->Redo(), S_FALSE);
    EXPECT_EQ(RedoName(), "<none>");
    EXPECT_EQ(UndoName(), "C");
}

TEST_F(UndoManagerTest, NamesFromStringIdsAndTexts)
{
    // No resource library in the tests: an id without a string gives a
    // group without a name, which is still a group.
    Step(StringId(2233), {"x"});
    EXPECT_EQ(UndoName(), "<null>");
    Step(StringId(0), {"y"});
    // Id 0 is the same as a null pointer: no string is loaded and no name is copied.
    EXPECT_EQ(UndoName(), "<null>");
    Step("Move", {"z"});
    EXPECT_EQ(UndoName(), "Move");
    // The out pointer may be null; the result still tells whether there is a step to undo.
    EXPECT_EQ(undo->GetUndoName(nullptr), S_OK);
}

TEST_F(UndoManagerTest, RefusalsWhileABlockIsOpenOrNoneIs)
{
    EXPECT_EQ(undo->StopTracking(), E_UNEXPECTED);
    EXPECT_EQ(Add("outside"), E_UNEXPECTED);
    ASSERT_EQ(undo->StartTracking("Open"), S_OK);
    // The open block is noticed before the name is written, so this value is neither replaced nor
    // followed.
    char* name = reinterpret_cast<char*>(1);
    // The calls run while the array is filled, in the order listed, so the block is open for each
    // of them.
    struct Case {
        const char* what;
        HRESULT result;
    } cases[] = {
        {"Undo", undo->Undo()},
        {"Redo", undo->Redo()},
        {"Revert", undo->Revert(0)},
        {"GetUndoName", undo->GetUndoName(&name)},
        {"GetRedoName", undo->GetRedoName(&name)},
        {"Flush", undo->Flush(0)},
        {"AddRecord null", undo->AddRecord(nullptr)},
        // The manager answers no IMorUndoRecord.
        {"AddRecord other", undo->AddRecord(undo)},
    };
    // rfind with start 0 can match only at the beginning, which makes it a prefix test: the two
    // AddRecord cases expect E_INVALIDARG, the others E_UNEXPECTED.
    for (const Case& c : cases)
        EXPECT_EQ(c.result, std::string(c.what).rfind("AddRecord", 0) == 0 ? E_INVALIDARG : E_UNEXPECTED) << c.what;
    EXPECT_EQ(undo->StopTracking(), S_OK);
    EXPECT_EQ(manager->GroupCount(), 0u);
}

TEST_F(UndoManagerTest, DisabledTrackingIgnoresBlocksAndDropsRecords)
{
    IUnknown* identity = doc;
    ASSERT_EQ(KmfUndoStartTracking(identity, const_cast<char*>("Step")), S_OK);
    EXPECT_EQ(Add("kept"), S_OK);
    ASSERT_EQ(KmfUndoDisableTracking(identity), S_OK);
    EXPECT_EQ(KmfUndoIsTracking(identity), 0);
    // While disabled, StartTracking and StopTracking return before they touch the depth. This
    // ignored pair therefore leaves the outer block open at depth 1.
    EXPECT_EQ(undo->StartTracking("ignored"), S_FALSE);
    // The manager answers S_OK without taking a reference, so the Release in Add frees the record
    // at once.
    EXPECT_EQ(Add("dropped"), S_OK);
    CObjectHolder holder;
    tagOBJECTDATA object{nullptr, nullptr, nullptr, &holder};
    EXPECT_EQ(KmfUndoRecord_LockUnlock(identity, &object, 1), S_FALSE);
    EXPECT_EQ(undo->StopTracking(), S_FALSE);
    ASSERT_EQ(KmfUndoEnableTracking(identity), S_OK);
    // The disable count is back at 0 and the depth never left 1, so the same block goes on.
    EXPECT_EQ(KmfUndoIsTracking(identity), 1);
    ASSERT_EQ(KmfUndoStopTracking(identity), S_OK);
    EXPECT_EQ(manager->GroupCount(), 1u);
    EXPECT_EQ(manager->RecordCount(0), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"free dropped"}));
    // Outside any block a record function makes nothing.
    EXPECT_EQ(KmfUndoRecord_LockUnlock(identity, &object, 1), S_FALSE);
}

TEST_F(UndoManagerTest, TheRuntimesUndoEntriesReachTheManagerOnceInstalled)
{
    kmf::InstallDocumentServices();
    ASSERT_EQ(undo->StartTracking("Step"), S_OK);
    // The runtime's entry raises the disable count of this same manager: IsTracking turns 0
    // although the block stays open.
    EXPECT_EQ(kmf::Neighbours().KmfUndoDisableTracking(doc), S_OK);
    EXPECT_EQ(undo->IsTracking(), 0);
    EXPECT_EQ(kmf::Neighbours().KmfUndoEnableTracking(doc), S_OK);
    EXPECT_EQ(undo->IsTracking(), 1);
    EXPECT_EQ(undo->StopTracking(), S_OK);
    KmfInstallNeighbourServices(nullptr);
}

TEST_F(UndoManagerTest, TheExportedFunctionsRefuseWhatIsNoDocument)
{
    EXPECT_EQ(KmfUndoIsTracking(nullptr), 0);
    // The manager is an IUnknown but no document, so ManagerOf finds nothing. This function then
    // answers 0, where the others answer E_INVALIDARG.
    EXPECT_EQ(KmfUndoIsTracking(undo), 0);
    EXPECT_EQ(KmfUndoStartTracking(undo, const_cast<char*>("x")), E_INVALIDARG);
    EXPECT_EQ(KmfUndoStopTracking(nullptr), E_INVALIDARG);
    EXPECT_EQ(KmfUndoRecord_AddDelPage(undo, 1, 0), E_INVALIDARG);
    // The refusal comes before a record is made, so no page was touched.
    EXPECT_EQ(doc->GetPageCount(), 3);
}

TEST_F(UndoManagerTest, RevertAndFlush)
{
    EXPECT_EQ(undo->Revert(0), S_FALSE);
    Step("A", {"a"});
    Step("B", {"b"});
    Step("C", {"c"});
    // The flag is checked last, after the open block, the redo part and the empty history. No
    // group is dropped.
    EXPECT_EQ(undo->Revert(1), E_NOTIMPL);
    ASSERT_EQ(undo->Undo(), S_OK);
    // One group, C, lies behind the cursor (2 of 3), and Revert refuses while anything can be
    // redone.
    EXPECT_EQ(undo->Revert(0), E_UNEXPECTED);
    // Frees only from the cursor on: C goes, A and B stay.
    ASSERT_EQ(undo->Flush(1), S_OK);
    EXPECT_EQ(RedoName(), "<none>");
    ASSERT_EQ(undo->Revert(0), S_OK); // drops B without undoing it
    log.clear();
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"undo a"}));
    // The undone A now sits in the redo part; a flush with 0 starts at index 0 and takes it too.
    ASSERT_EQ(undo->Flush(0), S_OK);
    EXPECT_EQ(manager->GroupCount(), 0u);
}

// One run of equal steps and the number of groups expected at its end. The record budget is 50
// times the limit, and a step is freed only when the count from the newest back passes both limit
// and budget. For limit 2 the budget is 100: with one record per step, the 101st newest step is
// the first past both, so 100 stay.
struct LimitCase {
    unsigned limit;
    int steps;
    int recordsPerStep;
    size_t kept;
};

TEST_F(UndoManagerTest, TrimmingKeepsTheNewestStepsWithinTheRecordBudget)
{
    const LimitCase cases[] = {
        {20, 1001, 1, 1000}, // 1000 one-record steps fit the budget of 1000
        {20, 25, 60, 20},    // the 21st newest step passes both bounds
        {20, 20, 60, 20},    // the newest 20 always stay
        {1, 3, 60, 1},       // budget 50
        {2, 150, 1, 100},
    };
    for (const LimitCase& c : cases) {
        // Empties the history so that no case counts the groups of the one before.
        ASSERT_EQ(undo->Flush(0), S_OK);
        ASSERT_EQ(undo->SetLimit(c.limit), S_OK);
        for (int s = 0; s < c.steps; ++s) {
            ASSERT_EQ(undo->StartTracking("step"), S_OK);
            for (int r = 0; r < c.recordsPerStep; ++r) ASSERT_EQ(Add("r"), S_OK);
            ASSERT_EQ(undo->StopTracking(), S_OK);
        }
        EXPECT_EQ(manager->GroupCount(), c.kept) << c.limit << " " << c.steps << " " << c.recordsPerStep;
    }
}

TEST_F(UndoManagerTest, ALimitOfZeroFreesTheUndoPartButNotTheRedoPart)
{
    Step("A", {"a"});
    Step("B", {"b"});
    Step("C", {"c"});
    ASSERT_EQ(undo->Undo(), S_OK);
    log.clear();
    ASSERT_EQ(undo->SetLimit(0), S_OK);
    // The cursor is at 2 and the budget 0. Walking back, b is already past both bounds, so groups
    // 0 and 1 go together, oldest first; C behind the cursor is not looked at.
    EXPECT_EQ(log, (std::vector<std::string>{"free a", "free b"}));
    EXPECT_EQ(manager->GroupCount(), 1u);
    EXPECT_EQ(RedoName(), "C");
    EXPECT_EQ(UndoName(), "<none>");
}

TEST_F(UndoManagerTest, ALimitOfZeroInsideABlockKeepsTheOpenGroupUntilItCloses)
{
    Step("Old", {"old"});
    ASSERT_EQ(undo->StartTracking("Open"), S_OK);
    ASSERT_EQ(Add("o1"), S_OK);
    log.clear();
    ASSERT_EQ(undo->SetLimit(0), S_OK);
    // Trim leaves out the last group while a block is open, so its walk covers "old" alone.
    EXPECT_EQ(log, (std::vector<std::string>{"free old"}));
    EXPECT_EQ(Add("o2"), S_OK);
    EXPECT_EQ(manager->GroupCount(), 1u);
    // With "old" gone the open group has moved to index 0, and AddRecord still reaches it as the
    // last one.
    EXPECT_EQ(manager->RecordCount(0), 2u);
    // The depth reaches 0 before Trim runs, so this group now counts: 1 step over a limit of 0 and
    // 2 records over a budget of 0.
    EXPECT_EQ(undo->StopTracking(), S_OK);
    // Closed, the group is trimmed like any other.
    EXPECT_EQ(log, (std::vector<std::string>{"free old", "free o1", "free o2"}));
    EXPECT_EQ(manager->GroupCount(), 0u);
}

} // namespace
} // namespace undo_test
