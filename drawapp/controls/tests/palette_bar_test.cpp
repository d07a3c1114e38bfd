// The palette bar on a real document's palettes: its geometry and hit test,
// scrolling, painting, the clicks it turns into colours, drags out and drops
// in, and the palette menu.
#include "controls/palette_bar.h"
#include "controls_env.h"

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/library.h"
#include "win/data_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ctltest;

// One call of the apply callback, flattened so the tests can compare it. A null colour sets none
// and leaves rgb at 0, which is what tells "no colour" from a real black. left is 1 for a left
// click and 0 for a right one.
struct Applied {
    bool none;
    COLORREF rgb;
    BOOL left;
};
// The service callbacks are plain functions with no context argument, so what they hear goes into
// globals. SetUp empties these lists before every test.
std::vector<Applied> g_applied;
std::vector<int> g_switched;

void recordApply(const COLORREF* colour, BOOL left)
{
    g_applied.push_back({colour == nullptr, colour ? *colour : 0, left});
}
void recordSwitch(int n)
{
    g_switched.push_back(n);
}
// Each pair is the palette number and the colour index the mixer was asked to open on.
std::vector<std::pair<int, int>> g_mixed;
void recordMixer(int palette, int colour)
{
    g_mixed.push_back({palette, colour});
}

// Style services that note the bar's registration and play a drag's end.
CControlStyleDrop* g_receiver = nullptr;
std::vector<std::pair<bool, COLORREF>> g_dragged;
// Runs inside fakeDragColor, that is, while the bar is still handling the mouse move that started
// the drag. A test puts its hover and drop here to play them in the middle of the drag.
std::function<void()> g_duringDrag;
void* fakeRegister(HWND, UINT mask, CControlStyleDrop* receiver)
{
    EXPECT_EQ(mask, 1u);
    // The receiver doubles as the registration token. fakeRevoke compares against it, so
    // g_receiver is non-null just as long as a bar is registered.
    g_receiver = receiver;
    return receiver;
}
void fakeRevoke(void* registration)
{
    if (registration == g_receiver) g_receiver = nullptr;
}
DWORD fakeDragColor(CColor* colour, const char*)
{
    // A null colour is the swatch being dragged; it is noted as true with rgb 0.
    g_dragged.push_back({colour == nullptr, colour ? COLORREF(colour->GetRGB(1)) : 0});
    if (g_duringDrag) g_duringDrag();
    return DROPEFFECT_COPY;
}
DWORD noFill(CFillValue*, int, const char*)
{
    return 0;
}

// A distinct colour for each index: green, 100 + i, differs for all the counts used here. Red
// passes 255 from index 26 on, where RGB keeps the low byte (260 becomes 4), so red alone would
// not identify a cell.
COLORREF grey(int i)
{
    return RGB(10 * i, 100 + i, 200 - 3 * i);
}

