// The select tool on a real view of a real document: the one the main tool
// starts at the tail of every document's tool host, driven by mouse and
// key messages through the view's window, with the command bars answered by
// the test. Presses, drags and releases on a page of objects; the shortcuts,
// the view commands and shaping mode; a person's round of edits that the
// undo steps take back exactly.
#include "document_view_fixture.h"
#include "kmf/document/table_data.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/page_guidelines.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/ds_list.h"
#include "ktools/select_tool.h"
#include "lend_class.h"
#include "test_records.h"
#include "win/user_qt.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <typeinfo>

namespace {

using namespace kttest;

ShapeDialogs g_dialogs;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

constexpr int kViewBar = 39;

// Sees every event the host offers it: the commands and the presses other
// tools pass on, and it answers none.
class Recorder final : public IMorTool {
public:
    std::vector<int> events;
    std::vector<int> commands;
    IMorToolHost* host = nullptr;
    BOOL takePresses = FALSE;
    BOOL endsWithTool = FALSE; // leaves the host at event 302, as edit tools do
    int takeCommand = -1;      // a command item answered here, before the main tool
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
        if (event == TOOLEV_INIT) {
            host = reinterpret_cast<IMorToolHost*>(static_cast<tagEVINITTOOLDATA*>(data)->pToolHost);
            return S_OK;
        }
        if (event == TOOLEV_COMMAND) {
            commands.push_back(static_cast<tagEVCOMMANDDATA*>(data)->nItem);
            if (commands.back() == takeCommand) return S_OK;
        }
        if (event == TOOLEV_END_TOOL && endsWithTool && host) host->RemoveToolByKey(this);
        if (event == TOOLEV_PRESS_OFFERED && takePresses) return S_OK;
        return S_FALSE;
    }
    int Count(int event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
};

// The select tool's own state that its header keeps for itself.
struct SelectToolState : CSelectTool {
    static double RotationAngle(const CSelectTool& t) { return t.*(&SelectToolState::m_dRotation); }
    static HCURSOR RotateCursor(const CSelectTool& t) { return t.*(&SelectToolState::m_hRotateCursor); }
    static HCURSOR MirrorCursor(const CSelectTool& t) { return t.*(&SelectToolState::m_hMirrorCursor); }
    static HCURSOR CentreCursor(const CSelectTool& t) { return t.*(&SelectToolState::m_hCentreCursor); }
};

// The tools on the host, in list order.
std::vector<IMorTool*> HostTools(IMorToolHost* host)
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

// The select tool the main tool started on the host. The test's copy of the
// class and the module's are one definition, so the name compares.
CSelectTool* HostSelectTool(IMorToolHost* host)
{
    for (IMorTool* t : HostTools(host))
        if (std::strcmp(typeid(*t).name(), typeid(CSelectTool).name()) == 0) return static_cast<CSelectTool*>(t);
    return nullptr;
}

class SelectTool : public DocumentViewTest {
protected:
    void SetUp() override
    {
        DocumentViewTest::SetUp();
        if (HasFatalFailure()) return;
        g_dialogs.Reset();
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        ASSERT_EQ(view->GetViewUIManager(&viewUI, TRUE), S_OK);
        // The manager keeps the states where the group was given them.
        viewStates.assign(kViewBar, 12);
        if (viewUI->FindGroup(GUID_ViewCommandGroup, &viewRow) != S_OK)
            ASSERT_EQ(viewUI->AddGroup(GUID_ViewCommandGroup, kViewBar, viewStates.data(), 0, &viewRow), S_OK);
        for (int item = 0; item < kViewBar; ++item) viewUI->SetItemHandler(viewRow, item, &viewValues);
        ASSERT_EQ(host->StartTool(&styles, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
        tool = HostSelectTool(host);
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(document->GetSelection(&selection), S_OK);
        ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
        g_dialogs.values[34] = 1000;
        g_dialogs.values[35] = 100;
        g_dialogs.values[36] = 2000;
        g_dialogs.values[37] = 3000;
        Settle();
    }
    // Every item of the document command bar starts enabled and checked (the
    // manager keeps the states in the array it was given).
    void PrepareBar() override { std::fill(states.begin(), states.end(), 12); }
    void TearDown() override
    {
        ReleaseKeys();
        if (mapper) mapper->Release();
        if (selection) selection->Release();
        if (host) host->RemoveToolByKey(&styles);
        if (viewUI) viewUI->Release();
        if (window) SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        DocumentViewTest::TearDown();
    }

    // Objects made as the tools make them: a position record, then each
    // object record, which becomes the selection.
    void Add(const std::vector<test_docs::Record>& records)
    {
        IMorDataTransfer* transfer = nullptr;
        ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
        void* context = nullptr;
        ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
        LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
        transfer->TransferRecord(position, 0, context);
        LONG pen = -1, fill = -1;
        styleTransportSimpleSolidPen(&pen, transfer, context, 0, 0, RGB(0, 0, 0), 0);
        styleTransportSolidFill(&fill, transfer, context, 0, RGB(120, 200, 240), STYLEREC_FILL, FALSE);
        for (test_docs::Record r : records) {
            auto* head = r.head();
            if (head->nRefs == 2) {
                r.at<LONG>(head->dwRefIds) = fill;
                r.at<LONG>(head->dwRefIds + 4) = pen;
            }
            EXPECT_EQ(transfer->TransferRecord(r.data(), 6, context), S_OK);
        }
        transfer->FreeTransferContext(context);
        transfer->Release();
        // A transfer leaves the redrawing to its sender.
        views->RedrawAll();
        Settle();
    }
    // The pixels where window and buffer differ lie on the scale handles of
    // the selection's box, and nowhere else.
    ::testing::AssertionResult OnlyScaleHandlesDiffer()
    {
        const RECT b = Info() ? Info()->rcBounds : RECT{};
        const POINT a = Pixel(POINT{b.left, b.top}), c = Pixel(POINT{b.right, b.bottom});
        const int xs[3] = {int(a.x), int((a.x + c.x) / 2), int(c.x)},
                  ys[3] = {int(a.y), int((a.y + c.y) / 2), int(c.y)};
        for (const QPoint& p : Differences(Screen(), Buffer())) {
            bool near = false;
            for (int x : xs)
                for (int y : ys) near = near || (std::abs(p.x() - x) <= 4 && std::abs(p.y() - y) <= 4);
            if (!near) return ::testing::AssertionFailure() << "a pixel off the handles at " << p.x() << "," << p.y();
        }
        return ::testing::AssertionSuccess();
    }
    static test_docs::Record Rect(RECT r)
    {
        test_docs::Record rec =
            test_docs::ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, {{-1, 1}, {-1, 2}});
        test_docs::PutFrame(rec, r.left, r.top, r.right, r.bottom);
        rec.at<DWORD>(offsetof(tagMORRECTRECORD, dwCorner)) = 1;
        return rec;
    }
    // A table of 2 x 2 cells without styles.
    static test_docs::Record Table(RECT r)
    {
        const DWORD size = tableSizeOfTableData(2, 2);
        test_docs::Record rec = test_docs::ObjectRecord(OBJREC_TABLE | TRANSPORT_BODY_IDS, 68, size, {});
        test_docs::PutFrame(rec, r.left, r.top, r.right, r.bottom);
        auto* block = reinterpret_cast<tagMORTABLEDATA*>(rec.data() + 68);
        tableAlloc_Init(block, 2, 2);
        for (DWORD i = 0; i < 4; ++i) *tableLine(block, i) = {i < 2 ? TABLELINE_ROW : TABLELINE_COLUMN, -1, 1.0f};
        for (DWORD row = 0; row < 2; ++row)
            for (DWORD col = 0; col < 2; ++col) *tableCell(block, row, col) = {0, -1, -1, -1, -1};
        return rec;
    }
    static test_docs::Record Ellipse(RECT r)
    {
        test_docs::Record rec =
            test_docs::ObjectRecord(OBJREC_ELLIPSE, sizeof(tagMORELLIPSERECORD), 0, {{-1, 1}, {-1, 2}});
        test_docs::PutFrame(rec, r.left, r.top, r.right, r.bottom);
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
    LONG Length(int pixels)
    {
        LONG src = pixels, dst = 0;
        mapper->MapLengths(&src, &dst, 1, 3);
        return dst;
    }
    tagMORSELECTIONINFO* Info()
    {
        tagMORSELECTIONINFO* info = nullptr;
        selection->GetInfo(&info);
        return info;
    }
    int SelectedCount()
    {
        tagMORSELECTIONINFO* info = nullptr;
        return selection->GetInfo(&info) == S_OK ? info->nTop : 0;
    }
    // Every object of the page, by its records.
    std::vector<std::string> Page()
    {
        selection->SelectAll(1);
        std::vector<std::string> out;
        for (const Record& r : Selected()) out.emplace_back(r.bytes.begin(), r.bytes.end());
        selection->ClearAll();
        Settle();
        return out;
    }

    // Keys as the window system delivers them: a key event on the view's
    // widget, whose messages the loop then dispatches.
    static int QtKey(UINT vk)
    {
        switch (vk) {
        case VK_SHIFT: return Qt::Key_Shift;
        case VK_CONTROL: return Qt::Key_Control;
        case VK_MENU: return Qt::Key_Alt;
        case VK_ESCAPE: return Qt::Key_Escape;
        case VK_DELETE: return Qt::Key_Delete;
        case VK_LEFT: return Qt::Key_Left;
        case VK_RIGHT: return Qt::Key_Right;
        case VK_UP: return Qt::Key_Up;
        case VK_DOWN: return Qt::Key_Down;
        default: return static_cast<int>(vk); // digits and capitals are Qt's keys too
        }
    }
    Qt::KeyboardModifiers Modifiers() const
    {
        Qt::KeyboardModifiers m;
        for (UINT vk : held) {
            if (vk == VK_SHIFT) m |= Qt::ShiftModifier;
            if (vk == VK_CONTROL) m |= Qt::ControlModifier;
            if (vk == VK_MENU) m |= Qt::AltModifier;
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
    // A shortcut key with its character.
    void Type(UINT vk, const char* text)
    {
        Key(vk, true, text);
        Key(vk, false, text);
    }
    // Mouse messages carry the modifiers held, as the window system's do.
    void Mouse(UINT message, int x, int y)
    {
        WPARAM flags = message == WM_LBUTTONUP ? 0 : MK_LBUTTON;
        for (UINT vk : held) {
            if (vk == VK_SHIFT) flags |= MK_SHIFT;
            if (vk == VK_CONTROL) flags |= MK_CONTROL;
        }
        SendMessageA(window, message, flags, MAKELPARAM(x, y));
    }
    void Press(int x, int y) { Mouse(WM_LBUTTONDOWN, x, y); }
    void MoveTo(int x, int y) { Mouse(WM_MOUSEMOVE, x, y); }
    void Release(int x, int y)
    {
        Mouse(WM_LBUTTONUP, x, y);
        Settle();
    }
    void Click(int x, int y)
    {
        Press(x, y);
        Release(x, y);
    }
    void DragPath(POINT from, POINT to)
    {
        Press(from.x, from.y);
        MoveTo((from.x + to.x) / 2, (from.y + to.y) / 2);
        MoveTo(to.x, to.y);
        Release(to.x, to.y);
    }
    void ViewCommand(int item)
    {
        viewUI->InvokeItem(viewRow, item);
        Settle();
    }

    CSelectTool* tool = nullptr;
    IMorSelection* selection = nullptr;
    IMorMapper* mapper = nullptr;
    IMorUIManager* viewUI = nullptr;
    int viewRow = -1;
    kmftest::ItemValues viewValues;
    std::vector<DWORD> viewStates;
    CurrentStyles styles;
    std::vector<UINT> held;
};

TEST_F(SelectTool, AClickOnTheSelectionTogglesHandlesAndMarksAndWithShiftSelectsAtThePoint)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    ASSERT_EQ(SelectedCount(), 1);
    EXPECT_EQ(tool->HandleMode(), SELMODE_SCALE);
    Click(150, 130);
    EXPECT_EQ(tool->HandleMode(), SELMODE_ROTATE);
    EXPECT_EQ(SelectedCount(), 1);
    Click(120, 115); // away from the rotation centre in the middle
    EXPECT_EQ(tool->HandleMode(), SELMODE_SCALE);
    // Shift: a click selection, which toggles the object out.
    Key(VK_SHIFT, true);
    Click(120, 115);
    Key(VK_SHIFT, false);
    EXPECT_EQ(tool->HandleMode(), SELMODE_SCALE);
    EXPECT_EQ(SelectedCount(), 0);
}

TEST_F(SelectTool, CtrlPressAndReleaseOnTheSelectionDuplicatesItByThePointersOffset)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    const RECT before = Info()->rcBounds;
    Key(VK_CONTROL, true);
    Press(150, 130);
    MoveTo(152, 131);
    Release(152, 131);
    Key(VK_CONTROL, false);
    EXPECT_EQ(UndoName(), "Move");
    EXPECT_EQ(Page().size(), 2u);
    selection->SelectAll(1);
    ASSERT_EQ(SelectedCount(), 2);
    const RECT both = Info()->rcBounds;
    const POINT d{Doc(152, 131).x - Doc(150, 130).x, Doc(152, 131).y - Doc(150, 130).y};
    // The copy lies by the pointer's offset, rounded to the view's step.
    const LONG step = Length(1);
    EXPECT_EQ(both.left, before.left);
    EXPECT_GT(both.right, before.right);
    EXPECT_GT(both.bottom, before.bottom);
    EXPECT_LE(std::abs(both.right - before.right - d.x), step);
    EXPECT_LE(std::abs(both.bottom - before.bottom - d.y), step);
}

TEST_F(SelectTool, DraggingAnUnselectedObjectSelectsItAloneAndMovesIt)
{
    Add({Rect(DocRect(40, 40, 90, 90)), Rect(DocRect(200, 100, 260, 160))});
    ASSERT_EQ(SelectedCount(), 1); // the last one made
    Click(65, 65);                 // selects the first
    ASSERT_EQ(SelectedCount(), 1);
    Click(65, 65); // rotate and skew marks
    ASSERT_EQ(tool->HandleMode(), SELMODE_ROTATE);
    const RECT second = DocRect(200, 100, 260, 160);
    DragPath({230, 130}, {250, 170});
    EXPECT_EQ(tool->HandleMode(), SELMODE_SCALE);
    ASSERT_EQ(SelectedCount(), 1);
    const RECT moved = Info()->rcBounds;
    EXPECT_NE(moved.left, second.left);
    EXPECT_EQ(UndoName(), "Move");
    // The first object stayed where it was.
    Click(65, 65);
    EXPECT_EQ(SelectedCount(), 1);
}

// However many moves a drag makes, the window shows the outlines of its
// last one alone, as the one move straight there draws them; the escape
// leaves the window as it was before the press. The cases: a page of
// objects like the move benchmark's (rectangles, ellipses and closed curves
// over the whole view, whose pixels the moves keep and put back), a rotated
// group of many members, and three objects (drawn again to take them away).
TEST_F(SelectTool, EveryMoveOfADragTakesAwayThePreviousOutlinesExactly)
{
    enum Page { kGrid, kRotatedGroup, kThreeObjects };
    const struct {
        const char* name;
        Page page;
    } cases[] = {{"grid", kGrid}, {"rotated group", kRotatedGroup}, {"three objects", kThreeObjects}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selection->SelectAll(1);
        selection->DeleteObjects();
        std::vector<test_docs::Record> objects;
        POINT grip{};
        if (c.page == kGrid) {
            for (int row = 0; row < 12; ++row)
                for (int column = 0; column < 20; ++column) {
                    const int x = 10 + 19 * column, y = 12 + 23 * row;
                    const RECT r = DocRect(x, y, x + 15, y + 19);
                    if ((row * 20 + column) % 3 == 0) {
                        objects.push_back(Rect(r));
                    } else if ((row * 20 + column) % 3 == 1) {
                        objects.push_back(Ellipse(r));
                    } else {
                        std::vector<POINT> wave;
                        for (int i = 0; i < 12; ++i) {
                            const double a = 2 * std::numbers::pi * i / 12, k = i % 2 ? 0.6 : 1.0;
                            wave.push_back(Doc(int(std::lround(x + 7.5 + k * 7.5 * std::cos(a))),
                                               int(std::lround(y + 9.5 + k * 9.5 * std::sin(a)))));
                        }
                        objects.push_back(test_docs::OutlineRecord({wave}, {true}, {{-1, 1}, {-1, 2}}));
                    }
                }
            grip = POINT{10 + 19 * 10 + 7, 12 + 23 * 6 + 9}; // inside a rectangle
        } else if (c.page == kRotatedGroup) {
            for (int row = 0; row < 15; ++row)
                for (int column = 0; column < 15; ++column) {
                    const int x = 120 + 8 * column, y = 90 + 8 * row;
                    objects.push_back(Rect(DocRect(x, y, x + 8, y + 8)));
                }
            grip = POINT{180, 150};
        } else {
            objects = {Rect(DocRect(40, 40, 90, 90)), Ellipse(DocRect(150, 60, 260, 140)),
                       Rect(DocRect(100, 180, 200, 250))};
            grip = POINT{65, 65};
        }
        Add(objects);
        selection->SelectAll(1);
        if (c.page == kRotatedGroup) {
            ASSERT_EQ(selection->Group(), S_OK);
            const POINT centre = Doc(180, 150);
            tagTRANSFORMMATRIX2D turn{};
            mtMakeRotationMatrix(&turn, nullptr, centre.x, centre.y, 30.0);
            ASSERT_EQ(selection->Transform(&turn), S_OK);
        }
        views->RedrawAll();
        Settle();
        ASSERT_EQ(SelectedCount(), c.page == kRotatedGroup ? 1 : int(objects.size()));
        GdiFlush();
        const QImage rest = Screen();
        const POINT last{grip.x + 23, grip.y + 17};
        auto drag = [&](const std::vector<POINT>& moves) {
            Press(grip.x, grip.y);
            for (const POINT& p : moves) MoveTo(p.x, p.y);
            GdiFlush();
            const QImage shown = Screen();
            EXPECT_EQ(tool->Gesture(), SELGESTURE_MOVE);
            Key(VK_ESCAPE, true);
            Key(VK_ESCAPE, false);
            Release(last.x, last.y);
            GdiFlush();
            EXPECT_TRUE(Differences(Screen(), rest).empty()) << "the escape left the window as it was";
            return shown;
        };
        // The first move starts the gesture, unsnapped; those after it snap.
        const POINT first{grip.x + 20, grip.y + 10};
        const QImage straight = drag({first, last});
        ASSERT_FALSE(Differences(straight, rest).empty()) << "the outlines show";
        // Back and forth, once partly off the window's edge.
        const QImage stepped =
            drag({first, {grip.x + 35, grip.y - 15}, {grip.x - 10, grip.y + 25}, {grip.x + 260, grip.y + 200}, last});
        const std::vector<QPoint> off = Differences(stepped, straight);
        EXPECT_TRUE(off.empty()) << off.size() << " pixels differ, the first at " << off[0].x() << "," << off[0].y();
    }
}

TEST_F(SelectTool, ARubberBandSelectsWhatItHoldsAddsWithShiftAndStartsOverAnObjectWithShiftAndCtrl)
{
    Add({Rect(DocRect(40, 40, 80, 80)), Rect(DocRect(120, 40, 160, 70)), Rect(DocRect(240, 160, 300, 220))});
    selection->ClearAll();
    Settle();
    const QImage before = Screen();
    Press(20, 20);
    MoveTo(100, 60);
    MoveTo(180, 100);
    GdiFlush();
    // The band is on the window only, as a rectangle round press and pointer.
    std::vector<QPoint> band = Differences(Screen(), Buffer());
    ASSERT_FALSE(band.empty());
    QRect box(band.front(), band.front());
    for (const QPoint& p : band) box |= QRect(p, p);
    EXPECT_LE(std::abs(box.left() - 20) + std::abs(box.top() - 20), 2);
    EXPECT_LE(std::abs(box.right() - 180) + std::abs(box.bottom() - 100), 2);
    // Dotted: along its top edge every other pixel or so is left alone.
    const int onTop = int(std::count_if(band.begin(), band.end(), [&](const QPoint& p) { return p.y() == box.top(); }));
    EXPECT_GT(onTop, box.width() / 4);
    EXPECT_LT(onTop, box.width() * 3 / 4);
    Release(180, 100);
    EXPECT_EQ(SelectedCount(), 2);
    EXPECT_TRUE(Differences(Screen(), before).size() > 0); // the selection's marks

    // Shift adds the third.
    Key(VK_SHIFT, true);
    DragPath({220, 140}, {320, 240});
    Key(VK_SHIFT, false);
    EXPECT_EQ(SelectedCount(), 3);

    // Shift and Ctrl: a band even from over an object, without Shift's add
    // once the keys are up at the release.
    Key(VK_SHIFT, true);
    Key(VK_CONTROL, true);
    Press(75, 75);
    MoveTo(100, 50);
    MoveTo(170, 30);
    Key(VK_CONTROL, false);
    Key(VK_SHIFT, false);
    Release(170, 30);
    EXPECT_EQ(SelectedCount(), 1) << "a band from over the first object holds only the second";
}

TEST_F(SelectTool, AClickOnEmptySpaceClearsTheSelectionAndRecentresTheRotationCentreButNotWithShift)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    Key(VK_SHIFT, true);
    Click(30, 250);
    Key(VK_SHIFT, false);
    EXPECT_EQ(SelectedCount(), 1);
    const RECT b = Info()->rcBounds;
    Click(30, 250);
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(tool->RotationCentre().x, b.left + (b.right - b.left) / 2);
    EXPECT_EQ(tool->RotationCentre().y, b.top + (b.bottom - b.top) / 2);
}

TEST_F(SelectTool, AMoveSnapsTheNearerCatchingCornerOfTheMovedBoxToTheGrid)
{
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(document->GetVirtualLayers(&layers), S_OK);
    tagDOCUMENTSETTINGS s{};
    s.cbSize = sizeof s;
    ASSERT_EQ(layers->GetSettings(&s), S_OK);
    const LONG step = Length(20);
    s.dwGrid |= 0x4 | 0x8;
    s.nGridStepX = s.nGridStepY = step;
    ASSERT_EQ(layers->SetSettings(&s), S_OK);
    layers->Release();
    Add({Rect(DocRect(103, 107, 171, 149))});
    const RECT b = Info()->rcBounds;
    IMorMapper* drag = nullptr;
    ASSERT_EQ(view->CreateViewMapper(&drag, TRUE), S_OK);
    POINT origin{};
    drag->GetOrigin(&origin);
    drag->Release();
    DragPath({130, 130}, {163, 141});
    const RECT m = Info()->rcBounds;
    ASSERT_NE(m.left, b.left);
    auto onGrid = [&](LONG v, LONG base) { return ((v - base) % step + step) % step == 0; };
    EXPECT_TRUE(onGrid(m.left, origin.x) || onGrid(m.right, origin.x)) << m.left << " " << m.right;
    EXPECT_TRUE(onGrid(m.top, origin.y) || onGrid(m.bottom, origin.y)) << m.top << " " << m.bottom;
    // The size is kept: a move.
    EXPECT_EQ(m.right - m.left, b.right - b.left);
    EXPECT_EQ(m.bottom - m.top, b.bottom - b.top);
}

TEST_F(SelectTool, AMoveSnapsTheNearerEdgeOfTheMovedBoxToAGuidelinePerAxis)
{
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(document->GetVirtualLayers(&layers), S_OK);
    tagDOCUMENTSETTINGS s{};
    s.cbSize = sizeof s;
    ASSERT_EQ(layers->GetSettings(&s), S_OK);
    s.dwDisplay |= DOCDISP_GUIDES_SHOWN | DOCDISP_GUIDES_SNAP;
    s.dwGrid &= ~DWORD(0x4 | 0x8);
    s.nSnapRange = 6;
    ASSERT_EQ(layers->SetSettings(&s), S_OK);
    layers->Release();
    // Two upright guidelines and one across, in the page's own list.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(document->GetPageGuidelines(&unknown), S_OK);
    IMorPageGuidelines* guides = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IMorPageGuidelines, reinterpret_cast<void**>(&guides)), S_OK);
    unknown->Release();
    tagMORGUIDECURSOR* cursor = nullptr;
    ASSERT_EQ(guides->OpenPage(1, &cursor), S_OK);
    const LONG left = Doc(133, 0).x, right = Doc(200, 0).x, across = Doc(0, 200).y;
    CStdNode* node = nullptr;
    ASSERT_EQ(guides->Add(cursor, 0, left, &node), S_OK);
    ASSERT_EQ(guides->Add(cursor, 0, right, &node), S_OK);
    ASSERT_EQ(guides->Add(cursor, 1, across, &node), S_OK);
    guides->ClosePage(cursor);
    guides->Release();

