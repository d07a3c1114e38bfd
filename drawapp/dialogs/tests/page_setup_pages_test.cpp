// The Grid and Prepress Marks pages on the active document's system layers:
// the grid written control by control (so Cancel keeps it), the grid type's
// radio buttons and preference, the marks word written on OK only.
#include "dialogs_env.h"

#include "dialogs/page_setup_pages.h"

#include "kmf/interfaces/document.h"
#include "shell/preferences.h"

#include <gtest/gtest.h>

using namespace dlgtest;

namespace {

constexpr int kDotsRadio = 1492, kDotsAndLinesRadio = 1493, kHorizontal = 1495, kLinesRadio = 1496, kLineStep = 1497,
              kShowGrid = 1498;

HWND pageItem(CPropertyPage& page, int id)
{
    return ::GetDlgItem(page.m_hWnd, id);
}

class PageSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        ASSERT_TRUE(document.activate());
    }
    LONG_PTR param(int layer, int code)
    {
        CDocumentLayers layers;
        return layers.Get(layer, code);
    }
    void setParam(int layer, int code, LONG_PTR value)
    {
        CDocumentLayers layers;
        layers.Set(layer, code, value);
    }
    Document document;
};

TEST_F(PageSetup, TheGridIsWrittenAtOnceSoCancelKeepsIt)
{
    setParam(-1, 6, 10000);
    setParam(-1, 5, 0);
    setParam(-1, 1, 0);
    CAppPreferences prefs;
    prefs.m_nGridType = 1;
    {
        CPageSetupGrid grid(&prefs);
        CPropertySheet sheet("Document Properties");
        sheet.AddPage(&grid);
        EXPECT_EQ(runSheet(sheet,
                           [&](HWND s) {
                               // Neither type bit: no radio button.
                               for (int id : {kDotsRadio, kLinesRadio, kDotsAndLinesRadio})
                                   EXPECT_FALSE(isChecked(pageItem(grid, id))) << id;
                               EXPECT_EQ(grid.m_HorizontalEdit.GetValue(), 10000);
                               EXPECT_TRUE(screenshot(s, "document_properties_grid"));
                               setText(pageItem(grid, kHorizontal), "5");
                               EXPECT_EQ(param(-1, 6), 5000);
                               ::SendMessageA(pageItem(grid, kDotsAndLinesRadio), BM_CLICK, 0, 0);
                               EXPECT_EQ(param(-1, 5) & 3, 3);
                               ::SendMessageA(pageItem(grid, kShowGrid), BM_CLICK, 0, 0);
                               EXPECT_NE(param(-1, 1), 0);
                               setText(pageItem(grid, kLineStep), "4");
                               EXPECT_EQ(param(-1, 9), 4);
                               ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
                           }),
                  IDCANCEL);
    }
    EXPECT_EQ(param(-1, 6), 5000);
    EXPECT_EQ(param(-1, 5) & 3, 3);
    EXPECT_EQ(prefs.m_nGridType, 1) << "the preference is stored on OK only";

    // OK stores the grid type shown as the preference.
    CPageSetupGrid grid(&prefs);
    CPropertySheet sheet("Document Properties");
    sheet.AddPage(&grid);
    runSheet(sheet, [&](HWND s) {
        EXPECT_TRUE(isChecked(pageItem(grid, kDotsAndLinesRadio)));
        ::PostMessageA(s, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(prefs.m_nGridType, 2);
}

TEST_F(PageSetup, ThePrepressMarksAreWrittenOnOkOnly)
{
    setParam(-5, 10, 0);
    struct Case {
        int button;
        LONG_PTR word;
    };
    for (const Case& c : {Case{IDCANCEL, 0}, Case{IDOK, 0x041}}) {
        CPageSetupMarksPage marks;
        CPropertySheet sheet("Document Properties");
        sheet.AddPage(&marks);
        runSheet(sheet, [&](HWND s) {
            // Registration marks shown, crop marks printed.
            ::SendMessageA(pageItem(marks, 1420), BM_CLICK, 0, 0);
            ::SendMessageA(pageItem(marks, 1411), BM_CLICK, 0, 0);
            if (c.button == IDOK) EXPECT_TRUE(screenshot(s, "document_properties_marks"));
            ::PostMessageA(s, WM_COMMAND, WPARAM(c.button), 0);
        });
        EXPECT_EQ(param(-5, 10), c.word) << c.button;
    }
    // The word read back shows in its boxes.
    CPageSetupMarksPage marks;
    CPropertySheet sheet("Document Properties");
    sheet.AddPage(&marks);
    runSheet(sheet, [&](HWND s) {
        EXPECT_TRUE(isChecked(pageItem(marks, 1420)));
        EXPECT_TRUE(isChecked(pageItem(marks, 1411)));
        EXPECT_FALSE(isChecked(pageItem(marks, 1417)));
        ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
    });
}

} // namespace
