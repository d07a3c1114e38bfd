// The document's display and edit commands and the view's clipboard
// commands, driven as the menus send them: undo and redo with the Edit
// menu's step names, the redraw quality with its combo, the guideline and
// grid switches, Leave Original Objects, and Copy, Cut and Paste.
#include "drawing_env.h"

#include "edit_menu.h"
#include "import_notes.h"
#include "main_frame.h"

#include "kmf/interfaces/selection.h"
#include "kmf/records/metafile_record.h"
#include "kmf/runtime/library.h"
#include "mfc/testing.h"
#include "win/ole.h"
#include <cstring>

using namespace kdrawtest;

namespace {

// Each answer starts at -1, meaning the handler never gave it, so a 0 is a real "no". Expecting 0
// therefore also proves that the handler spoke.
struct EditProbe : CCmdUI {
    int enabled = -1, checked = -1, radio = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int n) override { checked = n; }
    void SetRadio(BOOL on) override { radio = on ? 1 : 0; }
    void SetText(LPCSTR) override {}
};

// What the frame's routing answers for a command, as a menu entry asks.
EditProbe editProbe(UINT id)
{
    EditProbe p;
    p.m_nID = id;
    // TRUE makes MFC grey a command that has no handler, so enabled is 0 both for a handler that
    // refuses and for a command nobody takes.
    p.DoUpdate(&frame(), TRUE);
    return p;
}

// A menu choice arrives as WM_COMMAND with the id alone and no control window. SendMessage returns
// once the handler has run; the pumping then lets posted work and repaints through before the test
// looks at results.
void command(UINT id)
{
    frame().SendMessage(WM_COMMAND, id, 0);
    pumpFor(50);
}

// The document must have at least one view, since front() on an empty list is undefined. The cast
// gives null for a view of another class.
CExeView* editView(CDocument* doc)
{
    return dynamic_cast<CExeView*>(doc->GetViews().front());
}

// The same mapping as canvasPixel uses, so a point dragged here and a pixel read there agree.
// Without a mapper the answer is 0,0.
POINT toCanvas(CExeView* view, POINT pagePoint)
{
    const RECT page = pageRect(view->GetDocument());
    POINT p{};
    IMorMapper* mapper = nullptr;
    if (view->CoreView()->GetDefaultMapper(&mapper) != S_OK || !mapper) return p;
    const POINT d{page.left + pagePoint.x, page.top + pagePoint.y};
    mapper->MapPoints(&d, &p, 1, nullptr, nullptr, 0);
    mapper->Release();
    return p;
}

// A select-tool drag on the canvas: the tools' own "Move" step.
void dragOnCanvas(CExeView* view, POINT from, POINT to)
{
    // Each message is handled and the queue drained before the next one, so the tool sees the
    // steps one by one as from a slow hand.
    auto send = [&](UINT message, WPARAM flags, POINT at) {
        view->Canvas().SendMessage(message, flags, MAKELPARAM(at.x, at.y));
        drain();
    };
    send(WM_MOUSEMOVE, 0, from);
    send(WM_LBUTTONDOWN, MK_LBUTTON, from);
    // A stop halfway gives the tool two moves with the button down. From 100,80 to 140,120 the
    // middle is 120,100.
    send(WM_MOUSEMOVE, MK_LBUTTON, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    send(WM_MOUSEMOVE, MK_LBUTTON, to);
    send(WM_LBUTTONUP, 0, to);
    pumpFor(150);
}

// The Edit popup's two entries as they read once it opened.
std::pair<std::string, std::string> editEntries()
{
    // The menu is loaded anew, so the texts come from what the frame writes on WM_INITMENUPOPUP
    // and not from an earlier opening. If the menu or its popup is missing, both strings stay
    // empty.
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(1861));
    HMENU edit = menu ? ::GetSubMenu(menu, 1) : nullptr;
    std::pair<std::string, std::string> texts;
    if (edit) {
        // The 1 is the popup's position in the menu bar, the same index GetSubMenu was given
        // above.
        frame().SendMessage(WM_INITMENUPOPUP, WPARAM(edit), 1);
        char undo[128] = {}, redo[128] = {};
        ::GetMenuStringA(edit, 20066, undo, int(sizeof undo), MF_BYCOMMAND);
        ::GetMenuStringA(edit, 20064, redo, int(sizeof redo), MF_BYCOMMAND);
        texts = {undo, redo};
    }
    // Destroying the bar destroys its popups too, so edit needs no call of its own.
    if (menu) ::DestroyMenu(menu);
    return texts;
}

