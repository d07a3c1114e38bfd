// The selection marks: a pass that gives way to input and its cookie, a
// complete pass, a group's marks; the hit test and the start points.
#include "testbed.h"

#include "kmf/render/mapper.h"
#include "kmf/internal/document/graphic_object.h"
#include "win/gdi.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/user.h"

#include <functional>
#include <map>

namespace seltest {
namespace {

// A framed shape of any type that counts how often it is drawn.
class CountingShape final : public CFramedObject {
public:
    // The frame is a square of 100 units with its left edge at x. The map belongs to the fixture
    // and is held by pointer, so it has to outlive the shape's last drawing.
    CountingShape(int type, LONG x, std::map<int, int>* draws, int id) : m_type(type), m_draws(draws), m_id(id)
    {
        const POINT frame[4] = {{x, 0}, {x + 100, 0}, {x + 100, 100}, {x, 100}};
        std::memcpy(m_frame, frame, sizeof m_frame);
    }
    STDMETHODIMP_(int) GetType() override { return m_type; }
    STDMETHODIMP IsDataKindSupported(DWORD, DWORD) override { return S_FALSE; }
    STDMETHODIMP GetBounds(RECT* rect, DWORD) override
    {
        *rect = RECT{m_frame[0].x, m_frame[0].y, m_frame[2].x, m_frame[2].y};
        return S_OK;
    }
    STDMETHODIMP Draw(IMorDrawContext*) override
    {
        // The first drawing creates the map entry. A shape that was not drawn has no entry at all
        // rather than a zero, and the tests rely on that when they compare whole maps.
        ++(*m_draws)[m_id];
        if (onDraw) onDraw();
        return S_OK;
    }
    DWORD GetStyleFlags() override { return 0; }
    HRESULT OnFrameChanged() override { return S_OK; }

