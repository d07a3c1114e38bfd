// The tool host: dispatch order and fallbacks, the stop count, deferred
// removal, start and removal events, capture, timers, marks and the senders.
#include <gtest/gtest.h>

#include <vector>

#include "fake_tool.h"
#include "kmf/exchange/tool_create.h"
#include "kmf/exchange/toolhost_install.h"
#include "kmf/guids.h"
#include "kmf/internal/runtime/class_constructors.h"
#include "kmf/records/tool_events.h"
#include "kmf/runtime/ds_list.h"
#include "tool_host.h"
#include "win/gdi.h"

namespace {

using Events = std::vector<int>;

// Drives a tool host through its COM interface and checks what recording tools, fake views and the
// fake selection received. Each fixture test has its own document, whose part supplies the host,
// plus three tools and two views. Starting a tool lists it with the host; SendEvent then offers an
// event to the listed tools, and the calls vector of each tool shows what reached it. Starting
// already sends events, so a test that counts or compares later ones clears calls first or takes
// the difference. Results matter as much as calls: S_FALSE means nobody handled the event, and
// another answer ends the broadcast.
class ToolHost : public ::testing::Test {
protected:
    // Before the document: a host going away releases the tools still listed.
    KmfRecordingTool t1, t2, t3;
    KmfFakeToolDocument doc{&kmf::CreateToolHostPart};
    IMorToolHost* host = doc.Host();
    // Declared after the document, so the views are destroyed before it. A test that leaves a view
    // attached or captured would let the host outlive that view, hence the deactivation or release
    // at the end of such tests.
    KmfFakeView view1, view2;

    // With after at 0 the tool goes to the tail of the list, with 1 to the head. StartTool hands
    // back the tool's own answer to its start event, so a tool whose answer is set beforehand must
    // return S_OK for TOOLEV_INIT. A failed ASSERT leaves only this helper, not the calling test.
    void Start(KmfRecordingTool& tool, BOOL after = 0)
    {
        ASSERT_EQ(host->StartTool(&tool, nullptr, nullptr, nullptr, after, nullptr), S_OK);
    }
    // Takes the stop count from 1 to 0, so that tools started later are told the host is running.
    // S_FALSE is expected because no tool is listed yet to handle the event.
    void Run() { ASSERT_EQ(host->SendEvent(nullptr, TOOLEV_START, nullptr), S_FALSE); }
    HRESULT SendView(int event, IMorView* view)
    {
        // The record lives on this stack frame, so it is valid only while SendEvent runs.
        tagEVVIEWDATA record{sizeof record, 1, view};
        return host->SendEvent(nullptr, event, &record);
    }
};

TEST(ToolHostAlone, CountsItsOwnReferencesUntilItHasAnOwner)
{
    IUnknown* inner = kmf::NewToolHost();
    ASSERT_NE(inner, nullptr);
    // A new host counts from 0, so this first AddRef makes 1 and the QueryInterface below makes 2.
    // That is why the next AddRef must return 3.
    inner->AddRef();
    IMorToolHost* host = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)), S_OK);
    EXPECT_EQ(host->AddRef(), 3u);
    EXPECT_EQ(host->Release(), 2u);
    IUnknown* again = nullptr;
    ASSERT_EQ(host->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    // COM identity: asking for IUnknown has to give the same pointer whichever interface is asked.
    EXPECT_EQ(again, inner);
    again->Release();
    KmfRecordingTool tool;
    // Without an owning document the host refuses to start a tool, and it must not keep a
    // reference to the tool it refused.
    EXPECT_EQ(host->StartTool(&tool, nullptr, nullptr, nullptr, 1, nullptr), E_UNEXPECTED);
    EXPECT_EQ(tool.refs, 1);
    host->Release();
    EXPECT_EQ(inner->Release(), 0u); // freed here: ASan sees any later use
}

TEST_F(ToolHost, TheDocumentOwnsTheCount)
{
    // Once a document owns the host, AddRef and Release on the host change the document's count
    // instead of one of its own. A reference to the host therefore keeps the whole document alive.
    const LONG before = doc.refs;
    host->AddRef();
    EXPECT_EQ(doc.refs, before + 1);
    host->Release();
    EXPECT_EQ(doc.refs, before);
}

