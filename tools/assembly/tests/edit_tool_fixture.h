// The edit tools as a person reaches them: a real document on a real view,
// the main tool's select tool at the tail of the host, objects made as the
// tools make them, and shaping mode entered with a double click, which
// starts the object's edit tool from KCTOOLS.dll ahead of the select tool. A
// recorder at the head of the host sees the events the edit tools send.
#pragma once

#include "document_view_fixture.h"
#include "kedit/edit_tool_base.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/ds_list.h"
#include "test_records.h"
#include "win/user_qt.h"

#include <QKeyEvent>

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace kttest {

// Sees every event the host hands it and takes none.
class EventRecorder final : public IMorTool {
public:
    std::vector<int> events;
    std::vector<POINT> ignoredClicks; // the positions of event 309
    std::vector<int> commands;        // the items of event 26
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = (iid == IID_IUnknown || iid == IID_IMorTool) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnEvent(IMorTool*, int event, void* data) override
    {
        events.push_back(event);
        if (event == TOOLEV_INIT) return S_OK;
        if (event == TOOLEV_COMMAND && data) commands.push_back(static_cast<tagEVCOMMANDDATA*>(data)->nItem);
        if (event == TOOLEV_RELEASE_NOT_TAKEN && data) {
            const auto* click = static_cast<const tagEVMOUSEDATA*>(data);
            ignoredClicks.push_back(POINT{click->x, click->y});
        }
        return S_FALSE;
    }
    int Count(int event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
};

// Items of a command bar whose every execution is kept, in order.
class ItemLog final : public kmftest::ItemValues {
public:
    std::vector<std::pair<int, LONG_PTR>> executed;
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override
    {
        executed.emplace_back(item, argument);
        return ItemValues::OnItemExecute(row, item, argument);
    }
    bool Saw(int item, LONG_PTR value) const
    {
        return std::find(executed.begin(), executed.end(), std::make_pair(item, value)) != executed.end();
    }
};

// The document bar's items as the application answers them: values kept in
// another handler's map, answered as 32-bit words (the core's text engine
// reads the bar's text settings so).
class NarrowItems final : public IMorUIItemHandler {
public:
    explicit NarrowItems(kmftest::ItemValues& store) : m_store(store) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnItemState(int row, int item, DWORD value) override { return m_store.OnItemState(row, item, value); }
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override
    {
        return m_store.OnItemExecute(row, item, argument);
    }
    STDMETHODIMP OnItemQuery(int, int item, LONG_PTR argument) override
    {
        *reinterpret_cast<LONG*>(argument) = static_cast<LONG>(m_store.values[item]);
        return S_OK;
    }

private:
    kmftest::ItemValues& m_store;
};

// The tools on a host, in list order.
inline std::vector<IMorTool*> ToolsOf(IMorToolHost* host)
{
    std::vector<IMorTool*> tools;
    void* position = nullptr;
    if (host->GetCurrentValue(&position) != S_OK || !position) return tools;
    auto* first = static_cast<dsDListNode*>(position);
    for (dsDListNode* n = first; n; n = dsDListPrev(n, nullptr)) first = n;
    for (dsDListNode* n = first; n; n = dsDListNext(n, nullptr))
        tools.push_back(reinterpret_cast<IMorTool*>(dsDListData(n)));
    return tools;
}

// The first tool of the class on the host. The test's copy of the class and
// the module's are one definition, so the names compare.
template <class T>
T* ToolOfClass(IMorToolHost* host)
{
    for (IMorTool* t : ToolsOf(host))
        if (std::strcmp(typeid(*t).name(), typeid(T).name()) == 0) return static_cast<T*>(t);
    return nullptr;
}

// The base's protected drag state, read by the tests.
struct EditToolState : CEditToolBase {
    static POINT Current(const CEditToolBase& t) { return t.*(&EditToolState::m_ptCurrent); }
    static POINT Press(const CEditToolBase& t) { return t.*(&EditToolState::m_ptPress); }
    static IMorView* View(const CEditToolBase& t) { return t.*(&EditToolState::m_pView); }
};

class EditToolTest : public DocumentViewTest {
protected:
    static constexpr int kViewBarItems = 42; // through Copy, Cut and Paste (39-41)

    void SetUp() override
    {
        DocumentViewTest::SetUp();
        if (HasFatalFailure()) return;
        for (int item = 0; item < kDocumentItems; ++item) ui->SetItemHandler(bar, item, &narrow);
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        ASSERT_EQ(view->GetViewUIManager(&viewUI, TRUE), S_OK);
        viewStates.assign(kViewBarItems, 12);
        if (viewUI->FindGroup(GUID_ViewCommandGroup, &viewRow) != S_OK)
            ASSERT_EQ(viewUI->AddGroup(GUID_ViewCommandGroup, kViewBarItems, viewStates.data(), 0, &viewRow), S_OK);
        for (int item = 0; item < kViewBarItems; ++item) viewUI->SetItemHandler(viewRow, item, &viewValues);
        // At the head of the host, ahead of every tool that could take an event.
        void* position = nullptr;
        host->GetCurrentValue(&position);
        auto* head = static_cast<dsDListNode*>(position);
        for (dsDListNode* n = head; n; n = dsDListPrev(n, nullptr)) head = n;
        ASSERT_EQ(host->StartTool(&recorder, nullptr, nullptr, head, FALSE, nullptr), S_OK);
        ASSERT_EQ(document->GetSelection(&selection), S_OK);
        ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
        Settle();
    }
    // Every item of the document command bar enabled and unchecked.
    void PrepareBar() override { std::fill(states.begin(), states.end(), 12); }
    void TearDown() override
    {
        ReleaseKeys();
        if (host) host->SendEvent(nullptr, TOOLEV_END_TOOL, nullptr);
        Settle();
        if (mapper) mapper->Release();
        if (selection) selection->Release();
        if (host) host->RemoveToolByKey(&recorder);
        if (viewUI) viewUI->Release();
        if (window) SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        DocumentViewTest::TearDown();
    }

    // Objects made as the tools make them; the last becomes the selection.
    void Add(const std::vector<test_docs::Record>& records, COLORREF fillColour = RGB(120, 200, 240))
    {
        IMorDataTransfer* transfer = nullptr;
        ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
        void* context = nullptr;
        ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
        LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
        transfer->TransferRecord(position, 0, context);
        LONG pen = -1, fill = -1;
        styleTransportSimpleSolidPen(&pen, transfer, context, 0, 0, RGB(0, 0, 0), 0);
        styleTransportSolidFill(&fill, transfer, context, 0, fillColour, STYLEREC_FILL, FALSE);
        for (test_docs::Record r : records) {
            auto* head = r.head();
            for (DWORD i = 0; i < head->nRefs; ++i) {
                const DWORD slot = r.at<DWORD>(head->dwRefSlots + 4 * i);
                if (r.at<LONG>(head->dwRefIds + 4 * i) == -1)
                    r.at<LONG>(head->dwRefIds + 4 * i) = slot == STYLEKIND_FILL  ? fill
                                                         : slot == STYLEKIND_PEN ? pen
                                                                                 : -1;
            }
            EXPECT_EQ(transfer->TransferRecord(r.data(), 6, context), S_OK);
        }
        transfer->FreeTransferContext(context);
        transfer->Release();
        views->RedrawAll();
        Settle();
    }
    static test_docs::Record Rect(RECT r, unsigned corner = 1, float ratio = 0)
    {
        test_docs::Record rec =
            test_docs::ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, {{-1, 1}, {-1, 2}});
        test_docs::PutFrame(rec, r.left, r.top, r.right, r.bottom);
        rec.at<DWORD>(offsetof(tagMORRECTRECORD, dwCorner)) = corner;
        rec.at<float>(offsetof(tagMORRECTRECORD, fRatio)) = ratio;
        return rec;
    }
    static test_docs::Record Ellipse(RECT r, float start = 0, float end = 0, LONG arc = 0)
    {
        test_docs::Record rec =
            test_docs::ObjectRecord(OBJREC_ELLIPSE, sizeof(tagMORELLIPSERECORD), 0, {{-1, 1}, {-1, 2}});
        test_docs::PutFrame(rec, r.left, r.top, r.right, r.bottom);
        rec.at<float>(offsetof(tagMORELLIPSERECORD, fStart)) = start;
        rec.at<float>(offsetof(tagMORELLIPSERECORD, fEnd)) = end;
        rec.at<LONG>(offsetof(tagMORELLIPSERECORD, bArc)) = arc;
        return rec;
    }

    // Pixels of the view to document units and back.
    POINT Doc(int x, int y)
    {
        const POINT p{x, y};
        POINT d{};
        mapper->MapPoints(&p, &d, 1, nullptr, nullptr, MAPF_INVERSE);
        return d;
    }
    RECT DocRect(int l, int t, int r, int b)
    {
        const POINT a = Doc(l, t), c = Doc(r, b);
        return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    }
    POINT Pixel(POINT d)
    {
        POINT p{};
        mapper->MapPoints(&d, &p, 1, nullptr, nullptr, 0);
        return p;
    }

    // Keys as the window system delivers them.
    static int QtKey(UINT vk)
    {
        switch (vk) {
        case VK_SHIFT: return Qt::Key_Shift;
        case VK_CONTROL: return Qt::Key_Control;
        case VK_ESCAPE: return Qt::Key_Escape;
        case VK_DELETE: return Qt::Key_Delete;
        case VK_INSERT: return Qt::Key_Insert;
        case VK_LEFT: return Qt::Key_Left;
        case VK_RIGHT: return Qt::Key_Right;
        case VK_UP: return Qt::Key_Up;
        case VK_DOWN: return Qt::Key_Down;
        default: return static_cast<int>(vk);
        }
    }
    Qt::KeyboardModifiers Modifiers() const
    {
        Qt::KeyboardModifiers m;
        for (UINT vk : held) {
            if (vk == VK_SHIFT) m |= Qt::ShiftModifier;
            if (vk == VK_CONTROL) m |= Qt::ControlModifier;
        }
        return m;
    }
    void Key(UINT vk, bool down, const char* text = nullptr)
    {
        if (down)
            held.push_back(vk);
        else
            held.erase(std::remove(held.begin(), held.end(), vk), held.end());
        QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, QtKey(vk), Modifiers(),
                    text ? QString::fromLatin1(text) : QString());
        QCoreApplication::sendEvent(kvWidgetOfWindow(window), &e);
        Pump();
    }
    void ReleaseKeys()
    {
        while (!held.empty()) Key(held.back(), false);
    }
    void Type(UINT vk, const char* text = nullptr)
    {
        Key(vk, true, text);
        Key(vk, false, text);
    }
    void Mouse(UINT message, int x, int y)
    {
        WPARAM flags = message == WM_LBUTTONUP || message == WM_MOUSEMOVE ? 0 : MK_LBUTTON;
        if (message == WM_MOUSEMOVE && pressed) flags |= MK_LBUTTON;
        for (UINT vk : held) {
            if (vk == VK_SHIFT) flags |= MK_SHIFT;
            if (vk == VK_CONTROL) flags |= MK_CONTROL;
        }
        SendMessageA(window, message, flags, MAKELPARAM(x, y));
    }
    void Press(POINT p)
    {
        pressed = true;
        Mouse(WM_LBUTTONDOWN, p.x, p.y);
    }
    void MoveTo(POINT p) { Mouse(WM_MOUSEMOVE, p.x, p.y); }
    void Release(POINT p)
    {
        pressed = false;
        Mouse(WM_LBUTTONUP, p.x, p.y);
        Settle();
    }
    void Drag(POINT from, POINT to)
    {
        Press(from);
        MoveTo(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        MoveTo(to);
        Release(to);
    }
    // The select tool's double click on an object: it is selected and
    // shaping mode starts its edit tool.
    void EnterShaping(POINT p)
    {
        Press(p);
        Release(p);
        Mouse(WM_LBUTTONDBLCLK, p.x, p.y);
        Mouse(WM_LBUTTONUP, p.x, p.y);
        Settle();
    }
    void ViewCommand(int item)
    {
        viewUI->InvokeItem(viewRow, item);
        Settle();
    }
    void DocumentCommand(int item, LONG_PTR value)
    {
        values.values[item] = value;
        ui->InvokeItem(bar, item);
        Settle();
    }
    // A key that is no modifier, as the view's window receives it.
    void PressKey(UINT vk)
    {
        SendMessageA(window, WM_KEYDOWN, vk, 0);
        SendMessageA(window, WM_KEYUP, vk, 0);
        Settle();
    }
    // A command of the view bar or the document bar as the host hands it, for
    // its result.
    HRESULT CommandEvent(IMorTool* tool, IMorUIManager* manager, int row, int item)
    {
        tagEVCOMMANDDATA record{sizeof record, 2, nullptr, view, manager, row, item};
        return tool->OnEvent(nullptr, TOOLEV_COMMAND, &record);
    }
    // A tool event as the host hands it, for its result.
    HRESULT MouseEvent(IMorTool* tool, int event, POINT p)
    {
        tagEVMOUSEDATA record{sizeof(tagEVMOUSEDATA), 1, view, p.x, p.y};
        return tool->OnEvent(nullptr, event, &record);
    }
    // The one selected object's record.
    Record Only()
    {
        const std::vector<Record> all = Selected();
        return all.size() == 1 ? all[0] : Record{};
    }
    void Undo()
    {
        undo->Undo();
        Settle();
    }

    NarrowItems narrow{values};
    EventRecorder recorder;
    IMorSelection* selection = nullptr;
    IMorMapper* mapper = nullptr;
    IMorUIManager* viewUI = nullptr;
    int viewRow = -1;
    std::vector<DWORD> viewStates;
    ItemLog viewValues;
    std::vector<UINT> held;
    bool pressed = false;
};

} // namespace kttest