// Reads one switch of a layer: the FALSE passed to LayerParams asks for the value, where TRUE
// would set it. The answer is -1 if the layers can't be reached, and a test against 0 takes that
// for a set switch.
LONG_PTR layerParam(CExeDoc* doc, int layer, int code)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorVirtualLayers* layers = nullptr;
    LONG_PTR value = -1;
    if (core && core->GetVirtualLayers(&layers) == S_OK && layers) {
        layers->LayerParams(FALSE, layer, &code, &value, 1);
        layers->Release();
    }
    if (core) core->Release();
    return value;
}

int objectCount(CExeDoc* doc)
{
    return shapeOf(doc).objects;
}

} // namespace

TEST(EditCommands, UndoAndRedoTakeAMoveAndAColourBackAndTheEditMenuNamesTheSteps)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // A new drawing has nothing to take back: both entries greyed, the colon a blank.
    EXPECT_EQ(editProbe(20066).enabled, 0);
    EXPECT_EQ(editProbe(20064).enabled, 0);
    const auto empty = editEntries();
    EXPECT_EQ(empty.first, "Undo  \tCtrl+Z");
    EXPECT_EQ(empty.second, "Redo  \tCtrl+Y");
    addRectangles(doc, {{20000, 20000, 60000, 50000}});
    CExeView* view = editView(doc);
    // The rectangle has to be drawn completely before the mouse messages and pixel checks that
    // follow.
    view->CoreView()->DrawDocument(nullptr);
    view->CoreView()->Synchronize();
    pumpFor(100);

    command(20154); // the edit tool
    const RECT start = shapeOf(doc).bounds;
    // The drag starts at the rectangle's middle, (20000 + 60000) / 2 by (20000 + 50000) / 2, and
    // goes 10000 right and 10000 down.
    dragOnCanvas(view, toCanvas(view, {40000, 35000}), toCanvas(view, {50000, 45000}));
    const RECT moved = shapeOf(doc).bounds;
    // Half of the 10000 asked for is enough, since canvas points are whole pixels. This is an
    // ASSERT because every later step needs the move to have happened.
    ASSERT_GT(moved.left - start.left, 5000) << "the drag moved the rectangle";
    const COLORREF red = RGB(220, 40, 40);
    // Set here so that the colour goes to the fill whatever an earlier test left in the
    // preferences.
    app().m_prefs.m_bAlternativeColorSelection = FALSE;
    app().ApplyColor(&red, FALSE);
    pumpFor(100);
    // This point lies in the rectangle both before the move (20000 to 60000 by 20000 to 50000) and
    // after it (30000 to 70000 by 30000 to 60000), so its pixel tells the fill colour in either
    // place.
    const POINT inside{52000, 47000};
    ASSERT_EQ(canvasPixel(view, inside), QColor(220, 40, 40));
    EXPECT_EQ(editEntries().first, "Undo: Fill Color\tCtrl+Z");
    EXPECT_EQ(editProbe(20066).enabled, 1);
    EXPECT_EQ(editProbe(20064).enabled, 0);

    // Steps come back last first: the colour goes while the move stays, and only the second Undo
    // brings the left edge back to its start.
    command(20066);
    EXPECT_EQ(canvasPixel(view, inside), QColor(120, 200, 240)) << "the colour taken back";
    EXPECT_EQ(shapeOf(doc).bounds.left, moved.left) << "the move stays";
    const auto afterOne = editEntries();
    // The step left on top is the drag's. Its name belongs to the tool, so only the prefix is
    // checked, and that it is no longer the colour's.
    EXPECT_EQ(afterOne.first.rfind("Undo: ", 0), 0u) << afterOne.first;
    EXPECT_NE(afterOne.first, "Undo: Fill Color\tCtrl+Z");
    EXPECT_EQ(afterOne.second, "Redo: Fill Color\tCtrl+Y");
    command(20066);
    EXPECT_EQ(shapeOf(doc).bounds.left, start.left) << "the move taken back";
    EXPECT_EQ(editProbe(20064).enabled, 1);

    // Redo runs the other way, the move first and then the colour. After two of them nothing is
    // left to redo and the entry greys again.
    command(20064);
    command(20064);
    EXPECT_EQ(shapeOf(doc).bounds.left, moved.left);
    EXPECT_EQ(canvasPixel(view, inside), QColor(220, 40, 40)) << "both steps applied again";
    EXPECT_EQ(editProbe(20064).enabled, 0);
    screenshot(frame().m_hWnd, "edit-undo-redo");
    closeDocument(doc);
}

