// The style pages of the Object Styles bar in the running program: what each
// page holds and shows, what it answers the core's style question with, and
// what the select tool applies from it to a drawing's selected objects (read
// back from the drawing's style table), undone in one step.
#include "drawing_env.h"

#include "galleries/colors_page.h"
#include "galleries/presets.h"
#include "galleries/style_pages.h"
#include "galleries/style_values.h"

#include "controls/control_messages.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/document/kw_doc.h"
#include "kmf/interfaces/object.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "kbl32c.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "shell/app_lists.h"
#include "shell/preferences.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <filesystem>

using namespace kdrawtest;

namespace {

// Runs the style pages in the real frame: showPage opens a page, or reuses the one already shown,
// because toggling a visible page would hide it. A test then sets a value on the page, or works
// its controls by the messages they would send, and applies it. Drawing supplies two selected
// rectangles and reads their style ids, the style values and the undo name back from the document,
// so the results do not rest on what the page claims. Pages, preferences, presets and stored
// settings outlive a test, so several tests put back what they changed.
template <class Page>
Page* showPage(UINT n)
{
    frame();
    if (!IsGalleryPageShown(n)) ToggleGalleryPage(&frame(), n);
    pumpFor(50);
    auto* page = dynamic_cast<Page*>(GetGalleryWindow(n));
    return page && page->m_hWnd ? page : nullptr;
}

// Sends the notification without pressing the control, so a check button keeps its state; a test
// that needs it pressed must set the check first.
void click(CWnd* page, int id)
{
    page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page->m_hWnd, id)));
    drain();
}

void chooseIn(CWnd* page, CComboBox& combo, int index)
{
    // Setting the selection by code sends no notification, so the page would not learn of it
    // without the message that follows.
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
        // The tests assert doc straight after making a Drawing; the destructor copes with null as
        // well.
        if (!doc) return;
        addRectangles(doc, {{20000, 20000, 60000, 50000}, {70000, 20000, 100000, 60000}});
        // The select tool has to be current before Select All, since the tests expect its
        // selection to receive what the pages apply.
        frame().SendMessage(WM_COMMAND, 20154, 0); // the select tool
        frame().SendMessage(WM_COMMAND, 20211, 0); // Select All
        pumpFor(50);
    }
    ~Drawing()
    {
        if (doc) closeDocument(doc);
    }
    // The caller owns the returned reference and has to release it.
    IMorDocument* core() const { return query<IMorDocument>(doc, IID_IMorDocument); }
    // The style ids of the selected objects in one slot (1 fill, 2 pen, 3 shadow, 4 transparency).
    std::vector<LONG> styles(int slot) const
    {
        std::vector<LONG> ids;
        IMorDocument* c = core();
        IMorSelection* selection = nullptr;
        c->GetSelection(&selection);
        // A document without a selection gives an empty list, not an error.
        for (void* at = selection ? selection->GetFirst() : nullptr; at; at = selection->GetNext(at, TRUE)) {
            IUnknown* item = nullptr;
            if (FAILED(selection->GetItemObject(at, &item)) || !item) continue;
            void* p = nullptr;
            if (SUCCEEDED(item->QueryInterface(IID_IMorObject, &p)) && p) {
                // The slot starts at -1, which is also the id the tests expect of an object that
                // has no style of this kind.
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
        // A value that was read belongs to the caller, who passes it to FreeStyleValue after the
        // last use of the object inside it.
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
        // The name is copied into a string before the undo manager is released; with nothing to
        // undo the result is empty.
        const std::string s = undo && undo->GetUndoName(&name) == S_OK && name ? name : "";
        if (undo) undo->Release();
        return s;
    }
    // Takes back one step only, so a test that finds the old styles afterwards has also shown that
    // the change was a single step.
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
        // 7 is an answer no test expects, so a question nobody answered cannot pass for the -1
        // that means no style.
        int answer = 7;
    } q{24, 1, transfer, context, kind, 7};
    app().OnCoreNotify(nullptr, 432, &q);
    return q.answer;
}

// The mask leaves the three colour bytes, so that a stop compares equal to a plain RGB value.
std::vector<std::pair<COLORREF, unsigned>> stopsOf(const CFillValue& fill)
{
    std::vector<std::pair<COLORREF, unsigned>> stops;
    for (unsigned i = 0; i < fill.GetStopCount(); ++i)
        stops.emplace_back(CColor(fill.GetStops()[i].color).GetRGB(1) & 0xFFFFFF, fill.GetStops()[i].position);
    return stops;
}

// The stops are colour and position pairs, with positions from 0 to 100. Unless told otherwise the
// fill has angle 0 and 50 steps.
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
    // The callbacks below capture nothing, so their answers have to live in static members. A
    // negative level stands for Cancel.
    static inline int level = -1;
    static inline CFillValue edited;
    // Member initialisers run before the constructor's body, so this holds the real dialogs, not
    // the fakes installed there.
    GalleryPageDialogs kept = GalleryDialogs();
    FakeDialogs()
    {
        GalleryPageDialogs d;
        d.transparencyLevel = [](CWnd*, int* l) {
            if (level < 0) return FALSE;
            *l = level;
            return TRUE;
        };
        // The value passed in is ignored and replaced, as though the user had edited it into the
        // prepared one.
        d.editFill = [](CWnd*, CFillValue* v, BOOL) {
            *v = edited;
            return TRUE;
        };
        SetGalleryPageDialogs(&d);
    }
    // Without this the pages of later tests would go on getting the fake answers.
    ~FakeDialogs() { SetGalleryPageDialogs(&kept); }
};

} // namespace

// ---- the fill page ----

TEST(FillPage, TheTypeAloneChangesSoTheGradientComesBackAsItWas)
{
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    // Angle 30 and 20 steps differ from the helper's defaults, so finding them again later cannot
    // be chance.
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(255, 0, 0), 0}, {RGB(0, 0, 255), 100}}, 30, 20);
    page->SetFill(&linear);
    EXPECT_EQ(page->TypeCombo().GetCurSel(), 2);
    chooseIn(page, page->TypeCombo(), 1); // Solid
    // Only the type is changed in the page's fill. The stops, angle and steps stay behind the
    // solid colour, and that is why choosing Linear again below can bring them back.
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

// The rows run in order on one page, and each expectation includes what the earlier rows left. The
// solid fill brings its colour but leaves the radial's three stops and 33 steps; showing no fill
// then changes the type alone, so RGB(1, 200, 3) remains. A gradient with a single stop gets the
// white to black pair instead.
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
        {"a one-stop gradient",
         &oneStop,
         FILL_LINEAR,
         {{RGB(255, 255, 255), 0}, {RGB(0, 0, 0), 100}},
         50,
         RGB(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->SetFill(c.shown);
        EXPECT_EQ(page->Fill().m_nType, c.type);
        EXPECT_EQ(stopsOf(page->Fill()), c.stops);
        EXPECT_EQ(page->Fill().m_nSteps, c.steps);
        // The combo's index is not the type's number, so the expected one comes from the program's
        // own mapping.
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
    // The reason is set first because SetPos notifies the page at once, and the page decides by
    // the reason whether to take the value.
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

// A stop at position p moves to 100 - p and the order turns round, so positions keep rising: green
// at 30 ends at 70, and blue, last at 100, becomes first at 0.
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
    // The button of the first colour has to follow the new first stop, not just the stored fill.
    EXPECT_EQ(CColor(page->Color1().GetColor()).GetRGB(1) & 0xFFFFFF, RGB(0, 0, 255));
}

TEST(FillPage, ApplyGivesTheSelectionThePagesFillAsOneStepThatUndoes)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* page = showPage<CFillStylePage>(0);
    ASSERT_NE(page, nullptr);
    // Kept as the whole list, so that the undo below can be checked for both rectangles at once.
    const std::vector<LONG> before = d.styles(1);
    ASSERT_EQ(before.size(), 2u);
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(250, 200, 0), 0}, {RGB(0, 90, 160), 100}}, 45, 25);
    page->SetFill(&linear);
    click(page, 1314); // Apply
    EXPECT_EQ(d.undoName(), "Fill Style");
    const std::vector<LONG> after = d.styles(1);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], after[1]) << "one style for both";
    // A new id shows that the objects were given another style; the values read next show that it
    // is the page's.
    EXPECT_NE(after[0], before[0]);
    StyleValue v = d.value(after[0]);
    ASSERT_EQ(v.kind, STYLEVALUE_FILL);
    const auto* fill = static_cast<CFillValue*>(v.object);
    EXPECT_EQ(fill->m_nType, FILL_LINEAR);
    EXPECT_EQ(stopsOf(*fill), stopsOf(linear));
    EXPECT_EQ(fill->m_nAngle, 45);
    EXPECT_EQ(fill->m_nSteps, 25);
    // fill points into v, so it must not be used after this line.
    FreeStyleValue(&v);
    d.undo();
    EXPECT_EQ(d.styles(1), before);

    // Enter in the steps edit applies too.
    const CFillValue radial = gradient(3, {{RGB(1, 1, 1), 0}, {RGB(2, 2, 2), 100}});
    page->SetFill(&radial);
    // The key as the program's message loop hands it on.
    MSG enter{};
    // The key is addressed to the edit and offered to the application before dispatch. TRUE means
    // it was taken there as the apply command, so the edit does not get it.
    enter.hwnd = page->StepsEdit().m_hWnd;
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    EXPECT_TRUE(app().PreTranslateMessage(&enter));
    drain();
    EXPECT_EQ(d.undoName(), "Fill Style");
    StyleValue r = d.value(d.styles(1).front());
    ASSERT_EQ(r.kind, STYLEVALUE_FILL);
    EXPECT_EQ(static_cast<CFillValue*>(r.object)->m_nType, 3);
    FreeStyleValue(&r);
}

