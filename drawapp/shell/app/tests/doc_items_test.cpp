// The drawing's value items: bound with their first values and states when
// the drawing attaches, kept as the tools set them, and the states that
// follow the current tool, the corner type and the alignment.
#include "drawing_env.h"

#include "kmf/interfaces/ui_manager.h"

#include <cstring>
#include <utility>
#include <vector>

using namespace kdrawtest;

namespace {

// The constructor makes the program's frame before the drawing and looks up the group's row, which
// stays -1 if there is no manager. set() and get() use ui unchecked, so a test has to assert ui
// and row first. The destructor closes the drawing, so a test that swaps the drawing's manager has
// to put the real one back before it ends.
struct Items {
    CExeDoc* doc = nullptr;
    IMorUIManager* ui = nullptr;
    int row = -1;
    Items()
    {
        frame();
        doc = newDrawing();
        if (doc && doc->m_pUIManager) {
            ui = doc->m_pUIManager;
            ui->FindGroup(GUID_DocumentSettingsGroup, &row);
        }
    }
    ~Items()
    {
        if (doc) closeDocument(doc);
    }
    // The manager's result comes back as it is, because tests tell S_OK, a change, from 1, the
    // same value set again.
    HRESULT set(int item, LONG_PTR value, int notify = 1) { return ui->ExecuteItem(row, item, value, notify); }
    // 0x7777 is a marker: a query that reports S_OK but writes nothing then fails the comparison
    // with a value easy to recognise. The item writes through the address, and there is room for
    // one LONG only.
    LONG get(int item)
    {
        LONG value = 0x7777;
        EXPECT_EQ(ui->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&value)), S_OK) << item;
        return value;
    }
    DWORD state(int item) const { return doc->m_itemStates[item]; }
};

// Float items travel as their bit pattern in a LONG. A plain conversion would turn 0.5f into 0,
// while the copy keeps 0x3F000000.
LONG itemBits(float f)
{
    LONG b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float itemFloat(LONG b)
{
    float f = 0;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// Passes everything to the drawing's own manager and keeps the items invoked.
class InvokeRecorder final : public IMorUIManager {
public:
    // The real manager is borrowed, not counted, so it has to outlive the recorder.
    explicit InvokeRecorder(IMorUIManager* real) : m_real(real) {}
    std::vector<std::pair<int, int>> invoked;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return m_real->QueryInterface(iid, out); }
    // Constant counts, because the recorder lives on a test's stack and must not be deleted
    // through Release.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Init(IUnknown* d, IUnknown* v, IUnknown* h) override { return m_real->Init(d, v, h); }
    STDMETHODIMP AddGroup(REFGUID g, int n, DWORD* s, int c, int* r) override
    {
        return m_real->AddGroup(g, n, s, c, r);
    }
    STDMETHODIMP RemoveGroup(int row) override { return m_real->RemoveGroup(row); }
    STDMETHODIMP FindGroup(REFGUID group, int* row) override { return m_real->FindGroup(group, row); }
    STDMETHODIMP GetGroupInfo(int row, DWORD** states) override { return m_real->GetGroupInfo(row, states); }
    STDMETHODIMP SetItemHandler(int row, int item, IUnknown* h) override
    {
        return m_real->SetItemHandler(row, item, h);
    }
    STDMETHODIMP InvokeItem(int row, int item) override
    {
        // Noted before the call is passed on, so an invocation counts even when the real manager
        // refuses it.
        invoked.emplace_back(row, item);
        return m_real->InvokeItem(row, item);
    }
    STDMETHODIMP SetItemState(int row, int item, DWORD s, int n) override
    {
        return m_real->SetItemState(row, item, s, n);
    }
    STDMETHODIMP SetItemStateBits(int row, int item, DWORD b, int n) override
    {
        return m_real->SetItemStateBits(row, item, b, n);
    }
    STDMETHODIMP ClearItemStateBits(int row, int item, DWORD b, int n) override
    {
        return m_real->ClearItemStateBits(row, item, b, n);
    }
    STDMETHODIMP GetItemState(int row, int item, DWORD* s) override { return m_real->GetItemState(row, item, s); }
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR a, int n) override
    {
        return m_real->ExecuteItem(row, item, a, n);
    }
    STDMETHODIMP QueryItem(int row, int item, LONG_PTR a) override { return m_real->QueryItem(row, item, a); }
    STDMETHODIMP UpdateGroup(int row) override { return m_real->UpdateGroup(row); }

private:
    IMorUIManager* m_real;
};

} // namespace

