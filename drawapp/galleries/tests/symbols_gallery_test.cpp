// The Symbols page in the Cliparts bar, on a real document with a drawing
// view: the glyph grid's codes, the glyphs of a symbol font against the
// names fontTools gives its codes, a glyph inserted at the view's middle as
// curves or as text in one undo step, and a glyph dropped where it is
// released.
#include "style_env.h"

#include "page_host.h"

#include "galleries/gallery_bars.h"
#include "galleries/page_classes.h"
#include "galleries/symbols_gallery.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/gdi_text.h"
#include "win/registry.h"
#include "win/user_qt.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace styletest;

namespace {

// Runs the Symbols page in a docked gallery bar next to a real document and view, then reads the
// results from the document's selection. The fixture first builds the frame and the bar, then the
// document and its view, and only then shows the page, which finds the view through the host
// object. Tests address glyphs by grid cell, where cell n holds code n + 33. They insert either
// through mouse messages or by calling InsertSymbol directly. TearDown lets go of the document and
// view before it destroys the frame.
class ClipartFrame : public CFrameWnd {
public:
    CClipartsGalleryBar bar;
};

class Symbols : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // Removes what earlier runs or tests stored for the two galleries, so each test starts
        // from the default font and settings.
        if (HKEY root = GetRegRootKey(0)) {
            ::RegDeleteTreeA(root, "Galleries\\Symbols");
            ::RegDeleteTreeA(root, "Galleries\\Cliparts");
            ::RegCloseKey(root);
        }
        RegisterLayoutGalleryPages();
        // The host is a member of the fixture, so this pointer must not outlive the test; TearDown
        // sets it back to null.
        SetGalleryAppHost(&host);
        frame = new ClipartFrame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Galleries", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600), nullptr, 0));
        AfxGetApp()->m_pMainWnd = frame;
        frame->m_pFloatingFrameClass = RUNTIME_CLASS(CSCBMiniDockFrameWnd);
        // MFC docks a bar only when both sides allow it, so the frame and the bar each get
        // EnableDocking before DockControlBar.
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(frame->bar.Create("ClipArt Gallery", frame, CSize(220, 420), TRUE, kClipartsBarId,
                                      WS_CHILD | WS_VISIBLE | CBRS_TOP));
        frame->bar.SetBarStyle(0x40B4);
        frame->bar.EnableDocking(CBRS_ALIGN_RIGHT);
        frame->DockControlBar(&frame->bar, AFX_IDW_DOCKBAR_RIGHT);
        frame->ShowWindow(SW_SHOW);

