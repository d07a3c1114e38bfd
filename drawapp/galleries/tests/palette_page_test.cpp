// The colour mixer with its palette part on a real document: the palette
// shown first and its colour, new palettes and their names, deleting and
// renaming, adding and deleting colours, Apply into the selected entry, the
// New and Rename dialogs, and the mixer opened from the palette bar.
#include "style_env.h"

#include "controls/palette_bar.h"
#include "galleries/palette_page.h"

#include "fake_filedlg.h"

#include "kmf/document/kw_doc.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "win/kernel_testing.h"
#include "win/module.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace styletest;

namespace {

// Runs steps once ready says so, from the modal loop that is running then.
void when(std::function<bool()> ready, std::function<void()> steps, int tries = 400)
{
    // Each try is a new single-shot timer, so this returns at once and needs an event loop to go
    // on. Call it before the call that blocks. With the default of 400 tries ready is asked at
    // most 401 times, 5 ms apart, which gives a dialog about two seconds to appear.
    QTimer::singleShot(5, [ready = std::move(ready), steps = std::move(steps), tries]() mutable {
        if (ready()) {
            drain();
            steps();
        } else if (tries > 0) {
            when(std::move(ready), std::move(steps), tries - 1);
        } else {
            // Running out of tries fails the test and drops the steps.
            ADD_FAILURE() << "never ready";
        }
    });
}

CPalettePage* part()
{
    CMixColor* mixer = RunningColorMixer();
    // Null while no mixer runs, and also when its palette part is missing or of another class,
    // since dynamic_cast gives null for both.
    return mixer ? dynamic_cast<CPalettePage*>(mixer->PalettePart()) : nullptr;
}

// Steps inside the mixer once its palette part shows.
void whileMixing(std::function<void(CMixColor&, CPalettePage&)> steps)
{
    // All three conditions matter: the part must exist, be visible, and the sheet must have an
    // active page, because the steps go on to use the model page. The steps must end the mixer
    // with IDOK, or the ShowColorMixer call that follows in the test stays blocked.
    when([] { return part() && ::IsWindowVisible(part()->m_hWnd) && RunningColorMixer()->GetActivePage(); },
         [steps = std::move(steps)] { steps(*RunningColorMixer(), *part()); });
}

// The popup dialog of this caption, once it shows.
HWND popupCaptioned(const char* caption)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        HWND h = kvWindowOfWidget(w);
        char text[128] = {};
        // Hidden windows are passed over, so a dialog that is not up yet is not taken, and the
        // caption has to match as a whole.
        if (h && ::IsWindowVisible(h) && ::GetWindowTextA(h, text, sizeof text) && std::string(text) == caption)
            return h;
    }
    return nullptr;
}

// Message boxes answered Yes (or OK); what they said is kept.
struct Boxes {
    Boxes()
    {
        // The answerer holds this, so the object must stay where it is until its destructor takes
        // the answerer out again. Only one is in place at a time, so a Boxes also sees the boxes
        // raised by dialogs opened within its scope.
        kvSetMessageBoxAnswerer([this](HWND, const char* text, const char* caption, UINT type) {
            said.push_back({text ? text : "", caption ? caption : ""});
            // The low four bits of the type hold the button set and the higher ones the icon and
            // options: MB_YESNO with MB_ICONQUESTION is 0x24, and 0x24 & 0xF is 4, which is
            // MB_YESNO.
            return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
        });
    }
    ~Boxes() { kvSetMessageBoxAnswerer({}); }
    std::vector<std::pair<std::string, std::string>> said;
};

// The window's picture as it shows, into the screenshots folder.
void saveScreenshotOf(HWND window, const char* name)
{
    drain();
    if (QWidget* w = kvWidgetOfWindow(window)) {
        const QImage picture = w->grab().toImage();
        saveScreenshot(&picture, name);
    }
}

