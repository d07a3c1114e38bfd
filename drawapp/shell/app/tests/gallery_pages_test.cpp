// The style pages of the Object Styles bar in the running program: what each
// page holds and shows, what it answers the core's style question with, and
// what the select tool applies from it to a drawing's selected objects (read
// back from the drawing's style table), undone in one step.
#include "drawing_env.h"

#include "galleries/colors_page.h"
#include "galleries/style_pages.h"
#include "galleries/style_values.h"

#include "controls/control_messages.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "shell/app_lists.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <filesystem>

using namespace kdrawtest;

namespace {

template <class Page>
Page* showPage(UINT n)
{
    frame();
    if (!IsGalleryPageShown(n)) ToggleGalleryPage(&frame(), n);
    pumpFor(50);
    auto* page = dynamic_cast<Page*>(GetGalleryWindow(n));
    return page && page->m_hWnd ? page : nullptr;
}

void click(CWnd* page, int id)
{
    page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page->m_hWnd, id)));
    drain();
}

void chooseIn(CWnd* page, CComboBox& combo, int index)
{
    combo.SetCurSel(index);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(combo.GetDlgCtrlID(), CBN_SELCHANGE), LPARAM(combo.m_hWnd));
    drain();
}

// A drawing with two rectangles, both selected by the select tool.
struct Drawing {
    CExeDoc* doc = nullptr;
    Drawing()
    {
        frame();
        doc = newDrawing();
        if (!doc) return;
        addRectangles(doc, {{20000, 20000, 60000, 50000}, {70000, 20000, 100000, 60000}});
        frame().SendMessage(WM_COMMAND, 20154, 0); // the select tool
        frame().SendMessage(WM_COMMAND, 20211, 0); // Select All
        pumpFor(50);
    }
    ~Drawing()
    {
        if (doc) closeDocument(doc);
    }
    IMorDocument* core() const { return query<IMorDocument>(doc, IID_IMorDocument); }
    // The style ids of the selected objects in one slot (1 fill, 2 pen, 3 shadow, 4 transparency).
    std::vector<LONG> styles(int slot) const
    {
        std::vector<LONG> ids;
        IMorDocument* c = core();
        IMorSelection* selection = nullptr;
        c->GetSelection(&selection);
        for (void* at = selection ? selection->GetFirst() : nullptr; at; at = selection->GetNext(at, TRUE)) {
            IUnknown* item = nullptr;
            if (FAILED(selection->GetItemObject(at, &item)) || !item) continue;
            void* p = nullptr;
            if (SUCCEEDED(item->QueryInterface(IID_IMorObject, &p)) && p) {
                LONG id = -1;
                static_cast<IMorObject*>(p)->GetStyleId(slot, &id);
                ids.push_back(id);
                static_cast<IMorObject*>(p)->Release();
            }
            item->Release();
        }
        if (selection) selection->Release();
        c->Release();
        return ids;
    }
    // The value of a style of the drawing; kind 0 when it cannot be read.
    StyleValue value(LONG id) const
    {
        StyleValue v{};
        if (!LoadDocumentStyle(doc->CoreDocument(), int(id), &v)) v = StyleValue{};
        return v;
    }
    std::string undoName() const
    {
        IMorDocument* c = core();
        IMorUndoManager* undo = nullptr;
        c->GetUndoManager(&undo);
        c->Release();
        char* name = nullptr;
        const std::string s = undo && undo->GetUndoName(&name) == S_OK && name ? name : "";
        if (undo) undo->Release();
        return s;
    }
    void undo() const
    {
        IMorDocument* c = core();
        IMorUndoManager* u = nullptr;
        c->GetUndoManager(&u);
        c->Release();
        if (u) {
            u->Undo();
            u->Release();
        }
        drain();
    }
};

// The style question as a tool sends it, answered by the program.
int askStyle(int kind, IUnknown* transfer = nullptr, void* context = nullptr)
{
    struct {
        DWORD size = 24;
        DWORD version = 1;
        void* source;
        void* parameter;
        int kind;
        int answer = 7;
    } q{24, 1, transfer, context, kind, 7};
    app().OnCoreNotify(nullptr, 432, &q);
    return q.answer;
}

std::vector<std::pair<COLORREF, unsigned>> stopsOf(const CFillValue& fill)
{
    std::vector<std::pair<COLORREF, unsigned>> stops;
    for (unsigned i = 0; i < fill.GetStopCount(); ++i)
        stops.emplace_back(CColor(fill.GetStops()[i].color).GetRGB(1) & 0xFFFFFF, fill.GetStops()[i].position);
    return stops;
}

