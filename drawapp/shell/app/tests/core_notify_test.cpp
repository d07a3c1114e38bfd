// The application's services to the core and its windows: a picked colour
// given to the pen or the fill of the selection as one named step, the
// current text style for a tool that asks, a text style in words, and the
// active palette.
#include "drawing_env.h"

#include "controls/color_mixer.h"
#include "dialogs/select_color_dlg.h"
#include "kmf/document/kw_doc.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"

#include <QColor>
#include <QTimer>

#include <functional>

using namespace kdrawtest;

namespace {

// The document must already have a view, since the front one is taken without a check. The result
// is null when that view is of another class.
CExeView* notifyView(CDocument* doc)
{
    return dynamic_cast<CExeView*>(doc->GetViews().front());
}

// Goes from the document to its core document and on to the undo manager, and reads the name of
// the step that would be undone next. The result is an empty string when one of these is absent or
// GetUndoName does not return S_OK with a name, so a comparison fails instead of crashing.
std::string undoName(CExeDoc* doc)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorUndoManager* undo = nullptr;
    if (core) core->GetUndoManager(&undo);
    if (core) core->Release();
    char* name = nullptr;
    // Copied into a std::string before the manager is released, so the result does not depend on
    // the manager's buffer.
    const std::string s = undo && undo->GetUndoName(&name) == S_OK && name ? name : "";
    if (undo) undo->Release();
    return s;
}

// Undoes one step through the core's undo manager, not through a menu command. It drains before
// returning because the callers read a canvas pixel straight afterwards. Without an undo manager
// it only drains.
void undoOnce(CExeDoc* doc)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorUndoManager* undo = nullptr;
    if (core) core->GetUndoManager(&undo);
    if (core) core->Release();
    if (undo) {
        undo->Undo();
        undo->Release();
    }
    drain();
}

// The style question as a tool sends it.
struct Question {
    // A fixed number, not sizeof(Question), which would change with the width of the two pointers.
    DWORD size = 24;
    DWORD version = 1;
    void* source = nullptr;
    void* parameter = nullptr;
    // Decides the answer: the test below sends 16 for the text style, and 10 to 13 and 99 as kinds
    // that get none.
    int kind = 0;
    // Written by the receiver. It starts at -1, so a text question that nobody answers fails the
    // check for an identifier of 0 or more.
    int answer = -1;
};

} // namespace

// Applies red once for each pairing of button and preference, then reads two results: the name of
// the undo step and a pixel inside the rectangle. Each round undoes its step, so the next one
// starts from the same drawing.
TEST(CoreNotifications, APickedColourGoesToThePenOrTheFillAsTheButtonAndThePreferenceSay)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{20000, 20000, 60000, 50000}});
    // ApplyColor works on the selection, so the rectangle has to be selected before the first
    // colour is applied.
    frame().SendMessage(WM_COMMAND, 20154, 0); // Edit
    frame().SendMessage(WM_COMMAND, 20211, 0); // Select All
    pumpFor(100);
    CExeView* view = notifyView(doc);
    // The rectangles came in behind the view's back: it draws the drawing again.
    view->CoreView()->DrawDocument(nullptr);
    // The canvas is read pixel by pixel below, so the drawing has to be finished first.
    view->CoreView()->Synchronize();
    pumpFor(200);
    const POINT inside{30000, 27000}; // away from the selection's marks
    const QColor before = canvasPixel(view, inside);
    // This is the rectangle's own fill. If the point missed the rectangle, the later checks for an
    // unchanged pixel would pass without proving anything, so the test stops here.
    ASSERT_EQ(before, QColor(120, 200, 240));
    // The preference belongs to the application and outlives this test, so its value is put back
    // at the end.
    const BOOL kept = app().m_prefs.m_bAlternativeColorSelection;
    // The fill is meant when left and alternative are equal, the pen when they differ. For
    // example, the left button with the preference off (TRUE, FALSE) colours the pen, and turning
    // the preference on moves it to the fill.
    const struct {
        BOOL left, alternative;
        bool fill;
    } cases[] = {{TRUE, FALSE, false}, {FALSE, FALSE, true}, {TRUE, TRUE, true}, {FALSE, TRUE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.alternative));
        app().m_prefs.m_bAlternativeColorSelection = c.alternative;
        const COLORREF red = RGB(220, 40, 40);
        app().ApplyColor(&red, c.left);
        pumpFor(100);
        EXPECT_EQ(undoName(doc), c.fill ? "Fill Color" : "Pen Color");
        // The point lies within the fill and away from the outline, so a new pen colour must leave
        // it as it was.
        EXPECT_EQ(canvasPixel(view, inside), c.fill ? QColor(220, 40, 40) : before);
        undoOnce(doc);
        EXPECT_EQ(canvasPixel(view, inside), before) << "one step takes it back";
    }
    // No colour on the fill: the rectangle is left unfilled.
    app().m_prefs.m_bAlternativeColorSelection = FALSE;
    // A null pointer stands for no colour. FALSE is the right button, which reaches the fill while
    // the preference is off. Removing the fill is a named undo step like setting one.
    app().ApplyColor(nullptr, FALSE);
    pumpFor(100);
    EXPECT_EQ(undoName(doc), "Fill Color");
    EXPECT_EQ(canvasPixel(view, inside), QColor(Qt::white));
    app().m_prefs.m_bAlternativeColorSelection = kept;
    screenshot(frame().m_hWnd, "core-notify-no-fill");
    closeDocument(doc);
}