TEST_F(ToolHost, ToolsHearOnlyTheStopCountTransitions)
{
    KmfRecordingTool& tool = t1;
    Start(tool);
    tool.calls.clear();
    // Tools hear an event only when the count passes between 0 and 1. The last three steps show
    // the other side: 10 takes 1 to 2 unheard, 11 brings it back to 1 unheard, and 11 to 0 is
    // heard again.
    struct Step {
        int event;
        bool reaches;
    };
    // The host starts stopped (1): 11 runs it, a second 11 takes it to -1,
    // 10 back to 0 unheard, 10 to 1 heard.
    const Step steps[] = {{11, true}, {11, false}, {10, false}, {10, true}, {10, false}, {11, false}, {11, true}};
    for (const Step& s : steps) {
        const size_t before = tool.calls.size();
        host->SendEvent(nullptr, s.event, nullptr);
        EXPECT_EQ(tool.calls.size() - before, s.reaches ? 1u : 0u) << "event " << s.event;
    }
}

TEST_F(ToolHost, BroadcastGoesInListOrderSkipsTheSenderAndStopsAtTheFirstAnswer)
{
    KmfRecordingTool &a = t1, &b = t2, &c = t3;
    Start(a, 0); // tail
    Start(b, 0);
    Start(c, 1); // head
    for (auto* t : {&a, &b, &c}) t->calls.clear();
    // The list is now c, a, b. Because b is last, one call counted for each of the three shows
    // that c and a were asked first and that their S_FALSE let the walk go on.
    b.answer = [](KmfRecordingTool&, int event, void*) { return event == TOOLEV_MOUSEMOVE ? S_OK : S_FALSE; };
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_MOUSEMOVE, nullptr), S_OK);
    EXPECT_EQ(c.Count(7), 1);
    EXPECT_EQ(a.Count(7), 1);
    EXPECT_EQ(b.Count(7), 1);

    // From b itself: b is skipped, nobody handles it.
    EXPECT_EQ(host->SendEvent(static_cast<IMorTool*>(&b), TOOLEV_MOUSEMOVE, nullptr), S_FALSE);
    EXPECT_EQ(b.Count(7), 1);
    // The sender is left out of the walk but passed along, so the others can tell who sent the
    // event.
    EXPECT_EQ(a.calls.back().sender, &b);

    // A failure ends the walk just as S_OK does: c lets the event pass, a fails, and b behind it
    // is never asked. The caller gets a's error code unchanged.
    a.answer = [](KmfRecordingTool&, int, void*) { return E_ACCESSDENIED; };
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_SETCURSOR, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(b.Count(9), 0);
}

TEST_F(ToolHost, StartSendsInitDataViewsAttachedViewAndRun)
{
    // Views, attached view and running state are all set up before the tool exists, so whatever
    // the tool hears about them comes from StartTool catching it up.
    doc.views = {&view1, &view2};
    Run();
    ASSERT_EQ(SendView(TOOLEV_VIEW_ACTIVATED, &view2), S_FALSE);
    KmfRecordingTool& tool = t1;
    GUID guid = IID_IMorTool;
    // Read as a little-endian 32-bit integer, the first four bytes give 12, the length of the
    // array itself.
    char data[12] = {12, 0, 0, 0};
    tagEVINITTOOLDATA seen{};
    tool.answer = [&](KmfRecordingTool&, int event, void* record) {
        // Other events must return before seen is touched: the tool is a fixture member and
        // outlives this local, which the lambda holds by reference.
        if (event != TOOLEV_INIT) return S_FALSE;
        seen = *static_cast<tagEVINITTOOLDATA*>(record);
        return S_OK;
    };
    void* node = nullptr;
    ASSERT_EQ(host->StartTool(&tool, &guid, data, nullptr, 1, &node), S_OK);
    // 13 is the start and 19 the data, then comes one 17 for each of the two views in document
    // order, 421 for the attached view, and 11 because the host is running.
    EXPECT_EQ(tool.Events(), (Events{13, 19, 17, 17, 421, 11}));
    EXPECT_EQ(tool.calls[2].view, &view1);
    EXPECT_EQ(tool.calls[3].view, &view2);
    EXPECT_EQ(tool.calls[4].view, &view2);
    EXPECT_EQ(seen.cbSize, sizeof(tagEVINITTOOLDATA));
    EXPECT_EQ(seen.dwVersion, 2u);
    EXPECT_EQ(seen.pDocument, static_cast<IUnknown*>(static_cast<IMorDocument*>(&doc)));
    EXPECT_EQ(seen.pToolHost, static_cast<IUnknown*>(host));
    EXPECT_EQ(seen.guid, guid);
    void* found = nullptr;
    EXPECT_EQ(host->FindTool(&tool, &found), S_OK);
    EXPECT_EQ(found, node);
    // One reference is the tool's own starting count, the other belongs to the host while the tool
    // is listed.
    EXPECT_EQ(tool.refs, 2);
    // Detaches view2 while it still exists; the fixture destroys it before the document.
    ASSERT_EQ(SendView(TOOLEV_VIEW_DEACTIVATED, &view2), S_FALSE);
}