// Reads the text from the string resources, so the expectations follow the program's wording
// instead of repeating it.
CString loaded(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

class PalettePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        document = newDocument();
        ASSERT_NE(document, nullptr);
        doc = KmfGetKWDocFromIUnknownNR(document);
        ASSERT_NE(doc, nullptr);
        SetActiveDocument(document);
        // Static because its address is handed over and must stay valid after SetUp returns.
        static const ColorGridServices grid{[] { return ActiveDrawingDocument(); }, nullptr};
        SetColorGridServices(&grid);
        SetMixerPalettePartMaker(&MakePalettePage);
        // The mixer reports the palette it shows by index and this makes it the document's active
        // one; the check of GetActivePalette after a new palette depends on it.
        SetMixerPaletteRefresh([](int n) {
            if (CKWDoc* d = ActiveDrawingDocument()) d->SetActivePalette(n);
        });
        // The mixer takes its first page from this stored setting. Without the reset a page left
        // by an earlier run could open, and the casts to CPaleteRGB in the tests would give null.
        SaveRegInt("Dialogs\\Mixcolor", "page", 0, 0);
        // The document's palettes from here on: A (three colours, the second
        // named Dawn) and B (two).
        while (doc->GetNumPalettes() > 0) doc->DeletePalette(0);
        add("A", {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0)});
        add("B", {RGB(0, 10, 0), RGB(0, 20, 0)});
        CColor dawn(COLORTYPE_RGB, RGB(20, 0, 0), CKString("Dawn"));
        // Same RGB as before at index 1, now with a name, so that a later Apply can be seen to
        // keep it.
        doc->GetPalette(0)->SetColor(1, &dawn);
        doc->SetActivePalette(0);
    }
    // The hooks go first because they reach for the active document, and the document is released
    // last. It is tested for null because TearDown also runs when an assertion in SetUp has
    // failed.
    void TearDown() override
    {
        SetMixerPalettePartMaker(nullptr);
        SetMixerPaletteRefresh(nullptr);
        SetColorGridServices(nullptr);
        SetActiveDocument(nullptr);
        if (document) document->Release();
        drain();
    }
    // Returns the new palette's index: -1 appends, so with A and B in place the next one is 2. The
    // palette is passed to the document and not deleted here.
    int add(const char* name, const std::vector<COLORREF>& colours, int type = 0)
    {
        auto* p = new CKWPalette;
        p->Create(name, BYTE(type), 1);
        for (COLORREF c : colours) {
            CColor colour(c);
            p->AddColor(&colour);
        }
        doc->InsertPalette(p, -1);
        return doc->GetNumPalettes() - 1;
    }
    // An index without a palette gives an empty list, not a crash; name() below has no such check
    // and needs a valid index.
    std::vector<COLORREF> colours(int n)
    {
        std::vector<COLORREF> out;
        CKWPalette* p = doc->GetPalette(n);
        for (unsigned i = 0; p && i < p->GetCount(); ++i) out.push_back(COLORREF(p->GetColor(LONG(i))->GetRGB(1)));
        return out;
    }
    std::string name(int n) { return static_cast<const char*>(doc->GetPalette(n)->GetName()); }
    // SendMessage returns only when the handler is done, and that includes any modal dialog the
    // button opens. Steps for such a dialog must therefore be queued with when() before the click.
    static void click(CWnd& page, int id) { page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    IUnknown* document = nullptr;
    CKWDoc* doc = nullptr;
};