// QRgb and COLORREF hold red and blue in opposite order, so the channels are repacked before a
// painted pixel is compared with a GDI colour.
COLORREF pixel(const QImage& image, CPoint at)
{
    const QRgb c = image.pixel(at.x, at.y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

class PaletteBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model must exist before the document is made active and palettes are added. doc is a
        // second view of the same object; only document is released in TearDown.
        ASSERT_EQ(
            KmfCreateInstance(CLSID_CDocUnknown, nullptr, 1, IID_IMorDocument, reinterpret_cast<void**>(&document)),
            S_OK);
        const SIZE page{210000, 297000};
        ASSERT_EQ(document->CreateModel(1, FALSE, FALSE, &CLSID_UnitMillimeter, &page), S_OK);
        doc = KmfGetKWDocFromIUnknownNR(document);
        ASSERT_NE(doc, nullptr);
        SetActiveDocument(document);
        // Static, so that the table outlives SetUp and stays valid until TearDown takes it away
        // again. The third slot is left null.
        static const PaletteBarServices services{&recordApply, &recordSwitch, nullptr, &recordMixer};
        SetPaletteBarServices(&services);
        // The first member is the structure's own size. The two trailing services stay null.
        static const ControlStyleServices styles{
            sizeof(ControlStyleServices), fakeRegister, fakeRevoke, fakeDragColor, noFill, nullptr, nullptr};
        SetControlStyleServices(&styles);
        g_applied.clear();
        g_switched.clear();
        g_mixed.clear();
        g_dragged.clear();
        g_duringDrag = nullptr;
    }
    void TearDown() override
    {
        // The window goes while the style services are still installed, so that its revoke reaches
        // fakeRevoke and g_receiver does not point at a dead bar. The handle is tested because a
        // test may have destroyed the bar itself.
        if (bar.m_hWnd) bar.DestroyWindow();
        SetControlStyleServices(nullptr);
        SetPaletteBarServices(nullptr);
        SetActiveDocument(nullptr);
        document->Release();
        Drain();
    }
    // A palette of colours after the document's; its number.
    int addPalette(const std::vector<COLORREF>& colours, const char* name = "Test")
    {
        auto* p = new CKWPalette;
        p->Create(name, 0, 1);
        for (COLORREF c : colours) {
            CColor colour(c);
            p->AddColor(&colour);
        }
        EXPECT_TRUE(doc->InsertPalette(p, -1));
        // Inserting at -1 appends, so the new palette has the last number.
        return doc->GetNumPalettes() - 1;
    }
    int addGreys(int count)
    {
        std::vector<COLORREF> colours;
        for (int i = 0; i < count; ++i) colours.push_back(grey(i));
        return addPalette(colours);
    }
    std::vector<COLORREF> colours(int palette) const
    {
        std::vector<COLORREF> out;
        CKWPalette* p = doc->GetPalette(palette);
        // A number without a palette gives an empty list. The tests compare the whole list, so a
        // colour in the wrong place fails as surely as a missing one.
        for (unsigned i = 0; p && i < p->GetCount(); ++i) out.push_back(COLORREF(p->GetColor(LONG(i))->GetRGB(1)));
        return out;
    }
    // The bar with a client area width pixels wide.
    void make(int width)
    {
        ASSERT_TRUE(bar.Create(&parent, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_SIZE_FIXED));
        resize(width);
    }
    // The tests think in client pixels, but SetWindowPos takes the outer size. The frame is
    // measured as window minus client and added back: with a frame of 4 in all, a client width of
    // 200 asks for a window of 204.
    void resize(int width)
    {
        CRect window, client;
        bar.GetWindowRect(&window);
        bar.GetClientRect(&client);
        ::SetWindowPos(bar.m_hWnd, nullptr, 0, 0, width + window.Width() - client.Width(),
                       CPaletteBar::kHeight + window.Height() - client.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        Drain();
    }
    void send(UINT message, CPoint at, WPARAM keys = 0) { bar.SendMessage(message, keys, MAKELPARAM(at.x, at.y)); }
    // k counts positions on the strip, not palette indexes: once the bar is scrolled, position k
    // shows colour FirstVisible() + k. Position 0 starts at x 26 and each one is 12 pixels
    // further.
    static CPoint centre(int k) { return CPaletteBar::CellRect(k).CenterPoint(); }
    // The drop receiver is given screen points, as a real drag would, while the cells are known in
    // client points.
    CPoint screen(CPoint client)
    {
        ::ClientToScreen(bar.m_hWnd, &client);
        return client;
    }

    IMorDocument* document = nullptr;
    CKWDoc* doc = nullptr;
    // Declared before the bar, so it is destroyed after it and the bar's parent outlives the bar.
    Parent parent;
    CPaletteBar bar;
};

TEST_F(PaletteBarTest, VisibleCellsFollowTheWidthAndNarrowBarsHitNothing)
{
    const int p = addGreys(40);
    make(400);
    bar.SetPalette(p);
    // From 56 pixels on, the count is (width - 56) / 12 rounded down: 67 gives 0, 68 gives 1, 176
    // gives 10 and 400 gives 28. Narrower bars report -1, not 0, so callers must treat both as "no
    // cells".
    const struct {
        int width, visible;
    } cases[] = {{43, -1}, {55, -1}, {56, 0}, {67, 0}, {68, 1}, {79, 1}, {80, 2}, {176, 10}, {400, 28}};
    for (const auto& c : cases) {
        resize(c.width);
        EXPECT_EQ(bar.VisibleCells(), c.visible) << c.width;
        if (c.visible <= 0) {
            // Every x of the row is tried, so neither the swatch nor the place where cells would
            // start may answer with an index. Page and single steps must then leave the first
            // index at 0 although the palette has 40 colours.
            for (int x = 0; x < c.width; ++x) EXPECT_EQ(bar.HitTest(CPoint(x, 8)), -1) << c.width << " " << x;
            bar.Scroll(CPaletteBar::kScrollRightId, TRUE);
            bar.Scroll(CPaletteBar::kScrollRightId, FALSE);
            EXPECT_EQ(bar.FirstVisible(), 0) << c.width;
        }
    }
    // The buttons follow the strip's end.
    resize(176);
    // The top left of a button in the bar's client coordinates; GetWindowRect answers in screen
    // ones.
    const auto corner = [&](CWnd& button) {
        CRect r;
        button.GetWindowRect(&r);
        POINT p{r.left, r.top};
        ::ScreenToClient(bar.m_hWnd, &p);
        return CPoint(p.x, p.y);
    };
    // Ten cells from x 26 end with the shared border at 26 + 120 = 146, so the right button starts
    // one pixel later, at 147, and the options button 15 further on. The left button does not
    // depend on the width.
    EXPECT_EQ(corner(bar.ScrollRightButton()), CPoint(12 * 10 + 27, 2));
    EXPECT_EQ(corner(bar.OptionsButton()), CPoint(12 * 10 + 42, 2));
    EXPECT_EQ(corner(bar.ScrollLeftButton()), CPoint(1, 2));
}

TEST_F(PaletteBarTest, HitTestAtTheCellBorders)
{
    const int p = addGreys(20);
    make(176); // ten cells
    bar.SetPalette(p);
    // A cell owns its left border but not its right one: 37 is still cell 0 and 38 is already cell
    // 1. The last of ten ends at 145. Rows 2 to 14 count. The first index is added to the
    // position, so x 145 is colour 9 unscrolled, 12 from 3 and 19 from 10.
    const struct {
        int x, y, first, hit;
    } cases[] = {{25, 8, 0, -1},  {26, 8, 0, 0},   {37, 8, 0, 0},  {38, 8, 0, 1},    {145, 8, 0, 9},
                 {146, 8, 0, -1}, {30, 1, 0, -1},  {30, 2, 0, 0},  {30, 14, 0, 0},   {30, 15, 0, -1},
                 {26, 8, 3, 3},   {145, 8, 3, 12}, {20, 8, 3, -1}, {145, 8, 10, 19}, {146, 8, 10, -1}};
    // Single steps bring the strip to the wanted start. With 20 colours and ten cells it stops at
    // 10, so a case asking for more would keep the second loop running forever.
    for (const auto& c : cases) {
        while (bar.FirstVisible() > c.first) bar.Scroll(CPaletteBar::kScrollLeftId, FALSE);
        while (bar.FirstVisible() < c.first) bar.Scroll(CPaletteBar::kScrollRightId, FALSE);
        ASSERT_EQ(bar.FirstVisible(), c.first);
        EXPECT_EQ(bar.HitTest(CPoint(c.x, c.y)), c.hit) << c.x << "," << c.y << " from " << c.first;
    }
    // A palette shorter than the strip: nothing beyond its last colour.
    bar.SetPalette(addGreys(4));
    EXPECT_EQ(bar.HitTest(centre(3)), 3);
    // Position 4 is on the strip, but the palette's last index is 3.
    EXPECT_EQ(bar.HitTest(centre(4)), -1);
}

TEST_F(PaletteBarTest, ScrollingMovesTheStripAndStopsAtBothEnds)
{
    const int p = addGreys(20);
    make(164); // nine cells, a page of five
    bar.SetPalette(p);
    ASSERT_EQ(bar.VisibleCells(), 9);
    // The strip covers x 26 to 135, nine cells of 12 and the closing border. Only the part a move
    // uncovers is repainted: from 7 to 2, five cells at the left, 26 to 86; from 8 to 11, three at
    // the right, 99 to 135. A page is cut short at the ends, since 20 colours in nine cells allow
    // no first index above 11.
    const struct {
        int from;
        UINT button;
        BOOL page;
        int first;
        int uncoveredLeft, uncoveredRight; // the strip part left to repaint, 0 0 for none
    } cases[] = {
        {2, CPaletteBar::kScrollLeftId, TRUE, 0, 26, 50},       {7, CPaletteBar::kScrollLeftId, TRUE, 2, 26, 86},
        {3, CPaletteBar::kScrollLeftId, FALSE, 2, 26, 38},      {0, CPaletteBar::kScrollLeftId, TRUE, 0, 0, 0},
        {0, CPaletteBar::kScrollRightId, TRUE, 5, 75, 135},     {8, CPaletteBar::kScrollRightId, TRUE, 11, 99, 135},
        {10, CPaletteBar::kScrollRightId, FALSE, 11, 123, 135}, {11, CPaletteBar::kScrollRightId, TRUE, 11, 0, 0},
    };
    // As the loops step one colour at a time, from must lie between 0 and 11 or they never end.
    for (const auto& c : cases) {
        while (bar.FirstVisible() > c.from) bar.Scroll(CPaletteBar::kScrollLeftId, FALSE);
        while (bar.FirstVisible() < c.from) bar.Scroll(CPaletteBar::kScrollRightId, FALSE);
        ASSERT_EQ(bar.FirstVisible(), c.from);
        // The loops above leave uncovered parts of their own. They have to be painted now, or they
        // would be joined to the rectangle read after the step.
        Drain();
        // The step the buttons send is the same as a direct call.
        bar.SendMessage(WM_REPEATBUTTON_STEP, c.button, c.page ? 1 : 0);
        EXPECT_EQ(bar.FirstVisible(), c.first) << c.from;
        CRect update;
        // FALSE asks for the rectangle without erasing the background. It has to be read before
        // the Drain below, which paints the strip and so empties it.
        const BOOL dirty = ::GetUpdateRect(bar.m_hWnd, &update, FALSE);
        if (c.uncoveredRight == 0) {
            EXPECT_FALSE(dirty) << c.from;
        } else {
            EXPECT_EQ(update, CRect(c.uncoveredLeft, 2, c.uncoveredRight, 15)) << c.from;
        }
        Drain();
        // What shows is the palette from the new first index.
        const QImage shown = Grab(bar.m_hWnd);
        EXPECT_EQ(pixel(shown, centre(0)), grey(c.first)) << c.from;
    }
    // Showing the same palette keeps the scroll position, another resets it.
    bar.SetPalette(p);
    EXPECT_EQ(bar.FirstVisible(), 11);
    // With 30 colours a first index of 11 would still be valid, so the 0 shows a real reset and
    // not a limit being applied.
    bar.SetPalette(addGreys(30));
    EXPECT_EQ(bar.FirstVisible(), 0);
}

TEST_F(PaletteBarTest, PaintsTheSwatchTheCellsAndButtonFaceBeyond)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    make(400);
    // Without a palette: button face only, no buttons.
    QImage empty = Grab(bar.m_hWnd);
    Save(empty, "palette_bar_empty", 2);
    EXPECT_EQ(pixel(empty, CPaletteBar::SwatchRect().CenterPoint()), face);
    EXPECT_EQ(pixel(empty, centre(0)), face);
    EXPECT_FALSE(bar.ScrollLeftButton().IsWindowVisible());
    EXPECT_FALSE(bar.OptionsButton().IsWindowVisible());

    const int full = addGreys(40);
    bar.SetPalette(full);
    QImage shown = Grab(bar.m_hWnd);
    Save(shown, "palette_bar_full", 2);
    EXPECT_TRUE(bar.ScrollLeftButton().IsWindowVisible());
    EXPECT_TRUE(bar.ScrollRightButton().IsWindowVisible());
    EXPECT_TRUE(bar.OptionsButton().IsWindowVisible());
    // The swatch: white, black outline and diagonals.
    EXPECT_EQ(pixel(shown, CPoint(16, 10)), RGB(255, 255, 255));
    EXPECT_EQ(pixel(shown, CPoint(14, 8)), RGB(0, 0, 0));
    EXPECT_EQ(pixel(shown, CPoint(20, 8)), RGB(0, 0, 0));
    // Both the middle and the left border of every cell are checked, so a strip shifted by a few
    // pixels fails even where the colours are in the right order.
    for (int k = 0; k < bar.VisibleCells(); ++k) {
        EXPECT_EQ(pixel(shown, centre(k)), grey(k)) << k;
        EXPECT_EQ(pixel(shown, CPoint(26 + 12 * k, 8)), RGB(0, 0, 0)) << k; // shared border
    }

    const int few = addGreys(3);
    bar.SetPalette(few);
    QImage shortBar = Grab(bar.m_hWnd);
    Save(shortBar, "palette_bar_short", 2);
    EXPECT_EQ(pixel(shortBar, centre(2)), grey(2));
    EXPECT_EQ(pixel(shortBar, CPoint(26 + 36, 8)), RGB(0, 0, 0)); // the last cell's right edge
    // The width has room for 28 cells and the palette fills three; the rest must be bare face,
    // without outlines left from the longer palette shown before.
    for (int k = 3; k < bar.VisibleCells(); ++k) EXPECT_EQ(pixel(shortBar, centre(k)), face) << k;
    // All three colours are already in view, so even a page step has nowhere to go.
    bar.Scroll(CPaletteBar::kScrollRightId, TRUE);
    EXPECT_EQ(bar.FirstVisible(), 0);

    bar.Clear();
    EXPECT_EQ(bar.Palette(), nullptr);
    EXPECT_EQ(bar.ColorCount(), 0);
    EXPECT_EQ(pixel(Grab(bar.m_hWnd), centre(0)), face);
    EXPECT_FALSE(bar.ScrollRightButton().IsWindowVisible());
}