        document = newDocument();
        ASSERT_NE(document, nullptr);
        // A second interface of the same document with its own reference, which TearDown releases
        // separately from document.
        ASSERT_EQ(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc)), S_OK);
        ASSERT_EQ(doc->GetSelection(&selection), S_OK);
        ASSERT_TRUE(
            canvas.CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame->m_hWnd, nullptr));
        IMorDocumentViews* views = nullptr;
        ASSERT_EQ(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
        ASSERT_EQ(views->AddPaintOnHWND(&host.view, canvas.m_hWnd, 0), S_OK);
        views->Release();
        // The corners are inclusive: a canvas 400 by 300 pixels in size ends at 399 and 299.
        const RECT client{0, 0, 399, 299};
        host.view->SetClient(&client);
        host.view->SetCurrentPage(1);
        host.drawingWindow = canvas.m_hWnd;
        ASSERT_GE(SetActiveDocument(document), 0);
        frame->bar.ShowPage(2);
        frame->RecalcLayout();
        drain();
        // The cast gives null when another page, or none, answers to this number, and the ASSERT
        // below then stops the test before the page is used.
        page = dynamic_cast<CSymbolsPage*>(GetGalleryWindow(15));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->m_Symbols.m_hWnd, nullptr);
        // Points into the page and is valid only as long as the page exists.
        grid = &page->m_Symbols;
    }
    void TearDown() override
    {
        // gtest calls TearDown even when SetUp stopped at a failed assertion, so these pointers
        // may still be null.
        if (selection) selection->Release();
        if (doc) doc->Release();
        if (host.view) host.view->Release();
        if (document) {
            // The document is deactivated while this reference still keeps it alive.
            DeactivateDocument(document);
            document->Release();
        }
        if (canvas.m_hWnd) canvas.DestroyWindow();
        // Cleared before the frame goes, because MFC posts a quit message when the application's
        // main window is destroyed.
        AfxGetApp()->m_pMainWnd = nullptr;
        // An MFC frame deletes itself once its window is destroyed, so there is no delete for the
        // new in SetUp. The bar goes with it as its member.
        frame->DestroyWindow();
        SetGalleryAppHost(nullptr);
        drain();
        // MFC normally clears its temporary window objects when the message loop is idle. No such
        // loop runs here, so it is done by hand.
        CWnd::DeleteTempMap();
    }
    tagMORSELECTIONINFO* info()
    {
        // Stays null when the selection has no information to give, so callers have to check the
        // result.
        tagMORSELECTIONINFO* i = nullptr;
        selection->GetInfo(&i);
        return i;
    }
    int objects()
    {
        // Counting replaces the current selection with all objects. A test that cares about what
        // an insertion left selected has to call info() first.
        selection->SelectAll(1);
        tagMORSELECTIONINFO* i = info();
        return i ? int(i->nCount) : -1;
    }
    std::string undoName()
    {
        IMorUndoManager* undo = nullptr;
        char* name = nullptr;
        // Stays empty when there is no undo manager or no step to take back.
        std::string s;
        if (SUCCEEDED(doc->GetUndoManager(&undo)) && undo) {
            if (undo->GetUndoName(&name) == S_OK && name) s = name;
            undo->Release();
        }
        return s;
    }
    void undo()
    {
        IMorUndoManager* u = nullptr;
        ASSERT_EQ(doc->GetUndoManager(&u), S_OK);
        u->Undo();
        u->Release();
        // Lets the updates that the undo posted run before the test looks at the document.
        drain();
    }
    // The view's middle in page units.
    POINT viewCentre()
    {
        IMorMapper* mapper = nullptr;
        EXPECT_EQ(host.view->GetDefaultMapper(&mapper), S_OK);
        RECT client{}, mapped{};
        host.view->GetClient(&client);
        // MAPF_INVERSE turns window pixels into page units. Taking the middle of opposite edges
        // works whichever way the page's vertical axis runs.
        mapper->MapRects(&client, &mapped, 1, nullptr, nullptr, MAPF_INVERSE);
        mapper->Release();
        return POINT{(mapped.left + mapped.right) / 2, (mapped.top + mapped.bottom) / 2};
    }

    ClipartFrame* frame = nullptr;
    CSymbolsPage* page = nullptr;
    CSymbolsGalleryView* grid = nullptr;
    TestGalleryHost host;
    CWnd canvas;
    IUnknown* document = nullptr;
    IMorDocument* doc = nullptr;
    IMorSelection* selection = nullptr;
};

TEST_F(Symbols, TheGridHoldsCodes33To255OfTheChosenFont)
{
    // The codes 33 to 255 make 255 - 33 + 1 = 223 cells.
    EXPECT_EQ(grid->m_nCount, 223);
    EXPECT_GE(grid->m_nFont, 0) << "the combo's first font is shown";
    // CharacterOf takes a code and not a cell, so the first cell is asked for as 33.
    EXPECT_EQ(grid->CharacterOf(33), WCHAR('!'));
    // The last cell's code in the font's set, as the platform draws the byte.
    EXPECT_EQ(grid->CharacterOf(222 + 33), kvCharOfCharsetByte(grid->m_logFont.lfCharSet, 255));
    drain();
    const QImage shot = kvWidgetOfWindow(frame->bar.m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&shot, "gallery_symbols"));
    // Cell 0 holds ink; a grid of 223 cells keeps drawing past the top rows.
    const RECT cell = grid->GetItemRect(0);
    // The picture shows the whole bar while cell rectangles count from the grid's corner, so that
    // corner is mapped into the bar first.
    POINT origin{0, 0};
    ::MapWindowPoints(grid->m_hWnd, frame->bar.m_hWnd, &origin, 1);
    // Pixels with a grey value below 100 of 255 count as ink, which leaves out a light background
    // and faint edges.
    int dark = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x)
            if (qGray(shot.pixel(origin.x + x, origin.y + y)) < 100) ++dark;
    EXPECT_GT(dark, 3) << "the exclamation mark is drawn";
}