// Calls the notification handler directly with code 432 and reads the answer it leaves in the
// question.
TEST(CoreNotifications, AStyleQuestionGetsTheTextBarsStyleAndMinusOneForOtherKinds)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    pumpFor(50);
    Question text;
    text.kind = 16;
    app().OnCoreNotify(nullptr, 432, &text);
    EXPECT_GE(text.answer, 0) << "the Text bar's font and size entered into the drawing's styles";
    for (int kind : {10, 11, 12, 13, 99}) {
        Question q;
        q.kind = kind;
        // Set to 7 first because the default is already -1: only a handler that really writes the
        // answer can pass the check below.
        q.answer = 7;
        app().OnCoreNotify(nullptr, 432, &q);
        EXPECT_EQ(q.answer, -1) << kind;
    }
    closeDocument(doc);
}

namespace {

// A font style of Arial in the drawing's styles: its identifier, and the style.
LONG arialStyle(CExeDoc* doc, const char* name, int flags, LONG parent, IMorFontStyle** out)
{
    *out = nullptr;
    // The core document, style table, font service and plain style are all released in this
    // function. What the caller gets is the reference in out, which it must release. If a step
    // fails, out stays null and the identifier -1.
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorStyleTable* table = nullptr;
    if (core) core->GetStyleTable(&table);
    if (core) core->Release();
    IMorFontService* fonts = nullptr;
    KmfGetStockClassObjectQuery(CLSID_CFontService, IID_IMorFontService, reinterpret_cast<void**>(&fonts));
    int arial = -1;
    LONG id = -1;
    IMorStyle* style = nullptr;
    if (table && fonts && SUCCEEDED(fonts->FindFont("Arial", &arial)))
        fonts->CreateFontStyle(arial, table, name, flags, 12.0f, KmfGetUserDefaultCharSet(), parent, &id, &style);
    if (style) {
        // Asking for the font style interface adds a reference of its own, so the plain style can
        // be released on the next line while out stays valid.
        style->QueryInterface(IID_IMorFontStyle, reinterpret_cast<void**>(out));
        style->Release();
    }
    if (fonts) fonts->Release();
    if (table) table->Release();
    return id;
}

} // namespace