// A text style picked outside the property bar reaches the text tool as
// item 50 of the drawing's group, once; without a group nothing is invoked.
TEST(DocumentItems, TheTextStyleItemIsInvokedInTheDrawingsGroup)
{
    Items t;
    ASSERT_TRUE(t.ui && t.row >= 0);
    InvokeRecorder recorder(t.ui);
    // The pointer is replaced directly, without touching reference counts. The recorder is
    // destroyed before t, so the real manager has to be back by then for the closing of the
    // drawing.
    t.doc->m_pUIManager = &recorder;
    EXPECT_TRUE(SUCCEEDED(t.doc->InvokeTextStyleItem()));
    const std::vector<std::pair<int, int>> once{{t.row, 50}};
    EXPECT_EQ(recorder.invoked, once);
    t.doc->m_pUIManager = nullptr;
    EXPECT_EQ(t.doc->InvokeTextStyleItem(), E_FAIL);
    t.doc->m_pUIManager = t.ui;
    EXPECT_EQ(recorder.invoked, once);
}

TEST(DocumentItems, BoundWithTheirFirstValuesAndStates)
{
    Items t;
    ASSERT_TRUE(t.ui && t.row >= 0);
    // The handler's count equals the number of its items, one reference for each binding. An item
    // left out or bound twice would show here.
    EXPECT_EQ(t.doc->ItemHandler().RefCount(), int(CDocItemHandler::Items().size()));
    const struct {
        int item;
        LONG value;
    } first[] = {{0, 2},
                 {1, 2},
                 {2, -1},
                 {3, 0},
                 {22, 10000},
                 {18, 1},
                 {24, 5},
                 {25, itemBits(0.5f)},
                 {53, itemBits(24.0f)},
                 {136, itemBits(1.2f)},
                 {120, 15},
                 {123, 0}};
    // Floats are compared as bit patterns, so the first values have to match exactly, without a
    // tolerance.
    for (const auto& f : first) EXPECT_EQ(t.get(f.item), f.value) << f.item;
    // The Edit tool checked in the toolbox, the rounding disabled, the bitmap effects waiting.
    EXPECT_EQ(t.state(2), 13u);
    // 12 is 13 without bit 0, the bit that marks the checked item. The 8 expected further down
    // also lacks the bit of value 4.
    for (int k = 3; k <= 8; ++k) EXPECT_EQ(t.state(k), 12u) << k;
    EXPECT_EQ(t.state(22), 8u);
    EXPECT_EQ(t.state(18), 13u) << "normal corners";
    EXPECT_EQ(t.state(59), 13u) << "left aligned";
    for (int item : {97, 107, 124, 129, 135}) EXPECT_EQ(t.state(item), 8u) << item;
    for (int item : {50, 51, 52, 53, 58}) EXPECT_EQ(t.state(item), 15u) << item;
    LONG v = 0;
    // These two calls go straight to the handler, past the manager, to see its own answer for an
    // item it does not execute and one it does not query.
    EXPECT_EQ(t.doc->ItemHandler().OnItemExecute(t.row, 7, 0), E_NOTIMPL);
    EXPECT_EQ(t.doc->ItemHandler().OnItemQuery(t.row, 137, reinterpret_cast<LONG_PTR>(&v)), E_NOTIMPL);
}