TEST_F(ToolHost, StartAnswerDecidesWhetherTheToolStays)
{
    struct Case {
        HRESULT answer;
        bool listed;
    };
    // S_FALSE means the tool declines, so the host takes it off the list. An error is also
    // returned to the caller, but the tool stays listed and has to be removed by hand.
    for (const Case c : {Case{S_FALSE, false}, Case{E_OUTOFMEMORY, true}}) {
        KmfRecordingTool tool;
        tool.answer = [&](KmfRecordingTool&, int, void*) { return c.answer; };
        // A non-null start value shows that StartTool writes the node even when the tool declined.
        void* node = reinterpret_cast<void*>(0x1);
        void* reference = nullptr;
        EXPECT_EQ(host->StartTool(&tool, nullptr, nullptr, reference, 1, &node), c.answer);
        void* found = nullptr;
        EXPECT_EQ(host->FindTool(&tool, &found), c.listed ? S_OK : E_INVALIDARG);
        // In both cases nothing follows the start event: the later start events are sent only
        // after S_OK.
        EXPECT_EQ(tool.Events(), Events{13});
        if (!c.listed) {
            EXPECT_EQ(node, reference); // never the removed node
            EXPECT_EQ(tool.refs, 1);
        } else {
            EXPECT_EQ(node, found);
            // The tool is local to this loop pass, so it must be off the list before the pass ends
            // or the host would keep a dangling pointer.
            EXPECT_EQ(host->RemoveToolByKey(&tool), S_OK);
        }
        EXPECT_EQ(tool.refs, 1);
    }
    EXPECT_EQ(host->StartTool(nullptr, nullptr, nullptr, nullptr, 1, nullptr), E_INVALIDARG);
}

TEST_F(ToolHost, RemovalOutsideADispatchSendsNothing)
{
    doc.views = {&view1};
    KmfRecordingTool& tool = t1;
    Start(tool);
    tool.calls.clear();
    // With no broadcast running there is no walk to protect, so the tool is unlisted and released
    // at once. It gets neither the 18 for the open view nor the 33 that a removal inside a
    // dispatch sends.
    EXPECT_EQ(host->RemoveToolByKey(&tool), S_OK);
    EXPECT_TRUE(tool.calls.empty());
    EXPECT_EQ(tool.refs, 1);
    EXPECT_EQ(host->RemoveToolByKey(&tool), E_INVALIDARG);
    EXPECT_EQ(host->RemoveTool(nullptr), E_INVALIDARG);
}