    Add({Rect(DocRect(103, 107, 171, 149))});
    const RECT b = Info()->rcBounds;
    // Moved by 31 and 50 pixels: the left side ends a pixel from the first
    // upright, the right side two from the second, the bottom one above the
    // one across.
    DragPath({130, 130}, {161, 180});
    const RECT m = Info()->rcBounds;
    EXPECT_EQ(m.left, left);
    EXPECT_EQ(m.bottom, across);
    EXPECT_EQ(m.right - m.left, b.right - b.left);
    EXPECT_EQ(m.bottom - m.top, b.bottom - b.top);
}

TEST_F(SelectTool, AMoveThatMapsToTheSamePointDrawsNothingAndEscapeAppliesNothing)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    const RECT b = Info()->rcBounds;
    const std::string undoBefore = UndoName();
    Press(150, 130);
    MoveTo(170, 140);
    GdiFlush();
    const QImage moved = Screen();
    // Within the same pixel the mapped point stays: no event handled, nothing drawn.
    tagEVMOUSEDATA same{sizeof(tagEVMOUSEDATA), 1, view, 170, 140};
    EXPECT_EQ(tool->OnEvent(nullptr, TOOLEV_MOUSEMOVE, &same), S_FALSE);
    GdiFlush();
    EXPECT_TRUE(Differences(moved, Screen()).empty());
    // The main tool shows the drag's end on the status line; the test takes
    // the item over to see it.
    ui->SetItemHandler(bar, 113, &values);
    values.values.erase(113);
    Key(VK_ESCAPE, true);
    Key(VK_ESCAPE, false);
    Mouse(WM_LBUTTONUP, 170, 140);
    Settle();
    EXPECT_EQ(values.values[113], 1);
    EXPECT_EQ(Info()->rcBounds.left, b.left);
    EXPECT_EQ(UndoName(), undoBefore) << "nothing was applied";
    EXPECT_TRUE(OnlyScaleHandlesDiffer());
}