TEST(EditCommands, RedrawQualityMenuAndComboStayInStep)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // The quality is the library's own setting and outlives the drawing, so it is kept here and
    // put back at the end.
    const int kept = KmfGetRedrawQuality();
    CComboBox* combo = frame().RedrawQualityCombo();
    ASSERT_TRUE(combo && combo->m_hWnd);
    for (UINT id = 20194; id <= 20199; ++id) {
        SCOPED_TRACE(id);
        command(id);
        // The ids run in step with the qualities, and the combo counts from zero: 20196 gives
        // quality 3 and combo entry 2.
        const int quality = int(id - 20194) + 1;
        EXPECT_EQ(KmfGetRedrawQuality(), quality);
        EXPECT_EQ(combo->GetCurSel(), quality - 1);
        // All six entries are asked after each choice, so an old mark that stays on is caught as
        // well as a missing new one.
        for (UINT other = 20194; other <= 20199; ++other) {
            const EditProbe p = editProbe(other);
            EXPECT_EQ(p.enabled, 1);
            EXPECT_EQ(p.radio, other == id ? 1 : 0) << other;
        }
    }
    // The combo's choice sets the quality the other way round.
    combo->SetCurSel(2);
    // SetCurSel sends no notification, so the one a user's choice would cause is sent by hand,
    // with the combo's window in lParam.
    frame().SendMessage(WM_COMMAND, MAKEWPARAM(45317, CBN_SELENDOK), LPARAM(combo->m_hWnd));
    pumpFor(50);
    EXPECT_EQ(KmfGetRedrawQuality(), 3);
    EXPECT_EQ(editProbe(20196).radio, 1);
    // The reverse of the mapping above: quality 1 is command 20194, so the kept quality is added
    // to 20193. It has to be within 1 to 6.
    command(20193 + UINT(kept));
    closeDocument(doc);
}

TEST(EditCommands, GuidelineLockAndGridSwitchesFlipTheirLayersOnTheActiveDrawing)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = editView(doc);
    const struct {
        UINT id;
        int page; // shown in the view
        int layer, code;
    } cases[] = {
        {20133, 1, -2, 1}, // Guidelines on a page: the page's guidelines
        {20133, 0, -3, 1}, // on the master page: the master page's only
        {20132, 0, -2, 3}, // Lock Guidelines: always the page guidelines
        {20135, 1, -1, 1}, // Grid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " on page " + std::to_string(c.page));
        // The page has to be shown before the switches are read, because command 20133 picks its
        // layer by the page in view.
        view->CoreView()->SetCurrentPage(c.page);
        pumpFor(50);
        // The core answers a set switch by its bit: any non-zero value.
        const bool before = layerParam(doc, c.layer, c.code) != 0;
        // For layer -3 the other guideline layer is -2, and for the rest it is -3. The value is
        // compared only for 20133, the command that chooses between the two.
        const bool otherGuides = layerParam(doc, c.layer == -3 ? -2 : -3, 1) != 0;
        EXPECT_EQ(editProbe(c.id).checked, before ? 1 : 0);
        command(c.id);
        EXPECT_EQ(layerParam(doc, c.layer, c.code) != 0, !before);
        EXPECT_EQ(editProbe(c.id).checked, before ? 0 : 1);
        if (c.id == 20133)
            EXPECT_EQ(layerParam(doc, c.layer == -3 ? -2 : -3, 1) != 0, otherGuides) << "the other layer";
        // The second run restores the layer for the next case. It also means both directions are
        // tried, whichever state the switch began in.
        command(c.id);
        EXPECT_EQ(layerParam(doc, c.layer, c.code) != 0, before) << "and back";
    }
    view->CoreView()->SetCurrentPage(1);
    closeDocument(doc);
    // With no drawing open the switches are greyed.
    if (!frame().TrackedDocument())
        for (UINT id : {20133u, 20132u, 20135u}) EXPECT_EQ(editProbe(id).enabled, 0) << id;
}

