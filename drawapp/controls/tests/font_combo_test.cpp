// The font combo's list against the font service and fontconfig, the symbol
// filter, the sample popup's place, Enter as a choice, and the font sample.
#include "controls/font_combo.h"
#include "controls_env.h"

#include "kmf/guids.h"
#include "kmf/runtime/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

namespace {

using namespace ctltest;

IMorFontService* service()
{
    return static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
}

struct Combo {
    Parent parent;
    CFontCombo combo;
    explicit Combo(CRect place = CRect(10, 10, 186, 300))
    {
        EXPECT_TRUE(
            combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                         place, &parent, 45335));
        Drain();
    }
};

TEST(FontCombo, ListsTheFontServicesFacesThatFontconfigKnows)
{
    Combo c;
    IMorFontService* fonts = service();
    ASSERT_NE(fonts, nullptr);
    const int count = fonts->GetFontCount();
    ASSERT_GT(count, 0);
    ASSERT_EQ(c.combo.GetCount(), count);
    std::set<std::string> families;
    std::istringstream lines(Shell("fc-list : family"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream names(line);
        for (std::string name; std::getline(names, name, ',');) families.insert(name);
    }
    ASSERT_FALSE(families.empty()) << "fc-list";
    for (int i = 0; i < count; ++i) {
        CString text;
        c.combo.GetLBText(i, text);
        const char* name = nullptr;
        fonts->GetFontName(int(c.combo.GetItemData(i)), &name);
        EXPECT_STREQ(text, name);
        // A face fontconfig lists, or one of the pinned aliases of the
        // metric-compatible faces, which fontconfig resolves to a listed one.
        const std::string face = static_cast<const char*>(text);
        if (!families.count(face)) {
            std::string resolved = Shell("fc-match -f '%{family[0]}' '" + face + "'");
            EXPECT_TRUE(families.count(resolved) && resolved != face) << face << " -> " << resolved;
        }
    }
    EXPECT_EQ(c.combo.GetCurSel(), 0);
    EXPECT_NE(c.combo.AdviseCookie(), -1); // made through the combo: registered
    LOGFONTA lf{};
    EXPECT_TRUE(c.combo.GetSelFont(&lf));
    EXPECT_STREQ(lf.lfFaceName, static_cast<const char*>([&] {
                     CString t;
                     c.combo.GetLBText(0, t);
                     return t;
                 }()));
    // Only symbol fonts: the pinned folders hold none.
    int symbols = 0;
    for (int i = 0; i < count; ++i) symbols += fonts->IsSymbolFont(i) == S_OK;
    fonts->Release();
    c.combo.SetSymbolFontsOnly(TRUE);
    EXPECT_EQ(c.combo.GetCount(), symbols);
    if (symbols == 0) {
        EXPECT_EQ(c.combo.GetCurSel(), CB_ERR);
        EXPECT_FALSE(c.combo.GetSelFont(&lf));
    }
    // The list follows the service's changes.
    c.combo.SetSymbolFontsOnly(FALSE);
    c.combo.SetCurSel(2);
    fonts = service();
    fonts->Rebuild(CLSID_CSystemFontProvider);
    fonts->Release();
    EXPECT_EQ(c.combo.GetCount(), count);
    EXPECT_EQ(c.combo.GetCurSel(), 0);
    c.combo.DestroyWindow();
    EXPECT_EQ(c.combo.AdviseCookie(), -1);
}

TEST(FontCombo, ThePopupOpensBesideTheListAndEnterChooses)
{
    // The rule: right of the combo, left of it at the screen's right edge;
    // above when the list would leave the screen.
    const RECT combo{100, 100, 276, 121}, list{100, 121, 276, 421};
    POINT p = CFontCombo::PreviewPlace(combo, list, 1024, 768);
    EXPECT_EQ(p.x, 276);
    EXPECT_EQ(p.y, 121);
    p = CFontCombo::PreviewPlace(combo, list, 500, 768);
    EXPECT_EQ(p.x, 100 - 250);
    const RECT low{100, 700, 276, 1000};
    p = CFontCombo::PreviewPlace(RECT{100, 679, 276, 700}, low, 1024, 768);
    EXPECT_EQ(p.y, 700 + (700 - 1000) + 13);

    Combo c;
    c.combo.SetCurSel(1);
    c.parent.SendMessage(WM_COMMAND, MAKEWPARAM(45335, CBN_DROPDOWN), reinterpret_cast<LPARAM>(c.combo.m_hWnd));
    HWND popup = c.combo.PreviewWindow();
    ASSERT_NE(popup, nullptr);
    char title[64] = {};
    ::GetWindowTextA(popup, title, sizeof title);
    EXPECT_STREQ(title, "Font Combo Preview");
    RECT comboRect, dropped{}, place;
    c.combo.GetWindowRect(&comboRect);
    c.combo.SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    ::GetWindowRect(popup, &place);
    const POINT at =
        CFontCombo::PreviewPlace(comboRect, dropped, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(place.left, at.x);
    EXPECT_EQ(place.top, at.y);
    EXPECT_EQ(place.right - place.left, 250);
    EXPECT_EQ(place.bottom - place.top, 50);
    EXPECT_EQ(int(::GetWindowLongPtrA(popup, GWLP_USERDATA)), int(c.combo.GetItemData(1)));
    EXPECT_EQ(::GetParent(popup) ? ::GetParent(popup) : ::GetWindow(popup, GW_OWNER), c.parent.m_hWnd);
    const QImage shot = Grab(popup);
    int dark = 0;
    for (int y = 2; y < 48; ++y)
        for (int x = 2; x < 248; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 100); // the sample text in the highlighted font
    EXPECT_TRUE(Save(shot, "font_combo_preview"));
    c.parent.SendMessage(WM_COMMAND, MAKEWPARAM(45335, CBN_CLOSEUP), reinterpret_cast<LPARAM>(c.combo.m_hWnd));
    EXPECT_EQ(c.combo.PreviewWindow(), nullptr);
    EXPECT_FALSE(::IsWindow(popup));

    // Enter with the list closed.
    c.parent.heard.clear();
    MSG enter{};
    enter.hwnd = c.combo.m_hWnd;
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    EXPECT_TRUE(c.combo.PreTranslateMessage(&enter));
    EXPECT_EQ(c.parent.commands(45335), (std::vector<UINT>{CBN_SELENDOK}));
    MSG other = enter;
    other.wParam = VK_DOWN;
    EXPECT_FALSE(c.combo.PreTranslateMessage(&other));

    // The items as the list draws them: kind icon, name, highlight.
    Canvas items(176, 45);
    for (int i = 0; i < 3; ++i) {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_COMBOBOX;
        d.itemID = UINT(i);
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = i == 1 ? ODS_SELECTED : 0;
        d.hwndItem = c.combo.m_hWnd;
        d.hDC = items.dc;
        d.rcItem = RECT{0, i * 15, 175, i * 15 + 14};
        d.itemData = c.combo.GetItemData(i);
        c.combo.DrawItem(&d);
    }
    EXPECT_EQ(items.At(170, 20), ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(items.At(170, 5), ::GetSysColor(COLOR_WINDOW));
    EXPECT_TRUE(Save(items.Image(), "font_combo_items", 2));
}

TEST(FontCombo, AtTheScreensRightAndBottomEdgesThePopupOpensLeftAndAbove)
{
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    Combo c(CRect(10, 10, 186, 300));
    RECT window;
    c.parent.GetWindowRect(&window);
    // The parent moved so that the combo's right edge is 40 pixels from the
    // screen's and its list would reach below the screen.
    ::SetWindowPos(c.parent.m_hWnd, nullptr, sw - 230, sh - 120, window.right - window.left, window.bottom - window.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    Drain();
    RECT combo, dropped{};
    c.combo.GetWindowRect(&combo);
    c.combo.SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    ASSERT_GT(combo.right + 250, sw);
    c.parent.SendMessage(WM_COMMAND, MAKEWPARAM(45335, CBN_DROPDOWN), reinterpret_cast<LPARAM>(c.combo.m_hWnd));
    ASSERT_NE(c.combo.PreviewWindow(), nullptr);
    RECT place;
    ::GetWindowRect(c.combo.PreviewWindow(), &place);
    EXPECT_EQ(place.left, combo.left - 250);
    if (dropped.bottom > sh)
        EXPECT_EQ(place.top, combo.bottom + (dropped.top - dropped.bottom) + 13);
    else
        EXPECT_EQ(place.top, combo.bottom);
    EXPECT_GT(dropped.bottom, sh) << "the dropped list reaches below the screen";
}

TEST(FontPreview, ShowsTheConvertedSampleCentred)
{
    EXPECT_STREQ(CFontPreview::SampleText(), "abcděščřžýáíé");
    Parent parent;
    CFontPreview preview;
    ASSERT_TRUE(preview.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 250, 90), &parent, 1620));
    LOGFONTA lf{};
    lf.lfHeight = -30;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    preview.SetLogFont(lf);
    preview.Invalidate();
    const QImage shot = Grab(preview.m_hWnd);
    EXPECT_TRUE(Save(shot, "font_preview"));
    // The reference point at y = (80 - 40) / 2 = 20: nothing is written above it.
    int above = 0, below = 0, left = 240, right = 0;
    for (int y = 2; y < 78; ++y)
        for (int x = 2; x < 238; ++x)
            if (qGray(shot.pixel(x, y)) < 128) {
                (y < 20 ? above : below)++;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_EQ(above, 0);
    EXPECT_GT(below, 200);
    EXPECT_LE(std::abs((left + right) / 2 - 120), 3); // centred on x = 120
    // Thirteen characters fit: read as another code page the accented ones
    // would double and run into the clipping.
    EXPECT_GT(left, 6);
    EXPECT_LT(right, 234);
}

} // namespace