TEST_F(SelectTool, ScalingNeverCopiesButRotationCopiesWhenDuplicateModeIsOn)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    ui->SetItemState(bar, 108, 13, 0);
    // The bottom-right scale handle (5) dragged out.
    const RECT b = Info()->rcBounds;
    const POINT corner = Pixel(POINT{b.right, b.bottom});
    DragPath(corner, {corner.x + 30, corner.y + 18});
    EXPECT_EQ(UndoName(), "Size");
    EXPECT_EQ(Page().size(), 1u);
    // Shift on a corner handle rotates.
    selection->SelectAll(1);
    Settle();
    const RECT s = Info()->rcBounds;
    const POINT top = Pixel(POINT{s.right, s.top});
    Key(VK_SHIFT, true);
    Press(top.x, top.y);
    Key(VK_SHIFT, false);
    MoveTo(top.x + 10, top.y + 20);
    MoveTo(top.x + 20, top.y + 40);
    Release(top.x + 20, top.y + 40);
    EXPECT_EQ(UndoName(), "Rotate");
    EXPECT_EQ(Page().size(), 2u);
}

TEST_F(SelectTool, TheCursorTellsWhatAPressWouldStartAndWhatTheDragIsDoing)
{
    ASSERT_NE(SelectToolState::RotateCursor(*tool), nullptr);
    ASSERT_NE(SelectToolState::MirrorCursor(*tool), nullptr);
    ASSERT_NE(SelectToolState::CentreCursor(*tool), nullptr);
    Add({Rect(DocRect(100, 100, 200, 160))});
    const RECT b = Info()->rcBounds;
    const POINT a = Pixel(POINT{b.left, b.top}), c = Pixel(POINT{b.right, b.bottom});
    const int mx = int((a.x + c.x) / 2), my = int((a.y + c.y) / 2);
    // The window system asks for a cursor wherever the pointer is.
    auto cursorAt = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        SetCursorPos(p.x, p.y);
        SetCursor(nullptr);
        SendMessageA(window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    const HCURSOR nwse = LoadCursorA(nullptr, IDC_SIZENWSE), ns = LoadCursorA(nullptr, IDC_SIZENS),
                  nesw = LoadCursorA(nullptr, IDC_SIZENESW), we = LoadCursorA(nullptr, IDC_SIZEWE);
    // Scale handles: the system's sizing arrows along each handle's axis.
    EXPECT_EQ(cursorAt(a.x, a.y), nwse);
    EXPECT_EQ(cursorAt(mx, a.y), ns);
    EXPECT_EQ(cursorAt(c.x, a.y), nesw);
    EXPECT_EQ(cursorAt(c.x, my), we);
    EXPECT_EQ(cursorAt(c.x, c.y), nwse);
    EXPECT_EQ(cursorAt(a.x, c.y), nesw);
    // With Shift the handles rotate and skew; the tracker learns of the
    // key from the mouse as well.
    Key(VK_SHIFT, true);
    SendMessageA(window, WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(a.x, a.y));
    EXPECT_EQ(cursorAt(a.x, a.y), SelectToolState::RotateCursor(*tool));
    EXPECT_EQ(cursorAt(mx, a.y), we);
    EXPECT_EQ(cursorAt(c.x, my), ns);
    Key(VK_SHIFT, false);
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(a.x, a.y));

    // Rotate and skew marks after a click on the selection, outside its
    // box; the centre mark in the middle.
    Click(mx, my);
    ASSERT_EQ(tool->HandleMode(), SELMODE_ROTATE);
    EXPECT_EQ(cursorAt(a.x - 8, a.y - 8), SelectToolState::RotateCursor(*tool));
    EXPECT_EQ(cursorAt(mx, c.y + 10), we);
    EXPECT_EQ(cursorAt(c.x + 10, my), ns);
    const POINT centre = Pixel(tool->RotationCentre());
    EXPECT_EQ(cursorAt(centre.x, centre.y), SelectToolState::CentreCursor(*tool));
    // While rotating the cursor stays the rotation's.
    Press(c.x + 8, c.y + 8);
    MoveTo(c.x + 18, c.y - 12);
    MoveTo(c.x + 28, c.y - 32);
    ASSERT_EQ(tool->Gesture(), SELGESTURE_ROTATE);
    EXPECT_EQ(cursorAt(c.x + 28, c.y - 32), SelectToolState::RotateCursor(*tool));
    Release(c.x + 28, c.y - 32);
    EXPECT_EQ(UndoName(), "Rotate");

    // A move drag, from beside the centre mark, shows the four-way arrow.
    const int px = int(centre.x) + 15, py = int(centre.y);
    Press(px, py);
    MoveTo(px + 10, py + 5);
    MoveTo(px + 20, py + 10);
    ASSERT_EQ(tool->Gesture(), SELGESTURE_MOVE);
    EXPECT_EQ(cursorAt(px + 20, py + 10), LoadCursorA(nullptr, IDC_SIZEALL));
    Release(px + 20, py + 10);
    EXPECT_EQ(UndoName(), "Move");

    // Mirror by a line, once armed, anywhere in the view.
    ViewCommand(5);
    EXPECT_EQ(cursorAt(30, 250), SelectToolState::MirrorCursor(*tool));
    ViewCommand(5);
}

