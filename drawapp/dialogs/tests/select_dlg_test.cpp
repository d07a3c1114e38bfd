// Select by type: Groups flags the group start and never the group end, and
// without an active drawing the buttons do nothing and the dialog stays.
#include "dialogs_env.h"

#include "dialogs/select_dlg.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dlgtest;

TEST(SelectByType, GroupsFlagTheGroupStartOnlyAndNoDrawingLeavesTheButtonsIdle)
{
    ASSERT_TRUE(started());
    int asked = 0;
    SetSelectDlgTarget([&](IUnknown**, int*) -> BOOL {
        ++asked;
        return FALSE;
    });
    CSelectDlg dlg(0, nullptr);
    std::vector<int> flags;
    bool open = false;
    const INT_PTR result = runModal(dlg, [&](CDialog& d) {
        dlg.m_List.SetCheck(8, 1); // Groups
        int f[11];
        dlg.TypeFlags(f);
        flags.assign(f, f + 11);
        for (int button : {1635, 1631, 1634, 1633}) ::SendMessageA(item(d, button), BM_CLICK, 0, 0);
        drain();
        open = ::IsWindowVisible(d.m_hWnd);
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    SetSelectDlgTarget({});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(open);
}
