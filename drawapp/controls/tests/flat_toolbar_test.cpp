// The flat toolbar: flyout strips (size, choice, held and dragged opening,
// a short click), refused flyouts, custom-draw notices, the embossed
// disabled image, and the main toolbar's fixed size and toolbars menu.
#include "controls/flat_toolbar.h"
#include "controls_env.h"

#include "mfc/doc.h"
#include "mfc/dock.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace ctltest;

// Ids of the toolbar and bitmap resources, looked up in the module that the test environment made
// the resource handle.
constexpr UINT kMainBar = 1880;
constexpr UINT kCurvesBitmap = 1070;
constexpr UINT kTextBitmap = 1071;

// A frame that records what its toolbar tells it.
class BarFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    std::vector<NMCUSTOMDRAW> draws;
    // The answers given to the bar's custom-draw notices. With the defaults the bar draws
    // everything itself and sends no notices for single items.
    LRESULT prepaint = CDRF_DODEFAULT, itemAnswer = CDRF_DODEFAULT;
    // The command id of a button whose drawing is to be suppressed. It takes precedence over
    // itemAnswer; 0 is used for none.
    UINT skipId = 0;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // Commands that carry a control's handle in lParam are passed over; those with 0 there are
        // recorded by their id.
        if (message == WM_COMMAND && lParam == 0) commands.push_back(LOWORD(wParam));
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
            const auto* nm = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
            // Stored as a copy because the sender's structure is valid just during the call. The
            // DC inside it must not be used later.
            draws.push_back(*nm);
            *pResult = nm->dwDrawStage == CDDS_PREPAINT ? prepaint
                       : nm->dwDrawStage == CDDS_ITEMPREPAINT
                           ? (nm->dwItemSpec == skipId ? CDRF_SKIPDEFAULT : itemAnswer)
                           : 0;
            // The notice ends here with the answer in pResult, so the frame's default handling
            // cannot replace it.
            return TRUE;
        }
        return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
};

// Where the client area lies in the window.
CPoint ClientOrigin(HWND h)
{
    // Works out how far the client area is set in from the window's top left corner. Item
    // rectangles are in client coordinates while Grab shows the whole window, so tests add this
    // offset before they read pixels.
    CRect window;
    ::GetWindowRect(h, &window);
    POINT o{0, 0};
    ::ClientToScreen(h, &o);
    return CPoint(o.x - window.left, o.y - window.top);
}

QRgb Rgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A frame with one bar loaded, given extra images and docked at the top. It works for both bar
// classes, and a new one per test keeps flyouts, choices and docking apart.
template <class Bar>
struct Bench {
    // Made with new and never deleted here: a CFrameWnd deletes itself when its window is
    // destroyed, which the destructor brings about. The bar's window goes with it while the bar
    // object is still alive.
    BarFrame* frame = new BarFrame;
    Bar bar;
    Bench()
    {
        EXPECT_TRUE(frame->CreateEx(0, AfxWndClassName(), "bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 800, 300,
                                    nullptr, nullptr));
        EXPECT_TRUE(bar.CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(), 59433));
        EXPECT_TRUE(bar.LoadToolBar(kMainBar));
        // Five more images for a strip of 10 to 14 at least.
        TBADDBITMAP add{AfxGetResourceHandle(), kCurvesBitmap};
        // The message takes the number of images in wParam. The flyout ranges in the tests are
        // indexes into this enlarged list, so the images must be added after LoadToolBar.
        bar.SendMessage(TB_ADDBITMAP, 5, reinterpret_cast<LPARAM>(&add));
        TBADDBITMAP text{AfxGetResourceHandle(), kTextBitmap};
        bar.SendMessage(TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&text));
        frame->EnableDocking(CBRS_ALIGN_ANY);
        bar.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
        // Gives the bar its final place before a test asks for item rectangles or clicks in them.
        frame->RecalcLayout();
        Drain();
    }
    ~Bench() { frame->DestroyWindow(); }
    int images() { return ImageList_GetImageCount(bar.GetImageList()); }
    CRect item(int i)
    {
        CRect r;
        bar.GetItemRect(i, &r);
        return r;
    }
    // The first non-separator button.
    int firstButton()
    {
        // Separators take up indexes too, so index 0 need not be a button. The answer is -1 if the
        // bar has separators alone.
        for (int i = 0; i < bar.GetCount(); ++i)
            if (!(bar.GetButtonStyle(i) & TBBS_SEPARATOR)) return i;
        return -1;
    }
};