TEST_F(PaletteBarTest, ClicksApplyTheCellsColourOrNone)
{
    make(200);
    bar.SetPalette(addGreys(8));
    // Each case is a press and a release and the calls expected from them, in order. At a width of
    // 200 the strip has twelve cells, so the last case, position 9, is on the strip but past the
    // eight colours.
    const struct {
        UINT down, up;
        CPoint press, release;
        std::vector<Applied> applied;
    } cases[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, centre(2), centre(2), {{false, grey(2), 1}}},
        {WM_LBUTTONDOWN,
         WM_LBUTTONUP,
         CPaletteBar::SwatchRect().CenterPoint(),
         CPaletteBar::SwatchRect().CenterPoint(),
         {{true, 0, 1}}},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, centre(5), centre(5), {{false, grey(5), 0}}},
        {WM_RBUTTONDOWN,
         WM_RBUTTONUP,
         CPaletteBar::SwatchRect().CenterPoint(),
         CPaletteBar::SwatchRect().CenterPoint(),
         {{true, 0, 0}}},
        // The swatch's and the first cell's shared border gives both.
        {WM_RBUTTONDOWN, WM_RBUTTONUP, CPoint(26, 8), CPoint(26, 8), {{true, 0, 0}, {false, grey(0), 0}}},
        // A release with no press on the bar applies nothing with the left button.
        {WM_MOUSEMOVE, WM_LBUTTONUP, centre(1), centre(1), {}},
        // Beyond the palette's colours.
        {WM_LBUTTONDOWN, WM_LBUTTONUP, centre(9), centre(9), {}},
    };
    for (const auto& c : cases) {
        g_applied.clear();
        send(c.down, c.press);
        send(c.up, c.release);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(g_applied.size(), c.applied.size()) << c.press.x;
        for (size_t i = 0; i < c.applied.size(); ++i) {
            EXPECT_EQ(g_applied[i].none, c.applied[i].none) << c.press.x;
            EXPECT_EQ(g_applied[i].rgb, c.applied[i].rgb) << c.press.x;
            EXPECT_EQ(g_applied[i].left, c.applied[i].left) << c.press.x;
        }
        // Whatever was clicked, the bar must not keep the mouse after the release.
        EXPECT_EQ(::GetCapture(), nullptr);
    }
    // A press and release on the same point must not count as a drag.
    EXPECT_TRUE(g_dragged.empty());
}