// Builds styles with and without a parent. One without a parent is described by font, size and
// attributes, one derived from Heading by the parent's name followed by what it changes.
TEST(CoreNotifications, ATextStyleIsDescribedByItsFontOrItsNamedStyle)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    pumpFor(50);
    IMorFontStyle* heading = nullptr;
    // The parent -1 means none, so Heading can serve as the base of the derived cases.
    const LONG headingId = arialStyle(doc, "Heading", 0, -1, &heading);
    ASSERT_GE(headingId, 0);
    // Flag 1 gives bold and 3 gives bold and italic. The trailing comma and space, or plus sign
    // and space, are part of the expected text, as the whole string is compared.
    const struct {
        int flags;
        bool derived;
        const char* text;
    } cases[] = {
        {1, false, "Arial, 12.0 pt, bold, "}, {3, false, "Arial, 12.0 pt, bold, italic, "},
        {0, false, "Arial, 12.0 pt, "},       {0, true, "Heading + "},
        {0x4000000, true, "Heading + Arial"},
    };
    for (const auto& c : cases) {
        IMorFontStyle* style = nullptr;
        // The null name leaves the style unnamed. The returned identifier is not needed here,
        // since the description is made from the style itself.
        arialStyle(doc, nullptr, c.flags, c.derived ? headingId : -1, &style);
        ASSERT_NE(style, nullptr) << c.text;
        EXPECT_STREQ(DescribeTextStyle(style), c.text);
        style->Release();
    }
    if (heading) heading->Release();
    closeDocument(doc);
}