TEST_F(PalettePageTest, OpensOnTheAskedPaletteAndColourAndFollowsTheShownPalette)
{
    add("C", {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)});
    // Set inside the steps and checked at the end, since expectations in steps that never ran
    // could not fail.
    bool ran = false;
    whileMixing([&](CMixColor& mixer, CPalettePage& page) {
        ran = true;
        EXPECT_EQ(page.m_PaletteList.GetCurSel(), 2);
        EXPECT_EQ(page.m_grid.GetCurSel(), 1);
        auto* rgb = dynamic_cast<CPaleteRGB*>(mixer.ActiveModelPage());
        ASSERT_NE(rgb, nullptr);
        // Component 0 is red, so RGB(4, 5, 6) puts it at 4.
        EXPECT_EQ(int(rgb->Component(0).GetPos()), 4) << "the colour, not the black start";
        EXPECT_EQ(rgb->Swatch()->RightColor(), RGB(4, 5, 6));
        // The palette part sits beside the pages, the sheet widened for it.
        RECT sheet, shown;
        mixer.GetWindowRect(&sheet);
        page.GetWindowRect(&shown);
        EXPECT_GT(sheet.right - sheet.left, mixer.InitialRect().right - mixer.InitialRect().left);
        // The part starts 7 pixels before the sheet's original right edge: an original width of
        // 300 would put it at 293.
        EXPECT_EQ(shown.left - sheet.left, mixer.InitialRect().right - mixer.InitialRect().left - 7);
        EXPECT_TRUE(page.m_Delete.IsWindowEnabled());
        // Delete Color follows the shown palette, not the document's active one.
        EXPECT_TRUE(page.m_DeleteColor.IsWindowEnabled());
        Boxes boxes;
        // Deleting cell 2 and then cell 1 works from the back, so the index of the cell still to
        // go does not shift, and only RGB(1, 2, 3) is left.
        page.m_grid.SetCurSel(2);
        click(page, 1441);
        page.m_grid.SetCurSel(1);
        click(page, 1441);
        EXPECT_EQ(colours(2), (std::vector<COLORREF>{RGB(1, 2, 3)}));
        EXPECT_EQ(page.m_grid.GetCurSel(), 0);
        // With one colour left the button is disabled, while the document's palette A still has
        // three.
        EXPECT_FALSE(page.m_DeleteColor.IsWindowEnabled());
        ASSERT_FALSE(boxes.said.empty());
        EXPECT_EQ(boxes.said[0].second, std::string(loaded(2053)));
        saveScreenshotOf(mixer.m_hWnd, "mixer_palette");
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    // The active palette is 0 while the mixer is asked for palette 2, colour 1, so the selections
    // checked above can only come from the arguments.
    doc->SetActivePalette(0);
    ShowColorMixer(2, 1);
    EXPECT_TRUE(ran);
}

TEST_F(PalettePageTest, NewPalettesTakeTheBasicColoursOrAnothersAndRefuseATakenName)
{
    whileMixing([&](CMixColor& mixer, CPalettePage& page) {
        // New "Basic", empty, CMYK.
        when([] { return popupCaptioned("New Palette") != nullptr; },
             [] {
                 // Looked up again by caption, because the dialog's object lives inside the click
                 // handler and is out of reach here.
                 HWND box = popupCaptioned("New Palette");
                 ::SetWindowTextA(::GetDlgItem(box, 1444), "Basic");
                 // Deriving disables the types; Empty enables them again.
                 HWND list = ::GetDlgItem(box, 1282);
                 ::SendMessageA(list, CB_SETCURSEL, 1, 0);
                 ::SendMessageA(box, WM_COMMAND, MAKEWPARAM(1282, CBN_SELCHANGE), LPARAM(list));
                 EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(box, 1598)));
                 ::SendMessageA(list, CB_SETCURSEL, 0, 0);
                 ::SendMessageA(box, WM_COMMAND, MAKEWPARAM(1282, CBN_SELCHANGE), LPARAM(list));
                 EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(box, 1598)));
                 ::SendMessageA(::GetDlgItem(box, 1598), BM_CLICK, 0, 0);
                 saveScreenshotOf(box, "new_palette_dialog");
                 ::SendMessageA(box, WM_COMMAND, IDOK, 0);
             });
        // Blocks until the queued steps have closed the dialog, so the palette is already in the
        // document on the next line.
        click(page, 1437);
        ASSERT_EQ(doc->GetNumPalettes(), 3);
        EXPECT_EQ(name(2), "Basic");
        // Button 1598 was the type clicked in the dialog, and it is the CMYK one.
        EXPECT_EQ(doc->GetPalette(2)->GetType(), COLORTYPE_CMYK);
        // A COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 is blue.
        const std::vector<COLORREF> basic = {0x000000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x0000FF, 0x000080,
                                             0x00FFFF, 0x008080, 0x00FF00, 0x008000, 0xFFFF00, 0x808000,
                                             0xFF0000, 0x800000, 0xFF00FF, 0x800080};
        EXPECT_EQ(colours(2), basic);
        EXPECT_EQ(page.m_PaletteList.GetCurSel(), 2);
        EXPECT_EQ(page.m_grid.GetCurSel(), 0);
        // The new palette's first colour, black, becomes the mixer's colour along with the grid's
        // selection of cell 0.
        EXPECT_EQ(mixer.GetColor()->GetRGB(1), RGB(0, 0, 0));
        EXPECT_EQ(doc->GetActivePalette(), 2);

        // The same name again: the box, and nothing added.
        Boxes boxes;
        when([] { return popupCaptioned("New Palette") != nullptr; },
             [] {
                 HWND box = popupCaptioned("New Palette");
                 ::SetWindowTextA(::GetDlgItem(box, 1444), "Basic");
                 ::SendMessageA(box, WM_COMMAND, IDOK, 0);
             });
        click(page, 1437);
        EXPECT_EQ(doc->GetNumPalettes(), 3);
        // Fatal on a mismatch, because said[0] is read next and would not exist if no box had come
        // up.
        ASSERT_EQ(boxes.said.size(), 1u);
        EXPECT_EQ(boxes.said[0].first, std::string(loaded(2048)));
        EXPECT_EQ(boxes.said[0].second, "Cannot Add Palette");

        // Derived from B: B's colours.
        when([] { return popupCaptioned("New Palette") != nullptr; },
             [] {
                 // Item 0 of the list is "Empty", so the palettes start at item 1 and item 2 is
                 // palette 1, which is B.
                 HWND box = popupCaptioned("New Palette");
                 ::SetWindowTextA(::GetDlgItem(box, 1444), "Copy");
                 ::SendMessageA(::GetDlgItem(box, 1282), CB_SETCURSEL, 2, 0);
                 ::SendMessageA(box, WM_COMMAND, IDOK, 0);
             });
        click(page, 1437);
        ASSERT_EQ(doc->GetNumPalettes(), 4);
        EXPECT_EQ(colours(3), colours(1));
        // Cancel leaves the palettes as they were.
        when([] { return popupCaptioned("New Palette") != nullptr; },
             [] { ::SendMessageA(popupCaptioned("New Palette"), WM_COMMAND, IDCANCEL, 0); });
        click(page, 1437);
        EXPECT_EQ(doc->GetNumPalettes(), 4);
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowColorMixer(0, 0);
}