// A type of none and a bitmap fill with no bitmap set both make the page answer -1, although a
// fill is stored on it.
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

// The first argument names the page meant, the second the style picked. A pen's id sent to the
// fill page is ignored because the style is of another kind, the rectangle's own fill is taken
// over, and -1 means the picked object has no fill, so the page shows none.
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

// ---- the transparency page ----

TEST(TransparencyPage, LevelsBecomeGreysByTheProgramsRuleAndTheSolidButtonStartsAtHalf)
{
    auto* page = showPage<CTransparencyPage>(2);
    ASSERT_NE(page, nullptr);
    // A grey is turned back into its level before comparing, as the button holds only the colour.
    EXPECT_EQ(TransparencyLevelOfGrey(int(CColor(page->SolidColor().GetColor()).GetRGB(1) & 0xFF)), 50);
    EXPECT_NE(page->SolidColor().TipText().Find("50"), -1) << page->SolidColor().TipText().str();
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(255, 255, 255), 0}, {RGB(0, 0, 0), 100}});
    page->SetTransparency(&linear);
    FakeDialogs fake;
    // A grey is level times 2.55, taken to the nearest whole number with halves going down: 10
    // gives 25.5 and so 25, 50 gives 127.5 and so 127, 70 gives 178.5 and so 178.
    const struct {
        int level, grey;
    } cases[] = {{100, 255}, {0, 0}, {50, 127}, {10, 25}, {30, 76}, {70, 178}};
    for (const auto& c : cases) {
        FakeDialogs::level = c.level;
        click(page, 1391); // Color 1
        // Color 1 changes the first stop of the page's gradient, and the button must show the same
        // grey.
        EXPECT_EQ(stopsOf(page->Transparency()).front().first, RGB(c.grey, c.grey, c.grey)) << c.level;
        EXPECT_EQ(CColor(page->Color1().GetColor()).GetRGB(1) & 0xFFFFFF, RGB(c.grey, c.grey, c.grey));
    }
    // Cancel keeps the stop.
    FakeDialogs::level = -1;
    click(page, 1391);
    // 178 is what the last row, level 70, left behind.
    EXPECT_EQ(stopsOf(page->Transparency()).front().first, RGB(178, 178, 178));
    screenshot(GetParent(GetParent(page->m_hWnd)), "gallery_transparency_page");
}

// A dropped colour is not stored as it is: it is brought to a whole level and then to that level's
// grey. Here 200 / 2.55 is 78.4, so level 78, and 78 * 2.55 is 198.9, so 199. The green and blue
// parts of 10 do not enter the result.
TEST(TransparencyPage, AColourDroppedOnAButtonIsTakenAsTheGreyOfItsLevelAndApplied)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* page = showPage<CTransparencyPage>(2);
    ASSERT_NE(page, nullptr);
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(255, 255, 255), 0}, {RGB(0, 0, 0), 100}});
    page->SetTransparency(&linear);
    // What the button does with a dropped colour: it shows it and tells its page.
    page->Color1().SetColor(CColor(RGB(200, 10, 10)), TRUE);
    page->SendMessage(WM_COLORBUTTON_CHANGED, 1, 1391);
    // 200 is the level 78, whose grey is 199.
    EXPECT_EQ(stopsOf(page->Transparency()).front().first, RGB(199, 199, 199));
    EXPECT_EQ(CColor(page->Color1().GetColor()).GetRGB(1) & 0xFFFFFF, RGB(199, 199, 199));
    click(page, 1384); // Apply
    EXPECT_EQ(d.undoName(), "Transparency Style");
    StyleValue v = d.value(d.styles(4).front());
    ASSERT_EQ(v.kind, STYLEVALUE_TRANSPARENCY);
    EXPECT_EQ(stopsOf(*static_cast<CFillValue*>(v.object)).front().first, RGB(199, 199, 199));
    FreeStyleValue(&v);
    d.undo();
    // The rectangles had no transparency style to begin with, so undoing leads back to -1 and not
    // to an older id.
    EXPECT_EQ(d.styles(4).front(), -1);
}

// The edit dialog is faked to hand back a solid grey of 76, which is 29.8 percent of 255 and so
// shows as level 30. The page must switch from its gradient controls to the solid button by
// itself.
TEST(TransparencyPage, EditReturningASolidShowsItsLevelAndNoTransparencyAnswersMinusOne)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* page = showPage<CTransparencyPage>(2);
    ASSERT_NE(page, nullptr);
    FakeDialogs fake;
    FakeDialogs::edited = CFillValue();
    FakeDialogs::edited.m_nType = FILL_SOLID;
    FakeDialogs::edited.m_Color = CColor(RGB(76, 76, 76));
    click(page, 1385); // Edit...
    EXPECT_EQ(page->Transparency().m_nType, FILL_SOLID);
    EXPECT_TRUE(page->SolidColor().IsWindowVisible());
    EXPECT_EQ(TransparencyLevelOfGrey(int(CColor(page->SolidColor().GetColor()).GetRGB(1) & 0xFF)), 30);
    chooseIn(page, page->TypeCombo(), 0);
    // The first entry of the combo is no transparency, for which there is no style to give.
    EXPECT_EQ(askStyle(11), -1);
}

// ---- the pen page ----

namespace {

CLineValue penWith(COLORREF colour, int width)
{
    CLineValue pen;
    pen.m_Color = CColor(colour);
    pen.m_nWidth = width;
    return pen;
}

} // namespace

// An arrow is matched by curve and width, a line type by its two patterns. The pen brings a start
// arrow and a line type the lists lack, and an end arrow they have, so each list must grow by
// exactly one entry.
TEST(PenPage, ADroppedPenBringsItsUnknownArrowAndLineTypeIntoTheListsForGood)
{
    auto* page = showPage<CPenStylePage>(1);
    ASSERT_NE(page, nullptr);
    page->EndArrowCombo().SetCurSel(2);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1348, CBN_SELCHANGE), 0);
    ArrowEntry known{};
    GetArrow(0, &known);
    ASSERT_NE(known.curve, nullptr);
    const int arrowsBefore = g_nArrows, typesBefore = g_nPenStyles;
    CLineValue pen = penWith(RGB(0, 120, 0), 700);
    // The first arrow's curve at a width no entry has is a new arrow.
    ArrowEntry end{};
    GetArrow(1, &end);
    // 3.25 added to the width is enough to make the first arrow's curve count as a new arrow.
    pen.SetArrows(known.curve, known.width + 3.25f, end.curve, end.width);
    pen.m_dwPattern1 = 0x00FF00FF;
    pen.m_dwPattern2 = 0x0F0F0F0F;
    page->SetPen(&pen);
    EXPECT_EQ(g_nArrows, arrowsBefore + 1);
    // The combos hold an entry for no arrow in front, so a list position n is shown at n + 1. The
    // new arrow is last in the list, and its combo index therefore equals the new count.
    EXPECT_EQ(page->StartArrowCombo().GetCurSel(), g_nArrows);
    EXPECT_EQ(page->EndArrowCombo().GetCurSel(), 2) << "the known end arrow";
    EXPECT_EQ(FindArrow(known.curve, known.width + 3.25f), arrowsBefore);
    char folder[1024] = {};
    ASSERT_TRUE(app().GetUserDataPath(USERDATA_ARROWS, folder, sizeof folder));
    // The files of the user's own arrows are numbered from 0, so the built-in ones are taken off
    // the list position.
    EXPECT_TRUE(std::filesystem::exists(std::string(folder) + "arrow" +
                                        std::to_string(arrowsBefore - g_nBuiltInArrows) + ".kms"));
    EXPECT_EQ(g_nPenStyles, typesBefore + 1);
    EXPECT_EQ(FindPenStyle(0x00FF00FF, 0x0F0F0F0F), typesBefore);
    EXPECT_EQ(page->LineTypeCombo().GetCurSel(), typesBefore + 1);
    // Only line types beyond the built-in ones are counted in the stored settings.
    EXPECT_EQ(regInt("Pen Styles", "count", -1), g_nPenStyles - kBuiltInPenStyles) << "the user's line types stored";
    EXPECT_EQ(page->Pen().m_nWidth, 700);
    EXPECT_EQ(page->WidthEdit().GetValue(), 700);
    screenshot(GetParent(GetParent(page->m_hWnd)), "gallery_pen_page");
    // The same pen again adds nothing.
    page->SetPen(&pen);
    EXPECT_EQ(g_nArrows, arrowsBefore + 1);
    EXPECT_EQ(g_nPenStyles, typesBefore + 1);
}