CFillValue gradient(int type, std::vector<std::pair<COLORREF, unsigned>> stops, int angle = 0, int steps = 50)
{
    CFillValue f;
    f.m_nType = type;
    for (auto [c, p] : stops) f.InsertStop(CColor(c), p, FALSE);
    f.m_nAngle = angle;
    f.m_nSteps = steps;
    return f;
}

// The dialogs the pages open, answered by the test.
struct FakeDialogs {
    static inline int level = -1;
    static inline CFillValue edited;
    GalleryPageDialogs kept = GalleryDialogs();
    FakeDialogs()
    {
        GalleryPageDialogs d;
        d.transparencyLevel = [](CWnd*, int* l) {
            if (level < 0) return FALSE;
            *l = level;
            return TRUE;
        };
        d.editFill = [](CWnd*, CFillValue* v, BOOL) {
            *v = edited;
            return TRUE;
        };
        SetGalleryPageDialogs(&d);
    }
    ~FakeDialogs() { SetGalleryPageDialogs(&kept); }
};

} // namespace

// ---- the fill page ----

TEST(FillPage, TheTypeAloneChangesSoTheGradientComesBackAsItWas)
{
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(255, 0, 0), 0}, {RGB(0, 0, 255), 100}}, 30, 20);
    page->SetFill(&linear);
    EXPECT_EQ(page->TypeCombo().GetCurSel(), 2);
    chooseIn(page, page->TypeCombo(), 1); // Solid
    EXPECT_EQ(page->Fill().m_nType, FILL_SOLID);
    EXPECT_TRUE(page->SolidColor().IsWindowVisible());
    EXPECT_FALSE(page->Color1().IsWindowVisible());
    EXPECT_FALSE(page->AngleEdit().IsWindowEnabled());
    chooseIn(page, page->TypeCombo(), 2); // Linear
    EXPECT_EQ(page->Fill().m_nType, FILL_LINEAR);
    EXPECT_EQ(stopsOf(page->Fill()), stopsOf(linear));
    EXPECT_EQ(page->Fill().m_nAngle, 30);
    EXPECT_EQ(page->Fill().m_nSteps, 20);
    EXPECT_EQ(page->Fill().m_nCenterX, 50);
    screenshot(GetParent(GetParent(page->m_hWnd)), "gallery_fill_page");
}

TEST(FillPage, AShownFillKeepsWhatItsKindDoesNotCarry)
{
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    const CFillValue radial = gradient(3, {{RGB(10, 20, 30), 0}, {RGB(40, 50, 60), 40}, {RGB(70, 80, 90), 100}}, 0, 33);
    CFillValue solid;
    solid.m_nType = FILL_SOLID;
    solid.m_Color = CColor(RGB(1, 200, 3));
    const CFillValue oneStop = gradient(FILL_LINEAR, {{RGB(9, 9, 9), 50}});
    const struct {
        const char* what;
        const CFillValue* shown;
        int type;
        std::vector<std::pair<COLORREF, unsigned>> stops;
        int steps;
        COLORREF colour;
    } cases[] = {
        {"a radial gradient", &radial, 3, stopsOf(radial), 33, RGB(255, 255, 255)},
        {"a solid fill: type and colour only", &solid, FILL_SOLID, stopsOf(radial), 33, RGB(1, 200, 3)},
        {"no fill: the type only", nullptr, FILL_NONE, stopsOf(radial), 33, RGB(1, 200, 3)},
        {"a one-stop gradient", &oneStop, FILL_LINEAR, {{RGB(255, 255, 255), 0}, {RGB(0, 0, 0), 100}}, 50,
         RGB(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->SetFill(c.shown);
        EXPECT_EQ(page->Fill().m_nType, c.type);
        EXPECT_EQ(stopsOf(page->Fill()), c.stops);
        EXPECT_EQ(page->Fill().m_nSteps, c.steps);
        EXPECT_EQ(page->TypeCombo().GetCurSel(), ComboIndexOfFillType(c.type));
        EXPECT_EQ(CColor(page->Fill().m_Color).GetRGB(1) & 0xFFFFFF, c.colour);
    }
}

TEST(FillPage, ASpinDragIsTakenWhileItMovesAndNotAgainAtItsRelease)
{
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(0, 0, 0), 0}, {RGB(255, 255, 255), 100}}, 0, 50);
    page->SetFill(&linear);
    CSpinEdit& steps = page->StepsEdit();
    steps.SetChangeReason(SPINREASON_DRAG);
    steps.SetPos(80);
    EXPECT_EQ(page->Fill().m_nSteps, 80);
    steps.SetChangeReason(SPINREASON_DRAG);
    steps.SetPos(90);
    EXPECT_EQ(page->Fill().m_nSteps, 90);
    // The release's own text (here a different one) is not taken.
    steps.SetChangeReason(SPINREASON_RELEASE);
    steps.SetPos(120);
    EXPECT_EQ(page->Fill().m_nSteps, 90);
    // A typed value after that is.
    steps.SetChangeReason(SPINREASON_ENTER);
    steps.SetPos(130);
    EXPECT_EQ(page->Fill().m_nSteps, 130);
}

