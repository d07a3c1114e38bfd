// Tree and list views together: drags and drag images, the looks of their
// styles, and the header's sort arrows.
#include "tree_list_fixture.h"

#include "win/gdi.h"

#include <QHeaderView>

#include <cstdlib>
#include <vector>

using namespace kvtest;

namespace {

// Dragging an item: the notification carries the item and the press point,
// and the drag image is the item's picture.
TEST_F(TreeListTest, DragsStartPastTheThreshold)
{
    dlg = makeDialog({
        {WC_TREEVIEWA, "", kTree, kTreeStyle, 5, 5, 90, 100},
        {WC_LISTVIEWA, "", kList, kListStyle, 100, 5, 90, 100},
    });
    HWND tv = item(kTree), lv = item(kList);
    HTREEITEM group = insertTree(tv, TVI_ROOT, "Group", TVI_LAST, 5);
    insertTree(tv, TVI_ROOT, "Other", TVI_LAST, 6);
    addColumn(lv, 0, "Name", 80);
    addItem(lv, "First", 1);
    addItem(lv, "Second", 2);
    struct Case {
        HWND ctl;
        RECT from;
        UINT begin;
    } cases[] = {
        {tv, labelRect(tv, group), TVN_BEGINDRAGA},
        {lv, rowRect(lv, 1), LVN_BEGINDRAG},
    };
    // The hook below fills these two and the checks in the loop read them, so each case overwrites
    // what the one before it left.
    POINT ptDrag{};
    LPARAM dragged = 0;
    // This is a copy, and the lambda captures it by value: dialogHook() is about to be replaced,
    // so forwarding through it instead would make the new hook call itself.
    auto inner = dialogHook();
    dialogHook() = [&, inner](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
        if (msg == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            if (nm->code == TVN_BEGINDRAGA) {
                ptDrag = reinterpret_cast<NMTREEVIEWA*>(lp)->ptDrag;
                dragged = reinterpret_cast<NMTREEVIEWA*>(lp)->itemNew.lParam;
            }
            if (nm->code == LVN_BEGINDRAG) {
                ptDrag = reinterpret_cast<NMLISTVIEW*>(lp)->ptAction;
                dragged = reinterpret_cast<NMLISTVIEW*>(lp)->lParam;
            }
        }
        return inner(h, msg, wp, lp);
    };
    int dx = GetSystemMetrics(SM_CXDRAG);
    for (auto& c : cases) {
        auto* v = qtOf<QAbstractItemView>(c.ctl);
        QWidget* vp = v->viewport();
        POINT p = centre(c.from);
        // The item rectangles are in the control's client coordinates, while Qt's mouse events
        // need viewport coordinates. The original p is kept because the notification is checked
        // against it.
        QPoint at = vp->mapFrom(kvWidgetOfWindow(c.ctl), QPoint(p.x, p.y));
        reset();
        qtMouse(vp, QEvent::MouseButtonPress, at);
        drain();
        // Held within the threshold: no drag.
        qtMouse(vp, QEvent::MouseMove, at + QPoint(dx - 1, 0));
        drain();
        auto got = codes(c.ctl == tv ? kTree : kList);
        EXPECT_EQ(std::count(got.begin(), got.end(), c.begin), 0);
        // Built by hand because a move has no button that caused it, yet must report the left
        // button as held. The point is dx + 6 pixels across, so with a drag width of 4 it lies 10
        // pixels from the press.
        QMouseEvent far(QEvent::MouseMove, QPointF(at + QPoint(dx + 6, 2)),
                        QPointF(vp->mapToGlobal(at + QPoint(dx + 6, 2))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &far);
        drain();
        qtMouse(vp, QEvent::MouseButtonRelease, at + QPoint(dx + 6, 2));
        drain();
        got = codes(c.ctl == tv ? kTree : kList);
        // The records run from the press to the release, so exactly one means that neither further
        // movement nor the release started a second drag.
        EXPECT_EQ(std::count(got.begin(), got.end(), c.begin), 1) << (c.ctl == tv ? "tree" : "list");
        EXPECT_EQ(std::count(got.begin(), got.end(), static_cast<UINT>(NM_CLICK)), 0) << "a drag is no click";
        // The point reported has to be where the button went down, not where the pointer crossed
        // the threshold, so that the owner can tell which part of the item was grabbed.
        EXPECT_EQ(ptDrag.x, p.x);
        EXPECT_EQ(ptDrag.y, p.y);
        // These are the data values given at insertion: 5 for "Group" in the tree, 2 for "Second",
        // which is row 1 of the list.
        EXPECT_EQ(dragged, c.ctl == tv ? 5 : 2);
    }
    // The drag images: one picture the size of the item's label (and icon).
    HIMAGELIST ti =
        reinterpret_cast<HIMAGELIST>(SendMessageA(tv, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(group)));
    ASSERT_TRUE(ti);
    EXPECT_EQ(ImageList_GetImageCount(ti), 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(ti, &cx, &cy);
    RECT lab = labelRect(tv, group);
    // The height must match the label exactly, but the width is a lower bound because an icon may
    // be drawn beside the text.
    EXPECT_EQ(cy, lab.bottom - lab.top);
    EXPECT_GE(cx, lab.right - lab.left);
    // The message hands a new image list to the caller, who has to destroy it.
    ImageList_Destroy(ti);
    POINT origin{};
    // The word parameter is the row index. The long parameter points to a POINT that receives the
    // upper left corner of the image in view coordinates, compared below with the row's bounds.
    HIMAGELIST li =
        reinterpret_cast<HIMAGELIST>(SendMessageA(lv, LVM_CREATEDRAGIMAGE, 1, reinterpret_cast<LPARAM>(&origin)));
    ASSERT_TRUE(li);
    EXPECT_EQ(ImageList_GetImageCount(li), 1);
    RECT row = rowRect(lv, 1, LVIR_BOUNDS);
    EXPECT_EQ(origin.x, row.left);
    EXPECT_EQ(origin.y, row.top);
    ImageList_Destroy(li);
}

// The other looks: icon and small-icon views with an image list, a tree
// with check boxes and no lines, and a list with full-row selection and grid lines.
TEST_F(TreeListTest, StyleScreenshots)
{
    dlg = makeDialog(
        {
            {WC_LISTVIEWA, "", 110, WS_VISIBLE | WS_BORDER | LVS_ICON, 5, 5, 110, 60},
            {WC_LISTVIEWA, "", 111, WS_VISIBLE | WS_BORDER | LVS_SMALLICON, 120, 5, 110, 60},
            {WC_TREEVIEWA, "", 112, WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_CHECKBOXES, 5, 70, 110, 60},
            {WC_LISTVIEWA, "", 113, WS_VISIBLE | WS_BORDER | LVS_REPORT, 120, 70, 110, 60},
        },
        240, 140);
    // Sixteen-pixel images of three colours for the icons and the small icons.
    auto makeList = [](int size) {
        HIMAGELIST il = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 3, 1);
        COLORREF cs[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 200)};
        for (COLORREF c : cs) {
            // Each picture starts wholly magenta, the colour that AddMasked later turns
            // transparent.
            std::vector<uint32_t> px(static_cast<size_t>(size * size), 0xFFFF00FFu);
            // Paints a square that leaves a two-pixel magenta margin: for size 16 the loops cover
            // 2 to 13, a 12 by 12 square. The channels are packed again because a COLORREF keeps
            // red in its low byte, while these pixels keep blue there.
            for (int y = 2; y < size - 2; ++y)
                for (int x = 2; x < size - 2; ++x)
                    px[static_cast<size_t>(y * size + x)] =
                        0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            HBITMAP b = CreateBitmap(size, size, 1, 32, px.data());
            ImageList_AddMasked(il, b, RGB(255, 0, 255));
            // The image list has copied the picture by now, so the bitmap can go.
            DeleteObject(b);
        }
        return il;
    };
    HIMAGELIST big = makeList(32), small = makeList(16);
    for (int id : {110, 111, 113}) {
        HWND lv = item(id);
        SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(big));
        SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
        if (id == 113) {
            // A zero mask in the word parameter means that the whole extended style is replaced by
            // the given bits. The columns come next, before the items, since the second text of
            // each row needs column 1.
            SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
            addColumn(lv, 0, "Code", 60);
            addColumn(lv, 1, "Kind", 45);
        }
        const char* names[] = {"Red", "Green", "Blue"};
        for (int k = 0; k < 3; ++k) {
            LVITEMA it{};
            it.mask = LVIF_TEXT | LVIF_IMAGE;
            // The same index picks the row and the image, so "Red" at row 0 shows image 0, the red
            // square.
            it.iItem = k;
            it.iImage = k;
            it.pszText = const_cast<char*>(names[k]);
            SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
            if (id == 113) {
                LVITEMA sub{};
                // LVM_SETITEMTEXTA takes the row from the word parameter, so the structure needs
                // just the column and the text.
                sub.iSubItem = 1;
                sub.pszText = const_cast<char*>("Colour");
                SendMessageA(lv, LVM_SETITEMTEXTA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&sub));
            }
        }
        LVITEMA st{};
        // The mask names the bits to change and the state gives their values. Both are set for row
        // 1, "Green", so that the screenshot shows a selected, focused item.
        st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    }
    // Icons sit above their labels in the icon view, beside them in the small-icon view.
    RECT icon{}, label{};
    // LVM_GETITEMRECT reads the wanted part from the left field and then overwrites it with the
    // result. That is why both fields are set again before the small-icon view is asked.
    icon.left = LVIR_ICON;
    label.left = LVIR_LABEL;
    SendMessageA(item(110), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    SendMessageA(item(110), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    // The one-pixel allowance lets the two rectangles touch or overlap by a single pixel.
    EXPECT_LE(icon.bottom, label.top + 1);
    EXPECT_GE(icon.bottom - icon.top, 32);
    icon.left = LVIR_ICON;
    label.left = LVIR_LABEL;
    SendMessageA(item(111), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    SendMessageA(item(111), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    EXPECT_LE(icon.right, label.left + 1);
    EXPECT_EQ(icon.top, label.top);
    HWND tv = item(112);
    HTREEITEM a = insertTree(tv, TVI_ROOT, "Checked");
    insertTree(tv, TVI_ROOT, "Unchecked");
    TVITEMA ti{};
    ti.mask = TVIF_STATE | TVIF_HANDLE;
    ti.hItem = a;
    ti.stateMask = TVIS_STATEIMAGEMASK;
    // With TVS_CHECKBOXES, state image 1 is the empty box and 2 the checked one. The macro shifts
    // the index into bits 12 to 15, so 2 becomes 0x2000.
    ti.state = INDEXTOSTATEIMAGEMASK(2);
    SendMessageA(tv, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageA(tv, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
    EXPECT_TRUE(screenshot(dlg, "list_tree_styles"));
    DestroyWindow(dlg);
    dlg = nullptr;
    ImageList_Destroy(big);
    ImageList_Destroy(small);
}

} // namespace

// The rows of the arrow's pixels inside a section: wide at the top is a down arrow.
static int arrowDirection(const QImage& img, const RECT& r)
{
    // The background is sampled three pixels in from the left at mid-height, so nothing may be
    // drawn at that spot. The insets in the loops keep the section's borders out of the count.
    QColor face = img.pixelColor(r.left + 3, (r.top + r.bottom) / 2);
    std::vector<int> widths;
    for (int y = r.top + 2; y < r.bottom - 2; ++y) {
        int n = 0;
        for (int x = r.left + 3; x < r.right - 3; ++x) {
            QColor c = img.pixelColor(x, y);
            // A pixel counts when its channels differ from the background by more than 90 in sum.
            // Against a grey of 240, a grey of 200 differs by 120 and counts, while 215 differs by
            // 75 and does not.
            if (std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue()) >
                90)
                ++n;
        }
        // Blank rows are left out, so front and back are the arrow's first and last rows: widths
        // 7, 5, 3, 1 give -1, and the reverse gives 1.
        if (n) widths.push_back(n);
    }
    if (widths.size() < 2) return 0;
    if (widths.front() > widths.back()) return -1;
    return widths.front() < widths.back() ? 1 : 0;
}

TEST_F(TreeListTest, SortArrowsPointAsTheFormatsSay)
{
    constexpr int kHeader = 102;
    dlg = makeDialog({{WC_HEADERA, "", kHeader, WS_VISIBLE | HDS_BUTTONS | HDS_HORZ, 5, 5, 180, 14}}, 200, 40);
    HWND hdr = item(kHeader);
    ASSERT_TRUE(hdr);
    for (int k = 0; k < 2; ++k) {
        HDITEMA hi{};
        hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        hi.pszText = const_cast<char*>("");
        hi.cxy = 80;
        hi.fmt = HDF_STRING | HDF_LEFT;
        SendMessageA(hdr, HDM_INSERTITEMA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&hi));
    }
    auto setFormat = [&](int k, int fmt) {
        HDITEMA hi{};
        // With this mask the text and width stay as they were. The format is replaced as a whole,
        // so HDF_STRING alone takes an earlier arrow away.
        hi.mask = HDI_FORMAT;
        hi.fmt = fmt;
        SendMessageA(hdr, HDM_SETITEMA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&hi));
    };
    auto directionOf = [&](int k) {
        // Paints and drains before grabbing, so the picture shows the format just set. The section
        // rectangle is then used directly as pixel positions in that picture.
        RedrawWindow(hdr, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        drain();
        RECT r{};
        SendMessageA(hdr, HDM_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r));
        return arrowDirection(qtOf(hdr)->grab().toImage(), r);
    };
    struct {
        int fmt, direction;
        const char* name;
    } cases[] = {{HDF_STRING | HDF_SORTDOWN, -1, "down"}, {HDF_STRING | HDF_SORTUP, 1, "up"}, {HDF_STRING, 0, "none"}};
    for (auto& c : cases) {
        setFormat(1, c.fmt);
        EXPECT_EQ(directionOf(1), c.direction) << c.name;
        // Section 0 is never given a sort flag and is measured every time, which would reveal an
        // arrow drawn in the wrong section.
        EXPECT_EQ(directionOf(0), 0) << c.name << ": the unsorted column has no arrow";
    }
    // A click that the owner answers with no new format leaves the arrow as it was.
    setFormat(1, HDF_STRING | HDF_SORTDOWN);
    RECT r1{};
    SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
    // A clickable QHeaderView can flip its own sort indicator on a click. The arrow has to follow
    // the item's format instead, so it must still point down afterwards.
    qtClick(qtOf<QHeaderView>(hdr)->viewport(), QPoint(centre(r1).x, centre(r1).y));
    EXPECT_EQ(directionOf(1), -1);
    EXPECT_TRUE(screenshot(dlg, "header_sort_down"));
}