TEST_F(PalettePageTest, DeletingRenamingAndAddingColours)
{
    whileMixing([&](CMixColor& mixer, CPalettePage& page) {
        Boxes boxes;
        // Renaming to the unchanged name is refused.
        when([] { return popupCaptioned("Rename Palette") != nullptr; },
             [] {
                 HWND box = popupCaptioned("Rename Palette");
                 char text[32] = {};
                 ::GetWindowTextA(::GetDlgItem(box, 1438), text, sizeof text);
                 EXPECT_STREQ(text, "A");
                 saveScreenshotOf(box, "rename_palette_dialog");
                 ::SendMessageA(box, WM_COMMAND, IDOK, 0);
             });
        click(page, 1442);
        // One box and no rename: the edit starts with the current name, and OK without a change is
        // turned down.
        ASSERT_EQ(boxes.said.size(), 1u);
        EXPECT_EQ(boxes.said[0].first, std::string(loaded(2101)));
        // A new name is taken, in the document and the list.
        when([] { return popupCaptioned("Rename Palette") != nullptr; },
             [] {
                 HWND box = popupCaptioned("Rename Palette");
                 ::SetWindowTextA(::GetDlgItem(box, 1438), "Sky");
                 ::SendMessageA(box, WM_COMMAND, IDOK, 0);
             });
        click(page, 1442);
        EXPECT_EQ(name(0), "Sky");
        char item[32] = {};
        page.m_PaletteList.SendMessage(CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, "Sky");

        // Apply into the entry picked in the grid keeps its name.
        const CPoint cell = CRect(page.m_grid.GetItemRect(1)).CenterPoint();
        page.m_grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.x, cell.y));
        page.m_grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(cell.x, cell.y));
        EXPECT_EQ(page.m_grid.GetCurSel(), 1);
        // Picking the cell with the mouse also hands its colour to the mixer as the reference
        // colour.
        EXPECT_EQ(mixer.GetReferenceColor()->GetRGB(1), RGB(20, 0, 0));
        auto* rgb = dynamic_cast<CPaleteRGB*>(mixer.ActiveModelPage());
        ASSERT_NE(rgb, nullptr);
        // Only red moves. Green and blue stay 0 from the picked RGB(20, 0, 0), so Apply, button
        // 1237, must store RGB(200, 0, 0).
        rgb->Component(0).SetPos(200);
        drain();
        rgb->SendMessage(WM_COMMAND, MAKEWPARAM(1237, BN_CLICKED), 0);
        EXPECT_EQ(doc->GetPalette(0)->GetColor(1)->GetRGB(1), RGB(200, 0, 0));
        EXPECT_STREQ(static_cast<const char*>(doc->GetPalette(0)->GetColor(1)->GetName()), "Dawn");

        // Add Color with no cell selected goes first and is selected.
        page.m_grid.SetCurSel(-1);
        click(page, 1434);
        EXPECT_EQ(colours(0).front(), RGB(200, 0, 0));
        // Three colours and the one added: 200, 10, 200 and 30 in red, the third being the entry
        // Apply changed.
        EXPECT_EQ(colours(0).size(), 4u);
        EXPECT_EQ(page.m_grid.GetCurSel(), 0);
        // Deleting the last cell selects the new last one.
        page.m_grid.SetCurSel(3);
        click(page, 1441);
        EXPECT_EQ(colours(0).size(), 3u);
        // Cell 3 was the last of four; with three left the selection moves to index 2.
        EXPECT_EQ(page.m_grid.GetCurSel(), 2);

        // Deleting the second of two palettes selects the first and disables Delete.
        page.m_PaletteList.SetCurSel(1);
        // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand to let the
        // page switch to palette 1 before Delete is pressed.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(1439, CBN_SELCHANGE), 0);
        click(page, 1440);
        EXPECT_EQ(doc->GetNumPalettes(), 1);
        EXPECT_EQ(page.m_PaletteList.GetCurSel(), 0);
        EXPECT_FALSE(page.m_Delete.IsWindowEnabled());
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowColorMixer(0, 0);
}

