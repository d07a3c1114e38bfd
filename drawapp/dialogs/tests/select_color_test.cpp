// The Select Color popup over a real document: what a click in the grid or
// the strip hands back, how it ends, where it lands, and its Options menu of
// strip modes and palettes.
#include "dialogs_env.h"

#include "dialogs/select_color_dlg.h"

#include "kmf/document/kw_doc.h"
#include "win/user_qt.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlgtest;

namespace {

// Cell 0 of the grid is the no-colour cell, so colour i of this list sits in cell i + 1; cell 3 is
// RGB(10, 10, 200).
const std::vector<COLORREF> kColours = {RGB(200, 10, 10), RGB(10, 200, 10), RGB(10, 10, 200), RGB(90, 90, 0)};

// Sends a press and a release in the target's client coordinates. Both are handled before this
// returns, and the release may end the popup, so a picking click comes last in its callback.
void press(CWnd& target, UINT down, UINT up, CPoint at)
{
    target.SendMessage(down, 0, MAKELPARAM(at.x, at.y));
    target.SendMessage(up, 0, MAKELPARAM(at.x, at.y));
}

// The centre of a cell keeps the click clear of its edges.
CPoint cell(CSelectColorDlg& d, int n)
{
    return CRect(d.m_Grid.GetItemRect(n)).CenterPoint();
}

// The actions of the menu that shows now, as (text, checked, default) rows;
// then the one named `choose` is triggered (none when empty) and the menu closed.
struct MenuRow {
    std::string text;
    bool checked;
    bool isDefault;
};
// Call this before the click that opens the menu: the menu runs its own event loop, so the click
// does not return until the menu closes. The timer fires inside that loop. The rows are appended
// through the pointer, so the vector must outlive the menu.
void readMenuLater(std::vector<MenuRow>* rows, QString choose)
{
    QTimer::singleShot(30, [rows, choose] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (!m || !m->isVisible()) continue;
            QAction* chosen = nullptr;
            for (QAction* a : m->actions()) {
                if (a->isSeparator()) continue;
                // The default item shows in bold.
                rows->push_back({a->text().toStdString(), a->isChecked(), a->font().bold()});
                if (a->text() == choose) chosen = a;
            }
            // Triggered only after the loop, so that every row is read before the action can
            // change anything. Closing the menu then lets the waiting click return.
            if (chosen) chosen->trigger();
            m->close();
        }
    });
}

// Each test gets a document whose active palette is the four colours, with the cursor at a fixed
// place and Shift released. TearDown releases Shift again and removes the services, so neither
// reaches the next test.
class SelectColor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        ASSERT_NE(document.doc(), nullptr);
        palette = document.addPalette("Four", kColours);
        // A negative index would mean the palette was not added, and it must not be made active.
        ASSERT_GE(palette, 0);
        document.doc()->SetActivePalette(palette);
        ::SetCursorPos(300, 300);
        holdShift(false);
    }
    void TearDown() override
    {
        holdShift(false);
        SetSelectColorServices(nullptr);
    }
    Document document;
    int palette = -1;
};

// Each ending gets a fresh dialog. Picking the no-colour cell also ends with IDOK, so a caller has
// to tell it from a colour by the null pointer from GetColor, not by the result.
TEST_F(SelectColor, AClickPicksAColourOrNoColourAndOtherEndingsCancel)
{
    {
        CSelectColorDlg dlg(nullptr);
        const INT_PTR result = runModal(dlg, [](CDialog& base) {
            auto& d = static_cast<CSelectColorDlg&>(base);
            EXPECT_EQ(d.m_Grid.m_nCount, 5); // the no-colour cell and four colours
            EXPECT_TRUE(screenshot(d.m_hWnd, "select_color_dialog"));
            press(d.m_Grid, WM_LBUTTONDOWN, WM_LBUTTONUP, cell(d, 3));
        });
        EXPECT_EQ(result, IDOK);
        ASSERT_NE(dlg.GetColor(), nullptr);
        EXPECT_EQ(*dlg.GetColor(), RGB(10, 10, 200));
    }
    {
        CSelectColorDlg dlg(nullptr);
        EXPECT_EQ(runModal(dlg,
                           [](CDialog& base) {
                               auto& d = static_cast<CSelectColorDlg&>(base);
                               press(d.m_Grid, WM_LBUTTONDOWN, WM_LBUTTONUP, cell(d, 0));
                           }),
                  IDOK);
        EXPECT_EQ(dlg.GetColor(), nullptr);
    }
    {
        // A right click picks as well.
        CSelectColorDlg dlg(nullptr);
        EXPECT_EQ(runModal(dlg,
                           [](CDialog& base) {
                               auto& d = static_cast<CSelectColorDlg&>(base);
                               press(d.m_Grid, WM_RBUTTONDOWN, WM_RBUTTONUP, cell(d, 1));
                           }),
                  IDOK);
        ASSERT_NE(dlg.GetColor(), nullptr);
        EXPECT_EQ(*dlg.GetColor(), RGB(200, 10, 10));
    }
    // The Cancel button and the Escape key are separate ways out, and both must give IDCANCEL.
    for (const bool escape : {false, true}) {
        CSelectColorDlg dlg(nullptr);
        EXPECT_EQ(runModal(dlg,
                           [escape](CDialog& d) {
                               if (escape)
                                   pressEscape();
                               else
                                   ::SendMessageA(::GetDlgItem(d.m_hWnd, IDCANCEL), BM_CLICK, 0, 0);
                           }),
                  IDCANCEL);
    }
}