TEST(FillPage, SwapReversesTheStopsAndMirrorsTheirPositions)
{
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    const CFillValue three = gradient(FILL_LINEAR, {{RGB(255, 0, 0), 0}, {RGB(0, 255, 0), 30}, {RGB(0, 0, 255), 100}});
    page->SetFill(&three);
    click(page, 1332);
    const std::vector<std::pair<COLORREF, unsigned>> swapped = {
        {RGB(0, 0, 255), 0}, {RGB(0, 255, 0), 70}, {RGB(255, 0, 0), 100}};
    EXPECT_EQ(stopsOf(page->Fill()), swapped);
    EXPECT_EQ(CColor(page->Color1().GetColor()).GetRGB(1) & 0xFFFFFF, RGB(0, 0, 255));
}

TEST(FillPage, ApplyGivesTheSelectionThePagesFillAsOneStepThatUndoes)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    const std::vector<LONG> before = d.styles(1);
    ASSERT_EQ(before.size(), 2u);
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(250, 200, 0), 0}, {RGB(0, 90, 160), 100}}, 45, 25);
    page->SetFill(&linear);
    click(page, 1314); // Apply
    EXPECT_EQ(d.undoName(), "Fill Style");
    const std::vector<LONG> after = d.styles(1);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], after[1]) << "one style for both";
    EXPECT_NE(after[0], before[0]);
    StyleValue v = d.value(after[0]);
    ASSERT_EQ(v.kind, STYLEVALUE_FILL);
    const auto* fill = static_cast<CFillValue*>(v.object);
    EXPECT_EQ(fill->m_nType, FILL_LINEAR);
    EXPECT_EQ(stopsOf(*fill), stopsOf(linear));
    EXPECT_EQ(fill->m_nAngle, 45);
    EXPECT_EQ(fill->m_nSteps, 25);
    FreeStyleValue(&v);
    d.undo();
    EXPECT_EQ(d.styles(1), before);

    // Enter in the steps edit applies too.
    const CFillValue radial = gradient(3, {{RGB(1, 1, 1), 0}, {RGB(2, 2, 2), 100}});
    page->SetFill(&radial);
    // The key as the program's message loop hands it on.
    MSG enter{page->StepsEdit().m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(app().PreTranslateMessage(&enter));
    drain();
    EXPECT_EQ(d.undoName(), "Fill Style");
    StyleValue r = d.value(d.styles(1).front());
    ASSERT_EQ(r.kind, STYLEVALUE_FILL);
    EXPECT_EQ(static_cast<CFillValue*>(r.object)->m_nType, 3);
    FreeStyleValue(&r);
}

TEST(FillPage, OnlyAFillThatMakesAStyleAnswersTheQuestion)
{
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    CFillValue none;
    none.m_nType = FILL_NONE;
    CFillValue bitmap;
    bitmap.m_nType = FILL_BITMAP;
    for (const CFillValue* f : {&none, &bitmap}) {
        page->SetFill(f);
        EXPECT_EQ(askStyle(10), -1) << f->m_nType;
    }
}

TEST(FillPage, APickedStyleOfAnotherKindLeavesTheFillAndNoStyleShowsNone)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(5, 6, 7), 0}, {RGB(8, 9, 10), 100}});
    page->SetFill(&linear);
    const LONG pen = d.styles(2).front();
    ASSERT_GE(pen, 0);
    SetPageStyleFromPick(1, int(pen), d.doc->CoreDocument());
    EXPECT_EQ(page->Fill().m_nType, FILL_LINEAR);
    EXPECT_EQ(stopsOf(page->Fill()), stopsOf(linear));
    const LONG fill = d.styles(1).front();
    SetPageStyleFromPick(1, int(fill), d.doc->CoreDocument());
    EXPECT_EQ(page->Fill().m_nType, FILL_SOLID);
    EXPECT_EQ(CColor(page->Fill().m_Color).GetRGB(1) & 0xFFFFFF, kFill);
    SetPageStyleFromPick(1, -1, d.doc->CoreDocument());
    EXPECT_EQ(page->Fill().m_nType, FILL_NONE);
    EXPECT_EQ(page->TypeCombo().GetCurSel(), 0);
}
