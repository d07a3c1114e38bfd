// A walk over the document window's menu bar and the canvas's popup menu:
// every entry the program enables has a handler, and every one it greys is
// a command whose dialog, gallery or service is still to come.
#include "drawing_env.h"

#include <map>
#include <set>

using namespace kdrawtest;

namespace {

struct MenuEntry {
    UINT id;
    std::string text;
};

void collectEntries(HMENU menu, std::vector<MenuEntry>& out)
{
    for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            collectEntries(sub, out);
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        if (id == 0 || id == UINT(-1)) continue;
        char text[128] = {};
        ::GetMenuStringA(menu, UINT(i), text, int(sizeof text), MF_BYPOSITION);
        out.push_back({id, text});
    }
}

// What the frame's routing answers for one command: whether an update
// handler enables it, and whether any handler takes the command.
struct MenuProbe : CCmdUI {
    BOOL enabled = TRUE;
    void Enable(BOOL on) override { enabled = on; }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}
};

} // namespace

// Every item of a group enabled, as the tools enable what applies.
void enableAll(IMorUIManager* ui, const GUID& group, int count)
{
    int row = -1;
    if (!ui || FAILED(ui->FindGroup(group, &row)) || row < 0) return;
    for (int item = 0; item < count; ++item) ui->SetItemState(row, item, 12, 0);
}

// The commands greyed until what they open or run exists.
const std::set<UINT>& waitingCommands()
{
    static const std::set<UINT> ids = {
        // New from Template, the web and help pages.
        20071,
        20335,
        20336,
        20337,
        20338,
        26007,
        // Dialogs: Document Info, Select, Tip of the Day, About.
        20053,
        20213,
        20292,
        57664,
        // Printing.
        57607,
        // Greyed by the drawing's state, not by a missing piece: Redo with
        // no step to apply again, Paste and Paste As while the clipboard
        // holds nothing the filters read, Create Arrow with two objects
        // selected (it takes one).
        20064,
        20061,
        20063,
        20313,
        // The rulers, the named views.
        20209,
        20329,
        // Rasterize.
        20200,
    };
    return ids;
}

TEST(MenuWalk, EveryEnabledEntryHasAHandlerAndEveryGreyedOneIsStillToCome)
{
    CMainFrame& f = frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}, {40000, 5000, 60000, 45000}});
    f.SendMessage(WM_COMMAND, 20154, 0);
    f.SendMessage(WM_COMMAND, 20211, 0);
    pumpFor(100);
    // What the tools enable depends on the drawing: here they enable all.
    static const GUID kViewGroup = {0xD0A0A0F2, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
    enableAll(doc->m_pUIManager, GUID_DocumentSettingsGroup, kDocItemCount);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    enableAll(view->ViewUIManager(), kViewGroup, kViewItemCount);
    for (UINT res : {1861u, 1891u}) {
        HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(res));
        ASSERT_TRUE(menu) << res;
        std::vector<MenuEntry> entries;
        collectEntries(menu, entries);
        EXPECT_GT(entries.size(), res == 1861u ? 100u : 20u);
        for (const MenuEntry& e : entries) {
            SCOPED_TRACE(std::to_string(res) + ": " + std::to_string(e.id) + " " + e.text);
            MenuProbe p;
            p.m_nID = e.id;
            p.DoUpdate(&f, TRUE);
            int info[4] = {}; // only asks whether a handler exists
            const BOOL handled = f.OnCmdMsg(e.id, CN_COMMAND, nullptr, info);
            if (p.enabled)
                EXPECT_TRUE(handled) << "enabled without a handler";
            else
                EXPECT_EQ(waitingCommands().count(e.id), 1u) << "greyed, and nothing it waits for";
        }
        ::DestroyMenu(menu);
    }
    closeDocument(doc);
}
