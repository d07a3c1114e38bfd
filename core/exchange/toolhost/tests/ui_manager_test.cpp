// The UI manager's rows, states, handlers and commands.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fake_tool.h"
#include "kmf/guids.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/records/tool_events.h"
#include "object_host.h"
#include "tool_host.h"
#include "ui_manager.h"
#include "win/thread.h"

namespace kmf {
// The runtime's record of the library's main thread, which start-up makes;
// the library is not started in these tests.
void ResetMainThread(DWORD threadId);
} // namespace kmf

namespace {

// Checks a table of groups, each a row of items with a state word and an optional handler, through
// the manager's interface. State changes, execution and queries reach a handler only on the main
// thread, so the fixture records the test's thread as that one before it makes a manager. A
// recording handler keeps each state notice as one of these entries, in order of arrival. The last
// test joins the manager to a tool host and follows an invoked item as a command through a tool to
// the selection.
struct StateCall {
    int row, item;
    DWORD value;
};

// Starts with the test's own reference and never deletes itself, so it can live on the stack and a
// count of 2 means the manager holds it. It has to be detached, or the manager released, before
// the test body ends, because TearDown runs after the handler is gone.
class RecordingHandler final : public IMorUIItemHandler {
public:
    LONG refs = 1;
    std::vector<StateCall> states;
    HRESULT executeAnswer = S_OK;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP OnItemState(int row, int item, DWORD value) override
    {
        states.push_back({row, item, value});
        return S_OK;
    }
    STDMETHODIMP OnItemExecute(int, int, LONG_PTR argument) override
    {
        // Only 99 gives executeAnswer. A test that passes 99 and gets S_FALSE therefore knows the
        // handler did not run.
        return argument == 99 ? executeAnswer : S_FALSE;
    }
    // Echoes the argument as the result, so a query with 0 would return S_OK if it got here.
    STDMETHODIMP OnItemQuery(int, int, LONG_PTR argument) override { return static_cast<HRESULT>(argument); }
};

const GUID kGroupA = IID_IMorTool;
const GUID kGroupB = IID_IMorToolHost;

class UIManager : public ::testing::Test {
protected:
    IMorUIManager* m = nullptr;
    void SetUp() override
    {
        kmf::ResetMainThread(GetCurrentThreadId());
        m = static_cast<IMorUIManager*>(kmf::NewUIManager());
        ASSERT_NE(m, nullptr);
        // A new manager counts from 0. This reference is the only one the fixture holds, so the
        // Release in TearDown must return 0, or something still keeps the manager.
        m->AddRef();
    }
    void TearDown() override
    {
        if (m) {
            EXPECT_EQ(m->Release(), 0u);
        }
        // Clears the record so that a later test does not start with this thread as its main
        // thread.
        kmf::ResetMainThread(0);
    }
};

TEST_F(UIManager, ThirtyTwoRowsAndTheFreedRowIsReusedFirst)
{
    // Neither a row number nor the -1 of a failed search, so a value that was never written would
    // show up.
    int row = -2;
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(m->AddGroup(kGroupA, 2, nullptr, 0, &row), S_OK);
        EXPECT_EQ(row, i);
    }
    EXPECT_EQ(m->AddGroup(kGroupB, 2, nullptr, 0, &row), E_FAIL);
    EXPECT_EQ(m->RemoveGroup(5), S_OK);
    // A row in range but already free gives E_INVALIDARG, while a negative row gives E_FAIL.
    EXPECT_EQ(m->RemoveGroup(5), E_INVALIDARG);
    EXPECT_EQ(m->RemoveGroup(-1), E_FAIL);
    ASSERT_EQ(m->AddGroup(kGroupB, 2, nullptr, 0, &row), S_OK);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(m->FindGroup(kGroupB, &row), S_OK);
    EXPECT_EQ(row, 5);
    // The same GUID twice: the lower row.
    EXPECT_EQ(m->FindGroup(kGroupA, &row), S_OK);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(m->FindGroup(IID_IMorView, &row), E_FAIL);
    // A failed search also overwrites the old row with -1.
    EXPECT_EQ(row, -1);
}

