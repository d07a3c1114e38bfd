// Wrappers of controls, menus and drawing objects over the window layer.
#include "mfc/controls.h"
#include "mfc/gdiobj.h"
#include "mfc/testing.h"
#include "mfc_test_util.h"

#include <QColor>

#include <algorithm>

using mfctest::app;

namespace {

// Fixture with one visible top-level window as parent for the controls of a test. The application
// object is asked for first, before a window is made.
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
        // The wrappers made in a test are locals of its body and are gone by now. Draining
        // afterwards keeps messages still queued from reaching the next test.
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
    // Positions lie between characters, so 1 to 3 selects "el" in "hello"; replacing that gives
    // "hELlo" below.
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
    // The result is the length of the text, 3 for "one", and the text itself comes back through
    // the second argument.
    EXPECT_EQ(list.GetText(0, text), 3);
    EXPECT_EQ(text, "one");
    // A start of -1 searches from the first item on. This search wants the whole text, unlike
    // SelectString below, which takes a beginning.
    EXPECT_EQ(list.FindStringExact(-1, "two"), 1);

    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(110, 0, 200, 100), &host, 13));
    combo.AddString("red");
    combo.AddString("green");
    // "gr" is enough to find "green", and the result is the index of the item that is now
    // selected.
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
    // One step moves the bar by the amount set before, from 0 to 3.
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 3);

    CListCtrl lv;
    ASSERT_TRUE(lv.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 130, 200, 190), &host, 16));
    lv.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    lv.InsertColumn(1, "Size", LVCFMT_LEFT, 80);
    EXPECT_EQ(lv.InsertItem(0, "a.pic"), 0);
    // The text given to InsertItem is column 0; further columns are filled one at a time by their
    // index.
    EXPECT_TRUE(lv.SetItemText(0, 1, "12 KB"));
    EXPECT_EQ(lv.GetItemText(0, 1), "12 KB");
    EXPECT_EQ(lv.GetItemCount(), 1);

    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(210, 0, 300, 100), &host, 17));
    HTREEITEM root = tree.InsertItem("root");
    // The second argument is the parent item; without it an item goes to the top level. The count
    // below takes in both levels.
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
    // The index is a position counted from 0 with separators included, so 3 is the fourth entry of
    // the submenu.
    EXPECT_EQ(::GetMenuItemID(view, 3), UINT(ID_GRID));
    // Without a position flag the item is looked for by its command, and submenus are searched
    // too, so the grid command is found from the menu bar.
    menu.CheckMenuItem(ID_GRID, MF_CHECKED);
    EXPECT_TRUE(menu.GetMenuState(ID_GRID, MF_BYCOMMAND) & MF_CHECKED);
    // Kept aside because the wrapper gives up its handle when it destroys the menu. The copy shows
    // that the menu itself is gone, and the second DestroyMenu that the wrapper holds nothing.
    HMENU h = menu.m_hMenu;
    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_FALSE(::IsMenu(h));
    EXPECT_FALSE(menu.DestroyMenu());
}

TEST_F(Host, DrawingObjectsSelectIntoDcsAndGoWithTheirWrappers)
{
    // Declared outside the block so that the handle can still be asked about once the pen's
    // wrapper is gone.
    HGDIOBJ penHandle = nullptr;
    {
        // Declared first and so destroyed last: brush and pen go while the DC still exists, which
        // is why the pen must not be selected in it by then.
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
        // Puts back the pen that was there before. GDI does not delete a pen that is still
        // selected into a DC, and the check after this block expects it deleted.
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
        // The right and bottom edges are outside a region: one of (0, 0, 10, 10) ends with point
        // (9, 9).
        EXPECT_FALSE(rgn.PtInRegion(10, 10));
    }
    // The pen was deleted with its wrapper.
    EXPECT_EQ(::GetObjectType(penHandle), 0u);
    // What the client DC drew stays in the window's surface.
    const QImage* surface = kvWindowSurface(host.m_hWnd);
    ASSERT_TRUE(surface);
    // The point lies inside the square from 10 to 30 that the blue brush filled through the client
    // DC, which has been released since.
    EXPECT_EQ(QColor(surface->pixel(15, 15)), QColor(0, 0, 255));
}