// A double click on the palette bar's fifth cell opens the mixer on the
// bar's palette with that cell selected.
TEST_F(PalettePageTest, ThePaletteBarOpensTheMixerOnItsCell)
{
    // A and B are already there, so n is 2. The fifth colour has three different components, which
    // tells blue apart from red and green below.
    const int n = add("Five", {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0), RGB(50, 60, 70)});
    doc->SetActivePalette(n);
    // Static because the bar keeps working with it after it is set; only the function that opens
    // the mixer is given.
    static const PaletteBarServices services{nullptr, nullptr, nullptr, &ShowColorMixer};
    SetPaletteBarServices(&services);
    HWND parent = makeWindow();
    CPaletteBar bar;
    ASSERT_TRUE(bar.Create(CWnd::FromHandle(parent), WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM));
    ::MoveWindow(bar.m_hWnd, 0, 0, 300, CPaletteBar::kHeight, TRUE);
    bar.ShowActivePalette();
    bool ran = false;
    whileMixing([&](CMixColor& mixer, CPalettePage& page) {
        ran = true;
        EXPECT_EQ(page.m_PaletteList.GetCurSel(), n);
        EXPECT_EQ(page.m_grid.GetCurSel(), 4);
        auto* rgb = dynamic_cast<CPaleteRGB*>(mixer.ActiveModelPage());
        ASSERT_NE(rgb, nullptr);
        // Component 2 is blue, and the cell's colour is RGB(50, 60, 70).
        EXPECT_EQ(int(rgb->Component(2).GetPos()), 70);
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    const CPoint fifth = CPaletteBar::CellRect(4).CenterPoint();
    // The double click opens the mixer inside this call, so the steps had to be queued above and
    // have run when it returns.
    bar.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(fifth.x, fifth.y));
    EXPECT_TRUE(ran);
    SetPaletteBarServices(nullptr);
    // The bar goes before its parent, while its C++ object is still alive.
    bar.DestroyWindow();
    ::DestroyWindow(parent);
}

} // namespace