TEST(PenPage, NoneHidesThePensControlsAnswersMinusOneAndAColourBringsThePenBack)
{
    auto* page = showPage<CPenStylePage>(1);
    ASSERT_NE(page, nullptr);
    CLineValue dashed = penWith(RGB(200, 0, 0), 300);
    int pair[2] = {};
    // List position 2 is shown at combo index 3, because index 0 stands for no pen.
    GetPenStyle(2, pair);
    dashed.m_dwPattern1 = DWORD(pair[0]);
    dashed.m_dwPattern2 = DWORD(pair[1]);
    page->SetPen(&dashed);
    EXPECT_EQ(page->LineTypeCombo().GetCurSel(), 3);
    // Sets the no-pen flag; the patterns and the width stay in the page's pen, as the checks after
    // the new colour show.
    chooseIn(page, page->LineTypeCombo(), 0);
    EXPECT_TRUE(page->Pen().m_bNoPen);
    for (CWnd* w : std::initializer_list<CWnd*>{&page->ColorButton(), &page->WidthEdit(), &page->StartArrowCombo(),
                                                &page->EndArrowCombo()})
        EXPECT_FALSE(w->IsWindowVisible());
    EXPECT_EQ(askStyle(12), -1);
    // The width of 0 and the missing line type must not be taken over, since only the colour of
    // this pen is asked for.
    const CLineValue blue = penWith(RGB(0, 0, 255), 0);
    page->SetPenColor(&blue);
    EXPECT_FALSE(page->Pen().m_bNoPen);
    EXPECT_EQ(page->LineTypeCombo().GetCurSel(), 3) << "the page pen's line type";
    EXPECT_EQ(CColor(page->Pen().m_Color).GetRGB(1) & 0xFFFFFF, RGB(0, 0, 255));
    // The 300 of the dashed pen set at the start.
    EXPECT_EQ(page->Pen().m_nWidth, 300);
    EXPECT_TRUE(page->ColorButton().IsWindowVisible());
}

TEST(PenPage, SwapDefaultAndADeletedArrowSetTheArrowsAsTheySay)
{
    auto* page = showPage<CPenStylePage>(1);
    ASSERT_NE(page, nullptr);
    page->StartArrowCombo().SetCurSel(1);
    page->EndArrowCombo().SetCurSel(4);
    // The two selections were set by code and sent no notification, so the page has to be told to
    // read its combos.
    page->UpdateArrows();
    click(page, 1352); // Swap Arrows
    EXPECT_EQ(page->StartArrowCombo().GetCurSel(), 4);
    EXPECT_EQ(page->EndArrowCombo().GetCurSel(), 1);
    // Combo indices 4 and 1 are list positions 3 and 0, as index 0 is no arrow.
    ArrowEntry three{}, zero{};
    GetArrow(3, &three);
    GetArrow(0, &zero);
    ASSERT_NE(page->Pen().m_pStartArrow, nullptr);
    EXPECT_TRUE(ComparePPLines(page->Pen().m_pStartArrow, three.curve, 0.0f));
    EXPECT_TRUE(ComparePPLines(page->Pen().m_pEndArrow, zero.curve, 0.0f));
    // Both combos fall back to no arrow, whichever arrow was deleted, and the pen's curves are
    // cleared with them.
    page->OnArrowDeleted();
    EXPECT_EQ(page->StartArrowCombo().GetCurSel(), 0);
    EXPECT_EQ(page->EndArrowCombo().GetCurSel(), 0);
    EXPECT_EQ(page->Pen().m_pStartArrow, nullptr);
    CLineValue odd = penWith(RGB(9, 9, 9), 2500);
    page->SetPen(&odd);
    // Default gives a black, solid pen of width 0 and takes away any arrows.
    click(page, 1345); // Default
    EXPECT_EQ(CColor(page->Pen().m_Color).GetRGB(1) & 0xFFFFFF, RGB(0, 0, 0));
    EXPECT_EQ(page->Pen().m_nWidth, 0);
    EXPECT_EQ(page->LineTypeCombo().GetCurSel(), 1) << "solid";
    EXPECT_EQ(page->Pen().m_pStartArrow, nullptr);
    EXPECT_EQ(page->Pen().m_pEndArrow, nullptr);
}

TEST(PenPage, ApplyGivesTheSelectionThePagesPenWithItsArrows)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* page = showPage<CPenStylePage>(1);
    ASSERT_NE(page, nullptr);
    CLineValue pen = penWith(RGB(10, 100, 200), 1500);
    ArrowEntry arrow{};
    GetArrow(2, &arrow);
    // Only an end arrow is given, so the check further down can tell the two ends apart and catch
    // them being swapped.
    pen.SetArrows(nullptr, 0, arrow.curve, arrow.width);
    page->SetPen(&pen);
    click(page, 1343); // Apply
    EXPECT_EQ(d.undoName(), "Pen Style");
    StyleValue v = d.value(d.styles(2).front());
    ASSERT_EQ(v.kind, STYLEVALUE_PEN);
    const auto* applied = static_cast<CLineValue*>(v.object);
    EXPECT_EQ(CColor(applied->m_Color).GetRGB(1) & 0xFFFFFF, RGB(10, 100, 200));
    EXPECT_EQ(applied->m_nWidth, 1500);
    EXPECT_EQ(applied->m_pStartArrow, nullptr);
    ASSERT_NE(applied->m_pEndArrow, nullptr);
    EXPECT_TRUE(ComparePPLines(applied->m_pEndArrow, arrow.curve, 0.0f));
    // Releases the arrow curve compared just above, so it has to come last.
    FreeStyleValue(&v);
}

// ---- the shadow page ----

TEST(ShadowPage, ANewPageGivesASoftGreyShadowAndNoneGivesNothing)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* page = showPage<CShadowPage>(3);
    ASSERT_NE(page, nullptr);
    screenshot(GetParent(GetParent(page->m_hWnd)), "gallery_shadow_page");
    // Nothing is set on the page beforehand: the values checked below are the ones it starts with.
    // A test that changed this page earlier would make them differ.
    click(page, 1359); // Apply
    EXPECT_EQ(d.undoName(), "Shadow Style");
    StyleValue v = d.value(d.styles(3).front());
    ASSERT_EQ(v.kind, STYLEVALUE_SHADOW);
    const auto* s = static_cast<CShadowValue*>(v.object);
    EXPECT_EQ(s->m_nType, SHADOWVALUE_SOFT);
    EXPECT_EQ(s->m_nOffsetX, 5000);
    EXPECT_EQ(s->m_nOffsetY, 5000);
    EXPECT_EQ(s->m_nTransparency, 0);
    EXPECT_EQ(s->m_nBlur, 5000);
    EXPECT_EQ(CColor(s->m_Color).GetRGB(1) & 0xFFFFFF, RGB(128, 128, 128));
    FreeStyleValue(&v);
    chooseIn(page, page->TypeCombo(), 0);
    EXPECT_EQ(askStyle(13), -1);
    // Returns the page to Soft, the type it started with.
    chooseIn(page, page->TypeCombo(), 4);
}