TEST(FlatToolBar, FlyoutStripChoosesAnImageAndSendsOneCommand)
{
    Bench<CToolBarEx> b;
    // The strip below uses images 10 to 14, so the highest index needs at least 15 images.
    ASSERT_GE(b.images(), 15);
    const int button = b.firstButton();
    ASSERT_GE(button, 0);
    const UINT id = b.bar.GetItemID(button);
    ASSERT_TRUE(b.bar.SetFlyoutButton1(button, 10, 14));
    CFlyoutWnd* strip = b.bar.Flyout(0);
    ASSERT_NE(strip, nullptr);
    CRect popup;
    strip->GetWindowRect(&popup);
    EXPECT_EQ(popup.Width(), 123);
    EXPECT_EQ(popup.Height(), 31);
    // The strip window exists as soon as the flyout is given to the button, but stays hidden until
    // it is opened.
    EXPECT_FALSE(strip->IsWindowVisible());

    // Held: the hold timer opens the strip under the horizontal bar.
    const CRect r = b.item(button);
    b.bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    EXPECT_EQ(b.bar.Slot(0).nPressed, button);
    // The timer message is sent by hand, so the test need not wait. Timer 2 belongs to the first
    // flyout and 3 to the second; 1 is the hover timer.
    b.bar.SendMessage(WM_TIMER, 2, 0);
    EXPECT_TRUE(strip->IsWindowVisible());
    // A CRect is two points in memory, so mapping 2 points moves both corners to screen
    // coordinates, in which the strip's window rectangle is given.
    CRect screen = r;
    ::MapWindowPoints(b.bar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    strip->GetWindowRect(&popup);
    // Under a horizontal bar the strip starts 3 pixels left of the button and 2 below it.
    EXPECT_EQ(popup.TopLeft(), CPoint(screen.left - 3, screen.bottom + 2));
    b.frame->commands.clear();
    const CRect third = CFlyoutWnd::CellRect(2);
    strip->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(third.left + 5, third.top + 5));
    // The strip begins at image 10, so its third cell, index 2, is image 12.
    EXPECT_EQ(CFlyoutWnd::HotImage(), 12);
    strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(third.left + 5, third.top + 5));
    EXPECT_EQ(b.bar.Slot(0).nChoice, 2);
    UINT gotId = 0, style = 0;
    int image = -1;
    b.bar.GetButtonInfo(button, gotId, style, image);
    EXPECT_EQ(image, 12);
    EXPECT_EQ(gotId, id);
    // The button changes its image but keeps its command id, and the frame hears that id exactly
    // once, sent by the choice and not by the earlier press.
    EXPECT_EQ(b.frame->commands, std::vector<UINT>{id});
    EXPECT_FALSE(strip->IsWindowVisible());

    // The same choice again repaints nothing; another changes the image.
    b.bar.SetFlyoutImage1(2);
    b.bar.SetFlyoutImage1(4);
    b.bar.GetButtonInfo(button, gotId, style, image);
    EXPECT_EQ(image, 14);

    // Dragged off the pressed button: open at once.
    b.bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    // 40 pixels past the button's right edge with the mouse button still down; the strip has to
    // open without a timer message.
    b.bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right + 40, r.top + 3));
    EXPECT_TRUE(strip->IsWindowVisible());
    // The bar has given up its press, so the release that follows does not count as a click on the
    // button.
    EXPECT_EQ(b.bar.Slot(0).nPressed, -1);
    b.bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.right + 40, r.top + 3));
    // Hidden by hand, because the next part must start with a closed strip.
    strip->ShowWindow(SW_HIDE);

    // A short click: no strip, the command runs (as a plain button).
    b.bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    b.bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 3, r.top + 3));
    // A timer message that arrives after the release must not open the strip any more; the slot's
    // timer is back to 0.
    b.bar.SendMessage(WM_TIMER, 2, 0);
    EXPECT_FALSE(strip->IsWindowVisible());
    EXPECT_EQ(b.bar.Slot(0).nTimer, 0u);
}