TEST(DocumentItems, TheCurrentToolChecksItsButtonAndKeepsThePreviousOne)
{
    Items t;
    ASSERT_TRUE(t.ui && t.row >= 0);
    EXPECT_EQ(t.set(0, 5), S_OK);
    EXPECT_EQ(t.get(0), 5);
    EXPECT_EQ(t.get(1), 2) << "the previous tool";
    EXPECT_EQ(t.state(5), 13u);
    EXPECT_EQ(t.state(2), 12u);
    // The return value 1 tells a repeated value from a change.
    EXPECT_EQ(t.set(0, 5), 1) << "no change";
    // The toolbox's Shape command switches through the tools.
    frame().SendMessage(WM_COMMAND, 20155, 0);
    drain();
    EXPECT_EQ(t.get(0), 3) << "the main tool sets the current tool";
    EXPECT_EQ(t.state(3), 13u);
}

TEST(DocumentItems, CornersAndAlignmentsCheckTheirItems)
{
    Items t;
    ASSERT_TRUE(t.ui && t.row >= 0);
    // A new drawing starts with type 1, so 1 comes last and each step is a real change. The types
    // do not follow the item order: type 4 checks item 19, while type 2 checks item 20.
    for (const auto& [type, checked] : {std::pair<int, int>{4, 19}, {2, 20}, {3, 21}, {1, 18}}) {
        t.set(18, type);
        for (int item = 18; item <= 21; ++item)
            EXPECT_EQ(t.state(item), item == checked ? 13u : 12u) << "type " << type << " item " << item;
    }
    // The same order as for the corners: 0 is the starting alignment and is set last, so item 59
    // has to become checked again.
    for (const auto& [alignment, checked] : {std::pair<int, int>{1, 60}, {3, 61}, {2, 62}, {4, 63}, {0, 59}}) {
        t.set(59, alignment);
        for (int item = 59; item <= 63; ++item)
            EXPECT_EQ(t.state(item), item == checked ? 13u : 12u) << "alignment " << alignment << " item " << item;
    }
}

TEST(DocumentItems, AnglesPassAsRadiansAndStopsAndHandlesAreCopiedOrChecked)
{
    Items t;
    ASSERT_TRUE(t.ui && t.row >= 0);
    t.set(26, itemBits(float(3.141592653589793 / 2)));
    // The handler holds degrees while the item speaks radians: pi/2 goes in, 90 is stored, and
    // 1.5707963 comes back out.
    EXPECT_NEAR(t.doc->ItemHandler().m_arcStart, 90.0f, 1e-4);
    EXPECT_NEAR(itemFloat(t.get(26)), 1.5707963f, 1e-6);
    t.set(121, itemBits(-1.0f));
    // -1 radian is -180/pi, about -57.3 degrees. The sign is kept, not wrapped into 0 to 360.
    EXPECT_NEAR(t.doc->ItemHandler().m_blendAngle, -57.29578f, 1e-3);
    // Stops: the count first, then a copy of that many records.
    DWORD stops[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two records of four DWORDs fill the array of eight. The count has to be there first, as it
    // decides how much is copied.
    t.set(123, 2);
    t.set(122, reinterpret_cast<LONG_PTR>(stops));
    // Changing the caller's array afterwards shows whether the item holds a copy: its first value
    // has to stay 1.
    stops[0] = 99;
    // The answer is a pointer, which would not fit the LONG that get() uses on a 64-bit build.
    LONG_PTR held = 0;
    ASSERT_EQ(t.ui->QueryItem(t.row, 122, reinterpret_cast<LONG_PTR>(&held)), S_OK);
    ASSERT_NE(held, 0);
    EXPECT_EQ(reinterpret_cast<const DWORD*>(held)[0], 1u);
    EXPECT_EQ(reinterpret_cast<const DWORD*>(held)[7], 8u);
    // Item 134 keeps 16 bits; a picked colour reaches only a window that exists.
    t.set(134, 0x12345);
    EXPECT_EQ(t.get(134), 0x2345);
    t.set(131, 0);
    t.set(132, reinterpret_cast<LONG_PTR>(HWND(0x7fff1234)));
    EXPECT_EQ(t.set(133, RGB(255, 0, 0)), 1) << "no window: nothing sent, no change";
}