TEST_F(ToolHost, SelfRemovalInANestedBroadcastWaitsForTheOutermost)
{
    doc.views = {&view1, &view2};
    KmfRecordingTool &self = t1, &after = t2;
    Start(self, 0);
    Start(after, 0);
    self.calls.clear();
    after.calls.clear();
    LONG refsAfterNested = 0;
    // The outer event 7 makes the tool send event 9, and only in that inner broadcast does it
    // remove itself. Two walks of the list are then active, so freeing the node when the inner one
    // ends would pull it from under the outer one.
    self.answer = [&](KmfRecordingTool& me, int event, void*) {
        if (event == TOOLEV_MOUSEMOVE) {
            // A nested broadcast in which the tool removes itself.
            host->SendEvent(nullptr, TOOLEV_SETCURSOR, nullptr);
            refsAfterNested = me.refs;
        } else if (event == TOOLEV_SETCURSOR) {
            EXPECT_EQ(host->RemoveToolByKey(&me), S_OK);
        }
        return S_FALSE;
    };
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_MOUSEMOVE, nullptr), S_FALSE);
    // After 7 and 9 come the removal events: one 18 for each of the two views, then 33.
    EXPECT_EQ(self.Events(), (Events{7, 9, 18, 18, 33}));
    EXPECT_EQ(refsAfterNested, 2); // the nested broadcast did not purge
    EXPECT_EQ(self.refs, 1);       // released when the outer one ended
    // The inner broadcast runs to its end while self is still handling 7, so the tool behind it
    // hears 9 before 7. It also shows that both walks get past the removed node.
    EXPECT_EQ(after.Events(), (Events{9, 7}));
    // The walk no longer finds it.
    host->SendEvent(nullptr, TOOLEV_MOUSEMOVE, nullptr);
    EXPECT_EQ(self.Count(7), 1);
    void* node = nullptr;
    EXPECT_EQ(host->FindTool(&self, &node), E_INVALIDARG);
    EXPECT_EQ(host->RemoveToolByKey(&after), S_OK);
}

TEST_F(ToolHost, ViewActivationConflicts)
{
    KmfRecordingTool& tool = t1;
    Start(tool);
    tool.calls.clear();
    struct Step {
        int event;
        IMorView* view;
        // S_FALSE covers both an event that was ignored and one that was sent but not handled, so
        // reaches is needed to tell them apart.
        HRESULT result;
        bool reaches;
    };
    const Step steps[] = {
        {422, &view1, S_FALSE, false},      // none attached
        {421, &view1, S_FALSE, true},       // attaches
        {421, &view1, S_FALSE, false},      // the same again
        {421, &view2, E_UNEXPECTED, false}, // another while one is attached
        {422, &view2, E_UNEXPECTED, false}, {422, &view1, S_FALSE, true},
    };
    for (const Step& s : steps) {
        const size_t before = tool.calls.size();
        EXPECT_EQ(SendView(s.event, s.view), s.result) << s.event;
        EXPECT_EQ(tool.calls.size() - before, s.reaches ? 1u : 0u) << s.event;
    }
    // Whatever reference the host takes on the attached view is given back by the matching 422.
    EXPECT_EQ(view1.refs, 1);
}

TEST_F(ToolHost, ButtonBitsFollowTheMouseEvents)
{
    struct Step {
        int event;
        DWORD bits;
    };
    // The bits carry over from step to step. Events 1, 2 and 3 add 8, 128 and 256, giving 8, 136
    // and 392; 4, 6 and 5 take them away again, giving 384, 128 and 0. Event 31 comes while 128 is
    // set and leaves it so; 30 adds 8 and 32 adds 256, which gives 264. No tool is listed, so the
    // host keeps these bits by itself.
    const Step steps[] = {{1, 8}, {2, 136}, {3, 392}, {4, 384}, {6, 128}, {31, 128}, {5, 0}, {30, 8}, {32, 264}};
    for (const Step& s : steps) {
        tagEVMOUSEDATA mouse{sizeof mouse, 1, &view1, 1, 2};
        host->SendEvent(nullptr, s.event, &mouse);
        DWORD bits = 0;
        ASSERT_EQ(host->GetKeyState(&bits), S_OK);
        EXPECT_EQ(bits, s.bits) << s.event;
    }
    EXPECT_EQ(host->GetKeyState(nullptr), E_INVALIDARG);
}