TEST_F(Host, HyperLinksOpenTheirAddressByArgv)
{
    CHyperLink link;
    ASSERT_TRUE(link.Create("Visit us", WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 100, 20), &host, 20));
    // A shell would split this address at the space and start a second command after the
    // semicolon, so it shows whether one is involved.
    link.SetURL("https://example.org/a b;rm -rf");
    std::vector<std::string> argv;
    // The hook receives the argument list in place of a real start of the program, and its TRUE
    // reports that the start worked.
    kvSetSpawnHook([&](const std::vector<std::string>& a) {
        argv = a;
        return TRUE;
    });
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // The hook refers to the local argument list, so it is taken out before the assertions, which
    // may leave the test early.
    kvSetSpawnHook({});
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], "xdg-open");
    EXPECT_EQ(argv[1], "https://example.org/a b;rm -rf"); // one argument, no shell
}

namespace {

// A control class of the window layer under a derived wrapper: its map sees
// the messages of creation.
class CreatingEdit : public CEdit {
public:
    int created = 0;
    CString createdText;
    int OnCreate(LPCREATESTRUCTA cs)
    {
        ++created;
        // A window may be created without a text, in which case the name pointer is null.
        createdText = cs->lpszName ? cs->lpszName : "";
        // The base result is passed on, since -1 would make the creation fail.
        return CEdit::OnCreate(cs);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CreatingEdit, CEdit)
ON_WM_CREATE()
END_MESSAGE_MAP()

struct Notices : CWnd {
    std::vector<std::pair<UINT, UINT>> commands; // id, code
    BOOL OnCommand(WPARAM wp, LPARAM lp) override
    {
        // The low word is the control's identifier and the high word the notification code.
        commands.emplace_back(LOWORD(wp), HIWORD(wp));
        return CWnd::OnCommand(wp, lp);
    }
};

} // namespace

TEST_F(Host, WrappersOfOtherClassesSeeTheirOwnCreation)
{
    CreatingEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, CRect(0, 0, 80, 20), &host, 30));
    // Exactly one call shows that the wrapper was already tied to the window while it was being
    // created, not just after Create returned.
    EXPECT_EQ(edit.created, 1);
    // The control itself was made too: the base procedure took the message after the map.
    edit.SetWindowText("typed");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "typed");
    // This lookup does not make a temporary wrapper, so finding the object proves that it was
    // entered for the handle.
    EXPECT_EQ(CWnd::FromHandlePermanent(edit.m_hWnd), &edit);
    // A failed creation leaves the object without a window.
    CreatingEdit bad;
    // With an unknown class no window comes into being, so no creation message is sent and the
    // handler's count stays 0.
    EXPECT_FALSE(bad.CreateEx(0, "NoSuchClass", nullptr, WS_CHILD, CRect(0, 0, 1, 1), &host, 31));
    EXPECT_EQ(bad.m_hWnd, nullptr);
    EXPECT_EQ(bad.created, 0);
}

