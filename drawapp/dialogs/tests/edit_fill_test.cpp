// The Edit Fill dialog with its No Fill, Solid Fill and Bitmap Fill pages:
// the caption and the kinds by mode, the type codes behind the kinds, the
// colour questions of the solid page, and the bitmap page's picture
// sources, tile controls and proportions.
#include "dialogs_env.h"

#include "dialogs/edit_fill_dlg.h"
#include "dialogs/select_color_dlg.h"

#include "fake_filedlg.h"
#include "kbl32c.h"
#include "win/kernel_testing.h"
#include "win/module.h"
#include "win/memory.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <tuple>

using namespace dlgtest;

namespace {

// The tests build a CFillValue, open a CEditFillDlg on it and run that modally; the callback given
// to runModal works the controls through window messages and ends by asking the dialog to close.
// The dialog edits the caller's value, so checks read it either inside the callback, for changes
// that take effect at once, or after runModal returns. The helpers find controls on the page in
// front and select a kind as a user would. The last tests also swap the folder from which the file
// dialogs library is loaded, through an object that must outlive the dialog.
constexpr UINT kTypeCombo = 45248;
constexpr int kSolidColor = 1252;
constexpr int kLevelEdit = 1733;
constexpr int kFromClipboard = 1119, kTileWidth = 1121, kKeepProportions = 1124, kTile = 1128, kTileHeight = 1129;

// The lookup goes to the page now in front, so the wanted kind must be selected first. A page
// whose window has not been created gives null, as does an id that belongs to another page.
HWND pageItem(CEditFillDlg& d, int id)
{
    CPropertyPage* page = d.m_Sheet.GetActivePage();
    return page && page->m_hWnd ? ::GetDlgItem(page->m_hWnd, id) : nullptr;
}

// CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE is sent by hand; without it the
// combo would show the new kind while the dialog stayed on the old page. The message is sent, not
// posted, so the page has changed when this returns.
void choose(CEditFillDlg& d, int index)
{
    d.m_TypeCombo.SetCurSel(index);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kTypeCombo, CBN_SELCHANGE), LPARAM(d.m_TypeCombo.m_hWnd));
}

std::string comboText(CComboBox& combo, int i)
{
    // CB_GETLBTEXT takes no buffer size, so the entries read here must stay below 64 characters.
    // The zero fill leaves an empty string when the index is out of range.
    char buffer[64] = {};
    combo.SendMessage(CB_GETLBTEXT, WPARAM(i), LPARAM(buffer));
    return buffer;
}

// Red at position 0 and blue at position 100. The test of "None" relies on there being exactly two
// stops.
CFillValue twoStops()
{
    CFillValue v;
    v.InsertStop(CColor(DWORD(RGB(255, 0, 0))), 0, TRUE);
    v.InsertStop(CColor(DWORD(RGB(0, 0, 255))), 100, TRUE);
    return v;
}

class EditFill : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can use the
    // document without checking it again.
    void SetUp() override
    {
        ASSERT_TRUE(started());
        ASSERT_NE(document.doc(), nullptr);
    }
    Document document;
};

TEST_F(EditFill, TheCaptionAndTheFirstKindFollowTheModeAndNoTabShows)
{
    struct Case {
        // TRUE edits a fill, FALSE a transparency; the same dialog class serves both.
        BOOL mode;
        const char* caption;
        const char* none;
    };
    for (const Case& c : {Case{TRUE, "Edit Fill", "None"}, Case{FALSE, "Edit Transparency", "None"}}) {
        CFillValue v;
        v.m_nType = FILL_NONE;
        CEditFillDlg dlg(nullptr, &v, c.mode);
        runModal(dlg, [&](CDialog& base) {
            auto& d = static_cast<CEditFillDlg&>(base);
            EXPECT_EQ(text(d.m_hWnd), c.caption);
            EXPECT_FALSE(::IsWindowVisible(d.m_TemplateCombo.m_hWnd));
            ASSERT_EQ(d.m_TypeCombo.GetCount(), 9);
            EXPECT_EQ(comboText(d.m_TypeCombo, 0), c.none);
            EXPECT_EQ(comboText(d.m_TypeCombo, 3), "Conical");
            EXPECT_EQ(comboText(d.m_TypeCombo, 8), "Bitmap");
            EXPECT_EQ(d.m_Sheet.GetActiveIndex(), 0);
            // Pages never shown are never made, so they never write into the value.
            EXPECT_EQ(d.m_SolidPage.m_hWnd, nullptr);
            EXPECT_EQ(d.m_BitmapPage.m_hWnd, nullptr);
            // The tab row lies above the sheet's visible area.
            CRect sheet, tab;
            ::GetWindowRect(d.m_Sheet.m_hWnd, &sheet);
            ::GetWindowRect(d.m_Sheet.GetTabControl()->m_hWnd, &tab);
            RECT item{};
            // The item rectangle is relative to the tab control, so its bottom is added to the
            // control's top on the screen before it is compared with the sheet's top.
            d.m_Sheet.GetTabControl()->SendMessage(TCM_GETITEMRECT, 0, LPARAM(&item));
            EXPECT_LE(tab.top + item.bottom, sheet.top);
            // Only the fill round takes the picture, as both rounds would use the same name.
            if (c.mode) EXPECT_TRUE(screenshot(d.m_hWnd, "edit_fill_none"));
            pressEscape();
        });
    }
}