TEST_F(SelectTool, DraggingAnEndOfASelectedLineMovesThatEndAloneAndCtrlTurnsItIn15DegreeSteps)
{
    const POINT from = Doc(100, 100), to = Doc(200, 150);
    Add({test_docs::OutlineRecord(std::vector<POINT>{from, to}, {{-1, 1}, {-1, 2}})});
    ASSERT_TRUE(Info()->bLinePointsValid);
    const LONG slack = Length(1);
    auto near = [&](POINT a, POINT b) { return std::abs(a.x - b.x) <= slack && std::abs(a.y - b.y) <= slack; };
    ASSERT_TRUE(near(Info()->ptLine[0], from));
    // The first end to another place; the second stays.
    Press(100, 100);
    ASSERT_EQ(tool->Gesture(), SELGESTURE_LINE_END1_PRESSED);
    MoveTo(90, 120);
    MoveTo(80, 140);
    EXPECT_EQ(tool->Gesture(), SELGESTURE_LINE_END1);
    Release(80, 140);
    EXPECT_EQ(UndoName(), "Move Line");
    ASSERT_TRUE(Info()->bLinePointsValid);
    EXPECT_TRUE(near(Info()->ptLine[0], Doc(80, 140))) << Info()->ptLine[0].x << "," << Info()->ptLine[0].y;
    EXPECT_TRUE(near(Info()->ptLine[1], to));
    // The second end with Ctrl: the line's angle in whole steps of 15
    // degrees about the first end.
    Key(VK_CONTROL, true);
    Press(200, 150);
    ASSERT_EQ(tool->Gesture(), SELGESTURE_LINE_END2_PRESSED);
    MoveTo(220, 130);
    MoveTo(240, 110); // about 10.6 degrees up
    Release(240, 110);
    Key(VK_CONTROL, false);
    EXPECT_EQ(UndoName(), "Move Line");
    const POINT a = Info()->ptLine[0], b = Info()->ptLine[1];
    const double angle = std::atan2(double(b.y - a.y), double(b.x - a.x)) * 180 / M_PI;
    const double steps = angle / 15;
    EXPECT_NEAR(steps, std::round(steps), 0.02) << angle;
    EXPECT_NE(std::round(steps), 0) << angle;
}