// One edit shows two stored numbers. Brightness has its own, while Soft and Transparent share the
// transparency: 35 is entered under Soft, -20 under Brightness, and each must come back when its
// type is chosen again.
TEST(ShadowPage, BrightnessAndTheTransparencyLevelsKeepTheirOwnValues)
{
    auto* page = showPage<CShadowPage>(3);
    ASSERT_NE(page, nullptr);
    chooseIn(page, page->TypeCombo(), 4); // Soft
    page->LevelEdit().SetPos(35);
    chooseIn(page, page->TypeCombo(), 2); // Brightness
    page->LevelEdit().SetPos(-20);
    EXPECT_EQ(page->Shadow().m_nBrightness, -20);
    chooseIn(page, page->TypeCombo(), 4);
    EXPECT_EQ(page->LevelEdit().GetPos(), 35.0f);
    EXPECT_EQ(page->Shadow().m_nTransparency, 35);
    chooseIn(page, page->TypeCombo(), 3); // Transparent shares the level
    EXPECT_EQ(page->LevelEdit().GetPos(), 35.0f);
    chooseIn(page, page->TypeCombo(), 2);
    EXPECT_EQ(page->LevelEdit().GetPos(), -20.0f);
    CString label;
    page->LevelLabel().GetWindowText(label);
    EXPECT_EQ(label.str(), "Brightness");
}

// Relative and absolute offsets are stored side by side and the flag says which pair is shown.
// Switching to percent and back must therefore return 4200 and -1300 exactly, without converting
// one into the other.
TEST(ShadowPage, PercentOffsetsAndLengthsEachComeBackAfterTwoToggles)
{
    auto* page = showPage<CShadowPage>(3);
    ASSERT_NE(page, nullptr);
    CShadowValue absolute;
    absolute.m_nOffsetX = 4200;
    absolute.m_nOffsetY = -1300;
    absolute.m_fRelativeX = 25;
    page->SetShadow(&absolute);
    // click only sends the notification, so the button is checked by hand first, as a real click
    // would have done.
    page->PercentButton().SetCheck(BST_CHECKED);
    click(page, 1365);
    EXPECT_TRUE(page->Shadow().m_bRelative);
    CString text;
    page->OffsetXEdit().GetWindowText(text);
    EXPECT_NE(text.Find("%"), -1) << text.str();
    page->PercentButton().SetCheck(BST_UNCHECKED);
    click(page, 1365);
    EXPECT_FALSE(page->Shadow().m_bRelative);
    EXPECT_EQ(page->Shadow().m_nOffsetX, 4200);
    EXPECT_EQ(page->Shadow().m_nOffsetY, -1300);
    EXPECT_EQ(page->OffsetXEdit().GetValue(), 4200);

    // A shadow with relative offsets shows them pressed, in percent.
    CShadowValue relative;
    relative.m_bRelative = 1;
    relative.m_fRelativeX = 12;
    relative.m_fRelativeY = -7;
    page->SetShadow(&relative);
    EXPECT_EQ(page->PercentButton().GetCheck(), BST_CHECKED);
    page->OffsetXEdit().GetWindowText(text);
    // The text has a leading blank and the percent sign directly after the number.
    EXPECT_EQ(text.str(), " 12%");
    page->OffsetYEdit().GetWindowText(text);
    EXPECT_EQ(text.str(), " -7%");
    // Leaves the page with absolute offsets, so the percent button is not still pressed for the
    // next test.
    page->SetShadow(&absolute);
}

// Starts from Soft so that the type really changes. The level edit and its label then have to
// follow together, or -40 would stand under the transparency's label.
TEST(ShadowPage, ADroppedBrightnessShadowShowsItsValueUnderItsLabel)
{
    auto* page = showPage<CShadowPage>(3);
    ASSERT_NE(page, nullptr);
    chooseIn(page, page->TypeCombo(), 4); // Soft
    CShadowValue dark;
    dark.m_nType = SHADOWVALUE_BRIGHTNESS;
    dark.m_nBrightness = -40;
    page->SetShadow(&dark);
    EXPECT_EQ(page->TypeCombo().GetCurSel(), 2);
    EXPECT_EQ(page->LevelEdit().GetPos(), -40.0f);
    EXPECT_EQ(page->Shadow().m_nBrightness, -40);
    CString label;
    page->LevelLabel().GetWindowText(label);
    EXPECT_EQ(label.str(), "Brightness");
    chooseIn(page, page->TypeCombo(), 4);
}

// ---- the colors page ----

namespace {

struct MenuRow {
    std::string text;
    bool checked;
};
// The rows of the menu that shows next; the one named `choose` is triggered.
void readMenuLater(std::vector<MenuRow>* rows, QString choose)
{
    // The timer is set before the click that opens the menu and fires while the menu is open. rows
    // is filled through a pointer and has to outlive it.
    QTimer::singleShot(30, [rows, choose] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (!m || !m->isVisible()) continue;
            QAction* chosen = nullptr;
            for (QAction* a : m->actions()) {
                // Separators are skipped, so the row numbers the tests use count real entries
                // only.
                if (a->isSeparator()) continue;
                rows->push_back({a->text().toStdString(), a->isChecked()});
                if (a->text() == choose) chosen = a;
            }
            // Triggered after the loop, so that the rows are complete before the chosen command
            // can change anything.
            if (chosen) chosen->trigger();
            // Closed also when nothing was chosen, since an open menu would keep the test waiting.
            m->close();
        }
    });
}

// Changes the key state that the page asks for when a colour is picked. A held Shift stays held
// until it is called with false, and would alter later picks.
void holdShift(bool down)
{
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

// The colour is copied out before the value is freed. A style that is neither fill nor pen, or
// cannot be read, gives 0xFFFFFFFF, which no masked colour can equal.
COLORREF solidColour(const Drawing& d, LONG id)
{
    StyleValue v = d.value(id);
    const COLORREF c =
        v.kind == STYLEVALUE_FILL  ? CColor(static_cast<CFillValue*>(v.object)->m_Color).GetRGB(1) & 0xFFFFFF
        : v.kind == STYLEVALUE_PEN ? CColor(static_cast<CLineValue*>(v.object)->m_Color).GetRGB(1) & 0xFFFFFF
                                   : 0xFFFFFFFF;
    FreeStyleValue(&v);
    return c;
}

} // namespace

TEST(ColorsPage, ALeftClickColoursThePenARightClickTheFillAndThePreferenceSwapsThem)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* colors = showPage<CColorsPage>(4);
    ASSERT_NE(colors, nullptr);
    screenshot(GetParent(GetParent(colors->m_hWnd)), "gallery_colors_page");
    const BOOL kept = app().m_prefs.m_bAlternativeColorSelection;
    // The pen gets the colour when the left button goes with the preference off, or the right
    // button with it on; the other two rows colour the fill.
    const struct {
        UINT message;
        BOOL alternative;
        bool pen;
    } cases[] = {{WM_SPECTRUM_PICK_LEFT, FALSE, true},
                 {WM_SPECTRUM_PICK_RIGHT, FALSE, false},
                 {WM_SPECTRUM_PICK_LEFT, TRUE, false},
                 {WM_SPECTRUM_PICK_RIGHT, TRUE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.message) + " " + std::to_string(c.alternative));
        app().m_prefs.m_bAlternativeColorSelection = c.alternative;
        const COLORREF colour = RGB(30, 160, 90);
        // The message carries a pointer to the colour. SendMessage returns only after it was
        // handled, so a local variable will do.
        colors->SendMessage(c.message, WPARAM(&colour), 0);
        drain();
        EXPECT_EQ(d.undoName(), c.pen ? "Pen Color" : "Fill Color");
        EXPECT_EQ(solidColour(d, d.styles(c.pen ? 2 : 1).front()), colour);
        // The page of that kind shows it too.
        if (c.pen)
            EXPECT_EQ(CColor(dynamic_cast<CPenStylePage*>(GetGalleryWindow(1))->Pen().m_Color).GetRGB(1) & 0xFFFFFF,
                      colour);
        else
            EXPECT_EQ(CColor(dynamic_cast<CFillStylePage*>(GetGalleryWindow(0))->Fill().m_Color).GetRGB(1) & 0xFFFFFF,
                      colour);
        // Brings back the original styles, so that the next row starts from the same drawing.
        d.undo();
    }
    app().m_prefs.m_bAlternativeColorSelection = FALSE;
    // The no-colour cell takes the pen or the fill away, with Shift as without.
    holdShift(true);
    // A null pointer in place of the colour stands for the no-colour cell.
    colors->SendMessage(WM_SPECTRUM_PICK_LEFT, 0, 0);
    holdShift(false);
    drain();
    EXPECT_EQ(d.undoName(), "Pen Color");
    // The object ends up with no pen style at all, rather than with a style that draws nothing.
    EXPECT_EQ(d.styles(2).front(), -1);
    EXPECT_TRUE(dynamic_cast<CPenStylePage*>(GetGalleryWindow(1))->Pen().m_bNoPen);
    colors->SendMessage(WM_SPECTRUM_PICK_RIGHT, 0, 0);
    drain();
    EXPECT_EQ(d.undoName(), "Fill Color");
    EXPECT_EQ(d.styles(1).front(), -1);
    EXPECT_EQ(dynamic_cast<CFillStylePage*>(GetGalleryWindow(0))->Fill().m_nType, FILL_NONE);
    // The preference belongs to the whole application, so the value found at the start is put
    // back.
    app().m_prefs.m_bAlternativeColorSelection = kept;
}