TEST(EditCommands, LeaveOriginalObjectsFlipsThePreferenceTheToolsRead)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const BOOL kept = app().m_prefs.m_bBoolOperLeaveOrig;
    // Two rounds flip the preference there and back, so setting and clearing are both seen
    // whatever the start.
    for (int i = 0; i < 2; ++i) {
        const BOOL before = app().m_prefs.m_bBoolOperLeaveOrig;
        EXPECT_EQ(editProbe(20017).checked, before ? 1 : 0);
        command(20017);
        EXPECT_EQ(app().m_prefs.m_bBoolOperLeaveOrig, !before);
        EXPECT_EQ(editProbe(20017).checked, before ? 0 : 1);
    }
    // Put back by hand as well, in case a failed flip above left the preference changed for the
    // tests that follow.
    app().m_prefs.m_bBoolOperLeaveOrig = kept;
    closeDocument(doc);
}

TEST(ClipboardCommands, CutIsOneStepAndPasteBringsTheObjectsBackWhileCopyAddsNoStep)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}, {40000, 5000, 60000, 45000}});
    // The edit tool is chosen and the selection cleared explicitly, so the greyed entries below
    // don't depend on whether newly added rectangles come in selected.
    command(20154);
    command(20052); // Deselect All
    // Nothing selected: nothing to copy or cut.
    EXPECT_EQ(editProbe(20058).enabled, 0);
    EXPECT_EQ(editProbe(20060).enabled, 0);
    EXPECT_EQ(editProbe(20062).enabled, 1) << "Paste from File is always there";
    command(20211); // Select All
    EXPECT_EQ(editProbe(20058).enabled, 1);
    EXPECT_EQ(editProbe(20060).enabled, 1);

    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    ASSERT_NE(core, nullptr);
    IMorUndoManager* undo = nullptr;
    core->GetUndoManager(&undo);
    ASSERT_NE(undo, nullptr);
    char* name = nullptr;
    // Whether adding the rectangles left a step is not assumed. Both the result code and the name
    // are kept, and Copy must change neither.
    const HRESULT hadStep = undo->GetUndoName(&name);
    // The name is copied into a string at once, so the later comparison doesn't rely on the
    // returned pointer staying valid.
    const std::string stepBefore = hadStep == S_OK && name ? name : "";
    command(20058); // Copy
    name = nullptr;
    EXPECT_EQ(undo->GetUndoName(&name), hadStep);
    EXPECT_EQ(std::string(name ? name : ""), stepBefore) << "Copy opens no step";
    IDataObject* data = nullptr;
    ASSERT_EQ(::OleGetClipboard(&data), S_OK);
    auto* transfer = query<IMorDataTransfer>(doc, IID_IMorDataTransfer);
    // The check is on the clipboard's data object itself, and so finds a bad Copy before Cut
    // replaces what is there.
    EXPECT_EQ(transfer->CanPaste(data), S_OK) << "the drawing reads what Copy put";
    data->Release();

    // From here the object count goes 2, 0 after Cut, 2 after Paste, then 0 and 2 again as two
    // Undos take back the paste and the cut. A command that opened two steps would break this
    // chain.
    command(20060); // Cut
    EXPECT_EQ(objectCount(doc), 0);
    name = nullptr;
    ASSERT_EQ(undo->GetUndoName(&name), S_OK);
    EXPECT_STREQ(name, "Cut");
    EXPECT_EQ(editProbe(20061).enabled, 1);
    command(20061); // Paste
    EXPECT_EQ(objectCount(doc), 2) << "Cut then Paste keeps the objects";
    name = nullptr;
    ASSERT_EQ(undo->GetUndoName(&name), S_OK);
    EXPECT_STREQ(name, "Paste");
    command(20066);
    EXPECT_EQ(objectCount(doc), 0) << "the paste is one step";
    command(20066);
    EXPECT_EQ(objectCount(doc), 2) << "the cut is one step";
    // The interfaces are given back while the document they came from is still open.
    transfer->Release();
    undo->Release();
    core->Release();
    closeDocument(doc);
}