TEST_F(PaletteBarTest, LeavingThePressedCellDragsItsColourInsteadOfApplyingIt)
{
    const int p = addPalette({RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0), RGB(5, 0, 0)});
    // ShowActivePalette takes its palette from the document, so the active one is set first.
    doc->SetActivePalette(p);
    make(200);
    bar.ShowActivePalette();
    ASSERT_EQ(bar.PaletteIndex(), p);
    ASSERT_NE(g_receiver, nullptr);
    // Moving within the pressed cell starts nothing.
    send(WM_LBUTTONDOWN, centre(1));
    send(WM_MOUSEMOVE, centre(1) + CPoint(2, 1), MK_LBUTTON);
    EXPECT_TRUE(g_dragged.empty());
    // The drag ends on cell 3 of the bar: the colour moves there.
    g_duringDrag = [&] {
        EXPECT_EQ(g_receiver->OnDragOver(screen(centre(3)), DROPEFFECT_COPY), DWORD(DROPEFFECT_COPY));
        EXPECT_EQ(bar.DropHighlight(), 3);
        g_receiver->OnDropColorAt(CColor(RGB(2, 0, 0)), FALSE, screen(centre(3)));
    };
    // Cell 2 is outside the pressed cell 1, which starts the drag with the colour of the pressed
    // cell, not of the one under the pointer.
    send(WM_MOUSEMOVE, centre(2), MK_LBUTTON);
    ASSERT_EQ(g_dragged.size(), 1u);
    EXPECT_EQ(g_dragged[0].second, RGB(2, 0, 0));
    EXPECT_EQ(bar.DropHighlight(), -1);
    // The button comes up after the drag; the press was used up by it, so nothing may be applied.
    send(WM_LBUTTONUP, centre(2));
    EXPECT_TRUE(g_applied.empty());
    // The colour is taken out before it is put in: 1 2 3 4 5 without the 2 is 1 3 4 5, and
    // inserting at index 3 gives 1 3 4 2 5. It ends up at the very cell it was dropped on.
    EXPECT_EQ(colours(p),
              (std::vector<COLORREF>{RGB(1, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0), RGB(2, 0, 0), RGB(5, 0, 0)}));
    EXPECT_EQ(bar.ColorCount(), 5);

    // The swatch dragged out is no colour, and dropping it changes nothing.
    g_dragged.clear();
    // TRUE marks the drop as "no colour"; the CColor passed with it is only a filler.
    g_duringDrag = [&] { g_receiver->OnDropColorAt(CColor(), TRUE, screen(centre(0))); };
    send(WM_LBUTTONDOWN, CPaletteBar::SwatchRect().CenterPoint());
    send(WM_MOUSEMOVE, centre(4), MK_LBUTTON);
    ASSERT_EQ(g_dragged.size(), 1u);
    EXPECT_TRUE(g_dragged[0].first);
    EXPECT_EQ(colours(p).size(), 5u);

    // A colour from elsewhere goes before the cell it is dropped on.
    g_duringDrag = nullptr;
    // No drag of the bar's own is running now, so the same call inserts. The colours from cell 1
    // on shift right and the count grows from 5 to 6.
    g_receiver->OnDropColorAt(CColor(RGB(9, 9, 9)), FALSE, screen(centre(1)));
    EXPECT_EQ(colours(p), (std::vector<COLORREF>{RGB(1, 0, 0), RGB(9, 9, 9), RGB(3, 0, 0), RGB(4, 0, 0), RGB(2, 0, 0),
                                                 RGB(5, 0, 0)}));
    EXPECT_EQ(bar.ColorCount(), 6);
}