TEST(FlatToolBar, EachFlyoutGivesBackTheImageItShows)
{
    Bench<CToolBarEx> b;
    std::vector<int> buttons;
    // Collects the indexes of the first three real buttons; the loop stops early once it has them.
    for (int i = 0; i < b.bar.GetCount() && buttons.size() < 3; ++i)
        if (!(b.bar.GetButtonStyle(i) & TBBS_SEPARATOR)) buttons.push_back(i);
    ASSERT_EQ(buttons.size(), 3u);
    using Set = void (CToolBarEx::*)(int);
    using Get = int (CToolBarEx::*)() const;
    // One row per flyout with its three methods as member pointers. The buttons are deliberately
    // crossed, the first flyout on button 1 and the second on button 0, so mistaking a slot number
    // for a button position would show. The ranges do not overlap, so an image tells which flyout
    // it came from.
    const struct {
        BOOL (CToolBarEx::*give)(int, int, int);
        Set set;
        Get get;
        int button, first, last, offset;
    } flyouts[] = {
        {&CToolBarEx::SetFlyoutButton1, &CToolBarEx::SetFlyoutImage1, &CToolBarEx::GetFlyoutImage1, 1, 0, 4, 3},
        {&CToolBarEx::SetFlyoutButton2, &CToolBarEx::SetFlyoutImage2, &CToolBarEx::GetFlyoutImage2, 0, 5, 9, 1},
        {&CToolBarEx::SetFlyoutButton3, &CToolBarEx::SetFlyoutImage3, &CToolBarEx::GetFlyoutImage3, 2, 10, 11, 0}};
    // Before its button is given a flyout shows nothing and stores nothing.
    (b.bar.*flyouts[1].set)(4);
    EXPECT_EQ((b.bar.*flyouts[1].get)(), 0);
    for (size_t k = 0; k < 3; ++k) {
        const auto& f = flyouts[k];
        ASSERT_TRUE((b.bar.*f.give)(buttons[f.button], f.first, f.last)) << k;
        EXPECT_EQ((b.bar.*f.get)(), 0) << k;
    }
    // All three are set before the first is read, so flyouts that shared one stored value would be
    // caught.
    for (size_t k = 0; k < 3; ++k) (b.bar.*flyouts[k].set)(flyouts[k].offset);
    for (size_t k = 0; k < 3; ++k) {
        const auto& f = flyouts[k];
        EXPECT_EQ((b.bar.*f.get)(), f.offset) << k;
        UINT id = 0, style = 0;
        int image = -1;
        b.bar.GetButtonInfo(buttons[f.button], id, style, image);
        // A choice counts from the strip's first image: 0 + 3 = 3, 5 + 1 = 6 and 10 + 0 = 10.
        EXPECT_EQ(image, f.first + f.offset) << k;
    }
    // A choice on the strip is what the flyout then gives back.
    const CRect r = b.item(buttons[0]);
    b.bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    b.bar.SendMessage(WM_TIMER, 3, 0);
    CFlyoutWnd* strip = b.bar.Flyout(1);
    ASSERT_TRUE(strip && strip->IsWindowVisible());
    const CRect fifth = CFlyoutWnd::CellRect(4);
    // The release comes without a move before it, so the strip must find the cell from the
    // release's own coordinates.
    strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(fifth.left + 5, fifth.top + 5));
    EXPECT_EQ(b.bar.GetFlyoutImage2(), 4);
    // The other two flyouts keep what they had: a choice reaches its own slot alone.
    EXPECT_EQ(b.bar.GetFlyoutImage1(), 3);
    EXPECT_EQ(b.bar.GetFlyoutImage3(), 0);
}