// With Shift held a click only sets one end of the strip's gradient. An unchanged undo name and
// the rectangle's old fill show that the drawing was left alone.
TEST(ColorsPage, ShiftClicksSetTheStripsGradientColoursAndApplyNothing)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* colors = showPage<CColorsPage>(4);
    ASSERT_NE(colors, nullptr);
    const std::string before = d.undoName();
    const COLORREF first = RGB(11, 22, 33), second = RGB(44, 55, 66);
    holdShift(true);
    colors->SendMessage(WM_SPECTRUM_PICK_LEFT, WPARAM(&first), 0);
    colors->SendMessage(WM_SPECTRUM_PICK_RIGHT, WPARAM(&second), 0);
    holdShift(false);
    drain();
    EXPECT_EQ(colors->Strip().GetColor1(), first);
    EXPECT_EQ(colors->Strip().GetColor2(), second);
    EXPECT_EQ(d.undoName(), before);
    EXPECT_EQ(solidColour(d, d.styles(1).front()), kFill);
}

TEST(ColorsPage, TheOptionsMenuListsThePalettesFrom1324AndChoosingOneMakesItActive)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* colors = showPage<CColorsPage>(4);
    ASSERT_NE(colors, nullptr);
    CKWDoc* drawing = KmfGetKWDocFromIUnknownNR(d.doc->CoreDocument());
    ASSERT_NE(drawing, nullptr);
    for (const char* name : {"Second", "Third"}) {
        auto* p = new CKWPalette;
        p->Create(CKString(name), 0, 1);
        // With position -1 a palette goes to the end of the list, so the menu shows Second before
        // Third.
        drawing->InsertPalette(p, -1);
    }
    ASSERT_EQ(drawing->GetNumPalettes(), 3);
    std::vector<MenuRow> rows;
    // Arranged before the click, because the menu has to be read and closed while it is open.
    readMenuLater(&rows, QStringLiteral("Third"));
    ::SendMessageA(colors->OptionsButton().m_hWnd, BM_CLICK, 0, 0);
    drain();
    // After the strip's three modes come the palettes in list order.
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(rows[0].text, "&Colors...");
    EXPECT_EQ(rows[5].text, "Second");
    EXPECT_EQ(rows[6].text, "Third");
    EXPECT_TRUE(rows[4].checked) << "the grid's palette, " << rows[4].text;
    // The drawing's active palette and the one the grid shows are separate numbers, and choosing
    // an entry has to change both.
    EXPECT_EQ(drawing->GetActivePalette(), 2);
    EXPECT_EQ(colors->Grid().m_nPalette, 2);
    // The commands are numbered from 1324 in that order.
    colors->SendMessage(WM_COMMAND, 1325, 0);
    // A command minus 1324 is the palette's position, so 1325 means the second one.
    EXPECT_EQ(drawing->GetActivePalette(), 1);
    colors->SendMessage(WM_COMMAND, 1324, 0);
    EXPECT_EQ(drawing->GetActivePalette(), 0);
}

TEST(ColorsPage, OnlyTheFirstHundredPalettesAreOffered)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* colors = showPage<CColorsPage>(4);
    ASSERT_NE(colors, nullptr);
    CKWDoc* drawing = KmfGetKWDocFromIUnknownNR(d.doc->CoreDocument());
    ASSERT_NE(drawing, nullptr);
    // The drawing comes with one palette, so the added ones are named by their positions, P1 to
    // P119.
    while (drawing->GetNumPalettes() < 120) {
        auto* p = new CKWPalette;
        p->Create(CKString(("P" + std::to_string(drawing->GetNumPalettes())).c_str()), 0, 1);
        drawing->InsertPalette(p, -1);
    }
    std::vector<MenuRow> rows;
    readMenuLater(&rows, QString());
    ::SendMessageA(colors->OptionsButton().m_hWnd, BM_CLICK, 0, 0);
    drain();
    // The first item and the strip's three modes, then the palettes.
    ASSERT_EQ(rows.size(), 104u);
    // P99 is at position 99 and therefore the hundredth palette.
    EXPECT_EQ(rows.back().text, "P99");
    // A command past the hundredth is none of the page's.
    colors->SendMessage(WM_COMMAND, 1324 + 110, 0);
    // Position 110 does exist among the 120 palettes, so it is the page's limit and not a missing
    // palette that keeps 0 active.
    EXPECT_EQ(drawing->GetActivePalette(), 0);
}

TEST(ColorsPage, TheStripsModeAndColoursOutliveThePage)
{
    frame();
    // The page is made directly, not through the gallery bar, so that it can be destroyed and
    // built anew within the test.
    auto first = std::make_unique<CColorsPage>();
    ASSERT_TRUE(first->Create(1784, &frame()));
    first->Strip().SetGradient(SPECTRUM_GRADIENT, RGB(1, 2, 3), RGB(4, 5, 6));
    first->DestroyWindow();
    // The first page is gone before the second is made, so the values can only come from the
    // stored settings.
    first.reset();
    auto second = std::make_unique<CColorsPage>();
    ASSERT_TRUE(second->Create(1784, &frame()));
    EXPECT_EQ(second->Strip().GetMode(), SPECTRUM_GRADIENT);
    EXPECT_EQ(second->Strip().GetColor1(), RGB(1, 2, 3));
    EXPECT_EQ(second->Strip().GetColor2(), RGB(4, 5, 6));
    EXPECT_EQ(regInt("Dialogs\\ColorPicker", "mode", -1), SPECTRUM_GRADIENT);
    // Stored again when this page goes, so that later pages do not open with the test's gradient.
    second->Strip().SetGradient(SPECTRUM_COLORS, 0xFFFF00, 0xFF00FF);
    second->DestroyWindow();
}

// ---- the style presets ----