TEST(ClipboardCommands, PasteWaitsForAnAccessibleLayerAndCopyToFileNeedsASelection)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    command(20154);
    command(20211);
    command(20058);
    // Paste has to be available first, so that the lock alone can explain the greyed entry below.
    ASSERT_EQ(editProbe(20061).enabled, 1);
    // The active layer locked: without "Preserve layers" nothing can be pasted.
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(core->GetVirtualLayers(&layers), S_OK);
    int active = 0;
    layers->GetActiveLayer(&active);
    // The same code that the guideline test reads for Lock Guidelines, here set on the active
    // layer.
    int code = 3;
    LONG_PTR locked = 1, unlocked = 0;
    // TRUE writes the value. The lock is undone by the matching call further down, after both
    // settings of the preference have been tried.
    layers->LayerParams(TRUE, active, &code, &locked, 1);
    const BOOL kept = app().m_prefs.m_bPreserveLayers;
    app().m_prefs.m_bPreserveLayers = FALSE;
    EXPECT_EQ(editProbe(20061).enabled, 0);
    EXPECT_EQ(editProbe(20063).enabled, 0);
    app().m_prefs.m_bPreserveLayers = TRUE;
    EXPECT_EQ(editProbe(20061).enabled, 1) << "pasted objects keep their own layers";
    // The preference belongs to the application and not to this drawing, so it goes back to what
    // it was for the tests that follow.
    app().m_prefs.m_bPreserveLayers = kept;
    layers->LayerParams(TRUE, active, &code, &unlocked, 1);
    layers->Release();
    core->Release();

    // With nothing selected Copy to File says so and shows no dialog.
    command(20052); // Deselect All
    EXPECT_EQ(editProbe(20059).enabled, 0);
    {
        // The block ends the answerer's life before the document is closed, so the count covers
        // this one command only.
        Messages messages;
        auto* view = editView(doc);
        // The command goes straight to the view. Sent to the frame as WM_COMMAND it would be
        // dropped, since MFC doesn't carry out a command whose update handler greys it.
        view->OnCmdMsg(20059, CN_COMMAND, nullptr, nullptr);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], "There are no objects to export.");
    }
    closeDocument(doc);
}