// The mixer callback captures nothing, so it passes its arguments on through this global.
std::vector<std::pair<int, int>> g_mixer;
TEST_F(SelectColor, ColorsOpensTheMixerOnTheGridsPaletteAndCancels)
{
    g_mixer.clear();
    // Static because SetSelectColorServices is given its address, which must stay valid until
    // TearDown sets the services back to null.
    static const SelectColorServices services{nullptr, nullptr, [](int p, int c) { g_mixer.emplace_back(p, c); }};
    SetSelectColorServices(&services);
    CSelectColorDlg dlg(nullptr);
    std::vector<MenuRow> rows;
    // Nothing here closes the popup: choosing "&Colors..." has to end it by itself, with IDCANCEL.
    const INT_PTR result = runModal(dlg, [&rows](CDialog& d) {
        readMenuLater(&rows, QStringLiteral("&Colors..."));
        ::SendMessageA(::GetDlgItem(d.m_hWnd, 1139), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Exactly one call, carrying the index of the grid's palette and colour 0.
    EXPECT_EQ(g_mixer, (std::vector<std::pair<int, int>>{{palette, 0}}));
}

TEST_F(SelectColor, ThePopupLandsWhollyInsideTheWorkArea)
{
    RECT area{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    const int width = area.right - area.left, height = area.bottom - area.top;
    // The popup opens by the cursor, so points one pixel inside each corner of the area force it
    // to be moved to fit.
    for (const POINT corner : {POINT{1, 1}, POINT{width - 1, 1}, POINT{1, height - 1}, POINT{width - 1, height - 1}}) {
        ::SetCursorPos(corner.x, corner.y);
        CSelectColorDlg dlg(nullptr);
        RECT r{};
        // The rectangle is taken while the window exists and compared after the popup has closed.
        runModal(dlg, [&r](CDialog& d) {
            ::GetWindowRect(d.m_hWnd, &r);
            d.PostMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_GE(r.left, 0) << corner.x << "," << corner.y;
        EXPECT_GE(r.top, 0) << corner.x << "," << corner.y;
        EXPECT_LE(r.right, width) << corner.x << "," << corner.y;
        EXPECT_LE(r.bottom, height) << corner.x << "," << corner.y;
        // Pushed against the corner it is nearest (the window system may keep
        // a frame margin of a few pixels).
        EXPECT_TRUE(r.left <= kMargin || r.right >= width - kMargin);
        EXPECT_TRUE(r.top <= kMargin || r.bottom >= height - kMargin);
    }
}

// With Shift held, a left click sets the strip's first colour and a right click its second, and
// the popup stays open. Cell 2 gives RGB(10, 200, 10) and cell 4 gives RGB(90, 90, 0).
TEST_F(SelectColor, ShiftClicksSetTheStripsGradientAndKeepThePopup)
{
    CSelectColorDlg dlg(nullptr);
    COLORREF first = 0, second = 0;
    const INT_PTR result = runModal(dlg, [&](CDialog& base) {
        auto& d = static_cast<CSelectColorDlg&>(base);
        holdShift(true);
        press(d.m_Grid, WM_LBUTTONDOWN, WM_LBUTTONUP, cell(d, 2));
        EXPECT_TRUE(::IsWindowVisible(d.m_hWnd));
        press(d.m_Grid, WM_RBUTTONDOWN, WM_RBUTTONUP, cell(d, 4));
        EXPECT_TRUE(::IsWindowVisible(d.m_hWnd));
        first = d.m_Spectrum.GetColor1();
        second = d.m_Spectrum.GetColor2();
        // Shift and a right click on no colour clears the result and stays.
        press(d.m_Grid, WM_RBUTTONDOWN, WM_RBUTTONUP, cell(d, 0));
        EXPECT_TRUE(::IsWindowVisible(d.m_hWnd));
        EXPECT_EQ(d.GetColor(), nullptr);
        // Shift must be up before the strip is clicked, since this last click is meant to pick a
        // colour and end the popup.
        holdShift(false);
        // A plain click on the strip picks the colour painted there.
        CRect strip;
        d.m_Spectrum.GetClientRect(&strip);
        press(d.m_Spectrum, WM_LBUTTONDOWN, WM_LBUTTONUP, strip.CenterPoint());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(first, RGB(10, 200, 10));
    EXPECT_EQ(second, RGB(90, 90, 0));
    ASSERT_NE(dlg.GetColor(), nullptr);
    // The middle of the strip lies between the two gradient colours, so the picked colour must
    // differ from the first one.
    EXPECT_NE(*dlg.GetColor(), RGB(10, 200, 10));
}

TEST_F(SelectColor, TheOptionsMenuMarksTheStripModeAndPaletteAndSwitchesThem)
{
    // Added but not made active, so the first menu must still have "Four" checked.
    const int other = document.addPalette("Two", {RGB(1, 2, 3), RGB(4, 5, 6)});
    CSelectColorDlg dlg(nullptr);
    std::vector<MenuRow> first, second, third;
    int modeAfter = -1, gridPaletteAfter = -1, countAfter = -1;
    const INT_PTR result = runModal(dlg, [&](CDialog& base) {
        auto& d = static_cast<CSelectColorDlg&>(base);
        HWND options = ::GetDlgItem(d.m_hWnd, 1139);
        // Starts from greys so that the change to the gradient can be seen, both in the menu's
        // check marks and in GetMode.
        d.m_Spectrum.SetMode(SPECTRUM_GREYS);
        readMenuLater(&first, QStringLiteral("&2-Color Gradient"));
        ::SendMessageA(options, BM_CLICK, 0, 0);
        // Handles whatever messages are still waiting after the menu has closed, before the strip
        // and the grid are read.
        drain();
        modeAfter = d.m_Spectrum.GetMode();
        readMenuLater(&second, QStringLiteral("Two"));
        ::SendMessageA(options, BM_CLICK, 0, 0);
        drain();
        gridPaletteAfter = d.m_Grid.m_nPalette;
        countAfter = d.m_Grid.m_nCount;
        EXPECT_TRUE(::IsWindowVisible(d.m_hWnd));
        // An empty name chooses nothing: the third menu is read only for its check marks and then
        // closed.
        readMenuLater(&third, QString());
        ::SendMessageA(options, BM_CLICK, 0, 0);
        drain();
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    auto row = [](const std::vector<MenuRow>& rows, const std::string& t) {
        for (const MenuRow& r : rows)
            if (r.text == t) return r;
        return MenuRow{"missing", false, false};
    };
    // Stops the test before first[0] is read if the menu was never captured.
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(first[0].text, "&Colors...");
    EXPECT_TRUE(first[0].isDefault);
    EXPECT_FALSE(row(first, "&Spectrum").checked);
    EXPECT_TRUE(row(first, "&Grayscale").checked);
    EXPECT_TRUE(row(first, "Four").checked);
    EXPECT_FALSE(row(first, "Two").checked);
    EXPECT_EQ(modeAfter, SPECTRUM_GRADIENT);
    EXPECT_TRUE(row(second, "&2-Color Gradient").checked);
    // The palette chosen is the document's active one and shows at once.
    EXPECT_EQ(gridPaletteAfter, other);
    // Two colours plus the no-colour cell.
    EXPECT_EQ(countAfter, 3);
    EXPECT_EQ(document.doc()->GetActivePalette(), other);
    EXPECT_TRUE(row(third, "Two").checked);
    EXPECT_FALSE(row(third, "Four").checked);
}

// With 120 palettes in the document the menu must stop at 100 of them. Separators are not counted,
// so the rows come to 3 modes, 1 command and 100 palettes, 104 in all.
TEST_F(SelectColor, OnlyTheFirstHundredPalettesAreOffered)
{
    // Tops up whatever palettes the document already has, so the total is at least 120 however
    // many it began with.
    while (document.doc()->GetNumPalettes() < 120)
        document.addPalette(("P" + std::to_string(document.doc()->GetNumPalettes())).c_str(), {RGB(7, 7, 7)});
    CSelectColorDlg dlg(nullptr);
    std::vector<MenuRow> rows;
    runModal(dlg, [&rows](CDialog& d) {
        readMenuLater(&rows, QString());
        ::SendMessageA(::GetDlgItem(d.m_hWnd, 1139), BM_CLICK, 0, 0);
        drain();
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    // The strip's three modes and "&Colors..." come first.
    EXPECT_EQ(rows.size(), 4u + 100u);
}

} // namespace