namespace {

// Answers the Name Style dialog each time it shows: records the name it
// proposes, then enters the next answer and presses OK (an empty answer, or
// none left, cancels).
struct NameAnswers {
    std::vector<std::string> answers;
    std::vector<std::string> proposals;
    size_t next = 0;
    // The dialog answered last. It may still be closing at the next look and must not be answered
    // twice.
    HWND last = nullptr;
    // A look still pending when the answers go is dropped with this context.
    QObject alive;
    // Watching starts at once, so the object has to be made before the call that opens the dialog.
    explicit NameAnswers(std::vector<std::string> a) : answers(std::move(a)) { arm(); }
    void arm()
    {
        QTimer::singleShot(5, &alive, [this] { look(); });
    }
    void look()
    {
        HWND dlg = ::FindWindowA(nullptr, "Name Style");
        if (!dlg || dlg == last || !::IsWindowVisible(dlg)) {
            arm();
            return;
        }
        last = dlg;
        char text[512] = {};
        ::GetDlgItemTextA(dlg, 1693, text, sizeof text);
        proposals.emplace_back(text);
        // Running out of answers gives an empty one, which cancels, so an unexpected extra
        // question cannot leave the test hanging.
        const std::string answer = next < answers.size() ? answers[next] : std::string();
        ++next;
        if (answer.empty()) {
            ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        ::SetDlgItemTextA(dlg, 1693, answer.c_str());
        ::PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        // A refused name brings the dialog up once more, so the watch goes on after OK; after a
        // cancel it ends.
        arm();
    }
};

// The path ends with a slash, so file names are appended to it directly.
std::string presetsFolder()
{
    char folder[1024] = {};
    app().GetUserDataPath(USERDATA_PRESETS, folder, sizeof folder);
    return folder;
}

// An empty presets folder and the Styles page showing it.
CPresetsGalleryView* freshPresets()
{
    const std::string folder = presetsFolder();
    std::error_code ec;
    // The error code keeps a missing folder from throwing; the loop then simply has nothing to
    // remove.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
    auto* page = showPage<CPresetPage>(13);
    if (!page) return nullptr;
    // The page may be open from an earlier test and still list files that were just deleted.
    page->m_View.ReloadPresets();
    return &page->m_View;
}

CFillValue solidFill(COLORREF c, int type = FILL_SOLID)
{
    CFillValue f;
    f.m_nType = type;
    f.m_Color = CColor(c);
    // A type that shows a gradient needs stops: the given colour at 0 and black at 100.
    if (type != FILL_SOLID) {
        f.InsertStop(CColor(c), 0, FALSE);
        f.InsertStop(CColor(RGB(0, 0, 0)), 100, FALSE);
    }
    return f;
}

// Counts by m_nCount, so only the presets the current filter lets through are named.
std::vector<std::string> shownNames(CPresetsGalleryView* v)
{
    std::vector<std::string> names;
    for (int i = 0; i < v->m_nCount; ++i)
        if (PresetItem* item = v->ItemAt(i)) names.emplace_back(item->name);
    return names;
}

// The item only points at the caller's name and value, so both have to outlive it.
PresetItem itemOf(int kind, const char* name, void* value)
{
    PresetItem p;
    p.kind = kind;
    p.name = const_cast<char*>(name);
    p.value = value;
    return p;
}

} // namespace

// The files are written out of order and b before a, so the sorted result cannot come from the
// order of writing. A colour style, a file of plain text and a folder with the right ending must
// be passed over without spoiling the rest.
TEST(StylePresets, FilesAreListedFillsPensTransparenciesByNameAndForeignFilesAreLeftOut)
{
    CPresetsGalleryView* view = freshPresets();
    ASSERT_NE(view, nullptr);
    const std::string folder = presetsFolder();
    CFillValue b = solidFill(RGB(0, 0, 200)), a = solidFill(RGB(200, 0, 0)), d = solidFill(RGB(127, 127, 127));
    CLineValue c;
    CColor colour(RGB(1, 2, 3));
    ASSERT_TRUE(SaveFillStyleFile((folder + "b.kms").c_str(), &b));
    ASSERT_TRUE(SaveFillStyleFile((folder + "a.kms").c_str(), &a));
    ASSERT_TRUE(SavePenStyleFile((folder + "c.kms").c_str(), &c));
    ASSERT_TRUE(SaveTransparencyStyleFile((folder + "d.kms").c_str(), &d));
    ASSERT_TRUE(SaveColorStyleFile((folder + "colour.kms").c_str(), &colour));
    std::ofstream(folder + "garbage.kms") << "not a style";
    std::filesystem::create_directories(folder + "folder.kms");
    view->ReloadPresets();
    EXPECT_EQ(shownNames(view), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(view->m_nSelected, 0);
    view->SetShowType(2);
    EXPECT_EQ(view->m_nCount, 1);
    // ToListIndex turns a position among the shown presets into one in the full list. With only
    // pens shown, position 0 is c, which stands third after the fills a and b.
    EXPECT_EQ(view->ToListIndex(0), 2);
    EXPECT_STREQ(view->ItemAt(0)->name, "c");
    view->SetShowType(0);
    view->Refresh();
    screenshot(GetParent(GetParent(view->m_hWnd)), "gallery_styles_grid");
}

// The groups run fill, pen, transparency, shadow. In the rows about group or type the names are
// chosen against the expected order, so a comparison by name alone would fail them. The shadow
// types do not follow their numbers: 2 comes before 4, and 4 before 3.
TEST(StylePresets, TheOrderGoesByGroupThenTypeThenTheNamesOrder)
{
    CFillValue solid = solidFill(RGB(1, 1, 1)), linear = solidFill(RGB(1, 1, 1), FILL_LINEAR);
    CLineValue pen;
    CShadowValue shadows[5];
    for (int t = 0; t < 5; ++t) shadows[t].m_nType = t;
    const struct {
        PresetItem a, b;
        // 1 if a belongs ahead of b, otherwise 0, also for two equal items. Names that differ only
        // in case put the small letter first.
        int before;
    } cases[] = {
        {itemOf(STYLEVALUE_FILL, "z", &solid), itemOf(STYLEVALUE_PEN, "a", &pen), 1},
        {itemOf(STYLEVALUE_PEN, "z", &pen), itemOf(STYLEVALUE_TRANSPARENCY, "a", &solid), 1},
        {itemOf(STYLEVALUE_SHADOW, "a", &shadows[0]), itemOf(STYLEVALUE_TRANSPARENCY, "z", &solid), 0},
        {itemOf(STYLEVALUE_FILL, "z", &solid), itemOf(STYLEVALUE_FILL, "a", &linear), 1},
        {itemOf(STYLEVALUE_TRANSPARENCY, "a", &linear), itemOf(STYLEVALUE_TRANSPARENCY, "z", &solid), 0},
        {itemOf(STYLEVALUE_SHADOW, "z", &shadows[4]), itemOf(STYLEVALUE_SHADOW, "a", &shadows[3]), 1},
        {itemOf(STYLEVALUE_SHADOW, "z", &shadows[2]), itemOf(STYLEVALUE_SHADOW, "a", &shadows[4]), 1},
        {itemOf(STYLEVALUE_SHADOW, "z", &shadows[0]), itemOf(STYLEVALUE_SHADOW, "a", &shadows[1]), 1},
        {itemOf(STYLEVALUE_PEN, "apple", &pen), itemOf(STYLEVALUE_PEN, "banana", &pen), 1},
        {itemOf(STYLEVALUE_PEN, "banana", &pen), itemOf(STYLEVALUE_PEN, "Banana", &pen), 1},
        {itemOf(STYLEVALUE_PEN, "Banana", &pen), itemOf(STYLEVALUE_PEN, "banana", &pen), 0},
        {itemOf(STYLEVALUE_PEN, "same", &pen), itemOf(STYLEVALUE_PEN, "same", &pen), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComparePresetItems(&c.a, &c.b), c.before)
            << c.a.kind << " " << c.a.name << " / " << c.b.kind << " " << c.b.name;
}

// Follows one folder through adding and renaming. A refused name must leave the files as they were
// and ask again, and adding a fill while only pens are shown must switch the filter, or the new
// preset would be invisible.
TEST(StylePresets, AddingAsksANameKeepsOrSwitchesTheFilterAndRefusesUsedOrBadNames)
{
    CPresetsGalleryView* view = freshPresets();
    ASSERT_NE(view, nullptr);
    const std::string folder = presetsFolder();
    const CFillValue red = solidFill(RGB(220, 0, 0)), green = solidFill(RGB(0, 220, 0));
    {
        Messages ok;
        NameAnswers names({"Red"});
        view->AddFillStyle(&red);
        EXPECT_EQ(names.proposals, (std::vector<std::string>{"Fill style 1"}));
        EXPECT_TRUE(ok.texts.empty());
    }
    ASSERT_TRUE(std::filesystem::exists(folder + "Red.kms"));
    // The bytes are compared again after the refused add and the refused rename, to show that
    // neither wrote over this file.
    const std::string kept = bytesOf(folder + "Red.kms");
    EXPECT_EQ(view->m_nShowType, 0);
    EXPECT_EQ(view->m_nCount, 1);
    view->SetShowType(2); // pens
    {
        Messages ok;
        // A used name, a slash, a leading dot, "..": each refused, asked again with the proposal.
        NameAnswers names({"Red", "a/b", ".hidden", "x..y", std::string(201, 'n'), "Green"});
        view->AddFillStyle(&green);
        // Five names are refused, the last of them for its 201 characters, and the sixth is
        // accepted: six questions but five messages. The proposal stays the same each time.
        EXPECT_EQ(names.proposals, std::vector<std::string>(6, "Fill style 2"));
        ASSERT_EQ(ok.texts.size(), 5u);
        EXPECT_EQ(ok.texts[0].rfind("Please enter a valid style name.", 0), 0u) << ok.texts[0];
    }
    EXPECT_EQ(bytesOf(folder + "Red.kms"), kept) << "the existing file stays";
    EXPECT_EQ(view->m_nShowType, 1) << "switched to the fills";
    EXPECT_EQ(shownNames(view), (std::vector<std::string>{"Green", "Red"}));
    EXPECT_EQ(view->m_nSelected, -1);
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"Green.kms", "Red.kms"}));
    {
        // Cancel adds nothing.
        NameAnswers names({""});
        view->AddFillStyle(&red);
    }
    EXPECT_EQ(view->m_nTotal, 2);