TEST(FlatToolBar, RefusesStripsOutsideItsImages)
{
    Bench<CToolBarEx> b;
    const int button = b.firstButton();
    // Three ranges are refused: the last before the first, a last equal to the image count, which
    // is one past the highest index, and a negative first.
    EXPECT_FALSE(b.bar.SetFlyoutButton2(button, 5, 4));
    EXPECT_FALSE(b.bar.SetFlyoutButton2(button, 0, b.images()));
    EXPECT_FALSE(b.bar.SetFlyoutButton2(button, -1, 2));
    EXPECT_EQ(b.bar.Flyout(1), nullptr);
    // The refusals leave the slot usable, so a valid range on the same button is still accepted.
    EXPECT_TRUE(b.bar.SetFlyoutButton2(button, 0, 1));
}

TEST(FlatToolBar, OpensBesideAVerticalBar)
{
    Bench<CToolBarEx> b;
    b.frame->DockControlBar(&b.bar, AFX_IDW_DOCKBAR_LEFT);
    b.frame->RecalcLayout();
    Drain();
    const int button = b.firstButton();
    ASSERT_TRUE(b.bar.SetFlyoutButton1(button, 0, 2));
    CRect client;
    b.bar.GetClientRect(&client);
    // The test means nothing unless docking really made the bar higher than wide, so that is
    // checked first.
    ASSERT_LT(client.Width(), client.Height());
    const CRect r = b.item(button);
    b.bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    b.bar.SendMessage(WM_TIMER, 2, 0);
    CRect screen = r, popup;
    ::MapWindowPoints(b.bar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    b.bar.Flyout(0)->GetWindowRect(&popup);
    // Beside a vertical bar the offsets change places: 2 pixels right of the button and 3 above
    // its top.
    EXPECT_EQ(popup.TopLeft(), CPoint(screen.right + 2, screen.top - 3));
    // Ends the press that opened the strip, so no held button is left when the bench goes away.
    b.bar.SendMessage(WM_LBUTTONUP, 0, 0);
}

TEST(FlatToolBar, ReportsItsPaintingAndPaintsFlat)
{
    Bench<CToolBarEx> b;
    const int first = b.firstButton();
    ASSERT_TRUE(b.bar.SetFlyoutButton1(first, 10, 14));
    int second = -1, third = -1;
    // Fills second with the first button after first, then third with the next; separators are
    // skipped and the loop ends when third is set.
    for (int i = first + 1; i < b.bar.GetCount() && third < 0; ++i)
        if (!(b.bar.GetButtonStyle(i) & TBBS_SEPARATOR)) (second < 0 ? second : third) = i;
    ASSERT_GE(third, 0);
    const UINT checkedId = b.bar.GetItemID(second), disabledId = b.bar.GetItemID(third);
    // Both messages take the command id in wParam and not the button's index, hence the ids above.
    b.bar.SendMessage(TB_CHECKBUTTON, checkedId, TRUE);
    b.bar.SendMessage(TB_ENABLEBUTTON, disabledId, FALSE);

    // Without asking for items only the pre-paint notice comes.
    b.frame->draws.clear();
    b.bar.Invalidate();
    // Invalidate just marks the bar as dirty; Grab runs the painting, and with it the notices that
    // are checked next.
    Grab(b.bar.m_hWnd);
    ASSERT_FALSE(b.frame->draws.empty());
    for (const NMCUSTOMDRAW& d : b.frame->draws) EXPECT_EQ(d.dwDrawStage, CDDS_PREPAINT);

    // Asks for a notice per item and one after all painting; the item answer asks for one after
    // each item too. The first button is to be skipped.
    b.frame->prepaint = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    b.frame->itemAnswer = CDRF_NOTIFYPOSTPAINT;
    b.frame->skipId = b.bar.GetItemID(first);
    b.frame->draws.clear();
    b.bar.Invalidate();
    const QImage shot = Grab(b.bar.m_hWnd);
    std::vector<NMCUSTOMDRAW> items;
    bool post = false;
    for (const NMCUSTOMDRAW& d : b.frame->draws) {
        if (d.dwDrawStage == CDDS_ITEMPREPAINT) items.push_back(d);
        if (d.dwDrawStage == CDDS_POSTPAINT) post = true;
        EXPECT_EQ(d.hdr.hwndFrom, b.bar.m_hWnd);
    }
    EXPECT_TRUE(post);
    ASSERT_FALSE(items.empty());
    bool sawChecked = false, sawDisabled = false;
    for (const NMCUSTOMDRAW& d : items) {
        // Found by command id, as dwItemSpec carries the id of the button and not its place on the
        // bar.
        if (d.dwItemSpec == checkedId) sawChecked = (d.uItemState & CDIS_CHECKED) != 0;
        if (d.dwItemSpec == disabledId) sawDisabled = (d.uItemState & CDIS_DISABLED) != 0;
    }
    EXPECT_TRUE(sawChecked);
    EXPECT_TRUE(sawDisabled);
    // The skipped button stays the face colour.
    CRect skipped = b.item(first);
    skipped.OffsetRect(ClientOrigin(b.bar.m_hWnd)); // the shot holds the whole window
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const QRgb faceRgb = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
    // Samples every third pixel one pixel inside the button, so a drawn image or frame would show
    // up without every pixel being read.
    for (int y = skipped.top + 1; y < skipped.bottom - 1; y += 3)
        for (int x = skipped.left + 1; x < skipped.right - 1; x += 3) ASSERT_EQ(shot.pixel(x, y), faceRgb);

    // Back to the bar's own drawing for the pictures saved next, the skipped button included.
    b.frame->prepaint = CDRF_DODEFAULT;
    b.frame->skipId = 0;
    b.bar.Invalidate();
    EXPECT_TRUE(Save(Grab(b.bar.m_hWnd), "toolbar_flat", 2));
    const CRect r = b.item(first);
    b.bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    b.bar.SendMessage(WM_TIMER, 2, 0);
    Drain();
    EXPECT_TRUE(Save(Grab(b.bar.Flyout(0)->m_hWnd), "toolbar_flyout_open", 3));
    b.bar.SendMessage(WM_LBUTTONUP, 0, 0);
}

TEST(FlatToolBar, HotButtonFollowsThePointerAndTheHoverTimerClearsIt)
{
    Bench<CToolBarEx> b;
    const int button = b.firstButton();
    const CRect r = b.item(button);
    CRect screen = r;
    ::MapWindowPoints(b.bar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    ::SetCursorPos(screen.left + 3, screen.top + 3);
    // The real cursor has been moved to the same spot, as the timer below goes by the cursor and
    // not by the last mouse message.
    b.bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 3, r.top + 3));
    EXPECT_EQ(b.bar.HotButton(), button);
    // While the pointer stays on the bar the timer keeps the hot button.
    b.bar.SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(b.bar.HotButton(), button);
    CRect bar;
    b.bar.GetWindowRect(&bar);
    ::SetCursorPos(bar.right + 50, bar.bottom + 50);
    // No mouse message tells the bar that the pointer has left, so the hover timer alone must
    // notice it and clear the hot button.
    b.bar.SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(b.bar.HotButton(), -1);
}