TEST_F(UIManager, InitialStatesFollowTheArrayAndTheClearFlag)
{
    struct Case {
        bool callerArray;
        int clear;
        DWORD expected;
    };
    // The caller's array is filled with 12, or with 0 when the clear flag is set. Without a
    // caller's array the manager uses its own, and its states start at 0 even with the flag off.
    for (const Case c : {Case{true, 0, 12}, Case{true, 1, 0}, Case{false, 0, 0}}) {
        // Filled with 7 so that both 12 and 0 prove a write. The manager works directly in this
        // array, so the row has to be removed before the array goes out of scope.
        DWORD mine[3] = {7, 7, 7};
        int row = -1;
        ASSERT_EQ(m->AddGroup(kGroupA, 3, c.callerArray ? mine : nullptr, c.clear, &row), S_OK);
        DWORD* states = nullptr;
        ASSERT_EQ(m->GetGroupInfo(row, &states), S_OK);
        EXPECT_EQ(states == mine, c.callerArray);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(states[i], c.expected);
        EXPECT_EQ(m->RemoveGroup(row), S_OK);
    }
    EXPECT_EQ(m->GetGroupInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(UIManager, StateChangesNotifyOnlyWhenSomethingChanged)
{
    int row = -1;
    ASSERT_EQ(m->AddGroup(kGroupA, 2, nullptr, 0, &row), S_OK);
    RecordingHandler handler;
    EXPECT_EQ(m->SetItemHandler(row, 2, &handler), E_INVALIDARG); // index equal to the count
    ASSERT_EQ(m->SetItemHandler(row, 1, &handler), S_OK);
    EXPECT_EQ(handler.refs, 2);

    // The state goes from 0 to 4 with a notice. Setting bits 3 makes 7 and reports 3; clearing bit
    // 1 makes 6 and reports 1. Calls that leave the state as it was return S_FALSE and send
    // nothing, which leaves three notices in all.
    EXPECT_EQ(m->SetItemState(row, 1, 4, 1), S_OK);
    EXPECT_EQ(m->SetItemState(row, 1, 4, 1), S_FALSE);
    EXPECT_EQ(m->SetItemStateBits(row, 1, 4, 1), S_FALSE); // already set: no notice
    EXPECT_EQ(m->SetItemStateBits(row, 1, 3, 1), S_OK);
    EXPECT_EQ(m->ClearItemStateBits(row, 1, 8, 1), S_FALSE);
    EXPECT_EQ(m->ClearItemStateBits(row, 1, 1, 1), S_OK);
    // S_OK reports the change itself, even though the last argument keeps the handler from being
    // told.
    EXPECT_EQ(m->SetItemState(row, 1, 0, 0), S_OK); // notify off
    ASSERT_EQ(handler.states.size(), 3u);
    EXPECT_EQ(handler.states[0].value, 4u);
    EXPECT_EQ(handler.states[1].value, 3u); // the bits, not the whole state
    EXPECT_EQ(handler.states[2].value, 1u);
    DWORD state = 9;
    EXPECT_EQ(m->GetItemState(row, 1, &state), S_OK);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(m->GetItemState(-1, 1, &state), E_FAIL);
    m->Release();
    m = nullptr; // releasing the manager releases the handler
    EXPECT_EQ(handler.refs, 1);
}

TEST_F(UIManager, HandlersRunOnlyOnTheMainThread)
{
    int row = -1;
    ASSERT_EQ(m->AddGroup(kGroupA, 1, nullptr, 0, &row), S_OK);
    RecordingHandler handler;
    ASSERT_EQ(m->SetItemHandler(row, 0, &handler), S_OK);
    // The worker only stores its results; they are checked after the join, back on the test's
    // thread.
    HRESULT fromWorker[4] = {};
    std::thread worker([&] {
        fromWorker[0] = m->SetItemState(row, 0, 5, 1);
        fromWorker[1] = m->ExecuteItem(row, 0, 99, 1);
        fromWorker[2] = m->QueryItem(row, 0, 0);
        fromWorker[3] = m->UpdateGroup(row);
    });
    worker.join();
    // Storing a state is allowed on another thread and succeeds. The other three calls exist only
    // to run handlers, so there they return S_FALSE.
    EXPECT_EQ(fromWorker[0], S_OK);
    EXPECT_EQ(fromWorker[1], S_FALSE);
    EXPECT_EQ(fromWorker[2], S_FALSE);
    EXPECT_EQ(fromWorker[3], S_FALSE);
    EXPECT_TRUE(handler.states.empty()); // the state was stored, nobody told
    DWORD state = 0;
    m->GetItemState(row, 0, &state);
    EXPECT_EQ(state, 5u);
    EXPECT_EQ(m->ExecuteItem(-1, 0, 0, 0), E_FAIL);
    EXPECT_EQ(m->UpdateGroup(-1), E_INVALIDARG);
    // A null handler detaches the old one and gives its reference back, which must happen before
    // the local handler is destroyed.
    EXPECT_EQ(m->SetItemHandler(row, 0, nullptr), S_OK);
    EXPECT_EQ(m->ExecuteItem(row, 0, 99, 0), E_FAIL); // no handler
    EXPECT_EQ(handler.refs, 1);
}

TEST_F(UIManager, InvokeSendsACommandWhenTheItemIsEnabledAndThereIsAHost)
{
    // Declared outside the block so that it outlives the document and its count can be checked
    // once the host is gone.
    KmfRecordingTool tool;
    {
        KmfFakeToolDocument doc{&kmf::CreateToolHostPart};
        KMFNEIGHBOURSERVICES s{};
        s.cbSize = sizeof s;
        // Sends straight to the host in place of the main-thread call. The table is local to this
        // block, so it is uninstalled before the block ends.
        s.KmfToolSendEvent = &test_docs::DirectToolSend;
        KmfInstallNeighbourServices(&s);
        int row = -1;
        ASSERT_EQ(m->AddGroup(kGroupA, 2, nullptr, 0, &row), S_OK);
        EXPECT_EQ(m->InvokeItem(row, 0), S_FALSE); // no host yet
        ASSERT_EQ(m->Init(static_cast<IMorDocument*>(&doc), nullptr, doc.part), S_OK);
        ASSERT_EQ(doc.Host()->StartTool(&tool, nullptr, nullptr, nullptr, 1, nullptr), S_OK);
        tool.calls.clear();
        m->SetItemState(row, 0, 8, 0);
        EXPECT_EQ(m->InvokeItem(row, 0), S_FALSE); // state 8 lacks bit 4
        EXPECT_TRUE(tool.calls.empty());
        m->SetItemState(row, 1, 4, 0);
        EXPECT_EQ(m->InvokeItem(row, 1), S_OK); // unhandled: the selection took it
        ASSERT_EQ(tool.Events(), std::vector<int>{TOOLEV_COMMAND});
        EXPECT_EQ(tool.calls[0].value, 1u);
        ASSERT_EQ(doc.selection.commands.size(), 1u);
        // Init was given a document but no view, which makes the scope 2.
        EXPECT_EQ(doc.selection.commands[0].scope, 2);
        EXPECT_EQ(doc.selection.commands[0].manager, reinterpret_cast<LONG_PTR>(m));
        kmf::ReleaseToolHostTools(doc.part);
        KmfInstallNeighbourServices(nullptr);
    }
    EXPECT_EQ(tool.refs, 1);
}

} // namespace