TEST_F(EditFill, TheKindsStoreTheirTypeCodesAndNoneKeepsTheRest)
{
    // The combo's order is not the order of the codes.
    struct Case {
        // Codes 3 and 4 change places in the combo, and so do 5 and 6: code 4 stands at index 3,
        // which is "Conical". The first loop checks code to index, the second index to code, so a
        // mapping that is wrong in one direction only is still caught.
        int type, index;
    };
    for (const Case& c : {Case{4, 3}, Case{3, 4}, Case{6, 5}, Case{5, 6}, Case{7, 7}, Case{8, 8}}) {
        CFillValue v = twoStops();
        v.m_nType = c.type;
        CEditFillDlg dlg(nullptr, &v, TRUE);
        // No expected index is -1, so the check below also fails if the callback never runs.
        int shown = -1;
        runModal(dlg, [&](CDialog& base) {
            auto& d = static_cast<CEditFillDlg&>(base);
            shown = d.m_TypeCombo.GetCurSel();
            // Posted, so the dialog handles it from its message loop after the callback has
            // returned, not in the middle of it.
            d.PostMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_EQ(shown, c.index) << c.type;
    }
    for (const Case& c : {Case{4, 3}, Case{3, 4}, Case{6, 5}, Case{5, 6}, Case{1, 1}, Case{8, 8}}) {
        CFillValue v;
        // Starting from no fill means that the code found afterwards can only come from the
        // selection made in the combo.
        v.m_nType = FILL_NONE;
        CEditFillDlg dlg(nullptr, &v, TRUE);
        EXPECT_EQ(runModal(dlg,
                           [&](CDialog& base) {
                               choose(static_cast<CEditFillDlg&>(base), c.index);
                               base.PostMessage(WM_COMMAND, IDOK);
                           }),
                  IDOK);
        EXPECT_EQ(v.m_nType, c.type) << c.index;
    }
    // "None" keeps the colour, the stops and the picture.
    CFillValue v = twoStops();
    v.m_nType = FILL_BITMAP;
    v.m_Color = CColor(DWORD(RGB(1, 2, 3)));
    v.SetBitmap(KBLCreateImage(20, 10, 24));
    // The handle is remembered because the check is for the very same picture, not for an equal
    // copy.
    const short picture = v.m_hBitmap;
    CEditFillDlg dlg(nullptr, &v, TRUE);
    EXPECT_EQ(runModal(dlg,
                       [&](CDialog& base) {
                           choose(static_cast<CEditFillDlg&>(base), 0);
                           base.PostMessage(WM_COMMAND, IDOK);
                       }),
              IDOK);
    EXPECT_EQ(v.m_nType, FILL_NONE);
    EXPECT_EQ(DWORD(v.m_Color), DWORD(RGB(1, 2, 3)));
    EXPECT_EQ(v.GetStopCount(), 2u);
    EXPECT_EQ(v.m_hBitmap, picture);
}

TEST_F(EditFill, TheSolidColourComesFromSelectColorOrFromALevel)
{
    // The second colour is the one picked below. It differs in each channel, so swapped red and
    // blue would show.
    const int palette = document.addPalette("Solid", {RGB(30, 60, 90), RGB(200, 100, 0)});
    document.doc()->SetActivePalette(palette);
    {
        CFillValue v;
        v.m_nType = FILL_SOLID;
        CEditFillDlg dlg(nullptr, &v, TRUE);
        EXPECT_EQ(runModal(dlg,
                           [&](CDialog& base) {
                               auto& d = static_cast<CEditFillDlg&>(base);
                               EXPECT_EQ(d.m_Sheet.GetActiveIndex(), 1);
                               EXPECT_TRUE(screenshot(d.m_hWnd, "edit_fill_solid"));
                               // The handler has to be in place before the click: BM_CLICK is
                               // sent, and the send does not return while the colour dialog opened
                               // by it is still running.
                               onNextPopup(d.m_hWnd, [](HWND popup) {
                                   // FromHandlePermanent returns only an object already attached
                                   // to the window, never a temporary wrapper, so a non-null
                                   // result can be cast to the dialog's class.
                                   auto* select = static_cast<CSelectColorDlg*>(CWnd::FromHandlePermanent(popup));
                                   ASSERT_NE(select, nullptr);
                                   // Mouse messages carry client coordinates of the grid, as the
                                   // item rectangle does. Item 2 gives the second palette colour.
                                   CPoint at = CRect(select->m_Grid.GetItemRect(2)).CenterPoint();
                                   select->m_Grid.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(at.x, at.y));
                                   select->m_Grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
                               });
                               ::SendMessageA(pageItem(d, kSolidColor), BM_CLICK, 0, 0);
                               EXPECT_EQ(DWORD(d.m_SolidPage.m_ColorButton.GetColor()), DWORD(RGB(200, 100, 0)));
                               d.PostMessage(WM_COMMAND, IDOK);
                           }),
                  IDOK);
        EXPECT_EQ(DWORD(v.m_Color), DWORD(RGB(200, 100, 0)));
    }
    struct Case {
        const char* level;
        // The level is a percentage of 255, equal in all three channels: 40 gives 40 * 2.55 = 102.
        // The values 100 and 0 cover both ends of the range.
        COLORREF grey;
    };
    for (const Case& c : {Case{"40", RGB(102, 102, 102)}, Case{"100", RGB(255, 255, 255)}, Case{"0", RGB(0, 0, 0)}}) {
        CFillValue v;
        v.m_nType = FILL_SOLID;
        v.m_Color = CColor(DWORD(RGB(128, 128, 128)));
        CEditFillDlg dlg(nullptr, &v, FALSE);
        std::string startLevel;
        runModal(dlg, [&](CDialog& base) {
            auto& d = static_cast<CEditFillDlg&>(base);
            // With mode FALSE the same button opens a dialog that asks for a level instead of a
            // colour.
            onNextPopup(d.m_hWnd, [&](HWND level) {
                startLevel = text(::GetDlgItem(level, kLevelEdit));
                // The number is typed without a percent sign, although the field starts with one.
                setText(::GetDlgItem(level, kLevelEdit), c.level);
                ::PostMessageA(level, WM_COMMAND, IDOK, 0);
            });
            ::SendMessageA(pageItem(d, kSolidColor), BM_CLICK, 0, 0);
            d.PostMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(startLevel, " 50%"); // 128 / 2.55 = 50.2
        EXPECT_EQ(DWORD(v.m_Color), DWORD(c.grey)) << c.level;
    }
}

// ---- the bitmap page ----

void putText()
{
    // The assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    // Five letters and the terminating zero. Clipboard data must be in a moveable block, and the
    // system owns the block once SetClipboardData has succeeded, so it is not freed here.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(::GlobalLock(block), "hello", 6);
    ::GlobalUnlock(block);
    ::SetClipboardData(CF_TEXT, block);
    ::CloseClipboard();
}

TEST_F(EditFill, ABitmapFillWithoutAPictureDisablesTheTileControls)
{
    CFillValue v;
    v.m_nType = FILL_BITMAP;
    // The tile flag is set on purpose: the controls are disabled because the picture is missing,
    // not because tiling is off.
    v.m_bTile = 1;
    CEditFillDlg dlg(nullptr, &v, TRUE);
    runModal(dlg, [&](CDialog& base) {
        auto& d = static_cast<CEditFillDlg&>(base);
        EXPECT_EQ(d.m_Sheet.GetActiveIndex(), 3);
        for (int id : {kTile, kKeepProportions, kTileWidth, kTileHeight})
            EXPECT_FALSE(::IsWindowEnabled(pageItem(d, id))) << id;
        EXPECT_TRUE(screenshot(d.m_hWnd, "edit_fill_bitmap"));
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
}

TEST_F(EditFill, TheClipboardGivesAPictureOrTheMessageThatItHasNone)
{
    // Takes the message boxes and keeps their texts; it is declared before the dialog runs so that
    // a box cannot block the test.
    Answerer answers;
    putText();
    CFillValue v;
    v.m_nType = FILL_BITMAP;
    // A transparency is used because a picture loaded from a file is turned to grey in this mode,
    // while one pasted from the clipboard is not.
    CEditFillDlg dlg(nullptr, &v, FALSE);
    runModal(dlg, [&](CDialog& base) {
        auto& d = static_cast<CEditFillDlg&>(base);
        ::SendMessageA(pageItem(d, kFromClipboard), BM_CLICK, 0, 0);
        EXPECT_EQ(answers.texts, std::vector<std::string>{"There is no bitmap in the clipboard."});
        EXPECT_EQ(v.m_hBitmap, 0);
        // A colour picture keeps its colours, also for a transparency.
        const short picture = KBLCreateImage(40, 20, 24);
        KBLCopyImageToClipboard(nullptr, picture, CF_BITMAP, TRUE);
        // Deleted before the paste, so the picture that arrives can only come from the clipboard.
        KBLDeleteImage(picture);
        ::SendMessageA(pageItem(d, kFromClipboard), BM_CLICK, 0, 0);
        // Still the one message from the first click: the second paste raised none.
        EXPECT_EQ(answers.texts.size(), 1u);
        EXPECT_TRUE(::IsWindowEnabled(pageItem(d, kTile)));
        d.PostMessage(WM_COMMAND, IDOK);
    });
    ASSERT_NE(v.m_hBitmap, 0);
    EXPECT_EQ(KBLWidth(v.m_hBitmap), 40);
    EXPECT_EQ(KBLbpp(v.m_hBitmap), 24);
}

// A bitmap fill of a 200 x 100 picture, tiled, with a tile of w x h micrometres.
CFillValue wideTile(int w, int h)
{
    // The picture is twice as wide as high, so with kept proportions the tile's width is twice its
    // height: 30000 wide goes with 15000 high.
    CFillValue v;
    v.m_nType = FILL_BITMAP;
    v.m_bTile = 1;
    v.m_nTileWidth = w;
    v.m_nTileHeight = h;
    v.SetBitmap(KBLCreateImage(200, 100, 24));
    return v;
}

TEST_F(EditFill, KeepProportionsFollowsThePicturesShape)
{
    {
        // Typed sizes: the other side follows.
        CFillValue v = wideTile(50000, 50000);
        CEditFillDlg dlg(nullptr, &v, TRUE);
        runModal(dlg, [&](CDialog& base) {
            auto& d = static_cast<CEditFillDlg&>(base);
            EXPECT_FALSE(isChecked(pageItem(d, kKeepProportions)));
            ::SendMessageA(pageItem(d, kKeepProportions), BM_CLICK, 0, 0);
            // 50 x 50: the width is not larger, so the width is recomputed.
            EXPECT_EQ(v.m_nTileWidth, 100000);
            EXPECT_EQ(v.m_nTileHeight, 50000);
            // The sizes typed below are in display units while the value holds micrometres. If the
            // unit were not the millimetre, "30" would not mean 30000, so the test stops here.
            ASSERT_EQ(d.m_BitmapPage.m_WidthEdit.GetValue(), 100000) << "the display unit is the millimetre";
            setText(pageItem(d, kTileWidth), "30");
            EXPECT_EQ(v.m_nTileWidth, 30000);
            EXPECT_EQ(v.m_nTileHeight, 15000);
            EXPECT_EQ(d.m_BitmapPage.m_HeightEdit.GetValue(), 15000);
            // Typing the height drives the width in turn: 40000 * 200 / 100 = 80000.
            setText(pageItem(d, kTileHeight), "40");
            EXPECT_EQ(v.m_nTileHeight, 40000);
            EXPECT_EQ(v.m_nTileWidth, 80000);
            d.PostMessage(WM_COMMAND, IDOK);
        });
    }
    {
        // 80 x 50: the width is larger, so the height is recomputed.
        CFillValue v = wideTile(80000, 50000);
        CEditFillDlg dlg(nullptr, &v, TRUE);
        runModal(dlg, [&](CDialog& base) {
            auto& d = static_cast<CEditFillDlg&>(base);
            ::SendMessageA(pageItem(d, kKeepProportions), BM_CLICK, 0, 0);
            d.PostMessage(WM_COMMAND, IDOK);
        });
        // The larger side is kept, and the height becomes 80000 * 100 / 200 = 40000.
        EXPECT_EQ(v.m_nTileWidth, 80000);
        EXPECT_EQ(v.m_nTileHeight, 40000);
    }
    // A tile of the picture's shape opens with the box checked.
    for (const auto& [w, h, checked] : {std::tuple{60000, 30000, true}, std::tuple{60000, 31000, false}}) {
        CFillValue v = wideTile(w, h);
        CEditFillDlg dlg(nullptr, &v, TRUE);
        // Starts as the opposite of the expected state, so a callback that never ran would fail
        // the check.
        bool shown = !checked;
        runModal(dlg, [&](CDialog& base) {
            shown = isChecked(pageItem(static_cast<CEditFillDlg&>(base), kKeepProportions));
            base.PostMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_EQ(shown, checked) << h;
    }
}

TEST_F(EditFill, TileBitmapEnablesTheTileControlsAndSetsTheFlag)
{
    CFillValue v = wideTile(50000, 50000);
    // With a picture but no tiling, the tile box itself can be used while the size fields wait for
    // it.
    v.m_bTile = 0;
    CEditFillDlg dlg(nullptr, &v, TRUE);
    runModal(dlg, [&](CDialog& base) {
        auto& d = static_cast<CEditFillDlg&>(base);
        EXPECT_TRUE(::IsWindowEnabled(pageItem(d, kTile)));
        EXPECT_FALSE(::IsWindowEnabled(pageItem(d, kTileWidth)));
        ::SendMessageA(pageItem(d, kTile), BM_CLICK, 0, 0);
        EXPECT_TRUE(::IsWindowEnabled(pageItem(d, kTileWidth)));
        EXPECT_TRUE(::IsWindowEnabled(pageItem(d, kKeepProportions)));
        // Read before OK is posted: the page writes the flag into the value as soon as the box is
        // clicked.
        EXPECT_EQ(v.m_bTile, 1);
        d.PostMessage(WM_COMMAND, IDOK);
    });
}

} // namespace

namespace {

// A copy of the module folder whose file dialogs library is the stand-in
// (or is missing), the binding pointed at it while the object lives.
class DialogLibrary {
public:
    // Links the module files into a temporary folder, under their own names, and then makes that
    // folder the one modules are loaded from. With present false the file dialogs library is left
    // out, so loading it from there fails.
    explicit DialogLibrary(bool present)
    {
        const QDir bin(QStringLiteral(KDRAW_BIN_DIR));
        for (const QString& name : bin.entryList(QDir::Files)) {
            if (name == QLatin1String("FileDlg.dll") && !present) continue;
            const QString target =
                name == QLatin1String("FileDlg.dll") ? QStringLiteral(KMF_FAKE_FILEDLG_PATH) : bin.filePath(name);
            // A non-fatal check, because the fatal kind returns from the function and cannot be
            // used in a constructor.
            EXPECT_TRUE(QFile::link(target, m_folder.filePath(name))) << name.toStdString();
        }
        // Loaded here as well to reach the state block through which tests set the reply and read
        // the request. If this fails, state() stays null.
        m_module = ::LoadLibraryA(KMF_FAKE_FILEDLG_PATH);
        if (m_module) m_state = kvGetProc<FAKEFILEDLGSTATE>(m_module, "FakeFileDlgState")();
        // The library may still be loaded from earlier use, so old replies and records are wiped.
        if (m_state) *m_state = FakeFileDlgStateBlock{};
        kvSetModuleFolderForTesting(m_folder.path().toUtf8().constData());
    }
    ~DialogLibrary()
    {
        // The folder setting is reset first; m_folder is removed from disk only after this body,
        // when the members are destroyed.
        kvSetModuleFolderForTesting(nullptr);
        if (m_module) ::FreeLibrary(m_module);
    }
    // A copy would release the module a second time.
    DialogLibrary(const DialogLibrary&) = delete;
    DialogLibrary& operator=(const DialogLibrary&) = delete;
    // The open dialog answers OK with this file.
    void answer(const std::string& path)
    {
        ASSERT_NE(m_state, nullptr);
        m_state->reply.result = 1;
        // Cuts a path that is too long for the field and still ends it with a zero.
        std::snprintf(m_state->reply.fileName, sizeof m_state->reply.fileName, "%s", path.c_str());
    }
    FakeFileDlgStateBlock* state() const { return m_state; }
    // The file lies beside the linked modules and goes away with the folder, so its name must not
    // match one of theirs.
    std::string scratchFile(const char* name) const
    {
        return m_folder.filePath(QString::fromLatin1(name)).toStdString();
    }

private:
    QTemporaryDir m_folder;
    HMODULE m_module = nullptr;
    FakeFileDlgStateBlock* m_state = nullptr;
};

constexpr int kLoadFile = 1122;

TEST_F(EditFill, AFileLoadedForATransparencyBecomesAnEightBitGreyPicture)
{
    DialogLibrary library(true);
    ASSERT_NE(library.state(), nullptr);
    const std::string png = library.scratchFile("stripes.png");
    QImage picture(30, 12, QImage::Format_RGB32);
    // One colour throughout, so the first stored pixel stands for the whole picture, whatever the
    // row order.
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
    struct Case {
        BOOL mode;
        int bpp;
    };
    for (const Case& c : {Case{FALSE, 8}, Case{TRUE, 24}}) {
        library.answer(png);
        CFillValue v;
        v.m_nType = FILL_BITMAP;
        CEditFillDlg dlg(nullptr, &v, c.mode);
        runModal(dlg, [&](CDialog& base) {
            ::SendMessageA(pageItem(static_cast<CEditFillDlg&>(base), kLoadFile), BM_CLICK, 0, 0);
            base.PostMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(std::string(library.state()->seen.entry), "GetFileOpen");
        EXPECT_EQ(std::string(library.state()->seen.title), "Open Bitmap File");
        ASSERT_NE(v.m_hBitmap, 0) << c.mode;
        EXPECT_EQ(KBLWidth(v.m_hBitmap), 30);
        EXPECT_EQ(KBLbpp(v.m_hBitmap), c.bpp) << c.mode;
        if (c.bpp == 8) {
            // A grey ramp: the pixel's index names its grey level.
            const COLORREF grey = KBLGetColorFromPalette(v.m_hBitmap, KBLGetBits(v.m_hBitmap)[0]);
            EXPECT_EQ(GetRValue(grey), GetGValue(grey));
            EXPECT_EQ(GetGValue(grey), GetBValue(grey));
            // The usual luma weights in thousandths, with 500 added to round: 59800 + 23480 + 4560
            // = 87840, plus 500 is 88340, which gives 88.
            EXPECT_EQ(int(GetRValue(grey)), (299 * 200 + 587 * 40 + 114 * 40 + 500) / 1000);
        }
    }
}

TEST_F(EditFill, WithoutTheFileDialogsLibraryTheBindingSaysSoAndNothingChanges)
{
    Answerer answers;
    // Must exist before the load button is clicked, since that click is what needs the library.
    DialogLibrary library(false);
    CFillValue v;
    v.m_nType = FILL_BITMAP;
    CEditFillDlg dlg(nullptr, &v, TRUE);
    runModal(dlg, [&](CDialog& base) {
        ::SendMessageA(pageItem(static_cast<CEditFillDlg&>(base), kLoadFile), BM_CLICK, 0, 0);
        // The failed load leaves the dialog open and working, so it still has to be closed with
        // OK.
        base.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(answers.texts, std::vector<std::string>{"Failed to open dialog."});
    EXPECT_EQ(v.m_hBitmap, 0);
}

} // namespace