TEST(FlatToolBar, DisabledImageIsEmbossed)
{
    Bench<CToolBarEx> b;
    Canvas c(24, 24);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    HBRUSH brush = ::CreateSolidBrush(face);
    RECT all{0, 0, 24, 24};
    ::FillRect(c.dc, &all, brush);
    ::DeleteObject(brush);
    // A black square as the image.
    RECT square{8, 8, 14, 14};
    ::FillRect(c.dc, &square, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    b.bar.DrawDisabledImage(c.dc, CRect(0, 0, 24, 24));
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    // Shadow copy at 0,0 over the highlight copy at +1,+1.
    EXPECT_EQ(c.At(8, 8), shadow);
    // The square covers 8 to 13, its highlight copy 9 to 14. Where both lie the shadow wins, so 13
    // is shadow, and light is left in row and column 14.
    EXPECT_EQ(c.At(13, 13), shadow);
    EXPECT_EQ(c.At(14, 14), light);
    EXPECT_EQ(c.At(14, 9), light);
    EXPECT_EQ(c.At(7, 7), face);
    EXPECT_EQ(c.At(20, 20), face);
}

// The embossed copy comes out the same whatever the surface's depth: on a
// true-colour surface it is worked out on the pixels, on others through
// masks. Pixels in the highlight colour count as background, an image at the
// button's edge casts its highlight one pixel past it, and the rest of the
// surface is left alone.
TEST(FlatToolBar, DisabledImageIsTheSameOnEveryDepth)
{
    Bench<CToolBarEx> b;
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF around = RGB(10, 200, 30);
    // Two pixels in from the left and top of a 30 by 30 surface, and covering 2 to 25, so there is
    // room on all sides to see whether the drawing spills over.
    const CRect button(2, 2, 26, 26);
    struct Case {
        const char* name;
        std::vector<std::pair<RECT, COLORREF>> paint; // on the face
    } cases[] = {
        {"square", {{{8, 8, 14, 14}, RGB(0, 0, 0)}}},
        {"at the edges", {{{2, 20, 26, 26}, RGB(0, 0, 128)}, {{22, 2, 26, 26}, RGB(200, 0, 0)}}},
        {"highlight inside", {{{6, 6, 20, 20}, RGB(0, 128, 0)}, {{10, 10, 14, 14}, light}}},
    };
    // Makes a memory DC with a bitmap of the given depth selected. The caller gets both and has to
    // free both.
    auto surface = [](int bits, int w, int h, HBITMAP* bitmap) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height puts the top row first in memory.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = WORD(bits);
        bi.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        *bitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
        HDC dc = ::CreateCompatibleDC(nullptr);
        ::SelectObject(dc, *bitmap);
        return dc;
    };
    auto fillWith = [](HDC dc, const RECT& r, COLORREF c) {
        HBRUSH brush = ::CreateSolidBrush(c);
        ::FillRect(dc, &r, brush);
        ::DeleteObject(brush);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HBITMAP bitmaps[2] = {};
        // The same drawing on two surfaces, one of 32 bits and one of 24, to be compared pixel by
        // pixel afterwards.
        HDC dcs[2] = {surface(32, 30, 30, &bitmaps[0]), surface(24, 30, 30, &bitmaps[1])};
        for (HDC dc : dcs) {
            fillWith(dc, RECT{0, 0, 30, 30}, around);
            fillWith(dc, button, face);
            for (const auto& [r, c] : k.paint) fillWith(dc, r, c);
            b.bar.DrawDisabledImage(dc, button);
        }
        int differ = 0, changed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                // Both depths are compared over the whole surface. Outside the button the 32-bit
                // one is also checked against the surrounding colour; as the two must be equal,
                // that covers both.
                const COLORREF deep = ::GetPixel(dcs[0], x, y), shallow = ::GetPixel(dcs[1], x, y);
                differ += deep != shallow;
                const bool outside = !button.PtInRect(CPoint(x, y));
                changed += outside && deep != around;
            }
        EXPECT_EQ(differ, 0);
        // Only an image at the right or bottom edge reaches past the button.
        EXPECT_EQ(changed > 0, std::string(k.name) == "at the edges");
        if (std::string(k.name) == "at the edges") {
            // The image fills column 25 at row 23, and its copy at +1, +1 lands on (26, 24), just
            // outside. Nothing is cast to the left, so column 1 keeps its colour.
            EXPECT_EQ(::GetPixel(dcs[0], 26, 24), light);
            EXPECT_EQ(::GetPixel(dcs[0], 1, 24), around);
        }
        // (11, 11) lies in the highlight-coloured hole from 10 to 13, and so does its upper left
        // neighbour (10, 10). Neither counts as image, so there is no shadow and no cast
        // highlight, and the face stays.
        if (std::string(k.name) == "highlight inside") EXPECT_EQ(::GetPixel(dcs[0], 11, 11), face);
        // The DC goes first, because a bitmap cannot be deleted while it is selected into one.
        for (int i = 0; i < 2; ++i) {
            ::DeleteDC(dcs[i]);
            ::DeleteObject(bitmaps[i]);
        }
    }
}