    std::function<void()> onDraw; // run after each drawing

private:
    int m_type;
    std::map<int, int>* m_draws;
    int m_id;
};

// Drops every message waiting in the thread's queue.
void DrainQueue()
{
    MSG m{};
    // Removes one message per turn until none is left. Peeking also makes the system create the
    // thread's message queue, which must exist before PostThreadMessage can succeed.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
}

class Marks : public SelectionTest {
protected:
    void SetUp() override
    {
        SelectionTest::SetUp();
        if (HasFatalFailure()) return;
        // A message left over from earlier work would stop a drawing pass before its first object.
        DrainQueue();
        // Static, so the sheet outlives the view that is given its address.
        static CSheetUnit sheet{25400, 0, 210000, 297000};
        view = new CMapper();
        const RECT client{0, 0, 200, 200};
        view->OInit(&sheet, nullptr, &client);
        mapper = view->GetMapperObject();
        dc = CreateCompatibleDC(nullptr);
        // A fresh memory context holds a monochrome bitmap, so this one is monochrome too. That is
        // enough here, because the tests count calls and do not look at pixels.
        bitmap = CreateCompatibleBitmap(dc, 200, 200);
        old = SelectObject(dc, bitmap);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp gave up early, so the handles and the view may still be
        // null.
        if (dc) {
            // A bitmap cannot be deleted while it is selected into a context, so the old one goes
            // back first.
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        if (view) view->Release();
        DrainQueue();
        SelectionTest::TearDown();
    }
    tagOBJECTDATA Counting(int type, LONG x, int id, CountingShape** made = nullptr)
    {
        tagOBJECTDATA out{};
        // The shape writes into the fixture's map under the given id. The optional made pointer
        // lets a test reach the shape itself later, for instance to set onDraw.
        auto* shape = new CountingShape(type, x, &draws, id);
        if (made) *made = shape;
        shape->SetDocument(doc);
        EXPECT_EQ(doc->AddObject(static_cast<IMorObject*>(shape), 1, 0, &out), S_OK);
        return out;
    }
    // A bracket of counting shapes: start 0, members 1 and 2, end 3.
    tagOBJECTDATA CountingGroup()
    {
        // The order of these four calls is the order on the layer, and a bracket needs its start
        // first and its end last. The links can be set only afterwards, when the nodes exist.
        tagOBJECTDATA start = Counting(OBJTYPE_GROUP, 0, 0);
        tagOBJECTDATA a = Counting(OBJTYPE_CURVE, 0, 1);
        tagOBJECTDATA b = Counting(OBJTYPE_CURVE, 200, 2);
        tagOBJECTDATA end = Counting(OBJTYPE_GROUP_END, 0, 3);
        for (const tagOBJECTDATA* m : {&a, &b, &end}) m->pObject->SetGroupLink(start.pObjectNode);
        start.pObject->SetGroupEnd(end.pObjectNode);
        return start;
    }
    HRESULT Draw(void** cookie) { return sel->DrawMarks(nullptr, cookie, dc, mapper); }

    std::map<int, int> draws;
    CMapper* view = nullptr;
    IMorMapper* mapper = nullptr;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

// The missing key 0 is the point: the start is passed over, while the end, key 3, is drawn once
// like the members.
TEST_F(Marks, AGroupDrawsItsMembersAndItsEndNotItsStart)
{
    tagOBJECTDATA group = CountingGroup();
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ASSERT_EQ(Draw(nullptr), S_OK);
    EXPECT_EQ(draws, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
}

// The cookie carries a pass over to the next call. Stopped before the first object, it names the
// first item; the next call with it draws the objects before that item, here none, and sets it
// back to null. The second call does its work although the input is still waiting.
TEST_F(Marks, InputWaitingStopsThePassBeforeAnything)
{
    tagOBJECTDATA group = CountingGroup();
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_MOUSEMOVE, 0, 0));
    void* cookie = nullptr;
    ASSERT_EQ(Draw(&cookie), S_OK);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(cookie, sel->GetFirst());
    // Taking the marks away draws what the pass drew: nothing.
    ASSERT_EQ(Draw(&cookie), S_OK);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(cookie, nullptr);
    // The message is still there: the test only looked.
    MSG m{};
    EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
}

// Input that comes while a pass draws stops it before a later object (the
// queue is looked at again once a millisecond has passed); taking the marks
// away draws the objects before that one.
TEST_F(Marks, InputComingMidPassStopsItAndTheEraseDrawsWhatWasDrawn)
{
    CountingShape* second = nullptr;
    tagOBJECTDATA a = Counting(OBJTYPE_RECTANGLE, 0, 1);
    tagOBJECTDATA b = Counting(OBJTYPE_RECTANGLE, 200, 2, &second);
    tagOBJECTDATA c = Counting(OBJTYPE_RECTANGLE, 400, 3);
    tagOBJECTDATA d = Counting(OBJTYPE_RECTANGLE, 600, 4);
    for (tagOBJECTDATA* o : {&a, &b, &c, &d}) ASSERT_EQ(sel->AddObject(o), S_OK);
    // Runs inside the drawing of the second object. The wait of 3 ms makes sure that the
    // millisecond between two looks at the queue is over before the third object's turn.
    second->onDraw = [] {
        PostThreadMessageA(GetCurrentThreadId(), WM_MOUSEMOVE, 0, 0);
        Sleep(3);
    };
    void* cookie = nullptr;
    ASSERT_EQ(Draw(&cookie), S_OK);
    EXPECT_EQ(draws, (std::map<int, int>{{1, 1}, {2, 1}}));
    // The cookie names the first object that was not drawn, so it must equal the third item of the
    // list.
    void* third = sel->GetNext(sel->GetNext(sel->GetFirst(), FALSE), FALSE);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(cookie, third);
    // Otherwise the second object would post another message during the erase. The one already
    // posted stays in the queue, and it must not stop the erase halfway.
    second->onDraw = nullptr;
    ASSERT_EQ(Draw(&cookie), S_OK);
    EXPECT_EQ(draws, (std::map<int, int>{{1, 2}, {2, 2}}));
    EXPECT_EQ(cookie, nullptr);
}

TEST_F(Marks, ACompletePassLeavesMinusOneAndTheNextDrawsAllAgain)
{
    tagOBJECTDATA group = CountingGroup();
    tagOBJECTDATA lone = Counting(OBJTYPE_RECTANGLE, 400, 4);
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ASSERT_EQ(sel->AddObject(&lone), S_OK);
    void* cookie = nullptr;
    ASSERT_EQ(Draw(&cookie), S_OK);
    // After a complete pass the cookie is -1, which cannot be mistaken for an item or for null.
    // The next call then draws the whole selection again and ends with null, ready for a new pass.
    EXPECT_EQ(cookie, reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    EXPECT_EQ(draws, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    ASSERT_EQ(Draw(&cookie), S_OK);
    EXPECT_EQ(cookie, nullptr);
    EXPECT_EQ(draws, (std::map<int, int>{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));
}

TEST_F(Marks, ArgumentsAndTheEmptySelection)
{
    void* cookie = nullptr;
    EXPECT_EQ(sel->DrawMarks(nullptr, &cookie, nullptr, mapper), E_INVALIDARG);
    EXPECT_EQ(sel->DrawMarks(nullptr, &cookie, dc, nullptr), E_INVALIDARG);
    EXPECT_EQ(Draw(&cookie), S_FALSE);
    EXPECT_EQ(cookie, nullptr);
    EXPECT_EQ(sel->HitTest(nullptr, 0), S_FALSE); // empty: the point is not looked at
    POINT points[2];
    // Starts at 7 to show that the empty selection writes a 0 into it and does not merely leave it
    // alone.
    int count = 7;
    EXPECT_EQ(sel->GetStartPoints(points, 2, &count), S_FALSE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sel->GetStartPoints(points, 0, &count), E_INVALIDARG);
    EXPECT_EQ(sel->GetStartPoints(nullptr, 2, &count), E_INVALIDARG);
}

TEST_F(Marks, HitsAndStartPointsOfTheSelectedObjects)
{
    tagOBJECTDATA a = Rect(100, 100, 200, 200);
    tagOBJECTDATA b = Curve({{{300, 150}, {400, 100}, {400, 200}}});
    tagOBJECTDATA c = Rect(500, 100, 600, 200);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    // The third point lies 5 units left of the rectangle's edge at x 100, so it is a hit only
    // through the tolerance of 10.
    const POINT inA{150, 150}, inC{550, 150}, near{95, 150};
    EXPECT_EQ(sel->HitTest(&inA, 0), S_OK);
    EXPECT_EQ(sel->HitTest(&inC, 0), S_FALSE); // not selected
    EXPECT_EQ(sel->HitTest(&near, 10), S_OK);
    EXPECT_EQ(sel->HitTest(nullptr, 0), E_INVALIDARG);
    POINT points[4]{};
    int count = 0;
    ASSERT_EQ(sel->GetStartPoints(points, 4, &count), S_OK);
    // The points come in the order of selection: the left top corner of the rectangle, then the
    // first point of the curve.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(points[0].x, 100);
    EXPECT_EQ(points[0].y, 100);
    EXPECT_EQ(points[1].x, 300);
    EXPECT_EQ(points[1].y, 150);
    // The capacity bounds the count.
    ASSERT_EQ(sel->AddObject(&c), S_OK);
    ASSERT_EQ(sel->GetStartPoints(points, 2, &count), S_OK);
    // Three objects are selected by now, but the array has room for two, and the count gives what
    // was written and not what was selected.
    EXPECT_EQ(count, 2);
}

} // namespace
} // namespace seltest