    // Renaming: a slash and another preset's name are refused; the list keeps its order.
    view->m_nContextItem = 0; // Green
    {
        Messages ok;
        NameAnswers names({"a/b", "Red", "Zebra"});
        view->RunCommand(20117);
        // Unlike adding, renaming proposes the name that was just refused, so the user can correct
        // it.
        EXPECT_EQ(names.proposals, (std::vector<std::string>{"Green", "a/b", "Red"}));
        EXPECT_EQ(ok.texts.size(), 2u);
    }
    // Zebra keeps the place Green had: a rename does not sort the list again.
    EXPECT_EQ(shownNames(view), (std::vector<std::string>{"Zebra", "Red"}));
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"Zebra.kms", "Red.kms"}));
    EXPECT_EQ(bytesOf(folder + "Red.kms"), kept);
}

// The last item is the edge case: the total, the shown count and the count of pens must all reach
// 0, and the selection rests at 0 although nothing is there.
TEST(StylePresets, DeletingTheOnlyPresetLeavesAnEmptyListAndItsFileGone)
{
    CPresetsGalleryView* view = freshPresets();
    ASSERT_NE(view, nullptr);
    CLineValue pen;
    ASSERT_TRUE(SavePenStyleFile((presetsFolder() + "Only.kms").c_str(), &pen));
    view->ReloadPresets();
    ASSERT_EQ(view->m_nCount, 1);
    view->m_nContextItem = 0;
    view->RunCommand(20116);
    EXPECT_EQ(view->m_nCount, 0);
    EXPECT_EQ(view->m_nTotal, 0);
    EXPECT_EQ(view->m_nPens, 0);
    EXPECT_EQ(view->m_nSelected, 0);
    EXPECT_FALSE(std::filesystem::exists(presetsFolder() + "Only.kms"));
}

// The presets sort as Sun, the long-named pen, No pen, because fills come before pens. That is the
// order the indices below refer to.
TEST(StylesWindow, DetailsRowsAndThumbnailsAtTheirRenderSizes)
{
    CPresetsGalleryView* view = freshPresets();
    ASSERT_NE(view, nullptr);
    const std::string folder = presetsFolder();
    CLineValue pen = penWith(RGB(0, 0, 200), 2000), none;
    none.m_bNoPen = 1;
    CFillValue fill = solidFill(RGB(250, 180, 0), FILL_LINEAR);
    ASSERT_TRUE(SavePenStyleFile((folder + "A pen with a name far too long to fit the row.kms").c_str(), &pen));
    ASSERT_TRUE(SavePenStyleFile((folder + "No pen.kms").c_str(), &none));
    ASSERT_TRUE(SaveFillStyleFile((folder + "Sun.kms").c_str(), &fill));
    view->ReloadPresets();
    view->RunCommand(20121); // Details
    EXPECT_FALSE(view->m_bGrid);
    CRect client;
    view->GetClientRect(&client);
    const CRect first(view->GetItemRect(0)), second(view->GetItemRect(1));
    EXPECT_EQ(first.Height(), 36);
    EXPECT_GE(first.Width(), client.Width() - CGalleryListWnd::kScrollWidth - 10) << "one row across";
    EXPECT_GT(second.top, first.bottom);
    // The window is painted before the thumbnails are read.
    view->Invalidate();
    view->UpdateWindow();
    drain();
    screenshot(GetParent(GetParent(view->m_hWnd)), "gallery_styles_details");
    // The pen that draws a line gets a thumbnail 114 wide, while the fill and the empty pen get
    // 36, the height of a row.
    const struct {
        int index;
        int size;
    } rendered[] = {{0, 36}, {1, 114}, {2, 36}};
    for (const auto& r : rendered) {
        PresetItem* item = view->ItemAt(r.index);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->thumbnail, 0) << item->name;
        EXPECT_EQ(KBLWidth(item->thumbnail), r.size) << item->name;
    }
    // The preset keeps its full name even where the row is too narrow to show it.
    EXPECT_STREQ(view->ItemAt(1)->name, "A pen with a name far too long to fit the row");
    EXPECT_STREQ(view->ItemAt(2)->name, "No pen");
    view->RunCommand(20119); // Normal
    EXPECT_TRUE(view->m_bGrid);
    EXPECT_EQ(CRect(view->GetItemRect(0)).Width(), 29);
}

TEST(StylesWindow, ADroppedPenIsProposedAsTheNextPenStyleButTheWindowsOwnDragIsRefused)
{
    CPresetsGalleryView* view = freshPresets();
    ASSERT_NE(view, nullptr);
    CLineValue first;
    ASSERT_TRUE(SavePenStyleFile((presetsFolder() + "First.kms").c_str(), &first));
    view->ReloadPresets();
    CLineValue pen = penWith(RGB(5, 5, 5), 100);
    POINTL at{0, 0};
    // The flag marks a drag that began in this window. While it is set the target offers no drop,
    // and a pen dropped all the same must add nothing and ask for no name.
    view->m_bDraggingPreset = TRUE;
    EXPECT_EQ(view->m_dropTarget.GetDropEffect(&at, 0), DWORD(DROPEFFECT_NONE));
    view->m_dropTarget.OnDropPen(&pen, &at, nullptr);
    EXPECT_EQ(view->m_nTotal, 1);
    view->m_bDraggingPreset = FALSE;
    EXPECT_EQ(view->m_dropTarget.GetDropEffect(&at, 0), DWORD(DROPEFFECT_COPY));
    {
        NameAnswers names({"Dropped"});
        view->m_dropTarget.OnDropPen(&pen, &at, nullptr);
        // Numbered after the one pen already in the folder.
        EXPECT_EQ(names.proposals, (std::vector<std::string>{"Pen style 2"}));
    }
    EXPECT_EQ(shownNames(view), (std::vector<std::string>{"Dropped", "First"}));
}

// Apply and Edit need both a drawing and an item under the pointer, Rename and Delete only the
// item. The first menu is opened with no document at all, so the drawing is made only after it.
TEST(StylesWindow, TheMenuGreysWhatNeedsADocumentOrAnItemAndADoubleClickApplies)
{
    CPresetsGalleryView* view = freshPresets();
    ASSERT_NE(view, nullptr);
    CFillValue sky = solidFill(RGB(90, 160, 250));
    ASSERT_TRUE(SaveFillStyleFile((presetsFolder() + "Sky.kms").c_str(), &sky));
    view->ReloadPresets();
    auto openMenuAt = [view](CPoint p) {
        std::vector<std::pair<std::string, bool>> rows;
        // The timer fills rows by reference, so it must have fired before the function returns; it
        // also closes the menu so that the test can go on.
        QTimer::singleShot(30, [&rows] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* m = qobject_cast<QMenu*>(w);
                if (!m || !m->isVisible()) continue;
                for (QAction* a : m->actions())
                    if (!a->isSeparator()) rows.emplace_back(a->text().toStdString(), a->isEnabled());
                m->close();
            }
        });
        view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
        view->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        drain();
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, bool>>;
    const CPoint onItem = CRect(view->GetItemRect(0)).CenterPoint();
    CRect client;
    view->GetClientRect(&client);
    // The lower right corner, just left of the scroll bar, is clear of the single item in the
    // grid.
    const CPoint beside(client.right - CGalleryListWnd::kScrollWidth - 4, client.bottom - 4);
    const auto lead = [](const Rows& rows) {
        return Rows(rows.begin(), rows.begin() + std::min<size_t>(4, rows.size()));
    };
    // No drawing is open.
    for (CDocument* doc : std::vector<CDocument*>(docTemplate().GetDocuments())) closeDocument(doc);
    EXPECT_EQ(lead(openMenuAt(onItem)),
              (Rows{{"&Apply", false}, {"&Edit...", false}, {"&Rename...", true}, {"&Delete", true}}));
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    EXPECT_EQ(lead(openMenuAt(beside)),
              (Rows{{"&Apply", false}, {"&Edit...", false}, {"&Rename...", false}, {"&Delete", false}}));
    EXPECT_EQ(lead(openMenuAt(onItem)),
              (Rows{{"&Apply", true}, {"&Edit...", true}, {"&Rename...", true}, {"&Delete", true}}));
    view->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(onItem.x, onItem.y));
    drain();
    EXPECT_EQ(solidColour(d, d.styles(1).front()), RGB(90, 160, 250));
    // Both ends of the selection are checked, since a double click applies the preset to all
    // selected objects.
    EXPECT_EQ(solidColour(d, d.styles(1).back()), RGB(90, 160, 250));
}