// Switches the drawing's palette through the application, first with no dialog open, then while
// Select Color is open, then after it has closed.
TEST(CoreNotifications, ThePaletteChosenBecomesTheActiveDrawingsActivePalette)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    pumpFor(50);
    CKWDoc* drawing = KmfGetKWDocFromIUnknownNR(doc->CoreDocument());
    ASSERT_NE(drawing, nullptr);
    auto* second = new CKWPalette;
    second->Create(CKString("Second"), 0, 1);
    // The index -1 puts the palette last, here at number 1 after the one a new drawing has. The
    // test does not delete the palette once it is inserted.
    drawing->InsertPalette(second, -1);
    ASSERT_EQ(drawing->GetNumPalettes(), 2);
    // Inserting a palette does not make it the active one.
    EXPECT_EQ(drawing->GetActivePalette(), 0);
    app().SetActivePalette(1);
    EXPECT_EQ(drawing->GetActivePalette(), 1);
    app().SetActivePalette(0);
    EXPECT_EQ(drawing->GetActivePalette(), 0);

    // While Select Color is open its grid follows; once it is closed the
    // application forgets it.
    CSelectColorDlg popup(&frame());
    // Both start at -1, which is no palette number, so the checks fail if the dialog never shows.
    int shownOpen = -1, shownAfter = -1;
    // Must be set up before DoModal, which does not return until the popup ends. The callback runs
    // inside that modal loop and reads the grid before and after the switch.
    whenDialogShows("Select Color", [&](HWND dlg) {
        shownOpen = popup.m_Grid.m_nPalette;
        app().SetActivePalette(1);
        shownAfter = popup.m_Grid.m_nPalette;
        ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(popup.DoModal(), IDCANCEL);
    EXPECT_EQ(shownOpen, 0);
    EXPECT_EQ(shownAfter, 1);
    EXPECT_EQ(drawing->GetActivePalette(), 1);
    // The popup is a local object, so a pointer kept by the application would dangle after this
    // test. The SetActivePalette call that follows runs with the popup closed.
    EXPECT_EQ(app().m_pColorPopup, nullptr);
    app().SetActivePalette(0);
    EXPECT_EQ(drawing->GetActivePalette(), 0);
    closeDocument(doc);
}

// Follows the bar from its docking and visibility, through clicks on a cell and a change of
// palette, to the state with no drawing open.
TEST(CoreNotifications, ThePaletteBarShowsTheActiveDrawingsPaletteAndItsClicksColourTheSelection)
{
    CMainFrame& f = frame();
    CPaletteBar* bar = f.PaletteBar();
    ASSERT_TRUE(bar->m_hWnd);
    EXPECT_EQ(UINT(::GetDlgCtrlID(::GetParent(bar->m_hWnd))), UINT(AFX_IDW_DOCKBAR_BOTTOM));
    // View > Palette hides it and shows it again.
    for (bool shown : {false, true}) {
        // The command toggles: the first round hides the bar and the second shows it, which
        // requires it to be visible at the start and leaves it visible for the clicks below.
        f.SendMessage(WM_COMMAND, 20186, 0);
        pumpFor(50);
        EXPECT_EQ(bar->IsVisible() != FALSE, shown);
    }
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{20000, 20000, 60000, 50000}});
    f.SendMessage(WM_COMMAND, 20154, 0); // Edit
    f.SendMessage(WM_COMMAND, 20211, 0); // Select All
    pumpFor(100);
    CExeView* view = notifyView(doc);
    view->CoreView()->DrawDocument(nullptr);
    view->CoreView()->Synchronize();
    pumpFor(200);
    CKWDoc* drawing = KmfGetKWDocFromIUnknownNR(doc->CoreDocument());
    ASSERT_NE(drawing, nullptr);
    CKWPalette* shown = drawing->GetPalette(drawing->GetActivePalette());
    EXPECT_EQ(bar->Palette(), shown);
    // The clicks use colour number 2, so the palette must reach at least that far.
    ASSERT_GT(bar->ColorCount(), 3);
    screenshot(f.m_hWnd, "palette-bar");

    const POINT inside{30000, 27000};
    const QColor before = canvasPixel(view, inside);
    const COLORREF cell = COLORREF(shown->GetColor(2)->GetRGB(1));
    // If the cell had the rectangle's own colour, a fill could not be told from no change.
    ASSERT_NE(QColor(GetRValue(cell), GetGValue(cell), GetBValue(cell)), before);
    const CPoint at = CPaletteBar::CellRect(2).CenterPoint();
    const BOOL kept = app().m_prefs.m_bAlternativeColorSelection;
    // The same rule as for ApplyColor, reached by mouse: left with the preference on or right with
    // it off colours the fill, left with it off the pen.
    const struct {
        UINT down, up;
        BOOL alternative;
        const char* undo;
    } cases[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, TRUE, "Fill Color"},
                 {WM_RBUTTONDOWN, WM_RBUTTONUP, FALSE, "Fill Color"},
                 {WM_LBUTTONDOWN, WM_LBUTTONUP, FALSE, "Pen Color"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undo + std::to_string(c.alternative));
        app().m_prefs.m_bAlternativeColorSelection = c.alternative;
        // The button goes down and up at the same point, the centre of the cell, so it counts as a
        // click there.
        bar->SendMessage(c.down, 0, MAKELPARAM(at.x, at.y));
        bar->SendMessage(c.up, 0, MAKELPARAM(at.x, at.y));
        pumpFor(100);
        EXPECT_EQ(undoName(doc), c.undo);
        const bool fill = std::string(c.undo) == "Fill Color";
        EXPECT_EQ(canvasPixel(view, inside), fill ? QColor(GetRValue(cell), GetGValue(cell), GetBValue(cell)) : before);
        undoOnce(doc);
        EXPECT_EQ(canvasPixel(view, inside), before) << "one step takes it back";
    }
    app().m_prefs.m_bAlternativeColorSelection = kept;

    // The palette menu's second palette becomes the drawing's and the bar's.
    auto* second = new CKWPalette;
    // It gets a single colour, so a count of 1 on the bar shows that the bar has really switched
    // to it.
    second->Create(CKString("Second"), 0, 1);
    CColor green(RGB(0, 160, 0));
    second->AddColor(&green);
    drawing->InsertPalette(second, -1);
    // The menu commands are numbered from kFirstPaletteCommand by palette index, so adding 1 picks
    // the second palette.
    bar->SendMessage(WM_COMMAND, CPaletteBar::kFirstPaletteCommand + 1, 0);
    EXPECT_EQ(drawing->GetActivePalette(), 1);
    EXPECT_EQ(bar->PaletteIndex(), 1);
    EXPECT_EQ(bar->ColorCount(), 1);
    // Another drawing taking its place shows its palette; the last one
    // closed leaves the bar empty.
    closeDocument(doc);
    pumpFor(50);
    // Conditional because earlier tests may or may not have left another drawing open.
    if (CKWDoc* next = ActiveDrawingDocument()) EXPECT_EQ(bar->Palette(), next->GetPalette(next->GetActivePalette()));
    app().CloseAllDocuments(FALSE);
    drain();
    EXPECT_EQ(bar->Palette(), nullptr);
    EXPECT_FALSE(bar->OptionsButton().IsWindowVisible());
    // The drawing the program starts with, for the tests after this one.
    ASSERT_NE(newDrawing(), nullptr);
    EXPECT_NE(bar->Palette(), nullptr);
}