// Output of a command line.
std::string commandOutput(const std::string& command)
{
    // A command that cannot run leaves this empty, so callers have to treat missing output as a
    // failure or a reason to skip.
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

TEST_F(Symbols, TheGreekCapitalsOfStandardSymbolsPSAreTheGlyphsFontToolsNamesForTheirCodes)
{
    // The files fontconfig has for the family: the platform draws from one of them.
    std::vector<std::string> files;
    std::istringstream listed(commandOutput("fc-list 'Standard Symbols PS:style=Regular' file"));
    // Each line is a path followed by a colon. Cutting at the last colon keeps a path that
    // contains one itself, and a line without any is ignored.
    for (std::string line; std::getline(listed, line);)
        if (const size_t colon = line.rfind(':'); colon != std::string::npos) files.push_back(line.substr(0, colon));
    if (files.empty()) GTEST_SKIP() << "fonts-urw-base35 is needed";
    // The start index -1 searches the list from its top, and a name that is not found gives a
    // negative result.
    const int entry = int(
        page->m_FontCombo.SendMessage(CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("Standard Symbols PS")));
    ASSERT_GE(entry, 0) << "a symbol font of the combo's own list";
    // CB_SETCURSEL does not notify the parent of the change, so OnFontChanged has to be called by
    // hand to bring the new font into the grid.
    page->m_FontCombo.SendMessage(CB_SETCURSEL, WPARAM(entry));
    page->OnFontChanged();

    // The glyphs the grid draws for the codes 0x41-0x5A, as the platform picks them.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HFONT font = ::CreateFontIndirectA(&grid->m_logFont);
    // The previous font is kept so that it can be selected again; a font must not be deleted while
    // a device context still uses it.
    HGDIOBJ old = ::SelectObject(dc, font);
    std::string codes;
    for (int c = 0x41; c <= 0x5A; ++c) codes.push_back(char(c));
    std::vector<WORD> drawn(codes.size());
    // The flag marks a code without a glyph as 0xFFFF instead of giving it the font's default
    // glyph, so a missing letter cannot pass as a match.
    ASSERT_EQ(::GetGlyphIndicesA(dc, codes.data(), int(codes.size()), drawn.data(), GGI_MARK_NONEXISTING_GLYPHS),
              codes.size());
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::DeleteDC(dc);

    // fontTools: each file's glyph and its name for the font's own codes.
    const std::vector<std::string> greek = {"Alpha",   "Beta",  "Chi",    "Delta", "Epsilon", "Phi", "Gamma",
                                            "Eta",     "Iota",  "theta1", "Kappa", "Lambda",  "Mu",  "Nu",
                                            "Omicron", "Pi",    "Theta",  "Rho",   "Sigma",   "Tau", "Upsilon",
                                            "sigma1",  "Omega", "Xi",     "Psi",   "Zeta"};
    std::string matched;
    for (const std::string& file : files) {
        std::map<int, std::pair<int, std::string>> rows;
        std::istringstream answer(
            commandOutput(std::string("/usr/bin/python3 '") + KV_FONT_ORACLE + "' indices '" + file + "' own"));
        for (std::string line; std::getline(answer, line);) {
            // Each line holds a hexadecimal code, a glyph index and a glyph name, separated by
            // blanks.
            std::istringstream words(line);
            std::string code, name;
            int index = -1;
            words >> code >> index >> name;
            rows[std::stoi(code, nullptr, 16)] = {index, name};
        }
        // Also catches a script that could not run, since that yields no rows at all.
        ASSERT_EQ(rows.size(), 224u) << "python3-fonttools reads " << file;
        std::vector<WORD> indices;
        std::vector<std::string> names;
        for (int c = 0x41; c <= 0x5A; ++c) {
            indices.push_back(WORD(rows[c].first));
            names.push_back(rows[c].second);
        }
        // The names follow the font's own codes from 0x41 to 0x5A and not the Greek alphabet: 0x43
        // is Chi, 0x4A is theta1 and 0x56 is sigma1.
        EXPECT_EQ(names, greek) << file;
        // The names have to be right in every file, but the glyph indices need to agree with only
        // one, because files of one family may order their glyphs differently.
        if (indices == drawn) matched = file;
    }
    EXPECT_FALSE(matched.empty()) << "the grid draws the named glyph of each code in one of the family's files";
}

TEST_F(Symbols, ADoubleClickInsertsA3CmGlyphAtTheViewsMiddleInOneUndoStep)
{
    struct {
        BOOL curves;
        int type;
    } cases[] = {{TRUE, OBJTYPE_CURVE}, {FALSE, OBJTYPE_TEXT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curves ? "as curves" : "as text");
        grid->m_bInsertAsCurves = c.curves;
        const RECT cell = grid->GetItemRect(32); // code 65, "A"
        // The click goes to the middle of the cell, with x in the low and y in the high word. The
        // four messages after it are the sequence Windows sends for a double click, so the first
        // press selects the cell and the second inserts.
        const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        ::SendMessageA(grid->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageA(grid->m_hWnd, WM_LBUTTONUP, 0, at);
        ::SendMessageA(grid->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        ::SendMessageA(grid->m_hWnd, WM_LBUTTONUP, 0, at);
        drain();
        ASSERT_EQ(grid->m_nSelected, 32);
        tagMORSELECTIONINFO* i = info();
        ASSERT_NE(i, nullptr);
        // The selection is read as the insertion left it, without SelectAll, so the new object has
        // to be the selected one.
        ASSERT_EQ(i->nCount, 1);
        EXPECT_EQ(i->nTypeCounts[c.type], 1);
        // The glyph lies inside the 3 cm box centred in the view.
        const POINT centre = viewCentre();
        const RECT b = i->rcBounds;
        // One unit is a thousandth of a millimetre, so half of 3 cm is 15000. The extra 2 units
        // allow for rounding when the view's middle is mapped.
        EXPECT_GE(b.left, centre.x - 15000 - 2);
        EXPECT_LE(b.right, centre.x + 15000 + 2);
        // 54 points are about 19 mm or 19050 units, so 3000 is a loose lower bound that still
        // catches a glyph inserted at a tiny size.
        EXPECT_GT(b.right - b.left, 3000) << "a glyph of 54 points";
        EXPECT_EQ(undoName(), "Insert Symbol");
        undo();
        // It also leaves the drawing empty for the second case, which again expects exactly one
        // object.
        EXPECT_EQ(objects(), 0) << "one step takes back the insertion and its conversion";
    }
}

TEST_F(Symbols, ADraggedGlyphLandsWithItsCornerAtTheRelease)
{
    grid->m_bInsertAsCurves = FALSE;
    // The release point is in pixels of the view's window, and the mapper below turns it into the
    // page units of the frame points.
    const POINT release{120, 90};
    ASSERT_TRUE(CSymbolsGalleryView::InsertSymbol(document, host.view, &release, grid->m_nFont, 65, FALSE));
    IMorMapper* mapper = nullptr;
    ASSERT_EQ(host.view->GetDefaultMapper(&mapper), S_OK);
    POINT expected{};
    mapper->MapPoints(&release, &expected, 1, nullptr, nullptr, MAPF_INVERSE);
    mapper->Release();
    selection->SelectAll(1);
    // GetFirst gives a position in the selection and not the object itself, which GetItemObject
    // then fetches.
    void* at = selection->GetFirst();
    ASSERT_NE(at, nullptr);
    IUnknown* item = nullptr;
    ASSERT_EQ(selection->GetItemObject(at, &item), S_OK);
    IMorObject* object = nullptr;
    ASSERT_EQ(item->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object)), S_OK);
    POINT* corners = nullptr;
    ASSERT_EQ(object->GetFramePoints(&corners), S_OK);
    // The frame's first point has to be at the release itself, not the glyph's middle as with a
    // double click. A difference of 2 units is allowed for rounding.
    EXPECT_NEAR(corners[0].x, expected.x, 2);
    EXPECT_NEAR(corners[0].y, expected.y, 2);
    object->Release();
    item->Release();
    // Without a view nothing is inserted.
    EXPECT_FALSE(CSymbolsGalleryView::InsertSymbol(document, nullptr, &release, grid->m_nFont, 65, FALSE));
}

} // namespace
