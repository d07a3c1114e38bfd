// The designer's templates as the window layer builds them: every control
// class exists, the main window gets its menu, the list entries come with the
// templates. A screenshot of each for a look.
#include "window_util.h"

#include "barcode/ui/kbarcode_ids.h"

#include "mfc/dialog.h"

#include <string>

namespace {

class DesignerTemplates : public ::testing::Test {
protected:
    void SetUp() override { bcuiwin::Setup(); }
};

TEST_F(DesignerTemplates, EveryTemplateBuildsWithItsControls)
{
    struct Case {
        UINT id;
        const char* name;
        int probe;        // a control the code looks up
        int listWithRows; // a list that the template fills, or 0
        int rows;
    };
    const Case cases[] = {
        {IDD_DESIGNER, "designer_template", IDC_D_TREE, 0, 0},
        {IDD_ADV_SETTINGS, "advanced_page", IDC_S_WEIGHT, 0, 0},
        {IDD_EAN_SIZE, "ean_size_page", IDC_S_SIZE, 0, 0},
        {IDD_TEXT_PAGE, "text_page", IDC_T_READABLE, IDC_T_SIZE, 12},
        {IDD_CLIPBOARD_PAGE, "clipboard_page", IDC_P_BMP_DPI, 0, 0},
        {IDD_OPTIONS_PAGE, "options_page", IDC_P_OCRB_SUBST, IDC_P_PRINTER_DPI, 6},
        {IDD_RESOLUTION, "resolution_dialog", IDC_R_DPI, 0, 0},
        {IDD_BATCH_EXPORT, "batch_export_dialog", IDC_B_FOLDER, IDC_B_WRITE_MODE, 3},
        {IDD_PROGRESS, "progress_window", IDC_B_PROGRESS, 0, 0},
        {IDD_ABOUT, "about_box", IDOK, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool page = c.id == IDD_ADV_SETTINGS || c.id == IDD_EAN_SIZE || c.id == IDD_TEXT_PAGE ||
                          c.id == IDD_CLIPBOARD_PAGE || c.id == IDD_OPTIONS_PAGE;
        // A property page is a child template: it gets a window to live in,
        // one top-level window at a time.
        CDialog host;
        if (page) {
            ASSERT_TRUE(host.Create(IDD_RESOLUTION, nullptr));
            host.MoveWindow(0, 0, 500, 400);
            host.ShowWindow(SW_SHOW);
        }
        CDialog dlg;
        ASSERT_TRUE(dlg.Create(c.id, page ? &host : nullptr));
        dlg.ShowWindow(SW_SHOW);
        bcuiwin::Drain();
        EXPECT_NE(::GetDlgItem(dlg.m_hWnd, c.probe), nullptr);
        if (c.listWithRows) {
            EXPECT_EQ(::SendMessageA(::GetDlgItem(dlg.m_hWnd, c.listWithRows), CB_GETCOUNT, 0, 0), c.rows);
        }
        if (c.id == IDD_DESIGNER) {
            EXPECT_NE(::GetMenu(dlg.m_hWnd), nullptr);
            EXPECT_EQ(::GetMenuItemCount(::GetMenu(dlg.m_hWnd)), 5);
        }
        EXPECT_TRUE(bcuiwin::Screenshot(dlg.m_hWnd, c.name));
        dlg.DestroyWindow();
        if (page) host.DestroyWindow();
        bcuiwin::Drain();
    }
}

} // namespace