TEST_F(PaletteBarTest, TheDragOverAnswerAndItsHighlight)
{
    make(200);
    bar.SetPalette(addGreys(4));
    Drain(); // painted before the highlights are drawn over it
    ASSERT_NE(g_receiver, nullptr);
    // The cases run in this order on one bar. A refused place, beyond the four colours or on the
    // swatch, must also clear the highlight the case before it left.
    const struct {
        CPoint at;
        DWORD effect;
        int highlight;
    } cases[] = {{centre(1), DROPEFFECT_COPY, 1},
                 {centre(3), DROPEFFECT_COPY, 3},
                 {centre(5), DROPEFFECT_NONE, -1},
                 {CPaletteBar::SwatchRect().CenterPoint(), DROPEFFECT_NONE, -1},
                 {centre(0), DROPEFFECT_COPY, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(g_receiver->OnDragOver(screen(c.at), DROPEFFECT_COPY), c.effect) << c.at.x;
        EXPECT_EQ(bar.DropHighlight(), c.highlight) << c.at.x;
    }
    // The highlight is two inverted frames; moving it away restores the cell.
    const CRect cell = CPaletteBar::CellRect(1);
    const COLORREF inner = grey(1);
    g_receiver->OnDragOver(screen(cell.CenterPoint()), DROPEFFECT_COPY);
    QImage lit = Grab(bar.m_hWnd);
    // Inverting the black outline gives white. One pixel further in, the cell's colour (10, 101,
    // 197) becomes (245, 154, 58), and the middle keeps its colour.
    EXPECT_EQ(pixel(lit, cell.TopLeft()), RGB(255, 255, 255));
    EXPECT_EQ(pixel(lit, cell.TopLeft() + CPoint(1, 1)),
              RGB(255 - GetRValue(inner), 255 - GetGValue(inner), 255 - GetBValue(inner)));
    EXPECT_EQ(pixel(lit, cell.CenterPoint()), inner);
    g_receiver->OnDragOver(screen(centre(3)), DROPEFFECT_COPY);
    QImage moved = Grab(bar.m_hWnd);
    // Cell 1 must look untouched once the highlight has gone on to cell 3: black outline, own
    // colour inside.
    EXPECT_EQ(pixel(moved, cell.TopLeft()), RGB(0, 0, 0));
    EXPECT_EQ(pixel(moved, cell.TopLeft() + CPoint(1, 1)), inner);
    g_receiver->OnDragLeave();
    EXPECT_EQ(bar.DropHighlight(), -1);
    EXPECT_EQ(pixel(Grab(bar.m_hWnd), CPaletteBar::CellRect(3).TopLeft()), RGB(0, 0, 0));
    // A destroyed bar takes no more drops.
    bar.DestroyWindow();
    // fakeRevoke sets this to null, and only when it is given the token that fakeRegister
    // returned.
    EXPECT_EQ(g_receiver, nullptr);
}

TEST_F(PaletteBarTest, TheMenuListsEveryPaletteAndOffersTheFirstHundred)
{
    // Tops the document up to 103 palettes, three more than the menu acts on, whatever number it
    // started with.
    for (int i = doc->GetNumPalettes(); i < 103; ++i) addGreys(1);
    doc->GetPalette(2)->SetName("Sky");
    make(200);
    bar.SetPalette(2);
    // The caller owns the menu and destroys it.
    HMENU menu = bar.CreatePaletteMenu();
    ASSERT_NE(menu, nullptr);
    // The colours item, a separator, then one item per palette.
    ASSERT_EQ(::GetMenuItemCount(menu), 2 + 103);
    EXPECT_EQ(::GetMenuItemID(menu, 0), CPaletteBar::kColorsCommand);
    EXPECT_EQ(::GetMenuDefaultItem(menu, FALSE, 0), CPaletteBar::kColorsCommand);
    MENUITEMINFOA separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    ::GetMenuItemInfoA(menu, 1, TRUE, &separator);
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
    char text[64] = {};
    ::GetMenuStringA(menu, 1324 + 2, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Sky");
    // An item's command is 1324 plus the palette number, so 1326 is palette 2, the one shown, and
    // must be the only one checked.
    for (UINT id = 1324; id < 1324 + 103; ++id) {
        MENUITEMINFOA item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STATE | MIIM_FTYPE;
        ASSERT_TRUE(::GetMenuItemInfoA(menu, id, FALSE, &item)) << id;
        EXPECT_EQ((item.fState & MFS_CHECKED) != 0, id == 1326) << id;
        if (id == 1326) EXPECT_TRUE(item.fType & MFT_RADIOCHECK);
    }
    // 1324 and 1423 are palettes 0 and 99. 1424 and 1426 are listed as palettes 100 and 102, but
    // their commands must not switch.
    for (UINT id : {1324u, 1423u, 1424u, 1426u}) bar.SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(g_switched, (std::vector<int>{0, 99}));
    // "&Colors..." and a double click on a cell open the mixer on the shown
    // palette; without a mixer the item is greyed.
    EXPECT_EQ(::GetMenuState(menu, CPaletteBar::kColorsCommand, MF_BYCOMMAND) & MF_GRAYED, 0u);
    ::DestroyMenu(menu);
    bar.SendMessage(WM_COMMAND, CPaletteBar::kColorsCommand, 0);
    bar.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(centre(0).x, centre(0).y));
    bar.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(CPaletteBar::SwatchRect().CenterPoint().x, 8));
    // Two entries for three messages: the menu command and the double click on cell 0 both ask for
    // palette 2, colour 0, and the double click on the swatch asks for nothing.
    EXPECT_EQ(g_mixed, (std::vector<std::pair<int, int>>{{2, 0}, {2, 0}}));
    static const PaletteBarServices noMixer{&recordApply, &recordSwitch, nullptr, nullptr};
    SetPaletteBarServices(&noMixer);
    menu = bar.CreatePaletteMenu();
    EXPECT_NE(::GetMenuState(menu, CPaletteBar::kColorsCommand, MF_BYCOMMAND) & MF_GRAYED, 0u);
    ::DestroyMenu(menu);
    // Without a document there is no menu.
    SetActiveDocument(nullptr);
    EXPECT_EQ(bar.CreatePaletteMenu(), nullptr);
}

} // namespace