TEST_F(SelectTool, AnEnvelopeCornerDragDistortsTheSelectionAndTheCornersStayWhereTheyWereLeft)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    const RECT b = Info()->rcBounds;
    const POINT a = Pixel(POINT{b.left, b.top}), c = Pixel(POINT{b.right, b.bottom});
    ViewCommand(6);
    ASSERT_EQ(tool->HandleMode(), SELMODE_ENVELOPE);
    EXPECT_EQ(viewStates[6] & 1, 1u) << "the view item is checked";
    // The top right corner up and out.
    Press(c.x, a.y);
    ASSERT_EQ(tool->Gesture(), SELGESTURE_CORNER_PRESSED);
    MoveTo(c.x + 15, a.y - 10);
    MoveTo(c.x + 30, a.y - 20);
    EXPECT_EQ(tool->Gesture(), SELGESTURE_CORNER);
    Release(c.x + 30, a.y - 20);
    EXPECT_EQ(UndoName(), "Perspective");
    const RECT m = Info()->rcBounds;
    const LONG slack = Length(2);
    const POINT corner = Doc(c.x + 30, a.y - 20);
    EXPECT_LE(std::abs(m.right - corner.x), slack);
    EXPECT_LE(std::abs(m.top - corner.y), slack);
    EXPECT_LE(std::abs(m.left - b.left), slack);
    EXPECT_LE(std::abs(m.bottom - b.bottom), slack);
    // Still distorting, from the corner where it was left.
    ASSERT_EQ(tool->HandleMode(), SELMODE_ENVELOPE);
    Press(c.x + 30, a.y - 20);
    EXPECT_EQ(tool->Gesture(), SELGESTURE_CORNER_PRESSED);
    Release(c.x + 30, a.y - 20);
    // The command again leaves the envelope.
    ViewCommand(6);
    EXPECT_EQ(tool->HandleMode(), SELMODE_SCALE);
    EXPECT_EQ(viewStates[6] & 1, 0u);
}

// ---- keys and commands ---------------------------------------------------------------------------