TEST_F(Host, CheckListBoxesKeepChecksBesideTheCallersItemData)
{
    // Stands between the host and the list box to collect the notices the list sends to its
    // parent.
    Notices parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 240, 200, host.m_hWnd, nullptr));
    CCheckListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | LBS_NOTIFY, CRect(10, 10, 210, 150), &parent, 40));
    // The caller did not ask for this style; the wrapper adds it because it draws the boxes
    // itself.
    EXPECT_TRUE(list.GetStyle() & LBS_OWNERDRAWFIXED);
    for (const char* s : {"Grid", "Rulers", "Guides"}) list.AddString(s);
    // The caller's value and the check belong to the same item; the checks below show that setting
    // one leaves the other alone.
    list.SetItemData(1, 0xBEEF);
    list.SetCheck(1, BST_CHECKED);
    list.SetCheck(2, BST_INDETERMINATE); // two-state boxes refuse the third state
    EXPECT_EQ(list.GetCheck(0), BST_UNCHECKED);
    EXPECT_EQ(list.GetCheck(1), BST_CHECKED);
    EXPECT_EQ(list.GetCheck(2), BST_UNCHECKED);
    EXPECT_EQ(list.GetItemData(1), DWORD_PTR(0xBEEF));
    EXPECT_EQ(list.GetItemData(0), DWORD_PTR(0));
    CString text;
    list.GetText(1, text);
    EXPECT_EQ(text, "Rulers");

    // A click on an item's box flips it and tells the parent; on the text it does not.
    CRect item;
    list.SendMessage(LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // The box is a part of the item's rectangle, in the same client coordinates, so its centre can
    // be used for the mouse messages directly.
    CRect box = list.OnGetCheckPosition(item);
    // Emptied so that notices from before the click cannot satisfy the search below.
    parent.commands.clear();
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.CenterPoint().x, box.CenterPoint().y));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(box.CenterPoint().x, box.CenterPoint().y));
    EXPECT_EQ(list.GetCheck(0), BST_CHECKED);
    // Searched for and not compared as a whole, because a list with LBS_NOTIFY may send other
    // notices for the same click.
    EXPECT_NE(std::find(parent.commands.begin(), parent.commands.end(), std::make_pair(40u, UINT(CLBN_CHKCHANGE))),
              parent.commands.end());
    // Five pixels in from the right end is well away from the box, so the check set by the first
    // click has to stay.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item.right - 5, item.CenterPoint().y));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(item.right - 5, item.CenterPoint().y));
    EXPECT_EQ(list.GetCheck(0), BST_CHECKED);
    // Space flips the current item; a disabled one stays.
    list.SetCurSel(1);
    // Item 1 was checked above, so the first space clears it. The second comes while the item is
    // disabled and must not set it again.
    list.SendMessage(WM_CHAR, ' ', 0);
    EXPECT_EQ(list.GetCheck(1), BST_UNCHECKED);
    list.Enable(1, FALSE);
    EXPECT_FALSE(list.IsEnabled(1));
    list.SendMessage(WM_CHAR, ' ', 0);
    EXPECT_EQ(list.GetCheck(1), BST_UNCHECKED);
    list.SetCheckStyle(BS_AUTO3STATE);
    // The same call was refused above; with the three-state style it is accepted.
    list.SetCheck(2, BST_INDETERMINATE);
    EXPECT_EQ(list.GetCheck(2), BST_INDETERMINATE);

    // Deleting an item keeps the others' checks and data in their new places.
    list.DeleteString(0);
    // Items 1 and 2 have moved up to 0 and 1, so the caller's value is now found at 0 and the
    // third state at 1.
    EXPECT_EQ(list.GetItemData(0), DWORD_PTR(0xBEEF));
    EXPECT_EQ(list.GetCheck(1), BST_INDETERMINATE);
    // A value put in by the bare message is no state of the box.
    list.SendMessage(LB_SETITEMDATA, 1, 12345);
    EXPECT_EQ(list.GetCheck(1), BST_UNCHECKED);
    // The value comes back whole as the caller's data, although it did not pass through
    // SetItemData.
    EXPECT_EQ(list.GetItemData(1), DWORD_PTR(12345));
    list.SetCheck(1, BST_CHECKED);
    mfctest::drain();
    EXPECT_TRUE(mfctest::screenshot(host.m_hWnd, "mfc_check_list_box"));
    list.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(Host, HeaderTipTabSpinScrollAndImageListWrappers)
{
    CHeaderCtrl header;
    ASSERT_TRUE(header.Create(WS_VISIBLE | HDS_HORZ, CRect(0, 0, 300, 20), &host, 50));
    HDITEMA hd{};
    // The mask names the fields that are filled in. The struct is used again for the second item
    // with its width and text replaced.
    hd.mask = HDI_TEXT | HDI_WIDTH;
    hd.cxy = 80;
    hd.pszText = const_cast<char*>("Name");
    EXPECT_EQ(header.InsertItem(0, &hd), 0);
    hd.cxy = 60;
    hd.pszText = const_cast<char*>("Size");
    EXPECT_EQ(header.InsertItem(1, &hd), 1);
    EXPECT_EQ(header.GetItemCount(), 2);
    CRect r;
    ASSERT_TRUE(header.GetItemRect(1, &r));
    // An item starts where the one before it ends, so the second begins at the first one's width
    // of 80.
    EXPECT_EQ(r.left, 80);
    EXPECT_EQ(r.Width(), 60);
    char buf[32] = {};
    HDITEMA got{};
    got.mask = HDI_TEXT;
    // The text is copied into the caller's buffer, and cchTextMax is the limit that keeps the copy
    // inside it.
    got.pszText = buf;
    got.cchTextMax = sizeof buf;
    ASSERT_TRUE(header.GetItem(1, &got));
    EXPECT_STREQ(buf, "Size");
    EXPECT_TRUE(header.DeleteItem(0));
    EXPECT_EQ(header.GetItemCount(), 1);

    CButton button;
    ASSERT_TRUE(button.Create("Go", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 30, 60, 50), &host, 51));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&host));
    ASSERT_TRUE(tips.AddTool(&button, "Starts it"));
    EXPECT_EQ(tips.GetToolCount(), 1);
    CString tip;
    // A tool is named by its control, so text and removal need no number of their own here.
    tips.GetText(tip, &button);
    EXPECT_EQ(tip, "Starts it");
    tips.UpdateTipText("Starts it now", &button);
    tips.GetText(tip, &button);
    EXPECT_EQ(tip, "Starts it now");
    tips.DelTool(&button);
    EXPECT_EQ(tips.GetToolCount(), 0);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(0, 60, 200, 120), &host, 52));
    EXPECT_EQ(tabs.InsertItem(0, "General"), 0);
    EXPECT_EQ(tabs.InsertItem(1, "Colours"), 1);
    tabs.SetCurSel(1);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    CRect page(0, 0, 200, 60);
    // FALSE turns the rectangle of the whole control into the area left for a page; TRUE would go
    // the other way.
    tabs.AdjustRect(FALSE, &page);
    EXPECT_GT(page.top, 0); // the tabs take the top
    EXPECT_TRUE(tabs.DeleteAllItems());
    EXPECT_EQ(tabs.GetItemCount(), 0);

    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_VISIBLE | WS_BORDER, CRect(210, 0, 260, 20), &host, 53));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_VISIBLE | UDS_SETBUDDYINT, CRect(260, 0, 276, 20), &host, 54));
    // The buddy has to be a window already. With UDS_SETBUDDYINT the spin button writes its
    // position there, so the clamped 5 shows up as text.
    spin.SetBuddy(&buddy);
    spin.SetRange32(-5, 5);
    spin.SetPos32(9); // clamped
    EXPECT_EQ(spin.GetPos32(), 5);
    CString shown;
    buddy.GetWindowText(shown);
    EXPECT_EQ(shown, "5");

    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | SBS_HORZ, CRect(0, 130, 200, 146), &host, 55));
    bar.SetScrollRange(0, 40);
    bar.SetScrollPos(25);
    EXPECT_EQ(bar.GetScrollPos(), 25);
    SCROLLINFO si{};
    // The size must be set before the call, and the mask limits what is filled in: here just the
    // range, not page or position.
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    ASSERT_TRUE(bar.GetScrollInfo(&si));
    EXPECT_EQ(si.nMax, 40);

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
    EXPECT_FALSE(images.Create(16, 16, ILC_COLOR32, 1, 1)); // one list per wrapper
    CBitmap strip;
    {
        CClientDC dc(&host);
        // The DC serves as a model for the bitmap's format and is released at the end of the
        // block, while the bitmap lives on.
        ASSERT_TRUE(strip.CreateCompatibleBitmap(dc.GetSafeHdc(), 32, 16));
    }
    // The strip is 32 pixels wide and the images 16, so one call adds two. The result is the index
    // of the first of them.
    EXPECT_EQ(images.Add(static_cast<HBITMAP>(strip.m_hObject), RGB(255, 0, 255)), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    // A copy of the handle, because the wrapper's own is null once the list is deleted.
    HIMAGELIST h = images;
    EXPECT_TRUE(images.DeleteImageList());
    EXPECT_EQ(images.m_hImageList, nullptr);
    EXPECT_EQ(::ImageList_GetImageCount(h), 0); // gone with the wrapper's delete
}

