// The frame's enabling table checked command by command, in normal and in
// server mode, and where the commands it routes arrive.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "inplace_frame.h"
#include "res/resource.h"
#include "views/thumbnails.h"

using namespace kme;

namespace {

// What an update handler told a command.
struct Probe : CCmdUI {
    int enabled = -1, radio = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetRadio(BOOL on) override { radio = on ? 1 : 0; }
    void SetCheck(int check) override { radio = check; }
};

Probe probe(CMainFrame* frame, UINT id)
{
    Probe p;
    p.m_nID = id;
    p.DoUpdate(frame, TRUE);
    return p;
}

struct Row {
    UINT id;
    int enabled; // -1: the handler does not decide
    int radio;   // -1: no mark
};

void checkTable(CMainFrame* frame, const std::vector<Row>& rows, const char* mode)
{
    for (const Row& r : rows) {
        const Probe p = probe(frame, r.id);
        if (r.enabled >= 0) EXPECT_EQ(p.enabled, r.enabled) << mode << ": command " << r.id;
        EXPECT_EQ(p.radio, r.radio) << mode << ": mark of command " << r.id;
    }
}

class ServerRouting : public kmetest::BrowserWindow {
protected:
    void SetUp() override
    {
        serverMode = true;
        kmetest::BrowserWindow::SetUp();
    }
};

using Routing = kmetest::BrowserWindow;

} // namespace

TEST_F(Routing, TheEnablingTableInNormalMode)
{
    Settings().previewSize = 3;
    checkTable(frame,
               {{ID_TREE_REFRESH, 1, -1},
                {ID_FAVOURITES, 1, -1},
                {ID_HISTORY_BACK, 0, -1},
                {ID_HISTORY_FORWARD, 0, -1},
                {ID_SIZE_FIRST + 0, -1, 0},
                {ID_SIZE_FIRST + 3, -1, 1},
                {ID_SIZE_FIRST + 4, -1, 0},
                {ID_TREE_PARENT, 1, -1},
                {ID_FOCUS_TREE, 1, -1},
                // No current file: nothing to open with the desktop's program.
                {42044, 0, -1}},
               "normal");
    ASSERT_TRUE(select(kmetest::home() + "/Music"));
    // The folder listing wants at least one listed entry: the empty Music
    // folder has none, the home folder its folders.
    ASSERT_TRUE(kmetest::pumpUntil([&] { return doc->Thumbnails() && !doc->Thumbnails()->First(); }, 10000));
    checkTable(frame, {{ID_HISTORY_BACK, 1, -1}, {ID_HISTORY_FORWARD, 0, -1}, {ID_FOLDER_LISTING, 0, -1}},
               "normal, one folder on");
    Settings().showFolder = 1;
    ASSERT_TRUE(select(kmetest::home()));
    ASSERT_TRUE(kmetest::pumpUntil([&] { return doc->Thumbnails()->First() != nullptr; }, 10000));
    checkTable(frame, {{ID_FOLDER_LISTING, 1, -1}}, "normal, the home folder listed");
    // 42002 opens the address box's list in normal mode.
    frame->SendMessage(WM_COMMAND, ID_ADDRESS_DROP);
    kmetest::drain();
    CWnd* box = frame->m_toolBar.GetDlgItem(ID_ADDRESS_BOX);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->SendMessage(CB_GETDROPPEDSTATE)) << "42002 opens the list";
    box->SendMessage(CB_SHOWDROPDOWN, FALSE);
    // 42040 gives the tree the focus and makes it the active view.
    frame->SendMessage(WM_COMMAND, ID_FOCUS_TREE);
    kmetest::drain();
    EXPECT_EQ(frame->GetActiveView(), tree);
    Settings().previewSize = 2;
}

TEST_F(ServerRouting, TheEnablingTableInServerMode)
{
    Settings().previewSize = 0;
    checkTable(frame,
               {{ID_TREE_REFRESH, 1, -1},
                {ID_FAVOURITES, 1, -1},
                {ID_SIZE_FIRST + 0, -1, 1},
                {ID_SIZE_FIRST + 2, -1, 0},
                {42044, 0, -1}},
               "server");
    // 42002 is for normal mode only.
    frame->SendMessage(WM_COMMAND, ID_ADDRESS_DROP);
    kmetest::drain();
    if (CWnd* box = frame->m_toolBar.GetDlgItem(ID_ADDRESS_BOX))
        EXPECT_FALSE(box->SendMessage(CB_GETDROPPEDSTATE)) << "42002 does nothing in server mode";
    // 42094 activates the in-place frame's tree.
    CKMainOleFrame* inPlace = frame->InPlaceFrame();
    ASSERT_TRUE(inPlace);
    frame->SendMessage(WM_COMMAND, ID_INPLACE_TREE_FOCUS);
    kmetest::drain();
    EXPECT_EQ(inPlace->GetActiveView(), inPlace->TreeView());
    Settings().previewSize = 2;
}