// The client moves right by 4 (down by 6 on a vertical bar); a docked bar
// keeps room for its gripper, two raised 3-pixel bars 4 pixels in, and the
// rest of the non-client area is the face colour.
TEST(FlatToolBar, DrawsItsGripperInItsNonClientArea)
{
    Bench<CToolBarEx> b;
    const QRgb face = Rgb(::GetSysColor(COLOR_BTNFACE)), light = Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)),
               shadow = Rgb(::GetSysColor(COLOR_BTNSHADOW));
    // The origin is the client's shift plus 8 pixels for the gripper where there is one: 4 + 8 =
    // 12 across at the top, 6 + 8 = 14 down at the left, and the bare 4 when floating.
    struct Case {
        const char* name;
        UINT dock; // 0: floating
        CPoint origin;
        bool horizontal, gripper;
    } cases[] = {
        {"top", AFX_IDW_DOCKBAR_TOP, {12, 0}, true, true},
        {"left", AFX_IDW_DOCKBAR_LEFT, {0, 14}, false, true},
        {"floating", 0, {4, 0}, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.dock)
            b.frame->DockControlBar(&b.bar, k.dock);
        else
            b.frame->FloatControlBar(&b.bar, CPoint(200, 200));
        b.frame->RecalcLayout();
        Drain();
        EXPECT_EQ(ClientOrigin(b.bar.m_hWnd), k.origin);
        CRect window, client;
        b.bar.GetWindowRect(&window);
        b.bar.GetClientRect(&client);
        // The layout asks for the buttons' room and the non-client part's.
        const DWORD mode = k.horizontal ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK;
        // The second call names the base class to get round the override, so it gives the room for
        // the buttons alone. The difference between the two must equal the client's offset, or the
        // last button would be cut off.
        const CSize need = b.bar.CalcDynamicLayout(-1, mode), buttons = b.bar.CToolBar::CalcDynamicLayout(-1, mode);
        EXPECT_EQ(CSize(need.cx - buttons.cx, need.cy - buttons.cy), CSize(k.origin.x, k.origin.y));
        const QImage shot = Grab(b.bar.m_hWnd);
        ASSERT_EQ(shot.size(), QSize(window.Width(), window.Height()));
        // Reads one line through the middle of the bar, along its length: from the left on a
        // horizontal bar and from the top on a vertical one. The same probe positions then serve
        // both.
        const int across = k.horizontal ? shot.height() / 2 : shot.width() / 2;
        auto at = [&](int along) { return k.horizontal ? shot.pixel(along, across) : shot.pixel(across, along); };
        EXPECT_EQ(at(1), face);
        if (k.gripper) {
            // The first raised bar covers 4 to 6 and the second 7 to 9, light on the near edge and
            // shadow on the far one; by 11 the face is back.
            EXPECT_EQ(at(4), light);
            EXPECT_EQ(at(6), shadow);
            EXPECT_EQ(at(7), light);
            EXPECT_EQ(at(9), shadow);
            EXPECT_EQ(at(11), face);
            if (k.horizontal) EXPECT_TRUE(Save(shot, "toolbar_gripper", 2));
        } else {
            for (int along = 0; along < 4; ++along) EXPECT_EQ(at(along), face) << along;
        }
    }
}