namespace {

TEST(PaletteFileProposal, ANamesSeparatorsAndParentStepsNeverReachTheFileDialog)
{
    const struct {
        std::string name, proposal;
    } cases[] = {
        {"Sky", "Sky"}, {"../../etc/passwd", "____etc_passwd"},         {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"...", "_."},  {std::string(300, 'x'), std::string(259, 'x')}, {"", ""},
    };
    // A pair of dots turns into one underscore, and so does each separator: "../../" has two pairs
    // and two slashes and gives "____". In "..." the first two dots become "_" and the third
    // stays. A long name is cut to 259 characters, one less than MAX_PATH.
    for (const auto& c : cases) EXPECT_EQ(PaletteFileProposal(c.name), c.proposal) << c.name;
}

// A copy of the module folder whose file dialogs library is the stand-in,
// the binding pointed at it while the object lives.
class DialogLibrary {
public:
    DialogLibrary()
    {
        const QDir bin(QStringLiteral(KDRAW_BIN_DIR));
        for (const QString& name : bin.entryList(QDir::Files)) {
            const QString target =
                name == QLatin1String("FileDlg.dll") ? QStringLiteral(KMF_FAKE_FILEDLG_PATH) : bin.filePath(name);
            EXPECT_TRUE(QFile::link(target, m_folder.filePath(name))) << name.toStdString();
        }
        // The stand-in whether or not the real library was built.
        QFile::link(QStringLiteral(KMF_FAKE_FILEDLG_PATH), m_folder.filePath(QStringLiteral("FileDlg.dll")));
        m_module = ::LoadLibraryA(KMF_FAKE_FILEDLG_PATH);
        // The state block lives inside the library, which is how the test and the code that opens
        // the dialogs share it. The module is kept loaded for the object's lifetime so that the
        // pointer stays valid.
        if (m_module) m_state = kvGetProc<FAKEFILEDLGSTATE>(m_module, "FakeFileDlgState")();
        // Clears replies and records that an earlier user of the library may have left.
        if (m_state) *m_state = FakeFileDlgStateBlock{};
        // Set after the links exist, since modules are looked up in this folder from here on.
        kvSetModuleFolderForTesting(m_folder.path().toUtf8().constData());
    }
    ~DialogLibrary()
    {
        // The module folder is put back before the temporary folder goes, which its own destructor
        // removes after this body.
        kvSetModuleFolderForTesting(nullptr);
        if (m_module) ::FreeLibrary(m_module);
    }
    // A copy would free the same module a second time.
    DialogLibrary(const DialogLibrary&) = delete;
    DialogLibrary& operator=(const DialogLibrary&) = delete;
    // The next dialog answers OK with this file.
    void answer(const std::string& path)
    {
        // A fatal failure only leaves this method, so the test checks state() itself before it
        // starts.
        ASSERT_NE(m_state, nullptr);
        m_state->reply.result = 1;
        // snprintf cuts a path that is too long and still ends it with a null.
        std::snprintf(m_state->reply.fileName, sizeof m_state->reply.fileName, "%s", path.c_str());
    }
    FakeFileDlgStateBlock* state() const { return m_state; }
    std::string file(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)).toStdString(); }

private:
    QTemporaryDir m_folder;
    HMODULE m_module = nullptr;
    FakeFileDlgStateBlock* m_state = nullptr;
};