// Tools > Colors opens the colour mixer on the active drawing's active
// palette, its palette part beside the pages; it changes no undo step.
TEST(CoreNotifications, TheColorsCommandOpensTheMixerOnTheActivePalette)
{
    CMainFrame& f = frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    pumpFor(50);
    CKWDoc* drawing = KmfGetKWDocFromIUnknownNR(doc->CoreDocument());
    ASSERT_NE(drawing, nullptr);
    auto* sky = new CKWPalette;
    sky->Create(CKString("Sky"), 0, 1);
    CColor blue(RGB(40, 90, 200));
    sky->AddColor(&blue);
    drawing->InsertPalette(sky, -1);
    // The new palette was inserted last, so its index is the count less one, however many a new
    // drawing has.
    const int n = drawing->GetNumPalettes() - 1;
    app().SetActivePalette(n);
    const std::string undoBefore = undoName(doc);
    bool ran = false;
    // Looks for the mixer every 10 ms and starts the next look itself while tries remain;
    // look(300) makes at most 301 looks, about three seconds. The count is captured by value
    // because each timer needs its own, and the function by reference, so it must outlive the
    // timers.
    std::function<void(int)> look = [&](int tries) {
        QTimer::singleShot(10, [&, tries] {
            CMixColor* mixer = RunningColorMixer();
            // The mixer can exist before its palette part is on screen, so the look waits for that
            // part too.
            if (!mixer || !mixer->PalettePart() || !::IsWindowVisible(mixer->PalettePart()->m_hWnd)) {
                if (tries > 0) look(tries - 1);
                return;
            }
            ran = true;
            auto* rgb = dynamic_cast<CPaleteRGB*>(mixer->ActiveModelPage());
            // 200 is the blue part of RGB(40, 90, 200), the palette's one colour. Another kind of
            // page makes the cast null and fails the check.
            EXPECT_TRUE(rgb && int(rgb->Component(2).GetPos()) == 200);
            EXPECT_EQ(mixer->StartPalette(), n);
            screenshot(mixer->m_hWnd, "color-mixer");
            mixer->SendMessage(WM_COMMAND, IDOK, 0);
        });
    };
    look(300);
    // Does not return until the mixer is closed, so the looks have to be started beforehand. By
    // the next line the callback has either run or given up.
    f.SendMessage(WM_COMMAND, 20312, 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(undoName(doc), undoBefore);
    closeDocument(doc);
}

// The Select Color popup's "&Colors..." opens the colour mixer on the
// popup's palette and then ends the popup.
TEST(CoreNotifications, SelectColorOpensTheMixerOnItsPalette)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    pumpFor(50);
    int mixerPalette = -1;
    // Polls as in the previous test, but waits just for an active page. The palette number is read
    // before OK is sent, while the mixer still exists.
    std::function<void(int)> closeMixer = [&](int tries) {
        QTimer::singleShot(10, [&, tries] {
            CMixColor* mixer = RunningColorMixer();
            if (!mixer || !mixer->GetActivePage()) {
                if (tries > 0) closeMixer(tries - 1);
                return;
            }
            mixerPalette = mixer->StartPalette();
            mixer->SendMessage(WM_COMMAND, IDOK, 0);
        });
    };
    CSelectColorDlg popup(&frame());
    // Fires inside the popup's modal loop. The polling starts before the command is sent, because
    // that call does not return until the mixer has ended.
    QTimer::singleShot(50, [&] {
        closeMixer(300);
        popup.SendMessage(WM_COMMAND, 20232, 0);
    });
    // The popup reports IDCANCEL even though the mixer was closed with OK.
    EXPECT_EQ(popup.DoModal(), IDCANCEL);
    EXPECT_EQ(mixerPalette, popup.m_Grid.m_nPalette);
    closeDocument(doc);
}
