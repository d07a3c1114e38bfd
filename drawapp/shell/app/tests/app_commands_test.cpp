// The application's own commands: which addresses the Help menu's web
// commands would open, the freehand precision field's preference, and the
// Tab key's hide-all-bars toggle that brings back exactly the bars that
// were up.
#include "drawing_env.h"

#include "frame_ids.h"
#include "main_frame.h"

using namespace kdrawtest;

// Exercises application-level commands on the live main frame: which addresses count as web or
// mail and whether their menu entries are greyed, when a typed precision reaches the preferences,
// and how Tab hides and restores the gallery bars. The tests work on one shared application
// object, so state outlives a test. For that reason the precision test writes the old preference
// back, and the Tab test ends with the four bars hidden and its drawing closed.
TEST(AppCommands, OnlyWebAndMailAddressesAreOpenedAndEmptyOnesGreyTheirEntries)
{
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://example.org/draw", true},
        {"http://example.org", true},
        {"mailto:support@example.org", true},
        {"", false},
        {"https:", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"https://example.org/a b", false},
        {"HTTPS://example.org", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CExeApp::IsWebOrMailAddress(c.address), c.opens) << c.address;
    // This build configures no addresses: the four entries wait, greyed.
    for (UINT id : {20335u, 20336u, 20337u, 20338u}) {
        // The -1 means Enable was not called, which matches neither expected value, so a silent
        // update cannot pass for a greyed entry.
        struct Probe : CCmdUI {
            int enabled = -1;
            void Enable(BOOL on) override { enabled = on ? 1 : 0; }
        } probe;
        probe.m_nID = id;
        probe.DoUpdate(&frame(), TRUE);
        EXPECT_EQ(probe.enabled, CExeApp::WebAddress(id).empty() ? 0 : 1) << id;
    }
}

TEST(AppCommands, TheFreehandPrecisionBecomesThePreferenceOnlyWhenTheEntryEnds)
{
    CMainFrame& f = frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CSpinEdit* field = f.PropertySpin(CMainFrame::kPcPrecision);
    ASSERT_TRUE(field && field->m_hWnd);
    // Kept for the write-back at the end. The preset 10 differs from the typed 12, so an early
    // commit and a missing one both show.
    const int kept = app().m_prefs.m_nFreeHandSmoothness;
    app().m_prefs.m_nFreeHandSmoothness = 10;
    field->SetWindowText("12");
    // Typing alone changes nothing.
    f.SendMessage(WM_COMMAND, MAKEWPARAM(kdraw::kIdPrecision, EN_CHANGE), LPARAM(field->m_hWnd));
    EXPECT_EQ(app().m_prefs.m_nFreeHandSmoothness, 10);
    field->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    pumpFor(20);
    EXPECT_EQ(app().m_prefs.m_nFreeHandSmoothness, 12);
    app().m_prefs.m_nFreeHandSmoothness = kept;
    closeDocument(doc);
}

TEST(AppCommands, TwoTabsInTheDrawingViewBringBackTheGalleryBarsThatWereUp)
{
    CMainFrame& f = frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    // A mixed pattern, so that a second Tab showing all four bars, or none, fails.
    const bool up[4] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) f.ShowControlBar(f.GalleryBar(i), up[i], FALSE);
    pumpFor(30);
    auto visible = [&](int i) { return f.GalleryBar(i)->IsWindowVisible() != 0; };
    auto tab = [&] {
        view->SendMessage(WM_KEYDOWN, VK_TAB, 1);
        // Bits 31 and 30 set and a repeat count of 1, as Windows sends a key's release.
        view->SendMessage(WM_KEYUP, VK_TAB, LPARAM(0xC0000001u));
        pumpFor(30);
    };
    tab();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(visible(i)) << "first Tab hides bar " << i;
    tab();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(visible(i), up[i]) << "second Tab brings back bar " << i;
    for (int i = 0; i < 4; ++i) f.ShowControlBar(f.GalleryBar(i), FALSE, FALSE);
    closeDocument(doc);
}