TEST_F(ToolHost, CaptureIsCountedPerView)
{
    EXPECT_EQ(host->SetCapture(nullptr), E_INVALIDARG);
    EXPECT_EQ(host->SetCapture(&view1), S_OK);
    EXPECT_EQ(host->SetCapture(&view1), S_OK);
    EXPECT_EQ(host->SetCapture(&view2), E_UNEXPECTED);
    // Two captures by the same view raise a counter but hold only one reference, so refs is 2 and
    // not 3.
    EXPECT_EQ(view1.refs, 2);
    EXPECT_EQ(host->ReleaseCapture(&view2), E_UNEXPECTED);
    // S_FALSE says the capture is still held by an earlier SetCapture; S_OK comes with the release
    // that ends it. Only after that can another view take the capture.
    EXPECT_EQ(host->ReleaseCapture(&view1), S_FALSE);
    EXPECT_EQ(host->ReleaseCapture(&view1), S_OK);
    EXPECT_EQ(view1.refs, 1);
    EXPECT_EQ(host->ReleaseCapture(&view1), E_UNEXPECTED);
    EXPECT_EQ(host->SetCapture(&view2), S_OK);
    EXPECT_EQ(host->ReleaseCapture(&view2), S_OK);
}

TEST_F(ToolHost, TimerIdsCountUpEvenWhenATimerFails)
{
    UINT id = 0;
    // A view without a window cannot start a timer, and still uses an id.
    EXPECT_EQ(host->SetTimer(&view1, 10, &id), E_FAIL);
    EXPECT_EQ(id, 100u);
    EXPECT_EQ(host->SetTimer(&view1, 10, &id), E_FAIL);
    EXPECT_EQ(id, 101u);
    // The two calls with bad arguments use no id: the next proper call gets 102, directly after
    // 101.
    EXPECT_EQ(host->SetTimer(nullptr, 10, &id), E_INVALIDARG);
    EXPECT_EQ(host->SetTimer(&view1, 10, nullptr), E_INVALIDARG);
    EXPECT_EQ(host->SetTimer(&view1, 10, &id), E_FAIL);
    EXPECT_EQ(id, 102u);
    EXPECT_EQ(host->KillTimer(nullptr, 100), E_INVALIDARG);
}

TEST_F(ToolHost, UnhandledCommandGoesToTheSelectionWithItsScope)
{
    // A made-up address that is only compared as a number; nothing may call through it.
    IMorUIManager* manager = reinterpret_cast<IMorUIManager*>(0x40);
    struct Case {
        IUnknown* document;
        IMorView* view;
        LONG_PTR scope;
    };
    // The view decides first: with a view the scope is 3, whether or not a document is given. A
    // document alone gives 2, and neither gives 1.
    const Case cases[] = {{nullptr, nullptr, 1}, {&doc, nullptr, 2}, {&doc, &view1, 3}, {nullptr, &view1, 3}};
    for (const Case& c : cases) {
        tagEVCOMMANDDATA command{sizeof command, 2, c.document, c.view, manager, 4, 9};
        doc.selection.commands.clear();
        // No tool is listed yet, so S_OK here comes from the selection taking the command.
        EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_COMMAND, &command), S_OK);
        ASSERT_EQ(doc.selection.commands.size(), 1u);
        const KmfObjectCommand& got = doc.selection.commands[0];
        EXPECT_EQ(got.scope, c.scope);
        EXPECT_EQ(got.view, reinterpret_cast<LONG_PTR>(c.view));
        EXPECT_EQ(got.manager, reinterpret_cast<LONG_PTR>(manager));
        EXPECT_EQ(got.row, 4);
        EXPECT_EQ(got.item, 9);
    }
    // A tool that handles it keeps it from the selection.
    KmfRecordingTool& tool = t1;
    tool.answer = [](KmfRecordingTool&, int event, void*) {
        // TOOLEV_INIT must be answered with S_OK as well, or the host would drop the tool before
        // the command is sent.
        return event == TOOLEV_COMMAND || event == TOOLEV_INIT ? S_OK : S_FALSE;
    };
    Start(tool);
    doc.selection.commands.clear();
    tagEVCOMMANDDATA command{sizeof command, 2, nullptr, nullptr, manager, 0, 1};
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_COMMAND, &command), S_OK);
    EXPECT_TRUE(doc.selection.commands.empty());
    EXPECT_EQ(host->RemoveToolByKey(&tool), S_OK);
}