TEST_F(Host, BitmapButtonsDrawTheirBitmapAndTipsTakeRectangles)
{
    CBitmapButton button;
    ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 20, 20), &host, 60));
    // The first identifier is the normal bitmap and the second the one for the pressed state. One
    // missing bitmap makes the whole call return FALSE, yet the one that was found stays loaded.
    EXPECT_FALSE(button.LoadBitmaps(IDR_MAINFRAME, 9999)); // the selected one is missing
    ASSERT_TRUE(button.m_bitmap.m_hObject);                // the normal one is there
    EXPECT_FALSE(button.m_bitmapSel.m_hObject);
    ASSERT_TRUE(button.LoadBitmaps(IDR_MAINFRAME));
    // The button was created 20 by 20, so the size measured below can come from nowhere but the
    // bitmap.
    button.SizeToContent();
    CRect size;
    button.GetClientRect(&size);
    EXPECT_EQ(size.Width(), 80);
    EXPECT_EQ(size.Height(), 15);
    // Drawn through the parent's WM_DRAWITEM, the normal bitmap whatever the state.
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // Made from the screen DC and not the memory DC, whose first bitmap is monochrome and would
    // give a target without colours. The screen DC is not needed after this.
    HBITMAP target = ::CreateCompatibleBitmap(screen, 80, 15);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, target);
    // Filled in as a pressed button although no pressed bitmap is loaded, so the normal one has to
    // be used. The rectangle is the full 80 by 15 of the bitmap.
    DRAWITEMSTRUCT d{ODT_BUTTON, 60, 0, ODA_DRAWENTIRE, ODS_SELECTED, button.m_hWnd, dc, {0, 0, 80, 15}, 0};
    // Owner-draw requests go to the parent window, so the message is sent to the host, which has
    // to hand it back to the button.
    EXPECT_TRUE(host.SendMessage(WM_DRAWITEM, 60, reinterpret_cast<LPARAM>(&d)));
    HDC source = ::CreateCompatibleDC(dc);
    // A bitmap can be selected into one DC at a time, so this comes after the drawing and is
    // undone before the source DC is deleted.
    HGDIOBJ oldSource = ::SelectObject(source, button.m_bitmap.m_hObject);
    // Counting equal pixels gives one result to compare, 1200 when all of them match, in place of
    // a check per pixel.
    int same = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 80; ++x) same += ::GetPixel(dc, x, y) == ::GetPixel(source, x, y);
    EXPECT_EQ(same, 80 * 15);
    ::SelectObject(source, oldSource);
    ::DeleteDC(source);
    ::SelectObject(dc, old);
    ::DeleteObject(target);
    ::DeleteDC(dc);

    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&host, TTS_ALWAYSTIP));
    const CRect corner(67, 0, 80, 13);
    // A rectangle and a number make a tool of a part of the button. The next call adds the whole
    // button as another tool, so the same window counts twice.
    ASSERT_TRUE(tips.AddTool(&button, "Corner", &corner, 1));
    ASSERT_TRUE(tips.AddTool(&button, "Whole"));
    EXPECT_EQ(tips.GetToolCount(), 2);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // A tool is looked up by window and number together, which is how the corner is told from the
    // tool for the whole button.
    ti.hwnd = button.m_hWnd;
    ti.uId = 1;
    char text[32] = {};
    ti.lpszText = text;
    tips.SendMessage(TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, "Corner");
    EXPECT_EQ(CRect(ti.rect), corner);
    tips.SetDelayTime(TTDT_INITIAL, 300);
    EXPECT_EQ(tips.SendMessage(TTM_GETDELAYTIME, TTDT_INITIAL), 300);
    // A control's wrapper lets go of the window it subclassed; the tip goes here.
    tips.DestroyWindow();
}