// A light colour that cannot be told from the face: a checked button, not
// under the pointer, lies on the highlight colour instead.
TEST(FlatToolBar, CheckedButtonsUseTheHighlightWhenTheLightIsTheFace)
{
    const INT index[] = {COLOR_3DLIGHT};
    const COLORREF oldLight[] = {::GetSysColor(COLOR_3DLIGHT)}, face[] = {::GetSysColor(COLOR_BTNFACE)};
    // The colour is changed before the bar is created, so the bar sees it from the start. System
    // colours outlive this test, so the old one must be put back; the block below uses EXPECT and
    // not ASSERT, so a failed check still reaches that line.
    ASSERT_TRUE(::SetSysColors(1, index, face));
    {
        Bench<CToolBarEx> b;
        EXPECT_EQ(b.bar.LightColor(), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        const int button = b.firstButton();
        b.bar.SendMessage(TB_CHECKBUTTON, b.bar.GetItemID(button), TRUE);
        CRect window;
        b.bar.GetWindowRect(&window);
        ::SetCursorPos(window.right + 80, window.bottom + 80);
        b.bar.Invalidate();
        const QImage shot = Grab(b.bar.m_hWnd);
        CRect r = b.item(button);
        r.OffsetRect(ClientOrigin(b.bar.m_hWnd));
        // Inside the sunken frame and its inner face-coloured ring, off the image.
        EXPECT_EQ(shot.pixel(r.left + 2, r.top + 2), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));
    }
    ASSERT_TRUE(::SetSysColors(1, index, oldLight));
    // A bar made after the colour is restored must use the ordinary light colour again, so the
    // highlight was no fixed choice.
    Bench<CToolBarEx> normal;
    EXPECT_EQ(normal.bar.LightColor(), oldLight[0]);
}