TEST_F(ToolHost, MarksEventBorrowsAndReturnsTheViewContext)
{
    KmfRecordingTool& tool = t1;
    Start(tool);
    HRGN clip = CreateRectRgn(0, 0, 4, 4);
    // Both answers are tried because the context must be returned on the error path too, or the
    // view would lose one with each failed draw.
    for (HRESULT answer : {S_OK, E_FAIL}) {
        tool.answer = [&](KmfRecordingTool&, int, void*) { return answer; };
        // The record carries no device context, so the host has to borrow one from the view. The
        // clip region stays the test's own and is deleted below.
        tagEVTOOLMARKSDATA marks{sizeof marks, 2, &view1, nullptr, nullptr, clip};
        EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_DRAWMARKS, &marks), answer);
        EXPECT_EQ(tool.calls.back().value, 1u); // the tool saw a context
        EXPECT_EQ(view1.dcOut, 0);              // and it went back, error or not
    }
    DeleteObject(clip);
    // The lambda refers to the loop variable, which is gone by now, while the tool lives on in the
    // fixture. Clearing it keeps a later event from reading that variable.
    tool.answer = nullptr;
    EXPECT_EQ(host->RemoveToolByKey(&tool), S_OK);
}

TEST_F(ToolHost, ToolMarksFollowTheLockCounterAndTheDrawState)
{
    doc.views = {&view1, &view2};
    KmfRecordingTool &listed = t1, &direct = t2;
    Start(listed);
    listed.calls.clear();

    // Unlocked: the given tool is called directly, in every view.
    EXPECT_EQ(host->DrawToolMarks(nullptr, &direct), S_OK);
    EXPECT_EQ(direct.Events(), (Events{12, 12}));
    EXPECT_TRUE(listed.calls.empty());
    // Locked: DrawToolMarks goes through the host, UpdateToolMarks lets the
    // view redraw without the marks.
    host->LockCounter(1);
    EXPECT_EQ(host->DrawToolMarks(&view1, &direct), S_OK);
    EXPECT_EQ(listed.Events(), Events{12});
    EXPECT_EQ(listed.calls[0].value, 1u);
    EXPECT_EQ(host->UpdateToolMarks(&view1, &direct), S_OK);
    EXPECT_EQ(view1.updates, 1);
    // The draw state is set to 0 to hide the marks and then to 0x20000 to show them again, around
    // a single update of the view.
    EXPECT_EQ(view1.drawStates, (std::vector<DWORD>{0, 0x20000}));
    host->LockCounter(0);
    // Marks hidden: nothing at all.
    view2.drawState = 0;
    direct.calls.clear();
    EXPECT_EQ(host->UpdateToolMarks(&view2, &direct), S_OK);
    EXPECT_TRUE(direct.calls.empty());
    EXPECT_EQ(view1.dcOut + view2.dcOut, 0);
    EXPECT_EQ(host->RemoveToolByKey(&listed), S_OK);
}

TEST_F(ToolHost, ReleaseToolsDetachesEveryToolFromEveryView)
{
    doc.views = {&view1};
    KmfRecordingTool &a = t1, &b = t2;
    Start(a, 0);
    Start(b, 0);
    a.calls.clear();
    b.calls.clear();
    // Unlike a plain RemoveToolByKey outside a dispatch, this tells each tool about its removal,
    // with 18 for the one view and then 33, before the host's reference is dropped.
    kmf::ReleaseToolHostTools(doc.part);
    EXPECT_EQ(a.Events(), (Events{18, 33}));
    EXPECT_EQ(b.Events(), (Events{18, 33}));
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
}

// The library is not started here, so there is no main thread to run the
// call on: the senders say so and the tools hear nothing. (The thread call
// itself is the runtime's, tested with it.)
TEST_F(ToolHost, SendersAnswerForAMissingHostAndACallThatDidNotRun)
{
    // The two senders differ on null: a missing host counts as nobody having handled the event,
    // while a missing document is a bad argument.
    EXPECT_EQ(kmf::ToolSendEvent(nullptr, nullptr, TOOLEV_MOUSEMOVE, nullptr), S_FALSE);
    EXPECT_EQ(kmf::ToolSendEventToDocument(nullptr, nullptr, TOOLEV_MOUSEMOVE, nullptr), E_INVALIDARG);
    KmfFakeSelection notADocument;
    EXPECT_EQ(kmf::ToolSendEventToDocument(&notADocument, nullptr, TOOLEV_MOUSEMOVE, nullptr), E_NOINTERFACE);
    KmfRecordingTool& tool = t1;
    Start(tool);
    tool.calls.clear();
    // The host is valid and has a tool listed, so E_FAIL can only mean that the call did not run.
    // S_FALSE would wrongly suggest that the tools had been asked.
    EXPECT_EQ(kmf::ToolSendEvent(host, nullptr, TOOLEV_MOUSEMOVE, nullptr), E_FAIL);
    EXPECT_EQ(kmf::ToolSendEventToDocument(static_cast<IMorDocument*>(&doc), nullptr, TOOLEV_MOUSEMOVE, nullptr),
              E_FAIL);
    EXPECT_TRUE(tool.calls.empty());
    EXPECT_EQ(host->RemoveToolByKey(&tool), S_OK);
}