TEST(StylesWindow, StoredSizesAndFiltersOutsideTheirRangesOpenAsNormalAndAllStyles)
{
    frame();
    const struct {
        // A size of 3 and a filter of 4 are still kept, while 4 and 9 lie above the ranges and -1
        // below. What falls outside opens as size 2 and filter 0.
        int itemSize, showType, openSize, openType;
    } cases[] = {{-1, 9, 2, 0}, {0, 2, 0, 2}, {3, 4, 3, 4}, {4, -1, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.itemSize) + " " + std::to_string(c.showType));
        SaveRegInt("Galleries\\Presets", "ItemSize", c.itemSize, 0);
        SaveRegInt("Galleries\\Presets", "ShowType", c.showType, 0);
        auto page = std::make_unique<CPresetPage>();
        // The stored values are read when the page is created, so each row needs a new page.
        ASSERT_TRUE(page->Create(1790, &frame()));
        EXPECT_EQ(page->m_View.m_nPreviewSize, c.openSize);
        EXPECT_EQ(page->m_View.m_nShowType, c.openType);
        EXPECT_EQ(page->m_ShowCombo.GetCurSel(), c.openType);
        page->DestroyWindow();
    }
    // Puts back the normal size and the filter for all styles for pages made later.
    SaveRegInt("Galleries\\Presets", "ItemSize", 2, 0);
    SaveRegInt("Galleries\\Presets", "ShowType", 0, 0);
}

// ---- the wiring ----

TEST(StylePagesWiring, TheEyedroppersPickReachesThePageTheTargetKindNames)
{
    Drawing d;
    ASSERT_NE(d.doc, nullptr);
    auto* fill = showPage<CFillStylePage>(0);
    auto* pen = showPage<CPenStylePage>(1);
    ASSERT_TRUE(fill && pen);
    // The pages start with a gradient and with no pen, which differ from the rectangle's styles,
    // so a pick that arrived nowhere would be noticed.
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(1, 1, 1), 0}, {RGB(2, 2, 2), 100}});
    fill->SetFill(&linear);
    CLineValue none;
    none.m_bNoPen = 1;
    pen->SetPen(&none);
    IMorDocument* core = d.core();
    IMorUIManager* ui = nullptr;
    core->GetUIManager(&ui);
    core->Release();
    ASSERT_NE(ui, nullptr);
    // {D0A0A0F3-9672-11D2-ACE1-004F4E01A52F}
    const GUID group = {0xD0A0A0F3, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
    int row = -1;
    ASSERT_EQ(ui->FindGroup(group, &row), S_OK);
    // A pick for the fill page: the object's fill.
    ui->ExecuteItem(row, 131, 1, 0);
    // Item 131 names the page that is waiting for a pick and item 133 hands over the style picked,
    // so 131 has to come first.
    ui->ExecuteItem(row, 133, d.styles(1).front(), 0);
    EXPECT_EQ(fill->Fill().m_nType, FILL_SOLID);
    EXPECT_EQ(CColor(fill->Fill().m_Color).GetRGB(1) & 0xFFFFFF, kFill);
    EXPECT_TRUE(pen->Pen().m_bNoPen) << "the pen page is not the target";
    // A pick for the pen page: the object's pen.
    ui->ExecuteItem(row, 131, 2, 0);
    ui->ExecuteItem(row, 133, d.styles(2).front(), 0);
    EXPECT_FALSE(pen->Pen().m_bNoPen);
    EXPECT_EQ(pen->LineTypeCombo().GetCurSel(), 1) << "solid";
    // Ends with no page waiting, so that a later pick is not sent to the pen page.
    ui->ExecuteItem(row, 131, 0, 0);
    ui->Release();
}

// A press and release in the corner of a preview button stores the page's present value as a
// preset, by the same name question as any other added preset. The fill's corner is taken from the
// button itself, the pen's is assumed 4 pixels in from the top right.
TEST(StylePagesWiring, ThePreviewButtonsCornersKeepTheirValuesAsPresets)
{
    CPresetsGalleryView* view = freshPresets();
    ASSERT_NE(view, nullptr);
    auto* fill = showPage<CFillStylePage>(0);
    auto* pen = showPage<CPenStylePage>(1);
    ASSERT_TRUE(fill && pen);
    const CFillValue linear = gradient(FILL_LINEAR, {{RGB(0, 0, 0), 0}, {RGB(255, 255, 255), 100}});
    fill->SetFill(&linear);
    const CLineValue red = penWith(RGB(255, 0, 0), 500);
    pen->SetPen(&red);
    // Given in the preview's own client coordinates, which is what the mouse messages carry.
    const RECT corner = fill->Preview().CornerBox();
    {
        NameAnswers names({"Corner fill"});
        fill->Preview().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(corner.left + 3, corner.top + 3));
        fill->Preview().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(corner.left + 3, corner.top + 3));
        drain();
        EXPECT_EQ(names.proposals, (std::vector<std::string>{"Fill style 1"}));
    }
    CWnd* penPreview = CWnd::FromHandle(::GetDlgItem(pen->m_hWnd, 1351));
    ASSERT_NE(penPreview, nullptr);
    CRect client;
    penPreview->GetClientRect(&client);
    {
        NameAnswers names({"Corner pen"});
        penPreview->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right - 4, 4));
        penPreview->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.right - 4, 4));
        drain();
        EXPECT_EQ(names.proposals, (std::vector<std::string>{"Pen style 1"}));
    }
    EXPECT_EQ(shownNames(view), (std::vector<std::string>{"Corner fill", "Corner pen"}));
    ASSERT_EQ(view->ItemAt(0)->kind, STYLEVALUE_FILL);
    EXPECT_EQ(static_cast<CFillValue*>(view->ItemAt(0)->value)->m_nType, FILL_LINEAR);
    EXPECT_EQ(CColor(static_cast<CLineValue*>(view->ItemAt(1)->value)->m_Color).GetRGB(1) & 0xFFFFFF, RGB(255, 0, 0));
    screenshot(GetParent(GetParent(pen->m_hWnd)), "gallery_pen_page_corner");
}

TEST(StylePagesWiring, TheStylesPageListsTheNewFoldersPresetsAfterTheUserDataMoved)
{
    CPresetsGalleryView* view = freshPresets();
    ASSERT_NE(view, nullptr);
    CFillValue here = solidFill(RGB(1, 2, 3));
    ASSERT_TRUE(SaveFillStyleFile((presetsFolder() + "Here.kms").c_str(), &here));
    view->ReloadPresets();
    ASSERT_EQ(shownNames(view), (std::vector<std::string>{"Here"}));
    // Copied as a string, because the preference itself is changed below.
    const std::string kept = static_cast<const char*>(app().m_prefs.m_strUserDataPath);
    const std::string moved = scratch() + "/moved-user-data/";
    std::filesystem::create_directories(moved + "Presets");
    CLineValue there;
    // Written before the switch, so that the page finds it when it reads the new folder.
    ASSERT_TRUE(SavePenStyleFile((moved + "Presets/There.kms").c_str(), &there));
    {
        Messages no(IDNO); // the settings are not copied over
        ASSERT_TRUE(SetUserDataPath(app().m_prefs, moved.c_str()));
    }
    // No reload is asked for here: changing the path has to refresh an open page by itself.
    EXPECT_EQ(shownNames(view), (std::vector<std::string>{"There"}));
    EXPECT_EQ(view->m_strFolder, moved + "Presets/");
    {
        Messages no(IDNO);
        // Moving back gives later tests their usual folder. Here.kms is still in it, so the first
        // move left the old presets in place.
        ASSERT_TRUE(SetUserDataPath(app().m_prefs, kept.c_str()));
    }
    EXPECT_EQ(shownNames(view), (std::vector<std::string>{"Here"}));
}