TEST(MainToolBar, FixedSizeHoldsDockedAndFloating)
{
    Bench<CMainToolBar> b;
    b.bar.SetFixedSize(660, 32);
    EXPECT_EQ(b.bar.CalcFixedLayout(FALSE, TRUE), CSize(660, 32));
    EXPECT_EQ(b.bar.CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH), CSize(660, 32));
    b.frame->FloatControlBar(&b.bar, CPoint(100, 100));
    Drain();
    CRect window;
    b.bar.GetWindowRect(&window);
    // Asking for a width of 200 changes nothing: the fixed size wins over the wish.
    EXPECT_EQ(b.bar.CalcDynamicLayout(200, LM_HORZ), CSize(660, 32));
    EXPECT_EQ(window.Size(), CSize(660, 32));
    CRect client;
    b.bar.GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(660 - 4, 32)); // floating: the 4-pixel shift only
    b.frame->DockControlBar(&b.bar, AFX_IDW_DOCKBAR_TOP);
    b.frame->RecalcLayout();
    Drain();
    // The variable is used again here for the whole window, so 660 is the outer width, with the
    // gripper's room inside it.
    b.bar.GetWindowRect(&client);
    EXPECT_EQ(client.Width(), 660);
}

} // namespace

namespace {

// A frame that reads the popup it is shown and closes it at once.
class MenuFrame : public BarFrame {
public:
    // The id and text of every entry in the popup, in menu order.
    std::vector<std::pair<UINT, std::string>> items;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // Sent just before a popup is shown, with the menu's handle in wParam, so the entries are
        // complete and can be read here.
        if (message == WM_INITMENUPOPUP) {
            HMENU menu = reinterpret_cast<HMENU>(wParam);
            for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
                char text[64] = {};
                ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
                items.emplace_back(::GetMenuItemID(menu, i), text);
            }
            // Closed from the menu's own loop, once it is up.
            QTimer::singleShot(50, [] { ::EndMenu(); });
        }
        // The message still goes on to BarFrame, so commands are recorded here as well and the
        // test can show that there were none.
        return BarFrame::OnWndMsg(message, wParam, lParam, pResult);
    }
};

TEST(MainToolBar, RightClickOffersTheToolbarsAndPressesNothing)
{
    // Built by hand and not with Bench, which makes its own kind of frame. Docking is left out
    // because the menu does not need it.
    auto* frame = new MenuFrame;
    ASSERT_TRUE(frame->CreateEx(0, AfxWndClassName(), "bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 800, 300,
                                nullptr, nullptr));
    CMainToolBar bar;
    ASSERT_TRUE(bar.CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(), 59433));
    ASSERT_TRUE(bar.LoadToolBar(kMainBar));
    frame->RecalcLayout();
    Drain();
    CRect r;
    bar.GetItemRect(0, &r);
    // The click lands on the first item, so the check further down can show that the right button
    // does not press it.
    bar.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(r.left + 4, r.top + 4));
    bar.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(r.left + 4, r.top + 4));
    Drain();
    const std::vector<std::pair<UINT, std::string>> expected = {
        {20249, "&Main"}, {20246, "&Alternate"}, {20253, "&Zoom"},     {20248, "&Layers"},
        {20251, "&Text"}, {20247, "&Standard"},  {20252, "&Galleries"}};
    EXPECT_EQ(frame->items, expected);
    TBBUTTON b{};
    bar.SendMessage(TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&b));
    EXPECT_FALSE(b.fsState & TBSTATE_PRESSED);
    // The menu was closed without a choice, so no command may have reached the frame.
    EXPECT_TRUE(frame->commands.empty());
    // The frame deletes itself with its window, and the bar's window goes too before the bar
    // object leaves scope.
    frame->DestroyWindow();
}

} // namespace