TEST_F(SelectTool, ShortcutKeysInvokeTheirItemsButNotWithAModifierHeldNorWhileCaptured)
{
    Recorder recorder;
    // Ahead of the main tool, which answers the toolbox items.
    ASSERT_EQ(host->StartTool(&recorder, nullptr, nullptr, nullptr, TRUE, nullptr), S_OK);
    // '3' starts the tool of the current curve entry: the freehand one gives
    // the modifier keys no command of its own (the curve tool's Ctrl toggles
    // its angle snap).
    values.values[4] = 4;
    // The import item would open the file dialog; only its routing counts here.
    recorder.takeCommand = 7;
    struct Case {
        UINT vk;
        const char* text;
        int item;
    } cases[] = {{'1', "1", 2}, {'2', "2", 3}, {'6', "6", 8}, {'7', "7", 7}, {'3', "3", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        recorder.commands.clear();
        Type(c.vk, c.text);
        EXPECT_NE(std::find(recorder.commands.begin(), recorder.commands.end(), c.item), recorder.commands.end());
        for (UINT modifier : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
            recorder.commands.clear();
            Key(modifier, true);
            Type(c.vk, c.text);
            Key(modifier, false);
            EXPECT_TRUE(recorder.commands.empty()) << modifier;
        }
        // Nor while the mouse is captured.
        recorder.commands.clear();
        SetCapture(window);
        Type(c.vk, c.text);
        ReleaseCapture();
        EXPECT_TRUE(recorder.commands.empty());
    }
    // '3' again while toolbox item 4 is current moves its entry on.
    values.values[0] = 4;
    values.values[4] = 4;
    Type('3', "3");
    EXPECT_EQ(values.values[4], 0);
    Type('3', "3");
    EXPECT_EQ(values.values[4], 1);
    host->RemoveToolByKey(&recorder);
}

TEST_F(SelectTool, LTwiceHidesThenShowsTheGuidelinesAndGToggleTheGrid)
{
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(document->GetVirtualLayers(&layers), S_OK);
    const int code = LAYERPARAM_VISIBLE;
    auto visible = [&](int layer) {
        LONG_PTR v = -7;
        layers->LayerParams(FALSE, layer, &code, &v, 1);
        return v;
    };
    LONG_PTR on = 1;
    layers->LayerParams(TRUE, -2, &code, &on, 1);
    layers->LayerParams(TRUE, -1, &code, &on, 1);
    ASSERT_NE(visible(-2), 0);
    Type('L', "l");
    EXPECT_EQ(visible(-2), 0);
    Type('L', "l");
    EXPECT_NE(visible(-2), 0);
    Type('G', "g");
    EXPECT_EQ(visible(-1), 0);
    Type('G', "g");
    EXPECT_NE(visible(-1), 0);
    layers->Release();
}

TEST_F(SelectTool, ViewCommandsActOnTheSelection)
{
    Add({Rect(DocRect(40, 40, 100, 80)), Ellipse(DocRect(150, 60, 230, 150))});
    selection->SelectAll(1);
    Settle();
    const RECT all = Info()->rcBounds;
    ViewCommand(3); // upside down about the middle
    EXPECT_EQ(UndoName(), "Mirror");
    EXPECT_LE(std::abs(Info()->rcBounds.top - all.top), 1);
    EXPECT_LE(std::abs(Info()->rcBounds.bottom - all.bottom), 1);
    ViewCommand(12);
    EXPECT_EQ(SelectedCount(), 1) << "one group";
    EXPECT_EQ(Info()->nGroups, 1);
    ViewCommand(13);
    EXPECT_EQ(SelectedCount(), 2);
    EXPECT_EQ(Info()->nGroups, 0);
    ViewCommand(21);
    EXPECT_EQ(SelectedCount(), 0);
    ViewCommand(15);
    EXPECT_EQ(SelectedCount(), 2);
    ViewCommand(14); // duplicate by the settings' offset
    EXPECT_EQ(SelectedCount(), 2);
    EXPECT_LE(std::abs(Info()->rcBounds.left - (all.left + 2000)), 1);
    EXPECT_LE(std::abs(Info()->rcBounds.top - (all.top + 3000)), 1);
    ViewCommand(16); // invert: the originals
    EXPECT_EQ(Info()->rcBounds.left, all.left);
    ViewCommand(17);
    EXPECT_EQ(UndoName(), "Delete");
    EXPECT_EQ(Page().size(), 2u);
}

TEST_F(SelectTool, TheOrderCommandsMirrorSidewaysCurvesCombineAndBlendActOnTheSelection)
{
    Add({Rect(DocRect(40, 40, 100, 80)), Ellipse(DocRect(150, 60, 230, 150))});
    auto kinds = [&] {
        std::vector<DWORD> out;
        for (const std::string& r : Page())
            out.push_back(reinterpret_cast<const tagMORTRANSPORTHEADER*>(r.data())->dwKind & 0xFFFF);
        return out;
    };
    const std::vector<DWORD> first = kinds();
    ASSERT_EQ(first.size(), 2u);
    const DWORD rect = first[0], ellipse = first[1];
    ASSERT_NE(rect, ellipse);
    // The rectangle alone: to the front and back again, one step each way.
    Click(70, 60);
    ASSERT_EQ(SelectedCount(), 1);
    ViewCommand(8);
    EXPECT_EQ(kinds(), (std::vector<DWORD>{ellipse, rect}));
    Click(70, 60);
    ViewCommand(11);
    EXPECT_EQ(kinds(), (std::vector<DWORD>{rect, ellipse}));
    Click(70, 60);
    ViewCommand(9);
    EXPECT_EQ(kinds(), (std::vector<DWORD>{ellipse, rect}));
    Click(70, 60);
    ViewCommand(10);
    EXPECT_EQ(kinds(), (std::vector<DWORD>{rect, ellipse}));

    // Sideways about the middle: the sides stay where they were.
    selection->SelectAll(1);
    Settle();
    const RECT all = Info()->rcBounds;
    ViewCommand(4);
    EXPECT_EQ(UndoName(), "Mirror");
    EXPECT_LE(std::abs(Info()->rcBounds.left - all.left), 1);
    EXPECT_LE(std::abs(Info()->rcBounds.right - all.right), 1);

    // The ellipse, now on the left, becomes a curve.
    selection->ClearAll();
    Click(80, 105);
    ASSERT_EQ(SelectedCount(), 1);
    ViewCommand(22);
    const std::vector<DWORD> curved = kinds();
    ASSERT_EQ(curved.size(), 2u);
    EXPECT_EQ(curved[0], rect);
    EXPECT_EQ(curved[1], DWORD(OBJREC_OUTLINE));

    // Combined into one, taken apart again.
    selection->SelectAll(1);
    Settle();
    ViewCommand(29);
    EXPECT_EQ(Page().size(), 1u);
    selection->SelectAll(1);
    Settle();
    ViewCommand(30);
    EXPECT_EQ(Page().size(), 2u);

    // A blend of the two in the document bar's steps, taken apart again.
    values.values[120] = 4;
    selection->SelectAll(1);
    Settle();
    ViewCommand(33);
    EXPECT_EQ(kinds(), (std::vector<DWORD>{DWORD(OBJREC_BLEND)}));
    selection->SelectAll(1);
    Settle();
    ViewCommand(34);
    EXPECT_EQ(Page().size(), 2u);
}

TEST_F(SelectTool, LockedObjectsAreNotSelectedUntilUnlockedAndTheLayerCommandsSelectTheActiveLayer)
{
    Add({Rect(DocRect(40, 40, 100, 80)), Ellipse(DocRect(150, 60, 230, 150))});
    selection->ClearAll();
    Click(70, 60);
    ASSERT_EQ(SelectedCount(), 1);
    ViewCommand(18); // the locked rectangle leaves the selection
    EXPECT_EQ(SelectedCount(), 0);
    Click(70, 60);
    EXPECT_EQ(SelectedCount(), 0);
    ViewCommand(15);
    EXPECT_EQ(SelectedCount(), 1) << "the ellipse alone";
    ViewCommand(19);
    ViewCommand(15);
    EXPECT_EQ(SelectedCount(), 2);
    ViewCommand(21);
    ViewCommand(23);
    EXPECT_EQ(SelectedCount(), 2);
    ViewCommand(24);
    EXPECT_EQ(SelectedCount(), 0);
    ViewCommand(25);
    EXPECT_EQ(SelectedCount(), 2);
}

TEST_F(SelectTool, AFillFromTheGalleryIsOneNamedStep)
{
    Add({Rect(DocRect(40, 40, 100, 80))});
    const std::vector<Record> before = Selected();
    ui->InvokeItem(bar, 114);
    Settle();
    EXPECT_EQ(UndoName(), "Fill Style");
    const std::vector<Record> after = Selected();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].bytes, before[0].bytes);
    EXPECT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Selected()[0].bytes, before[0].bytes);
}

TEST_F(SelectTool, WeldAndIntersectMakeOneObjectOfTwoAsOneNamedStepEach)
{
    Add({Rect(DocRect(100, 100, 200, 160)), Rect(DocRect(150, 130, 250, 200))});
    selection->SelectAll(1);
    Settle();
    const RECT all = Info()->rcBounds;
    const std::vector<std::string> before = Page();
    auto bounds = [&] {
        selection->SelectAll(1);
        Settle();
        return Info()->rcBounds;
    };
    const LONG slack = Length(1);
    auto same = [&](const RECT& a, const RECT& b) {
        return std::abs(a.left - b.left) <= slack && std::abs(a.top - b.top) <= slack &&
               std::abs(a.right - b.right) <= slack && std::abs(a.bottom - b.bottom) <= slack;
    };
    bounds();
    ui->InvokeItem(bar, 124);
    Settle();
    EXPECT_EQ(UndoName(), "Weld");
    EXPECT_EQ(Page().size(), 1u);
    EXPECT_TRUE(same(bounds(), all)) << "the union's box";
    EXPECT_EQ(undo->Undo(), S_OK);
    Settle();
    EXPECT_EQ(Page(), before);

    bounds();
    ui->InvokeItem(bar, 125);
    Settle();
    EXPECT_EQ(UndoName(), "Intersect");
    EXPECT_EQ(Page().size(), 1u);
    EXPECT_TRUE(same(bounds(), DocRect(150, 130, 200, 160))) << "the overlap's box";
}