// The tool the class-object table makes, its count starting at 0 as a new
// object's does. The edit tools' own rows name the tools library, so the
// tool takes a row that nothing serves in this program (the blend object's).
KmfRecordingTool g_made;
// Returns the same global object each time, so its refs can still be read after they fall to 0.
// The answer is not reset here; a test that sets it has to clear it again.
IUnknown* MakeTool()
{
    g_made.refs = 0;
    g_made.calls.clear();
    return &g_made;
}

// KmfToolCreate: the tool made from its class is started with the data at
// the head (last 0) or the tail of the list, and only the host keeps it.
TEST_F(ToolHost, ToolCreateStartsTheMadeToolAtTheHeadOrTheTail)
{
    // Static, so the entry outlives the test body; nothing here takes it out of the table again.
    static const kmf::ClassConstructorEntry kTool[] = {{&CLSID_CBlendObject, &MakeTool}};
    ASSERT_TRUE(kmf::InstallClassConstructors(kTool, 1));
    IUnknown* document = static_cast<IMorDocument*>(&doc);
    // This tool is the fixed neighbour: the made tool must be the node after it when last is TRUE
    // and the node before it when last is FALSE.
    Start(t1);
    void* listed = nullptr;
    ASSERT_EQ(host->FindTool(&t1, &listed), S_OK);
    GUID guid = IID_IMorTool;
    char data[12] = {12, 0, 0, 0};
    for (const BOOL last : {FALSE, TRUE}) {
        SCOPED_TRACE(last);
        ASSERT_EQ(KmfToolCreate(CLSID_CBlendObject, &guid, document, data, last), S_OK);
        EXPECT_EQ(g_made.refs, 1) << "the host's";
        // No 17 and no 11 follow, because the document has no views and the host is still stopped.
        EXPECT_EQ(g_made.Events(), (Events{13, 19}));
        void* made = nullptr;
        ASSERT_EQ(host->FindTool(&g_made, &made), S_OK);
        auto* other = static_cast<dsDListNode*>(listed);
        if (last)
            EXPECT_EQ(other->next, made);
        else
            EXPECT_EQ(other->prev, made);
        EXPECT_EQ(host->RemoveToolByKey(&g_made), S_OK);
        EXPECT_EQ(g_made.refs, 0);
    }
    // A tool that declines its start is not kept; refusals make nothing.
    g_made.answer = [](KmfRecordingTool&, int, void*) { return S_FALSE; };
    // The decline is passed on as S_FALSE. The count of 0 shows that neither the host nor the
    // creating call still holds the tool.
    EXPECT_EQ(KmfToolCreate(CLSID_CBlendObject, nullptr, document, nullptr, TRUE), S_FALSE);
    EXPECT_EQ(g_made.refs, 0);
    g_made.answer = nullptr;
    EXPECT_EQ(KmfToolCreate(CLSID_CBlendObject, nullptr, nullptr, nullptr, TRUE), E_INVALIDARG);
    const GUID unknownClass = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(KmfToolCreate(unknownClass, nullptr, document, nullptr, TRUE), REGDB_E_CLASSNOTREG);
    KmfFakeSelection notADocument;
    // The class is known here, so the refusal comes from the object, which does not offer the
    // document interface.
    EXPECT_EQ(KmfToolCreate(CLSID_CBlendObject, nullptr, &notADocument, nullptr, TRUE), E_NOINTERFACE);
    EXPECT_EQ(host->RemoveToolByKey(&t1), S_OK);
}

} // namespace
