// Wrappers of controls, menus and drawing objects over the window layer.
#include "mfc/controls.h"
#include "mfc/gdiobj.h"
#include "mfc/testing.h"
#include "mfc_test_util.h"

#include <QColor>

using mfctest::app;

namespace {

class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    }
    void TearDown() override
    {
        host.DestroyWindow();
        mfctest::drain();
    }
    CWnd host;
};

} // namespace

TEST_F(Host, ControlWrappersDriveTheirControls)
{
    CButton check;
    ASSERT_TRUE(check.Create("Check", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 80, 20), &host, 10));
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    EXPECT_TRUE(check.IsKindOf(RUNTIME_CLASS(CWnd)));

    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, CRect(0, 30, 100, 50), &host, 11));
    edit.SetWindowText("hello");
    edit.SetSel(1, 3);
    int a = 0, b = 0;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    edit.ReplaceSel("EL");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "hELlo");
    edit.SetLimitText(12);
    EXPECT_EQ(edit.GetLimitText(), 12u);

    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_NOTIFY, CRect(0, 60, 100, 120), &host, 12));
    EXPECT_EQ(list.AddString("one"), 0);
    EXPECT_EQ(list.AddString("two"), 1);
    list.SetCurSel(1);
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(list.GetText(0, text), 3);
    EXPECT_EQ(text, "one");
    EXPECT_EQ(list.FindStringExact(-1, "two"), 1);

    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(110, 0, 200, 100), &host, 13));
    combo.AddString("red");
    combo.AddString("green");
    EXPECT_EQ(combo.SelectString(-1, "gr"), 1);
    combo.GetLBText(combo.GetCurSel(), text);
    EXPECT_EQ(text, "green");

    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(110, 30, 200, 50), &host, 14));
    slider.SetRange(0, 50);
    slider.SetPos(70);
    EXPECT_EQ(slider.GetPos(), 50); // clamped to the range
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_VISIBLE, CRect(110, 60, 200, 70), &host, 15));
    progress.SetRange32(0, 10);
    progress.SetStep(3);
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 3);

    CListCtrl lv;
    ASSERT_TRUE(lv.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 130, 200, 190), &host, 16));
    lv.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    lv.InsertColumn(1, "Size", LVCFMT_LEFT, 80);
    EXPECT_EQ(lv.InsertItem(0, "a.pic"), 0);
    EXPECT_TRUE(lv.SetItemText(0, 1, "12 KB"));
    EXPECT_EQ(lv.GetItemText(0, 1), "12 KB");
    EXPECT_EQ(lv.GetItemCount(), 1);

    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(210, 0, 300, 100), &host, 17));
    HTREEITEM root = tree.InsertItem("root");
    tree.InsertItem("leaf", root);
    EXPECT_EQ(tree.GetCount(), 2u);
    EXPECT_TRUE(tree.SelectItem(root));
    EXPECT_EQ(tree.GetSelectedItem(), root);
}

TEST_F(Host, MenusLoadFromTheResourcesAndOwnTheirHandle)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MAINFRAME));
    EXPECT_EQ(menu.GetMenuItemCount(), 3);
    HMENU view = menu.GetSubMenu(1);
    ASSERT_TRUE(view);
    EXPECT_EQ(::GetMenuItemID(view, 3), UINT(ID_GRID));
    menu.CheckMenuItem(ID_GRID, MF_CHECKED);
    EXPECT_TRUE(menu.GetMenuState(ID_GRID, MF_BYCOMMAND) & MF_CHECKED);
    HMENU h = menu.m_hMenu;
    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_FALSE(::IsMenu(h));
    EXPECT_FALSE(menu.DestroyMenu());
}

TEST_F(Host, DrawingObjectsSelectIntoDcsAndGoWithTheirWrappers)
{
    HGDIOBJ penHandle = nullptr;
    {
        CClientDC dc(&host);
        ASSERT_TRUE(dc.GetSafeHdc());
        CBrush blue(RGB(0, 0, 255));
        CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
        penHandle = pen.m_hObject;
        CRect r(10, 10, 30, 30);
        dc.FillRect(&r, &blue);
        HGDIOBJ old = dc.SelectObject(&pen);
        dc.MoveTo(40, 10);
        dc.LineTo(60, 10);
        dc.SelectObject(old);
        CRect solid(70, 10, 80, 20);
        dc.FillSolidRect(&solid, RGB(255, 0, 0));
        EXPECT_EQ(dc.GetPixel(15, 15), RGB(0, 0, 255));
        EXPECT_EQ(dc.GetPixel(50, 10), RGB(0, 255, 0));
        EXPECT_EQ(dc.GetPixel(60, 10), dc.GetPixel(61, 10)); // the end point is not drawn
        EXPECT_EQ(dc.GetPixel(75, 15), RGB(255, 0, 0));
        CRgn rgn;
        ASSERT_TRUE(rgn.CreateRectRgn(0, 0, 10, 10));
        EXPECT_TRUE(rgn.PtInRegion(5, 5));
        EXPECT_FALSE(rgn.PtInRegion(10, 10));
    }
    // The pen was deleted with its wrapper.
    EXPECT_EQ(::GetObjectType(penHandle), 0u);
    // What the client DC drew stays in the window's surface.
    const QImage* surface = kvWindowSurface(host.m_hWnd);
    ASSERT_TRUE(surface);
    EXPECT_EQ(QColor(surface->pixel(15, 15)), QColor(0, 0, 255));
}

TEST_F(Host, HyperLinksOpenTheirAddressByArgv)
{
    CHyperLink link;
    ASSERT_TRUE(link.Create("Visit us", WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 100, 20), &host, 20));
    link.SetURL("https://example.org/a b;rm -rf");
    std::vector<std::string> argv;
    kvSetSpawnHook([&](const std::vector<std::string>& a) {
        argv = a;
        return TRUE;
    });
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    kvSetSpawnHook({});
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], "xdg-open");
    EXPECT_EQ(argv[1], "https://example.org/a b;rm -rf"); // one argument, no shell
}