TEST(ClipboardCommands, PasteAsOffersOnlyTheFormatsTheFiltersRead)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    command(20154);
    command(20211);
    command(20058);
    std::vector<std::string> offered;
    // The driver has to be in place before the command, which returns only when the dialog has
    // closed. It writes to locals of this test, so it is taken out again straight after.
    kvSetPasteSpecialDriver([&](HWND dialog) {
        // The list's entries, then OK on the first (the best) one.
        HWND list = ::GetDlgItem(dialog, 100);
        // A missing list counts as zero entries; offered then stays empty and the check after the
        // command fails.
        for (int i = 0, n = list ? int(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0; i < n; ++i) {
            char text[256] = {};
            ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
            offered.emplace_back(text);
        }
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    const int before = objectCount(doc);
    command(20063);
    kvSetPasteSpecialDriver({});
    EXPECT_FALSE(offered.empty()) << "the dialog listed the drawing's formats";
    // One more than before, not a fixed number: the copied rectangle stays and the pasted picture
    // joins it as a single object.
    EXPECT_EQ(objectCount(doc), before + 1) << "the chosen format pasted";
    // Data no filter reads: no dialog at all.
    ::OpenClipboard(nullptr);
    ::EmptyClipboard();
    // What the four bytes hold doesn't matter, since the offer goes by format. After
    // SetClipboardData the block belongs to the clipboard, so it is not freed here.
    const UINT foreign = ::RegisterClipboardFormatA("application/x-nothing-reads-this");
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 4);
    ::SetClipboardData(foreign, block);
    ::CloseClipboard();
    bool shown = false;
    // No dialog is expected. Should one open all the same, it is cancelled so that the test fails
    // instead of waiting for ever.
    kvSetPasteSpecialDriver([&](HWND dialog) {
        shown = true;
        ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    command(20063);
    kvSetPasteSpecialDriver({});
    EXPECT_FALSE(shown);
    EXPECT_EQ(editProbe(20061).enabled, 0);
    EXPECT_EQ(objectCount(doc), before + 1);
    closeDocument(doc);
}

// Plain text on the clipboard, no filter reading it: Paste stays greyed and
// its prompt says why; drawing data there again, the usual prompt.
TEST(ClipboardCommands, AGreyedPasteSaysThatTextPastesIntoATextBeingEdited)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    CString usual;
    // The qualified call goes past the frame's own override to the MFC text, which gives the usual
    // prompt to compare with.
    frame().CMDIFrameWnd::GetMessageString(20061, usual);
    struct Case {
        UINT format; // 0: the drawing's own objects, copied
        bool refused;
    };
    // The drawing's own data comes last, so the final round shows that the prompt returns to
    // normal after two refusals.
    const Case cases[] = {{CF_UNICODETEXT, true}, {CF_TEXT, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        if (c.format) {
            ::OpenClipboard(nullptr);
            ::EmptyClipboard();
            const char16_t text[] = u"second line";
            // The size counts the closing null: 12 units of two bytes, 24 in all. The clipboard
            // owns the block once it is set.
            HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof text);
            std::memcpy(::GlobalLock(block), text, sizeof text);
            ::GlobalUnlock(block);
            ::SetClipboardData(c.format, block);
            ::CloseClipboard();
        } else {
            // A selection is needed for Copy, which then replaces the text that the earlier rounds
            // left on the clipboard.
            command(20154);
            command(20211);
            command(20058);
        }
        // The greying is checked before the prompt, since the prompt explains a state that has to
        // be there first.
        EXPECT_EQ(editProbe(20061).enabled, c.refused ? 0 : 1);
        CString prompt;
        frame().GetMessageString(20061, prompt);
        if (c.refused) {
            EXPECT_NE(prompt.Find("text being edited"), -1) << prompt.str();
        } else {
            EXPECT_EQ(prompt.str(), usual.str());
        }
    }
    closeDocument(doc);
}

TEST(ClipboardCommands, AnImportThatCameInOnlyInPartTellsWhichFileIsDamaged)
{
    app();
    struct Case {
        HRESULT result;
        bool told;
    };
    // Only the damaged result is told. S_FALSE is a success code too and stays silent, so a plain
    // test for success would not tell them apart; nor does an outright failure bring up a box
    // here.
    const Case cases[] = {{KMF_S_METAFILE_DAMAGED, true}, {S_OK, false}, {S_FALSE, false}, {E_FAIL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // A new one for each case, so a text from the round before can't be counted again.
        Messages messages;
        kdraw::TellImportResult(nullptr, "/pictures/cut short.emf", c.result);
        if (!c.told) {
            EXPECT_TRUE(messages.texts.empty());
            continue;
        }
        // An ASSERT, because the next line reads the first entry and there must be one.
        ASSERT_EQ(messages.texts.size(), 1u);
        const std::string& text = messages.texts[0];
        EXPECT_EQ(text.rfind("The file \"/pictures/cut short.emf\" is damaged: ", 0), 0u) << text;
        EXPECT_NE(text.find("only the part of the picture before the damage"), std::string::npos) << text;
    }
}

TEST(EditCommands, LinearCopiesProposeTheSelectionsSizeSoTheyTouch)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{10000, 10000, 30000, 25000}});
    command(20154);
    command(20052);
    EXPECT_EQ(editProbe(20056).enabled, 0) << "nothing selected";
    command(20211);
    ASSERT_EQ(editProbe(20056).enabled, 1);
    // These bounds include the pen's outline, so they are somewhat larger than the 20000 by 15000
    // put in.
    const RECT one = shapeOf(doc).bounds;
    bool shown = false;
    // Set up before the command because the dialog holds it up until it closes. Only the two
    // counts are typed; the distances stay as the dialog proposes them, and they are what is being
    // tested.
    whenDialogShows("Multiple Copy", [&](HWND dialog) {
        shown = true;
        ::SetWindowTextA(::GetDlgItem(dialog, 1112), "3"); // across
        ::SetWindowTextA(::GetDlgItem(dialog, 1113), "2"); // down
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    command(20056);
    ASSERT_TRUE(shown);
    const Shape after = shapeOf(doc);
    // Three across by two down, with the original counted as one of the six.
    EXPECT_EQ(after.objects, 6);
    // Copies a width and a height apart (the shape's 20000 by 15000) fill a
    // block three by two with no gaps; the outline adds its pen once.
    const LONG penX = (one.right - one.left) - 20000, penY = (one.bottom - one.top) - 15000;
    // With touching copies the width is 60000 and the height 30000, plus the outline once. The 60
    // allows for rounding; a gap or overlap between copies would add up beyond it.
    EXPECT_NEAR(after.bounds.right - after.bounds.left, 3 * 20000 + penX, 60);
    EXPECT_NEAR(after.bounds.bottom - after.bounds.top, 2 * 15000 + penY, 60);
    // Cancel copies nothing.
    whenDialogShows("Multiple Copy", [](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    command(20056);
    EXPECT_EQ(shapeOf(doc).objects, 6);
    closeDocument(doc);
}

TEST(DisplayCommands, AnInkSlideGreysOneWindowWhileASecondWindowShowsAllInks)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{20000, 20000, 60000, 50000}});
    CExeView* first = editView(doc);
    command(57648); // Window > New Window
    ASSERT_EQ(doc->GetViews().size(), 2u);
    CExeView* second = nullptr;
    // The new window's view is told apart by its pointer, so the order in which the document lists
    // its views doesn't matter.
    for (CView* v : doc->GetViews())
        if (v != first) second = dynamic_cast<CExeView*>(v);
    ASSERT_NE(second, nullptr);
    const POINT inside{40000, 35000};
    // The modes don't follow the order of the ids: 20223 is mode 5 and 20221 is mode 1. The last
    // entry brings all inks back, so the colour is also seen to return after four grey slides.
    const struct {
        UINT id;
        int mode;
    } slides[] = {{20222, 2}, {20224, 3}, {20225, 4}, {20223, 5}, {20221, 1}};
    for (const auto& s : slides) {
        SCOPED_TRACE(s.id);
        // Handed to the first view directly. Through the frame it would go to the active window,
        // which may be the newly opened one.
        first->OnCmdMsg(s.id, CN_COMMAND, nullptr, nullptr);
        pumpFor(50);
        tagDEVICETYPE type{};
        ASSERT_EQ(first->CoreView()->GetDeviceType(&type), S_OK);
        // The mode is carried in the device type's dwReserved field, so this reads what the core
        // holds and not only what the menu shows.
        EXPECT_EQ(int(type.dwReserved), s.mode);
        EditProbe p;
        p.m_nID = s.id;
        first->OnCmdMsg(s.id, CN_UPDATE_COMMAND_UI, &p, nullptr);
        EXPECT_EQ(p.enabled, 1);
        EXPECT_EQ(p.radio, 1);
        EditProbe other;
        // One entry that must not be marked: 20221, or 20223 when 20221 itself is the slide under
        // test.
        other.m_nID = s.id == 20221 ? 20223 : 20221;
        first->OnCmdMsg(other.m_nID, CN_UPDATE_COMMAND_UI, &other, nullptr);
        EXPECT_EQ(other.radio, 0);
        // The fill has three unequal channels, 120, 200 and 240, so equal ones can only come from
        // a changed display. Its exact grey is left open, as it differs from ink to ink.
        const QColor shown = canvasPixel(first, inside);
        if (s.mode == 1)
            EXPECT_EQ(shown, QColor(120, 200, 240));
        else
            EXPECT_TRUE(shown.red() == shown.green() && shown.green() == shown.blue()) << shown.name().toStdString();
        if (s.id == 20223) {
            screenshot(first->Canvas().m_hWnd, "display-k-slide");
            screenshot(second->Canvas().m_hWnd, "display-k-slide-other-window");
        }
        EXPECT_EQ(canvasPixel(second, inside), QColor(120, 200, 240)) << "the other window keeps all inks";
    }
    closeDocument(doc);
}

TEST(DisplayCommands, TheInkSlidesAreGreyedAndDoNothingWithoutACoreView)
{
    frame();
    // A drawing view whose window (and so its core view) was never made.
    CExeView bare;
    ASSERT_EQ(bare.CoreView(), nullptr);
    for (UINT id : {20222u, 20224u, 20225u, 20223u, 20221u}) {
        SCOPED_TRACE(id);
        // The probe is given to the view without DoUpdate, so MFC's default greying is not in play
        // and a 0 can only come from the view's own handler.
        EditProbe p;
        p.m_nID = id;
        EXPECT_TRUE(bare.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &p, nullptr));
        EXPECT_EQ(p.enabled, 0);
        EXPECT_EQ(p.radio, 0);
        EXPECT_TRUE(bare.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << "taken, and nothing to act on";
    }
}

TEST(DisplayCommands, TheFullScreenPreviewEndsOnAKeyOrAButtonButNotOnAMouseMove)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{20000, 20000, 60000, 50000}});
    CExeView* view = editView(doc);
    for (UINT ending : {UINT(WM_KEYDOWN), UINT(WM_LBUTTONDOWN), UINT(WM_RBUTTONDOWN)}) {
        SCOPED_TRACE(ending);
        // Fresh for each ending and written by the callback through references. That holds because
        // the command returns only after the preview has gone.
        bool stillUpAfterMove = false, shown = false;
        QColor centre;
        whenDialogShows("Preview", [&](HWND preview) {
            shown = true;
            ::UpdateWindow(preview);
            if (ending == WM_KEYDOWN) screenshot(preview, "display-full-screen-preview");
            // The page as large as the window takes it, centred: the
            // rectangle's middle where that puts it.
            const RECT page = pageRect(doc);
            if (QWidget* w = kvWidgetOfWindow(preview)) {
                const QImage img = w->grab().toImage();
                const double pw = page.right - page.left, ph = page.bottom - page.top;
                // The smaller ratio lets the whole page fit. For a page of 210000 by 297000 in a
                // window of 1920 by 1080 it is 1080 / 297000, about 0.003636. The page is then
                // 763.6 wide with 578.2 left on each side, so 40000 lands at 578.2 + 145.5, pixel
                // 723, and 35000 at pixel 127.
                const double scale = std::min(img.width() / pw, img.height() / ph);
                centre = img.pixelColor(int((img.width() - pw * scale) / 2 + 40000 * scale),
                                        int((img.height() - ph * scale) / 2 + 35000 * scale));
            }
            ::SendMessageA(preview, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
            // A preview that ended on the move might do so through a posted message, so the queue
            // runs before its visibility is read.
            pumpFor(30);
            stillUpAfterMove = ::IsWindowVisible(preview) != 0;
            ::PostMessageA(preview, ending, 0, MAKELPARAM(20, 20));
        });
        // The ending message is posted and not sent, so the callback returns before the window
        // closes and the preview's own loop picks it up.
        view->OnCmdMsg(20228, CN_COMMAND, nullptr, nullptr);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(stillUpAfterMove);
        // Looked up by title, so a preview left over from this round can't be taken for the next
        // round's.
        EXPECT_FALSE(::FindWindowA(nullptr, "Preview")) << "the preview window went";
        EXPECT_EQ(centre, QColor(120, 200, 240)) << "the page's rectangle where the page puts it";
    }
    closeDocument(doc);
}