TEST_F(PalettePageTest, ASavedPaletteLoadsBackWithItsColoursAndName)
{
    DialogLibrary library;
    // Without the library there would be nothing to answer the file dialogs, so the test stops
    // before opening the mixer.
    ASSERT_NE(library.state(), nullptr);
    const std::string path = library.file("a.pal");
    Boxes boxes; // a library that cannot be loaded says so in a box
    whileMixing([&](CMixColor& mixer, CPalettePage& page) {
        library.answer(path);
        // Button 1443 saves the shown palette, A, and 1436 below loads a file; the title and entry
        // point seen by the library tell which dialog was opened.
        click(page, 1443);
        EXPECT_STREQ(library.state()->seen.entry, "GetFileSave");
        EXPECT_STREQ(library.state()->seen.title, "Save palette");
        library.answer(path);
        click(page, 1436);
        EXPECT_STREQ(library.state()->seen.entry, "GetFileOpen");
        EXPECT_STREQ(library.state()->seen.title, "Load palette");
        ASSERT_EQ(doc->GetNumPalettes(), 3);
        EXPECT_EQ(colours(2), colours(0));
        // rfind from position 0 tests for a prefix: the loaded name must start with "A" but may go
        // on after it, as the document still has its own A.
        EXPECT_EQ(name(2).rfind("A", 0), 0u) << name(2);
        EXPECT_EQ(page.m_PaletteList.GetCurSel(), 2);
        EXPECT_EQ(mixer.GetColor()->GetRGB(1), RGB(10, 0, 0));
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowColorMixer(0, 0);
    // Checked after the mixer has closed, so it covers the whole round trip.
    EXPECT_TRUE(boxes.said.empty());
}

} // namespace

namespace {

TEST_F(PalettePageTest, TheNewPaletteDialogFillsItsRecordAndCancelLeavesIt)
{
    const struct {
        int button; // the type clicked (0: none)
        int derive; // the derive-from item chosen after it
        bool ok;
        tagNEWPALETTE expected;
    } cases[] = {
        {0, 0, true, {"P", 0, 0}},    {1598, 0, true, {"P", 1, 0}}, {1599, 0, true, {"P", 2, 0}},
        {1600, 0, true, {"P", 3, 0}}, {1600, 2, true, {"P", 3, 2}}, {1598, 0, false, {"unchanged", 9, 7}},
    };
    for (const auto& c : cases) {
        // Values no OK case expects, so both a record that was not filled and one that Cancel
        // touched would show.
        tagNEWPALETTE record{"unchanged", 9, 7};
        CNewPaletteDlg dialog(nullptr, &record);
        when([&] { return dialog.m_hWnd && ::IsWindowVisible(dialog.m_hWnd); },
             [&] {
                 HWND box = dialog.m_hWnd;
                 ::SetWindowTextA(::GetDlgItem(box, 1444), "P");
                 if (c.button) ::SendMessageA(::GetDlgItem(box, c.button), BM_CLICK, 0, 0);
                 // A type clicked takes "Empty" again.
                 EXPECT_EQ(dialog.m_DeriveFrom.GetCurSel(), 0);
                 if (c.derive) {
                     // The selection is set without a notification, so the message after it tells
                     // the dialog, as a user's choice would.
                     dialog.m_DeriveFrom.SetCurSel(c.derive);
                     dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1282, CBN_SELCHANGE),
                                        reinterpret_cast<LPARAM>(dialog.m_DeriveFrom.m_hWnd));
                 }
                 dialog.SendMessage(WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
             });
        EXPECT_EQ(dialog.DoModal(), c.ok ? IDOK : IDCANCEL);
        EXPECT_STREQ(record.name, c.expected.name) << c.button;
        EXPECT_EQ(record.type, c.expected.type) << c.button << " " << c.derive;
        EXPECT_EQ(record.deriveFrom, c.expected.deriveFrom) << c.button;
    }
    // The rename dialog exchanges its name with its edit.
    CRenamePaletteDlg rename(nullptr);
    // Set before DoModal because the dialog fills its edit from it while starting; OK copies the
    // edit back into it.
    rename.m_strName = "Old";
    when([&] { return rename.m_hWnd && ::IsWindowVisible(rename.m_hWnd); },
         [&] {
             char text[16] = {};
             ::GetWindowTextA(::GetDlgItem(rename.m_hWnd, 1438), text, sizeof text);
             EXPECT_STREQ(text, "Old");
             ::SetWindowTextA(::GetDlgItem(rename.m_hWnd, 1438), "New");
             rename.SendMessage(WM_COMMAND, IDOK, 0);
         });
    EXPECT_EQ(rename.DoModal(), IDOK);
    EXPECT_STREQ(rename.m_strName, "New");
}

} // namespace