TEST_F(SelectTool, APenFromTheGalleryIsItsOwnNamedStepAndAKindNobodyAnswersChangesNothing)
{
    Add({Rect(DocRect(40, 40, 100, 80))});
    const std::vector<Record> before = Selected();
    ui->InvokeItem(bar, 115);
    Settle();
    EXPECT_EQ(UndoName(), "Pen Style");
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_NE(Selected()[0].bytes, before[0].bytes);
    EXPECT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Selected()[0].bytes, before[0].bytes);
    // The application's current shadow and transparency: none here.
    for (int item : {116, 117}) {
        ui->InvokeItem(bar, item);
        Settle();
        EXPECT_EQ(Selected()[0].bytes, before[0].bytes) << item;
    }
}

TEST_F(SelectTool, TheArrowKeysNudgeBySettingsStepsAndDeleteRemoves)
{
    Add({Rect(DocRect(40, 40, 100, 80))});
    const RECT b = Info()->rcBounds;
    Key(VK_RIGHT, true);
    Key(VK_RIGHT, false);
    EXPECT_EQ(Info()->rcBounds.left, b.left + 1000);
    Key(VK_CONTROL, true);
    Key(VK_UP, true);
    Key(VK_UP, false);
    Key(VK_CONTROL, false);
    EXPECT_EQ(Info()->rcBounds.top, b.top - 100);
    EXPECT_EQ(UndoName(), "Transformation");
    Key(VK_DELETE, true);
    Key(VK_DELETE, false);
    Settle();
    EXPECT_EQ(UndoName(), "Delete");
    EXPECT_TRUE(Page().empty());
}

// ---- shaping mode --------------------------------------------------------------------------------

TEST_F(SelectTool, ShapingModeStartsTheObjectsEditToolBehindTheAddInsTools)
{
    static KmfMemberFactory<Recorder> factory;
    ASSERT_TRUE(KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_CRectEditTool, &factory));
    Recorder& edit = factory.object;
    edit.endsWithTool = TRUE;
    Add({Rect(DocRect(100, 100, 200, 160)), Ellipse(DocRect(220, 100, 300, 160))});
    selection->SelectAll(1);
    Settle();

    // Document item 3: several objects are let go, and the ellipse... none
    // is left, so the application hears item 3 with 0.
    values.values[3] = 77;
    ui->InvokeItem(bar, 3);
    Settle();
    EXPECT_EQ(tool->HandleMode(), SELMODE_SHAPING);
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(values.values[3], 0);
    ui->InvokeItem(bar, 2);
    EXPECT_EQ(tool->HandleMode(), SELMODE_SCALE);

    // A double click on the rectangle: its edit tool runs ahead of the
    // select tool.
    Click(150, 130);
    Mouse(WM_LBUTTONDBLCLK, 150, 130);
    Mouse(WM_LBUTTONUP, 150, 130);
    Settle();
    EXPECT_EQ(tool->HandleMode(), SELMODE_SHAPING);
    ASSERT_EQ(edit.Count(TOOLEV_INIT), 1);
    const std::vector<IMorTool*> tools = HostTools(host);
    const auto editAt = std::find(tools.begin(), tools.end(), static_cast<IMorTool*>(&edit));
    const auto selectAt = std::find(tools.begin(), tools.end(), static_cast<IMorTool*>(tool));
    ASSERT_NE(editAt, tools.end());
    ASSERT_NE(selectAt, tools.end());
    EXPECT_LT(editAt, selectAt);

    // Undo begins: the edit tool ends; undo done: it starts again.
    int ends = edit.Count(TOOLEV_END_TOOL);
    host->SendEvent(nullptr, 413, nullptr);
    EXPECT_EQ(edit.Count(TOOLEV_END_TOOL), ends + 1);
    host->SendEvent(nullptr, 414, nullptr);
    EXPECT_EQ(edit.Count(TOOLEV_INIT), 2);

    // '1' leaves shaping mode, '2' enters it again.
    Type('1', "1");
    EXPECT_EQ(tool->HandleMode(), SELMODE_SCALE);
    Type('2', "2");
    EXPECT_EQ(tool->HandleMode(), SELMODE_SHAPING);
    EXPECT_EQ(edit.Count(TOOLEV_INIT), 3);
    ends = edit.Count(TOOLEV_END_TOOL);
    ui->InvokeItem(bar, 2);
    EXPECT_EQ(tool->HandleMode(), SELMODE_SCALE);
    host->SendEvent(nullptr, TOOLEV_END_TOOL, nullptr);
    KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_CRectEditTool);
}

