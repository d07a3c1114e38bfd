// The main frame of a plain start: menus, toolbars, the plain property
// controls and the status bar; what closing saves and the next frame restores.
#include "app_env.h"

#include "controls/bar_buttons.h"

#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "kmf/text/fonts.h"
#include "mfc/dock.h"
#include "win/registry.h"

#include <gtest/gtest.h>

using namespace kdraw;
using namespace kdrawtest;

namespace {

TEST(MainFrame, FirstStartShowsMenusToolbarsAndStatusBar)
{
    CMainFrame& f = frame();
    ASSERT_TRUE(f.m_hWnd);
    EXPECT_TRUE(f.IsWindowVisible());
    HMENU menu = f.GetMenu();
    ASSERT_TRUE(menu);
    EXPECT_GE(::GetMenuItemCount(menu), 3);
    char text[64] = {};
    ::GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&File");

    struct Bar {
        int index;
        UINT id;
        const char* title;
        bool shown;
    } bars[] = {{kBarMain, 59433, "Main", true},      {kBarStandard, 59432, "Standard", false},
                {kBarZoom, 59434, "Zoom", true},      {kBarAlternate, 59435, "Alternate", true},
                {kBarLayers, 59436, "Layers", false}, {kBarGalleries, 59437, "Galleries", false},
                {kBarText, 59438, "Text", true}};
    for (const Bar& b : bars) {
        CToolBar* bar = f.Toolbar(b.index);
        ASSERT_TRUE(bar && bar->m_hWnd) << b.title;
        EXPECT_EQ(UINT(::GetDlgCtrlID(bar->m_hWnd)), b.id) << b.title;
        EXPECT_EQ(bar->IsVisible() != FALSE, b.shown) << b.title;
        CString title;
        bar->GetWindowText(title);
        EXPECT_STREQ(title, b.title);
    }
    // Main and Zoom dock at the left, Zoom under Main; Alternate and Text at the top.
    CRect main, zoom, alternate;
    f.Toolbar(kBarMain)->GetWindowRect(&main);
    f.Toolbar(kBarZoom)->GetWindowRect(&zoom);
    f.Toolbar(kBarAlternate)->GetWindowRect(&alternate);
    EXPECT_EQ(f.Toolbar(kBarMain)->m_pDockBar, f.Toolbar(kBarZoom)->m_pDockBar);
    EXPECT_GE(zoom.top, main.bottom - 1);
    EXPECT_EQ(alternate.Width(), kAlternateWidth);
    EXPECT_EQ(alternate.Height(), kAlternateHeight);
    EXPECT_GT(main.Height(), main.Width());

    CStatusBar* status = f.StatusBar();
    ASSERT_TRUE(status && status->IsWindowVisible());
    EXPECT_EQ(UINT(::GetDlgCtrlID(status->m_hWnd)), 59393u);
    UINT id = 0, style = 0;
    int widths[4] = {};
    for (int i = 0; i < 4; ++i) status->GetPaneInfo(i, id, style, widths[i]);
    EXPECT_EQ(widths[1], 180);
    EXPECT_EQ(widths[2], 180);
    EXPECT_EQ(widths[3], 200);
    // The first drawing's tools show no position yet: placeholders in the
    // drawing's unit (the frame's own without a drawing: FrameGroup tests).
    const std::string position = f.PaneText(1).str(), size = f.PaneText(2).str();
    EXPECT_EQ(position.rfind("x: ", 0), 0u) << position;
    EXPECT_NE(position.find("---"), std::string::npos) << position;
    EXPECT_EQ(size.rfind("dx: ", 0), 0u) << size;
    EXPECT_NE(size.find("---"), std::string::npos) << size;
    EXPECT_TRUE(screenshot(f.m_hWnd, "kdraw-first-start"));
}

TEST(MainFrame, CommandsWithoutHandlersAreGreyed)
{
    CMainFrame& f = frame();
    f.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    CToolBar* main = f.Toolbar(kBarMain);
    for (UINT command : {20066u, 20064u}) {
        const int i = main->CommandToIndex(command);
        ASSERT_GE(i, 0) << command;
        EXPECT_TRUE(main->GetButtonStyle(i) & TBBS_DISABLED) << command;
    }
    // New has the drawing's document type to make.
    CCmdUI ui;
    ui.m_nID = ID_FILE_NEW;
    struct Probe : CCmdUI {
        BOOL enabled = TRUE;
        void Enable(BOOL on) override { enabled = on; }
    } probe;
    probe.m_nID = ID_FILE_NEW;
    probe.DoUpdate(&f, TRUE);
    EXPECT_TRUE(probe.enabled);
    // The toolbar commands of the View menu work and show their checks.
    struct Check : CCmdUI {
        int checked = -1;
        void SetCheck(int n) override { checked = n; }
    } check;
    check.m_nID = 20249; // Main
    check.DoUpdate(&f, TRUE);
    EXPECT_EQ(check.checked, 1);
}

TEST(MainFrame, PlainPropertyControlsWaitHiddenOnTheirBars)
{
    CMainFrame& f = frame();
    CComboBox* quality = f.RedrawQualityCombo();
    ASSERT_TRUE(quality && quality->m_hWnd);
    EXPECT_EQ(::GetParent(quality->m_hWnd), f.Toolbar(kBarAlternate)->m_hWnd);
    EXPECT_EQ(quality->GetCount(), 6);
    CString first;
    quality->GetLBText(0, first);
    EXPECT_STREQ(first, "Wireframe");
    // A new user starts at quality 5, "Transparency".
    EXPECT_EQ(quality->GetCurSel(), 4);
    EXPECT_FALSE(quality->IsWindowVisible());
    CButton* arc = f.ArcPieBox();
    ASSERT_TRUE(arc && arc->m_hWnd);
    CString arcText;
    arc->GetWindowText(arcText);
    EXPECT_STREQ(arcText, "Arc");
    CComboBox* style = f.TextStyleCombo();
    ASSERT_TRUE(style && style->m_hWnd);
    EXPECT_FALSE(style->IsWindowVisible());
    EXPECT_EQ(::GetParent(style->m_hWnd), f.Toolbar(kBarText)->m_hWnd);
    // The places of the controls (the font combo's among them) are separators as wide as they are.
    CToolBar* text = f.Toolbar(kBarText);
    const struct {
        int index;
        UINT id;
        int width;
    } places[] = {{0, 45335, 176}, {4, 45345, 57}, {15, 45351, 70}, {1, ID_SEPARATOR, 7}, {3, ID_SEPARATOR, 7}};
    for (const auto& p : places) {
        UINT id = 0, style2 = 0;
        int image = 0;
        text->GetButtonInfo(p.index, id, style2, image);
        EXPECT_EQ(id, p.id) << p.index;
        EXPECT_TRUE(style2 & TBBS_SEPARATOR) << p.index;
        EXPECT_EQ(image, p.width) << p.index;
    }
    UINT id = 0, style3 = 0;
    int image = 0;
    f.Toolbar(kBarLayers)->GetButtonInfo(0, id, style3, image);
    EXPECT_EQ(id, 45251u);
    EXPECT_EQ(image, 170);
}

TEST(MainFrame, TheTextBarCarriesTheFontComboAndTheAlternateBarTheImageCombos)
{
    CMainFrame& f = frame();
    CFontCombo* fonts = f.FontCombo();
    ASSERT_TRUE(fonts && fonts->m_hWnd);
    CToolBar* text = f.Toolbar(kBarText);
    EXPECT_EQ(::GetParent(fonts->m_hWnd), text->m_hWnd);
    EXPECT_EQ(fonts->GetDlgCtrlID(), 45335);
    EXPECT_TRUE(fonts->IsWindowVisible());
    EXPECT_GT(fonts->GetCount(), 0);
    EXPECT_EQ(fonts->GetCurSel(), 0);
    EXPECT_NE(fonts->AdviseCookie(), -1);
    CRect place, combo;
    text->GetItemRect(0, &place);
    fonts->GetWindowRect(&combo);
    ::MapWindowPoints(nullptr, text->m_hWnd, reinterpret_cast<POINT*>(&combo), 2);
    EXPECT_EQ(combo.TopLeft(), place.TopLeft());
    EXPECT_EQ(combo.Width(), 176);
    const struct {
        UINT id;
        int items;
    } images[3] = {{45343, 4}, {45332, 4}, {45337, 3}};
    for (int i = 0; i < 3; ++i) {
        CImageCombo* c = f.ImageCombo(i);
        ASSERT_TRUE(c && c->m_hWnd) << i;
        EXPECT_EQ(c->GetDlgCtrlID(), int(images[i].id));
        EXPECT_EQ(::GetParent(c->m_hWnd), f.Toolbar(kBarAlternate)->m_hWnd);
        EXPECT_EQ(c->GetCount(), images[i].items) << images[i].id;
        EXPECT_EQ(c->GetCurSel(), 0);
        EXPECT_FALSE(c->IsWindowVisible()); // placed and shown by the property bar's layout
    }
    // The charset button in place 2 with a client edge, as wide as its place. It starts as "MMM"; a
    // drawing's charset item then names the charset on it, so an earlier test's drawing may have.
    CDropArrowButton* charset = f.CharsetButton();
    ASSERT_TRUE(charset && charset->m_hWnd);
    EXPECT_EQ(::GetParent(charset->m_hWnd), text->m_hWnd);
    EXPECT_EQ(charset->GetDlgCtrlID(), 45352);
    // "MMM" until a drawing shows its charset's short name there.
    CString shown, shortName;
    charset->GetWindowText(shown);
    shortName.LoadString(UINT(KmfTranslateCharSetToShortcut(KmfGetCurrentUnicodeMappingCharSet())));
    EXPECT_TRUE(shown == CString("MMM") || shown == shortName) << shown.str();
    EXPECT_TRUE(charset->GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(charset->IsWindowVisible());
    CRect charsetPlace, button;
    text->GetItemRect(2, &charsetPlace);
    charset->GetWindowRect(&button);
    ::MapWindowPoints(nullptr, text->m_hWnd, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.TopLeft(), charsetPlace.TopLeft());
    EXPECT_EQ(button.Width(), charsetPlace.Width());
    EXPECT_EQ(button.Height(), 21);
    // The drawn bar buttons' shared images are loaded with the frame.
    for (int image = 1; image <= 7; ++image) EXPECT_NE(GetControlBitmap(image), nullptr) << image;
    EXPECT_TRUE(screenshot(text->m_hWnd, "kdraw_text_bar_font_combo"));
}

TEST(MainFrame, CloseSavesTheLayoutAndTheNextFrameRestoresIt)
{
    app();
    auto* first = new CMainFrame;
    ASSERT_TRUE(first->LoadFrame(kFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    first->ShowWindow(SW_SHOWNORMAL);
    first->MoveWindow(CRect(40, 30, 640, 530));
    drain();
    // Text hidden, Zoom floated.
    first->ShowControlBar(first->Toolbar(kBarText), FALSE, FALSE);
    first->FloatControlBar(first->Toolbar(kBarZoom), CPoint(500, 400));
    first->ShowControlBar(first->Toolbar(kBarStandard), TRUE, FALSE);
    drain();
    KmfSetRedrawQuality(6);
    first->SendMessage(WM_CLOSE);
    drain();

    EXPECT_EQ(regInt("Settings", "Toolbars_ver", 0), 25);
    EXPECT_EQ(regInt("Settings", "RedrawQuality", 0), 6);
    EXPECT_EQ(regInt("Windows\\Main", "Normal Position Left", -1), 40);
    EXPECT_EQ(regInt("Windows\\Main", "Normal Position Bottom", -1), 530);
    EXPECT_NE(sqlite("SELECT count(*) FROM reg_key k JOIN reg_key p ON k.parent = p.id"
                     " WHERE p.name = 'Toolbars' AND k.name LIKE 'Toolbar-%';"),
              "0\n");

    auto* second = new CMainFrame;
    ASSERT_TRUE(second->LoadFrame(kFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    LoadRegWnd("Windows", "Main", second->m_hWnd, 0);
    drain();
    CRect placed;
    second->GetWindowRect(&placed);
    EXPECT_EQ(placed, CRect(40, 30, 640, 530))
        << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
    EXPECT_FALSE(second->Toolbar(kBarText)->IsVisible());
    EXPECT_TRUE(second->Toolbar(kBarZoom)->IsFloating());
    // The floating bar's own window shows with its frame.
    second->ShowWindow(SW_SHOWNORMAL);
    drain();
    CFrameWnd* floating = second->Toolbar(kBarZoom)->GetParentFrame();
    ASSERT_TRUE(floating && floating != second);
    EXPECT_TRUE(floating->IsWindowVisible());
    EXPECT_TRUE(second->Toolbar(kBarStandard)->IsVisible());
    EXPECT_TRUE(second->Toolbar(kBarMain)->IsVisible());
    EXPECT_TRUE(screenshot(second->m_hWnd, "kdraw-restored-layout"));
    second->DestroyWindow();
    drain();

    // F8 held while a frame is made: the built-in layout, whatever is saved.
    BYTE keys[256] = {};
    ASSERT_TRUE(::GetKeyboardState(keys));
    keys[VK_F8] = 0x80;
    ASSERT_TRUE(::SetKeyboardState(keys));
    auto* third = new CMainFrame;
    ASSERT_TRUE(third->LoadFrame(kFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    keys[VK_F8] = 0;
    ::SetKeyboardState(keys);
    EXPECT_TRUE(third->Toolbar(kBarText)->IsVisible());
    EXPECT_FALSE(third->Toolbar(kBarZoom)->IsFloating());
    EXPECT_FALSE(third->Toolbar(kBarStandard)->IsVisible());
    third->DestroyWindow();
    drain();
    KmfSetRedrawQuality(5);
    // The next frames start from the built-in layout again.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KAVREN\\Kavren Draw 4\\Settings");
}

} // namespace