// A class whose objects cannot be made.
class UnservedFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = (iid == IID_IUnknown || iid == IID_IClassFactory) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** out) override
    {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST_F(SelectTool, AnEditToolThatIsNotServedLeavesShapingModeWithoutOne)
{
    static UnservedFactory unserved;
    ASSERT_TRUE(KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_CTableEditTool, &unserved));
    Recorder recorder;
    ASSERT_EQ(host->StartTool(&recorder, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
    Add({Table(DocRect(100, 100, 200, 160))});
    values.values[3] = 77;
    ui->InvokeItem(bar, 3);
    Settle();
    // The table names its edit tool, whose class cannot be had: the start
    // fails, the mode stays and the application hears nothing.
    EXPECT_EQ(tool->HandleMode(), SELMODE_SHAPING);
    EXPECT_EQ(values.values[3], 77);
    EXPECT_EQ(SelectedCount(), 1);
    EXPECT_EQ(recorder.Count(TOOLEV_END_TOOL), 1) << "the running tool was ended first";
    host->RemoveToolByKey(&recorder);
    KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_CTableEditTool);
}

TEST_F(SelectTool, TheTrimTakesTheCuttersFirstThenTrimsWithThem)
{
    Add({Rect(DocRect(60, 60, 160, 160))});
    g_dialogs.values[50] = 0;
    ui->InvokeItem(bar, 126);
    Settle();
    EXPECT_EQ(UndoName(), "Delete Trim Cutters");
    EXPECT_TRUE(Page().empty());
    DWORD state = 0;
    ui->GetItemState(bar, 127, &state);
    EXPECT_TRUE(state & 4);
    // Two objects to trim: the bar offers the trim for a selection it could
    // weld.
    Add({Rect(DocRect(100, 100, 220, 200)), Rect(DocRect(140, 40, 260, 120))});
    selection->SelectAll(1);
    Settle();
    ui->InvokeItem(bar, 128);
    Settle();
    EXPECT_EQ(UndoName(), "Trim");
    ui->GetItemState(bar, 127, &state);
    EXPECT_FALSE(state & 4);
    const std::vector<std::string> page = Page();
    ASSERT_EQ(page.size(), 2u);
    // Cut by the cutter, the rectangles became curves.
    for (const std::string& r : page)
        EXPECT_EQ(reinterpret_cast<const tagMORTRANSPORTHEADER*>(r.data())->dwKind & 0xFFFF, 54u);
}

// ---- a person's round -----------------------------------------------------------------------------

// The selection's marks as the window shows them over the buffer: every
// pixel where the two differ lies on or around the selection's box, but for
// those where they differ at rest (the grid, which the view draws on the
// window).
::testing::AssertionResult MarksOnlyDiffer(const QImage& screen, const QImage& buffer, QRect box,
                                           const std::set<std::pair<int, int>>& atRest)
{
    const QRect around = box.adjusted(-15, -15, 15, 15);
    size_t off = 0;
    QPoint first;
    for (const QPoint& p : Differences(screen, buffer))
        if (!around.contains(p) && !atRest.count({p.x(), p.y()}) && off++ == 0) first = p;
    if (off == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << off << " pixels off the selection, the first at " << first.x() << ","
                                         << first.y();
}

TEST_F(SelectTool, APersonsRoundOnAPageOfFiftyObjectsIsTakenBackExactlyByItsUndoSteps)
{
    std::vector<test_docs::Record> objects;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 10; ++column) {
            const RECT r = DocRect(14 + 38 * column, 22 + 55 * row, 38 + 38 * column, 54 + 55 * row);
            objects.push_back((row + column) % 2 ? Ellipse(r) : Rect(r));
        }
    Add(objects);
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(document->GetVirtualLayers(&layers), S_OK);
    tagDOCUMENTSETTINGS settings{};
    settings.cbSize = sizeof settings;
    ASSERT_EQ(layers->GetSettings(&settings), S_OK);
    const LONG step = Length(10);
    settings.dwGrid |= 0x4 | 0x8;
    settings.nGridStepX = settings.nGridStepY = step;
    ASSERT_EQ(layers->SetSettings(&settings), S_OK);
    layers->Release();
    selection->ClearAll();
    views->RedrawAll();
    Settle();
    const std::vector<std::string> first = Page();
    ASSERT_EQ(first.size(), 50u);
    std::set<std::pair<int, int>> atRest;
    for (const QPoint& p : Differences(Screen(), Buffer())) atRest.insert({p.x(), p.y()});
    auto box = [&] {
        const RECT b = Info()->rcBounds;
        const POINT a = Pixel(POINT{b.left, b.top}), c = Pixel(POINT{b.right, b.bottom});
        return QRect(QPoint(a.x, a.y), QPoint(c.x, c.y)).normalized();
    };
    std::vector<std::string> steps;
    auto released = [&](const char* name) {
        Settle();
        SCOPED_TRACE(name);
        EXPECT_EQ(UndoName(), name);
        steps.push_back(name);
        EXPECT_TRUE(MarksOnlyDiffer(Screen(), Buffer(), box(), atRest));
    };

    // A rubber band round six objects: their scale handles.
    DragPath({44, 70}, {160, 190});
    ASSERT_EQ(SelectedCount(), 6);
    EXPECT_TRUE(MarksOnlyDiffer(Screen(), Buffer(), box(), atRest));
    EXPECT_GT(Differences(Screen(), Buffer()).size(), atRest.size()) << "the handles are on the window";
    Screen().save(ScreenshotDir() + QStringLiteral("/select_marks.png"));

    // Moved by its first object, snapped to the grid: mid-drag the outlines
    // are on the window only.
    const QImage before = Buffer();
    const RECT start = Info()->rcBounds;
    const QRect b0 = box();
    const QPoint grip(b0.left() + 12, b0.top() + 15);
    Press(grip.x(), grip.y());
    MoveTo(grip.x() + 20, grip.y() + 10);
    MoveTo(grip.x() + 43, grip.y() + 27);
    GdiFlush();
    const QImage dragging = Screen();
    dragging.save(ScreenshotDir() + QStringLiteral("/select_move_feedback.png"));
    EXPECT_TRUE(Differences(Buffer(), before).empty()) << "the views are paused";
    EXPECT_GT(Differences(dragging, Buffer()).size(), 200u) << "outlines and box on the window";
    Release(grip.x() + 43, grip.y() + 27);
    released("Move");
    const RECT moved = Info()->rcBounds;
    EXPECT_NE(moved.left, start.left);
    IMorMapper* drag = nullptr;
    ASSERT_EQ(view->CreateViewMapper(&drag, TRUE), S_OK);
    POINT origin{};
    drag->GetOrigin(&origin);
    drag->Release();
    auto onGrid = [&](LONG v, LONG base) { return ((v - base) % step + step) % step == 0; };
    EXPECT_TRUE(onGrid(moved.left, origin.x) || onGrid(moved.right, origin.x));
    EXPECT_TRUE(onGrid(moved.top, origin.y) || onGrid(moved.bottom, origin.y));

    // A click on the selection: the rotate and skew marks.
    const QRect b1 = box();
    Click(b1.left() + 6, b1.top() + 8);
    ASSERT_EQ(tool->HandleMode(), SELMODE_ROTATE);
    Screen().save(ScreenshotDir() + QStringLiteral("/select_rotate_marks.png"));
    EXPECT_TRUE(MarksOnlyDiffer(Screen(), Buffer(), box(), atRest));

    // Rotated by 30 degrees with Ctrl from the top-right corner's mark.
    const QPointF centre = QRectF(b1).center();
    const QPoint mark(b1.right() + 8, b1.top() - 8);
    const double base = std::atan2(-(b1.top() - centre.y()), b1.right() - centre.x());
    const double turned = base + 31.0 * M_PI / 180;
    const double radius = std::hypot(b1.right() - centre.x(), b1.top() - centre.y());
    const QPoint to(int(std::lround(centre.x() + radius * std::cos(turned))),
                    int(std::lround(centre.y() - radius * std::sin(turned))));
    Key(VK_CONTROL, true);
    Press(mark.x(), mark.y());
    MoveTo((mark.x() + to.x()) / 2, (mark.y() + to.y()) / 2);
    MoveTo(to.x(), to.y());
    Release(to.x(), to.y());
    Key(VK_CONTROL, false);
    released("Rotate");
    EXPECT_EQ(SelectToolState::RotationAngle(*tool), 30);
    EXPECT_EQ(tool->HandleMode(), SELMODE_ROTATE) << "a transformation keeps the marks";

    // Skewed by the top side's mark.
    const QRect b2 = box();
    const QPoint top((b2.left() + b2.right()) / 2, b2.top() - 10);
    DragPath({top.x(), top.y()}, {top.x() + 25, top.y()});
    released("Skew");

    // Mirrored by a line drawn down the page.
    ViewCommand(5);
    ASSERT_EQ(tool->Gesture(), SELGESTURE_MIRROR_LINE_ARMED);
    DragPath({200, 20}, {210, 280});
    released("Mirror");
    EXPECT_EQ(tool->Gesture(), SELGESTURE_IDLE);

    // Duplicated with Ctrl by a press on one of the objects.
    const int count = SelectedCount();
    POINT points[50];
    int n = 0;
    ASSERT_EQ(selection->GetStartPoints(points, 50, &n), S_OK);
    // A point of a selected object that no other object covers.
    POINT grip2{-1, -1};
    for (int i = 0; i < n && grip2.x < 0; ++i) {
        tagOBJECTDATA hit{};
        if (document->HitTest(&points[i], Length(4), 1, 120, &hit, nullptr) == S_OK &&
            selection->IsSelected(&hit) == S_OK)
            grip2 = Pixel(points[i]);
    }
    ASSERT_GE(grip2.x, 0);
    Key(VK_CONTROL, true);
    Press(grip2.x, grip2.y);
    MoveTo(grip2.x + 2, grip2.y + 1);
    Release(grip2.x + 2, grip2.y + 1);
    Key(VK_CONTROL, false);
    released("Move");
    EXPECT_EQ(SelectedCount(), count);

    // Nudged right, then deleted.
    const RECT nudge = Info()->rcBounds;
    Key(VK_RIGHT, true);
    Key(VK_RIGHT, false);
    released("Transformation");
    EXPECT_EQ(Info()->rcBounds.left, nudge.left + 1000);
    Key(VK_DELETE, true);
    Key(VK_DELETE, false);
    Settle();
    EXPECT_EQ(UndoName(), "Delete");
    steps.push_back("Delete");
    EXPECT_TRUE(MarksOnlyDiffer(Screen(), Buffer(), QRect(), atRest)) << "nothing selected, no marks";
    EXPECT_EQ(Page().size(), 50u);

    // Every step taken back, newest first, by its name.
    for (size_t i = steps.size(); i-- > 0;) {
        EXPECT_EQ(UndoName(), steps[i]);
        EXPECT_EQ(undo->Undo(), S_OK) << steps[i];
        Settle();
    }
    EXPECT_EQ(Page(), first);
}

} // namespace
