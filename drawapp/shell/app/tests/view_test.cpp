// The drawing view and its canvas as a person drives them: the status panes
// under the mouse, a select-tool drag, closing a changed drawing, Window >
// Split, pictures dropped on the canvas and the scrolling of a drag resting
// at its edge, the right button's menu, Enter in a bar field, the active
// document while views change, and a large drawing's open with its progress.
#include "drawing_env.h"

#include "controls/color_button.h"
#include "controls/control_messages.h"
#include "every_kind_page.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/render/page.h"
#include "kmf/runtime/library.h"
#include "win/sync.h"
#include "win/time.h"
#include "win/gdi_testing.h"

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace kdrawtest;

namespace {

// The document must have at least one view, since front() on an empty list is undefined. The
// result is null if that view is of another class.
CExeView* firstView(CDocument* doc)
{
    return dynamic_cast<CExeView*>(doc->GetViews().front());
}

// Where a point of the page shows on the view's canvas.
POINT onCanvas(CExeView* view, POINT pagePoint)
{
    // The mapper works in document coordinates while the tests think in page coordinates, so the
    // page's corner is added first. With a page starting at x = 5000, page point 40000 is mapped
    // as 45000.
    const RECT page = pageRect(view->GetDocument());
    POINT p{};
    IMorMapper* mapper = nullptr;
    // Without a mapper the result is the point (0, 0); nothing reports the failure to the caller.
    if (view->CoreView()->GetDefaultMapper(&mapper) != S_OK || !mapper) return p;
    const POINT d{page.left + pagePoint.x, page.top + pagePoint.y};
    mapper->MapPoints(&d, &p, 1, nullptr, nullptr, 0);
    mapper->Release();
    return p;
}

// A page point from a canvas point.
POINT onPage(CExeView* view, POINT canvasPoint)
{
    const RECT page = pageRect(view->GetDocument());
    POINT d{};
    IMorMapper* mapper = nullptr;
    if (view->CoreView()->GetDefaultMapper(&mapper) != S_OK || !mapper) return d;
    // MAPF_INVERSE runs the mapping from canvas pixels back to the document. The page's corner is
    // then subtracted, which makes this the reverse of onCanvas, up to the rounding to whole
    // pixels.
    mapper->MapPoints(&canvasPoint, &d, 1, nullptr, nullptr, MAPF_INVERSE);
    mapper->Release();
    return POINT{d.x - page.left, d.y - page.top};
}

// The point is in canvas client pixels. Draining after each message lets its posted follow-up work
// run before the next one, so a sequence of calls behaves like separate mouse events.
void mouse(CExeView* view, UINT message, WPARAM flags, POINT at)
{
    view->Canvas().SendMessage(message, flags, MAKELPARAM(at.x, at.y));
    drain();
}

// The drawing shown at its first pixels, settled.
CExeDoc* shownDrawing()
{
    CExeDoc* doc = newDrawing();
    if (doc) {
        // Tests map points and read pixels right after this call, so the core view finishes its
        // drawing and the message loop runs for a while before the document is handed out. A
        // failed creation returns null, which callers have to check.
        firstView(doc)->CoreView()->Synchronize();
        pumpFor(100);
    }
    return doc;
}

} // namespace

TEST(View, StatusPanesFollowTheMouseOverTheCanvas)
{
    frame();
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = firstView(doc);
    const std::string placeholder = "x: ---.-- y: ---.--";
    std::vector<std::string> seen;
    for (POINT p : {POINT{60, 50}, POINT{260, 190}}) {
        mouse(view, WM_MOUSEMOVE, 0, p);
        seen.push_back(frame().PaneText(1).str());
        // Leaving the placeholder is not enough, since a pane stuck on its first position would
        // pass as well; the two texts are therefore compared with each other after the loop.
        EXPECT_NE(seen.back(), placeholder);
        EXPECT_FALSE(seen.back().empty());
    }
    EXPECT_NE(seen[0], seen[1]) << "the position pane follows the pointer";
    screenshot(frame().m_hWnd, "view-status-panes");
    closeDocument(doc);
}

TEST(View, ASelectToolDragMovesAnObjectAndMarksTheDrawingModified)
{
    frame();
    const std::string path = freshFolder("select-drag") + "/one.kmf";
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{20000, 20000, 60000, 50000}});
    // Adding objects marks the drawing as modified. Saving clears that mark, so when IsModified is
    // true at the end, it comes from the drag.
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    ASSERT_FALSE(doc->IsModified());
    const RECT before = shapeOf(doc).bounds;
    CExeView* view = firstView(doc);
    view->CoreView()->Synchronize();
    pumpFor(100);
    // This is the centre of the rectangle, which runs from 20000 to 60000 across and from 20000 to
    // 50000 down, so the press lands inside the object and away from its edges.
    const POINT from = onCanvas(view, {40000, 35000});
    const POINT to{from.x + 60, from.y + 40};
    mouse(view, WM_MOUSEMOVE, 0, from);
    mouse(view, WM_LBUTTONDOWN, MK_LBUTTON, from);
    // The drag passes through a point halfway, 30 pixels right and 20 down of the press, before it
    // reaches its end, so the tool sees movement while the button is held and not just a jump.
    mouse(view, WM_MOUSEMOVE, MK_LBUTTON, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    mouse(view, WM_MOUSEMOVE, MK_LBUTTON, to);
    mouse(view, WM_LBUTTONUP, 0, to);
    pumpFor(200);
    const RECT after = shapeOf(doc).bounds;
    // The expected shift is measured by mapping both canvas points back to the page, because how
    // far 60 pixels reach in page units depends on the zoom.
    const POINT moved = onPage(view, to), start = onPage(view, from);
    EXPECT_NEAR(after.left - before.left, moved.x - start.x, 600);
    EXPECT_NEAR(after.top - before.top, moved.y - start.y, 600);
    // The comparison above allows 600 units either way. This lower bound makes sure that the
    // object really travelled, so two tiny values can't agree by accident.
    EXPECT_GT(after.left - before.left, 1000);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << "moved, not resized";
    EXPECT_TRUE(doc->IsModified()) << "the core's callback marks the moved drawing modified";
    screenshot(frame().m_hWnd, "view-select-drag");
    closeDocument(doc);
}

namespace {

// A colour button's parent, keeping what the button tells it.
class ButtonParent : public CStatic {
public:
    std::vector<LPARAM> changes;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // The message is recorded and then still handed to the base class, so the button's parent
        // behaves as usual. The stored lParam is compared with the button's control id in the test
        // below.
        if (message == WM_COLORBUTTON_CHANGED) changes.push_back(lParam);
        return CStatic::OnWndMsg(message, wParam, lParam, pResult);
    }
};

} // namespace

TEST(View, AColourButtonsSplitPartStartsTheEyedropperAndThePickComesBackToIt)
{
    frame();
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    const COLORREF red = RGB(220, 40, 40);
    addRectangles(doc, {{20000, 20000, 60000, 50000}}, red);
    CExeView* view = firstView(doc);
    // The rectangle came in behind the view's back: it draws the drawing again.
    view->CoreView()->DrawDocument(nullptr);
    view->CoreView()->Synchronize();
    pumpFor(100);
    ButtonParent parent;
    ASSERT_TRUE(parent.Create("", WS_CHILD | WS_VISIBLE, CRect(300, 2, 400, 30), frame().Toolbar(kdraw::kBarText)));
    CColorButton button;
    // The split part belongs to the drop-down style. In a button 60 pixels wide, the click at x =
    // 56 falls on that part near the right edge and not on the button's face.
    button.m_bDropDown = TRUE;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 60, 24), &parent, 4242));
    // The button starts blue so that the red it shows later can only have come from the pick.
    button.SetColor(CColor(RGB(0, 0, 255)), FALSE);
    drain();
    // A click on the split part starts the main tool's eyedropper for the button.
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(56, 12));
    button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(56, 12));
    drain();
    // The document's item handler remembers the button's window as the target; this is the link by
    // which a later pick finds its way back to the button.
    EXPECT_EQ(LONG_PTR(doc->ItemHandler().m_styleTargetWindow), LONG_PTR(button.m_hWnd));
    EXPECT_TRUE(parent.changes.empty()) << "the split part is not a click";
    // Starting at -1 shows that the query really wrote the 0 checked below.
    LONG kind = -1;
    const int row = [&] {
        int r = -1;
        doc->m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &r);
        return r;
    }();
    doc->m_pUIManager->QueryItem(row, 131, reinterpret_cast<LONG_PTR>(&kind));
    EXPECT_EQ(kind, 0) << "a colour for a window";
    // The running eyedropper takes the click on the rectangle and sends what
    // the screen DC reads there (the canvas window's surface); the colour of
    // the rectangle is then sent as the eyedropper sends it.
    const POINT at = onCanvas(view, {40000, 35000});
    mouse(view, WM_MOUSEMOVE, 0, at);
    mouse(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    mouse(view, WM_LBUTTONUP, 0, at);
    pumpFor(100);
    EXPECT_LE(parent.changes.size(), 1u) << "one pick at most";
    // How many picks the click produced depends on what the screen DC gives, so zero or one is
    // accepted. The list is copied here as the base for checking the colour sent next.
    const std::vector<LPARAM> picks = parent.changes;
    doc->m_pUIManager->ExecuteItem(row, 133, LONG_PTR(red), 0);
    drain();
    CColor picked = button.GetColor();
    EXPECT_EQ(picked.GetRGB(1), DWORD(red));
    // The expected list is the earlier picks plus one 4242, the button's control id. If the click
    // gave one pick, the parent must hold two entries now; if it gave none, exactly one.
    std::vector<LPARAM> expected = picks;
    expected.push_back(4242);
    EXPECT_EQ(parent.changes, expected);
    screenshot(parent.m_hWnd, "view-eyedropper-button");
    // The child goes before its parent, and both go before the drawing closes. Destroying the
    // parent first would take the button's window with it.
    button.DestroyWindow();
    parent.DestroyWindow();
    closeDocument(doc);
}

// A ruler's double click asks the view for Document Properties on the
// Guidelines page: the sheet opens there on the view's drawing.
TEST(View, DocumentPropertiesOpenOnTheGuidelinesPage)
{
    frame();
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = firstView(doc);
    // Two strings separate two failures: an empty caption means the sheet never appeared, while an
    // empty pageCaption means it opened on some other page.
    std::string caption, pageCaption;
    whenDialogShows("Document Properties", [&](HWND sheet) {
        caption = "Document Properties";
        // The shown page: the visible child dialog that holds the guideline lists.
        for (HWND child = ::GetWindow(sheet, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            if (::IsWindowVisible(child) && ::GetDlgItem(child, 1505)) pageCaption = "Guidelines";
        ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    // The callback is registered before this call because the sheet is handled while it is up: the
    // callback looks at it and posts Cancel, and the strings are checked once the call has
    // returned.
    view->BarsShowDocumentProperties(3);
    EXPECT_EQ(caption, "Document Properties");
    EXPECT_EQ(pageCaption, "Guidelines");
    closeDocument(doc);
}

TEST(View, ClosingAChangedDrawingAsksAndCancelKeepsItOpen)
{
    frame();
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    ASSERT_TRUE(doc->IsModified());
    CChildFrame* child = frameOf(doc);
    // The number of open drawings is the measure here: Cancel must leave it as it is, and No must
    // lower it by one.
    const size_t open = docTemplate().GetDocuments().size();
    {
        // The Messages object answers the question and keeps its text for as long as it lives.
        // Each block has its own, so the Cancel of this block can't answer the second close.
        Messages cancel(IDCANCEL);
        child->SendMessage(WM_CLOSE, 0, 0);
        drain();
        ASSERT_EQ(cancel.texts.size(), 1u) << "asked once";
        EXPECT_NE(cancel.texts.front().find(doc->GetTitle().str()), std::string::npos) << cancel.texts.front();
    }
    EXPECT_EQ(docTemplate().GetDocuments().size(), open);
    EXPECT_TRUE(doc->IsModified());
    {
        // The same drawing is asked about again, which shows that cancelling left it modified and
        // ready to be closed.
        Messages no(IDNO);
        child->SendMessage(WM_CLOSE, 0, 0);
        drain();
        EXPECT_EQ(no.texts.size(), 1u);
    }
    // The drawing is gone at this point, so doc must not be used any more, and the test ends
    // without closeDocument.
    EXPECT_EQ(docTemplate().GetDocuments().size(), open - 1) << "No closes without saving";
}

TEST(View, WindowSplitTracksFromTheMiddleAndEnterSplitsInFour)
{
    frame();
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    CExeSplitterWnd& splitter = frameOf(doc)->Splitter();
    frame().SendMessage(WM_COMMAND, ID_WINDOW_SPLIT, 0);
    drain();
    // The command only starts the tracking; nothing is split until a key or click ends it. Return
    // accepts the tracker where it stands and gives two rows and two columns, so four views on one
    // document.
    ASSERT_TRUE(splitter.IsTracking());
    splitter.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    drain();
    EXPECT_FALSE(splitter.IsTracking());
    EXPECT_EQ(splitter.GetRowCount(), 2);
    EXPECT_EQ(splitter.GetColumnCount(), 2);
    EXPECT_EQ(doc->GetViews().size(), 4u);
    // Escape during a second tracking changes nothing.
    frame().SendMessage(WM_COMMAND, ID_WINDOW_SPLIT, 0);
    drain();
    splitter.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    drain();
    EXPECT_EQ(doc->GetViews().size(), 4u);
    pumpFor(200);
    screenshot(frame().m_hWnd, "view-window-split");
    closeDocument(doc);
}

TEST(View, APictureDroppedOnTheCanvasIsImportedAtTheDropPoint)
{
    frame();
    const std::string picture = freshFolder("drop-picture") + "/dot.png";
    // One flat colour makes the later check exact: the pixel in the middle of the imported picture
    // must have this very value.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = firstView(doc);
    CCanvasDropTarget& target = view->Canvas().DropTarget();
    // The data object is owned here. Attach is told FALSE, so COleDataObject does not release it,
    // and since made is declared first it outlives data, which is destroyed before it.
    std::unique_ptr<oletest::MadeData> made(droppedNames({picture}));
    COleDataObject data;
    data.Attach(made.get(), FALSE);
    const CPoint at(220, 160);
    // The calls follow the order of a real OLE drag: enter, over, drop. The effect returned on
    // entering already says whether the files are accepted, so a refusal ends the test here.
    ASSERT_EQ(target.OnDragEnter(&view->Canvas(), &data, 0, at), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(target.OnDragOver(&view->Canvas(), &data, 0, at), DWORD(DROPEFFECT_COPY));
    EXPECT_TRUE(target.OnDrop(&view->Canvas(), &data, DROPEFFECT_COPY, at));
    pumpFor(200);
    const Shape s = shapeOf(doc);
    ASSERT_EQ(s.objects, 1);
    const RECT page = pageRect(doc);
    const POINT dropped = onPage(view, POINT{at.x, at.y});
    // shapeOf gives document coordinates while onPage gives page coordinates. The bounds are
    // shifted by the page's corner so that both can be compared.
    RECT bounds = s.bounds;
    ::OffsetRect(&bounds, -page.left, -page.top);
    // The picture lies at the drop point (its corner or its centre there).
    EXPECT_TRUE(::PtInRect(&bounds, dropped) ||
                (std::abs(bounds.left - dropped.x) < 600 && std::abs(bounds.top - dropped.y) < 600))
        << bounds.left << "," << bounds.top << " " << bounds.right << "," << bounds.bottom << " drop " << dropped.x
        << "," << dropped.y;
    // The middle of the picture is checked on the canvas as well, so the picture has to be drawn
    // and not just added to the document.
    EXPECT_EQ(canvasPixel(view, POINT{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2}),
              QColor(200, 30, 30));
    screenshot(frame().m_hWnd, "view-picture-dropped");
    closeDocument(doc);
}

TEST(View, ADragRestingAtTheCanvasEdgeScrollsAfterFiveIntervals)
{
    frame();
    const std::string picture = freshFolder("drop-edge") + "/dot.png";
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(picture)));
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = firstView(doc);
    view->CoreView()->Zoom(6, nullptr); // zoomed in: room to scroll every way
    view->CoreView()->Synchronize();
    drain();
    CCanvasDropTarget& target = view->Canvas().DropTarget();
    std::unique_ptr<oletest::MadeData> made(droppedNames({picture}));
    COleDataObject data;
    data.Attach(made.get(), FALSE);
    RECT client{};
    view->Canvas().GetClientRect(&client);
    // The edge point is 10 pixels from the left side and halfway down, so only the left band is
    // touched and the page should move sideways only.
    const CPoint edge(10, client.bottom / 2), middle(client.right / 2, client.bottom / 2);
    ASSERT_EQ(target.OnDragEnter(&view->Canvas(), &data, 0, edge), DWORD(DROPEFFECT_COPY));
    // A fixed page point serves as the probe: scrolling changes where it falls on the canvas, so a
    // change of its x shows that the view has moved.
    const POINT origin{50000, 50000};
    auto shownAt = [&] {
        view->CoreView()->Synchronize();
        drain();
        return onCanvas(view, origin).x;
    };
    const LONG start = shownAt();
    // Five counted intervals pass without scrolling; each later one scrolls a step left.
    int scrolledAt = -1;
    // Every pass reports a drag over the edge and then sleeps a little longer than one interval,
    // so each pass after the first can count one. The position is compared until it first changes,
    // and scrolledAt keeps that pass. Pass 0 enters the band, passes 1 to 5 count, and pass 5
    // scrolls; eight passes leave room to notice a late start.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(target.OnDragOver(&view->Canvas(), &data, 0, edge), DWORD(DROPEFFECT_SCROLL | DROPEFFECT_COPY));
        if (scrolledAt < 0 && shownAt() != start) scrolledAt = i;
        ::Sleep(CCanvasDropTarget::kEdgeInterval + 15);
    }
    EXPECT_EQ(scrolledAt, 5) << "the first call enters the band; the fifth counted interval scrolls";
    EXPECT_GT(shownAt(), start) << "scrolling left shows the page further right";
    // The middle stops at once; a return to the band waits again.
    EXPECT_EQ(target.OnDragOver(&view->Canvas(), &data, 0, middle), DWORD(DROPEFFECT_COPY));
    // This position is the new reference: the view has already scrolled, so comparing with start
    // would prove nothing.
    const LONG stopped = shownAt();
    // Three passes back in the band are too few to scroll: the first enters again and only two
    // intervals are counted. Had the old count survived the trip to the middle, the view would
    // move here.
    for (int i = 0; i < 3; ++i) {
        target.OnDragOver(&view->Canvas(), &data, 0, edge);
        ::Sleep(CCanvasDropTarget::kEdgeInterval + 15);
    }
    EXPECT_EQ(shownAt(), stopped);
    // The drag ends without a drop, so the target is told to let go of it before the canvas it
    // belongs to is closed.
    target.OnDragLeave(&view->Canvas());
    closeDocument(doc);
}

TEST(View, TheRightButtonShowsTheCanvasMenuEndingWithPaste)
{
    frame();
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = firstView(doc);
    EXPECT_EQ(CViewCanvasWnd::RightButtonAction(), 2) << "the preference's default: the menu";
    std::vector<std::string> items;
    bool shown = false;
    auto watch = [&] {
        // The menu runs its own event loop, so the code after the button's release waits until it
        // closes. The look at the menu therefore has to be scheduled beforehand, and it closes the
        // menu itself; otherwise the test would hang there.
        QTimer::singleShot(300, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shown = true;
                // Separators have no useful text, so they are stored as a dash to keep their
                // places in the list. The checks on the end of the menu count positions.
                for (QAction* a : menu->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
                menu->grab().save(QString::fromStdString(screenshotDir() + "/view-canvas-menu.png"));
                menu->close();
            }
        });
    };
    watch();
    mouse(view, WM_RBUTTONDOWN, MK_RBUTTON, POINT{120, 100});
    mouse(view, WM_RBUTTONUP, 0, POINT{120, 100});
    ASSERT_TRUE(shown);
    ASSERT_FALSE(items.empty());
    // The photo-enhancement item follows Paste when the document offers the
    // bridge's command group (the main tool does when the bridge loads).
    bool bridge = false;
    IMorDocument* core = nullptr;
    if (doc->CoreDocument() &&
        SUCCEEDED(doc->CoreDocument()->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&core))) && core) {
        IMorUIManager* ui = nullptr;
        int row = -1;
        const GUID enhance = {0xD0A0A0F5, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
        if (SUCCEEDED(core->GetUIManager(&ui)) && ui) {
            // A successful lookup alone is not taken as proof; the group must also have a valid
            // row.
            bridge = SUCCEEDED(ui->FindGroup(enhance, &row)) && row >= 0;
            ui->Release();
        }
        core->Release();
    }
    // With the bridge the menu ends in Paste, a separator and the bridge's item, so Paste is third
    // from the end: index 7 of 10 entries. Without it Paste is the last one, index 9.
    const size_t last = bridge && items.size() >= 3 ? items.size() - 3 : items.size() - 1;
    EXPECT_EQ(items[last].substr(0, 6), "&Paste") << items[last];
    if (bridge) {
        EXPECT_EQ(items[items.size() - 2], "-");
        EXPECT_EQ(items.back().substr(0, 7), "Vistrel") << items.back();
    }
    // With the bridge the last entry is left out, as it is the one place where the item belongs.
    // Without it the second half of the condition lets the loop reach the last entry too.
    for (size_t i = 0; i + 1 < items.size() || (!bridge && i < items.size()); ++i)
        EXPECT_EQ(items[i].find("Vistrel"), std::string::npos) << items[i];
    // With Ctrl held the release does nothing more.
    shown = false;
    items.clear();
    watch();
    mouse(view, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, POINT{120, 100});
    mouse(view, WM_RBUTTONUP, MK_CONTROL, POINT{120, 100});
    // The wait is longer than the timer's 300 ms, so the look has taken place before shown is
    // checked. It also means that the timer no longer refers to this test's local variables after
    // they are gone.
    pumpFor(400);
    EXPECT_FALSE(shown);
    closeDocument(doc);
}

TEST(View, EnterInABarFieldMovesTheFocusToTheActiveView)
{
    frame();
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    CComboBox* field = frame().TextStyleCombo();
    ASSERT_NE(field, nullptr);
    ::SetFocus(field->m_hWnd);
    drain();
    // The message is built by hand and given straight to PreTranslateMessage, so no key reaches
    // the field itself. Any change of focus must come from that function, and its FALSE result
    // means that the message is still to be dispatched.
    MSG enter{};
    enter.hwnd = field->m_hWnd;
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    EXPECT_FALSE(app().PreTranslateMessage(&enter)) << "the key still goes to its window";
    EXPECT_EQ(::GetFocus(), frame().TrackedView()->m_hWnd);
    closeDocument(doc);
}

TEST(View, SwitchingWindowsKeepsTheCoresActiveDocumentWithTheActiveView)
{
    frame();
    CExeDoc* a = shownDrawing();
    CExeDoc* b = shownDrawing();
    ASSERT_TRUE(a && b);
    // The reference is released before the pointer is returned, so the result serves only to
    // compare identity while the drawing keeps its core object alive.
    auto activeCore = [] {
        IUnknown* core = nullptr;
        KmfGetActiveDocument2(reinterpret_cast<void**>(&core), IID_IUnknown);
        if (core) core->Release();
        return core;
    };
    // The objects are compared by the library's function and not by pointer, because one COM
    // object can have different addresses for its interfaces. Two nulls don't count as the same.
    auto sameObject = [](IUnknown* x, IUnknown* y) { return x && y && KmfCompareCOMObject(x, y); };
    // The drawing opened last is the active one, so the test starts from b and has to switch to
    // reach a.
    EXPECT_TRUE(sameObject(activeCore(), b->CoreDocument()));
    frame().MDIActivate(frameOf(a));
    drain();
    EXPECT_TRUE(sameObject(activeCore(), a->CoreDocument()));
    // A second window on the same drawing keeps it active both ways.
    frame().SendMessage(WM_COMMAND, ID_WINDOW_NEW, 0);
    drain();
    // Two views now share one document. Moving between their windows changes the active view but
    // must not change the active core document.
    ASSERT_EQ(a->GetViews().size(), 2u);
    EXPECT_TRUE(sameObject(activeCore(), a->CoreDocument()));
    frame().MDIActivate(frameOf(a));
    drain();
    EXPECT_TRUE(sameObject(activeCore(), a->CoreDocument()));
    frame().MDIActivate(frameOf(b));
    drain();
    EXPECT_TRUE(sameObject(activeCore(), b->CoreDocument()));
    closeDocument(b);
    closeDocument(a);
}

TEST(View, ALargeDrawingOpensWithProgressAndEscapeCancelsTheOpen)
{
    frame();
    const std::string path = freshFolder("large") + "/large.kmf";
    {
        CExeDoc* doc = newDrawing();
        ASSERT_NE(doc, nullptr);
        std::vector<RECT> rects;
        for (int i = 0; i < 10000; ++i) {
            // The 10000 squares form a grid of 100 by 100. For i = 205 the column is 5 and the row
            // 2, so x is 10000 and y is 4000; sides of 1500 on a step of 2000 leave gaps of 500.
            const LONG x = (i % 100) * 2000, y = (i / 100) * 2000;
            rects.push_back(RECT{x, y, x + 1500, y + 1500});
        }
        addRectangles(doc, rects);
        ASSERT_EQ(shapeOf(doc).objects, 10000);
        ASSERT_TRUE(doc->DoSave(path.c_str()));
        // The drawing is closed after saving so that the opens below load the file instead of
        // finding the document already open.
        closeDocument(doc);
    }
    const size_t open = docTemplate().GetDocuments().size();
    {
        // The person presses Escape while the drawing loads.
        Messages m;
        // The flag is shared by two threads, hence atomic: the main thread clears it when the open
        // returns, and the helper's loop then ends.
        std::atomic<bool> loading{true};
        // The id is read here, on the main thread. Inside the helper the same call would give the
        // helper's own id, and the keys would never reach the loading code.
        const DWORD mainThread = ::GetCurrentThreadId();
        std::thread person([&] {
            while (loading) {
                ::PostThreadMessageA(mainThread, WM_KEYDOWN, VK_ESCAPE, 0);
                // The load takes a tenth of a second: the key comes often.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        CDocument* opened = docTemplate().OpenDocumentFile(path.c_str());
        // The order matters: first the helper is told to stop, then joined, and only then is the
        // queue emptied. While it runs it could still post another Escape behind the clean-up.
        loading = false;
        person.join();
        MSG left{};
        // Keys that came after the open had returned are still queued. They are taken out here so
        // that drain and the next open don't receive an Escape meant for this one.
        while (::PeekMessageA(&left, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {}
        EXPECT_EQ(opened, nullptr);
        drain();
        EXPECT_EQ(docTemplate().GetDocuments().size(), open) << "the cancelled open leaves no window";
        EXPECT_TRUE(m.texts.empty()) << "a cancelled open is no error: " << m.texts.front();
        EXPECT_FALSE(frame().ProgressBar()->IsWindowVisible());
    }
    {
        // The cancel event of the frame's group cancels as Escape does.
        IMorUIManager* ui = KmfGetGlobalUIManager(FALSE);
        ASSERT_NE(ui, nullptr);
        // A manual-reset event, created already signalled: it stays set however often it is
        // checked, so the open finds itself cancelled without a second thread.
        HANDLE cancel = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
        ui->ExecuteItem(frame().FrameGroupRow(), 6, reinterpret_cast<LONG_PTR>(cancel), 0);
        EXPECT_EQ(docTemplate().OpenDocumentFile(path.c_str()), nullptr);
        // The event is taken back from the group before its handle is closed, so later opens
        // neither check a closed handle nor get cancelled by it.
        ui->ExecuteItem(frame().FrameGroupRow(), 6, 0, 0);
        ui->Release();
        ::CloseHandle(cancel);
        EXPECT_EQ(docTemplate().GetDocuments().size(), open);
    }
    // The same file now opens with all its objects, which shows that neither way of cancelling
    // leaves a state behind that would stop the next open.
    auto* doc = dynamic_cast<CExeDoc*>(docTemplate().OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(shapeOf(doc).objects, 10000);
    pumpFor(300);
    screenshot(frame().m_hWnd, "view-large-drawing");
    closeDocument(doc);
}

namespace {

// The page as the core's page renderer draws it into a bitmap of the
// canvas's size, over the document rectangle the canvas shows.
QImage coreRender(CExeView* view)
{
    RECT client{};
    view->Canvas().GetClientRect(&client);
    // The canvas's two opposite corners are mapped to the page, which gives the part of the
    // drawing that is visible now. Rendering just that part at the canvas's size makes pixels of
    // both pictures correspond.
    const POINT topLeft = onPage(view, POINT{0, 0}), bottomRight = onPage(view, POINT{client.right, client.bottom});
    const RECT page = pageRect(view->GetDocument());
    // onPage removed the page's corner, but the source rectangle is in document coordinates, so it
    // is added again here.
    const RECT source{page.left + topLeft.x, page.top + topLeft.y, page.left + bottomRight.x, page.top + bottomRight.y};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = client.right;
    // A negative height makes the bitmap top-down, with its first row at the top, the same order
    // as QImage's lines. A positive one would turn the copy below upside down.
    bi.bmiHeader.biHeight = -client.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    const RECT whole{0, 0, client.right, client.bottom};
    // The bitmap is painted white first, since the renderer is compared with a view whose page is
    // white and unpainted pixels must not count as a difference.
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    ::FillRect(dc, &whole, white);
    ::DeleteObject(white);
    tagDEVICETYPE type{DEVKIND_SCREEN, 1, 5, 0};
    renderDocumentToDC(view->GetDocument()->m_pKWDoc, nullptr, dc, nullptr, &whole, 1, &source, nullptr, nullptr, &type,
                       0, PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr);
    ::GdiFlush();
    // The pixel memory belongs to the bitmap and goes away with it, so the rows are copied into an
    // image of its own before the bitmap is deleted. At 32 bits a row is exactly width times 4
    // bytes, with no padding to skip.
    QImage image(client.right, client.bottom, QImage::Format_RGB32);
    for (int y = 0; y < client.bottom; ++y)
        std::memcpy(image.scanLine(y), static_cast<BYTE*>(bits) + size_t(y) * client.right * 4, client.right * 4);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(bitmap);
    return image;
}

} // namespace

TEST(View, TheCanvasShowsThePageAsTheCoresRendererDrawsIt)
{
    frame();
    const std::string path = freshFolder("every-kind") + "/every-kind.kmf";
    {
        CExeDoc* doc = newDrawing();
        ASSERT_NE(doc, nullptr);
        auto* core = query<IMorDocument>(doc, IID_IMorDocument);
        ASSERT_NE(core, nullptr);
        every_kind::Builder builder(core, 1);
        ASSERT_TRUE(builder.MakeStyles());
        builder.Page(pageRect(doc), 40000, 4);
        ASSERT_EQ(core->AddPage(1), S_OK);
        // The reference from query is given back before the drawing is saved and closed, as
        // nothing below needs the core object.
        core->Release();
        ASSERT_TRUE(doc->DoSave(path.c_str()));
        closeDocument(doc);
    }
    // The drawing is read back from the file, so what is compared has also gone through saving and
    // loading.
    auto* doc = dynamic_cast<CExeDoc*>(docTemplate().OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(shapeOf(doc).pages, 2);
    CExeView* view = firstView(doc);
    view->CoreView()->Synchronize();
    pumpFor(300);
    view->CoreView()->Synchronize();
    drain();
    QWidget* canvas = kvWidgetOfWindow(view->Canvas().m_hWnd);
    ASSERT_NE(canvas, nullptr);
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage rendered = coreRender(view);
    // The pixels are compared one by one at equal coordinates, which makes sense only if both
    // pictures have the same size.
    ASSERT_EQ(shown.size(), rendered.size());
    // Inside the page, away from its frame, wherever the renderer's picture
    // is of one colour around the pixel: edges may fall a pixel apart, and
    // the renderer smooths the bitmap's pixels where the view keeps them.
    const RECT page = pageRect(doc);
    const POINT a = onCanvas(view, {0, 0}), b = onCanvas(view, {page.right - page.left, page.bottom - page.top});
    // Each colour channel may differ by up to 2, so 200 and 202 match and 200 and 203 do not. That
    // absorbs rounding without hiding a wrong colour.
    auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 2 && std::abs(qGreen(p) - qGreen(q)) <= 2 &&
               std::abs(qBlue(p) - qBlue(q)) <= 2;
    };
    int compared = 0, differing = 0, coloured = 0;
    for (int y = std::max(0, int(a.y) + 4); y < std::min(shown.height(), int(b.y) - 4); ++y)
        for (int x = std::max(0, int(a.x) + 4); x < std::min(shown.width(), int(b.x) - 4); ++x) {
            const QRgb r = rendered.pixel(x, y);
            // A pixel is compared only if the 5 by 5 square around it in the renderer's picture
            // has one colour. The first deviating neighbour ends the search and the pixel is
            // skipped.
            bool uniform = true;
            for (int dy = -2; dy <= 2 && uniform; ++dy)
                for (int dx = -2; dx <= 2 && uniform; ++dx) uniform = near(rendered.pixel(x + dx, y + dy), r);
            if (!uniform) continue;
            ++compared;
            if (r != qRgb(255, 255, 255)) ++coloured;
            if (!near(shown.pixel(x, y), r)) ++differing;
        }
    // Two empty pages would also show no differences. These lower limits make sure that enough
    // pixels, and enough that are not white, went into the comparison.
    EXPECT_GT(coloured, 5000) << "the objects are drawn";
    EXPECT_GT(compared, 10000);
    EXPECT_EQ(differing, 0) << "of " << compared;
    shown.save(QString::fromStdString(screenshotDir() + "/view-every-kind.png"));
    rendered.save(QString::fromStdString(screenshotDir() + "/view-every-kind-core.png"));
    closeDocument(doc);
}

namespace {

// Searches depth first, because GetDlgItem looks only at direct children while the print dialog's
// controls sit on pages nested inside it. The first window with the id wins; null means there is
// none.
HWND descendant(HWND parent, int id)
{
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id) return child;
        if (HWND found = descendant(child, id)) return found;
    }
    return nullptr;
}

// Returns what the command writes to its standard output. A command that can't be started gives an
// empty string, and the exit status is not kept, so callers judge by the text.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

} // namespace

// File > Print on a test printer (A4, 600 dpi) that spools into a PDF: the
// pages of the Printer page go to the core as typed, Fit to page of the
// Options page scales the drawing onto the sheet.
TEST(View, PrintRunsThePrintDialogAndPrintsItsRange)
{
    frame();
    const std::string spool = scratch() + "/view_print.pdf";
    // The printer entry holds a pointer into spool, so that string has to live for as long as the
    // printer is registered; the last line of the test removes the entry before the string goes.
    const KVTESTPRINTER printer{"Kv View Printer", "Test Laser", "Room 1", "", 1, spool.c_str()};
    kvGdiSetTestPrinters(&printer, 1);
    struct Case {
        const char *from, *to;
        int pages; // pdfinfo's count; no file counts as none
    } cases[] = {{"1", "1", 1}, {"2", "1", 0}};
    for (const Case& c : cases) {
        // The result of the case before would otherwise still be there: the reversed range 2 to 1
        // is expected to print nothing, yet the count would find the one page of the first case.
        std::remove(spool.c_str());
        CExeDoc* doc = shownDrawing();
        ASSERT_NE(doc, nullptr);
        addRectangles(doc, {{20000, 20000, 100000, 80000}});
        // A second page, so that a range from it to the first can be typed.
        if (IMorDocument* core = query<IMorDocument>(doc, IID_IMorDocument)) {
            EXPECT_TRUE(SUCCEEDED(core->AddPage(1)));
            core->Release();
        }
        CExeView* view = firstView(doc);
        bool shown = false;
        whenDialogShows("Print", [&](HWND dialog) {
            shown = true;
            ::SendMessageA(descendant(dialog, 1560), BM_CLICK, 0, 0); // Pages
            ::SetWindowTextA(descendant(dialog, 1558), c.from);
            ::SetWindowTextA(descendant(dialog, 1563), c.to);
            // The sheet is reached from the Pages button: its parent is the page, and the page's
            // parent is the sheet. Selecting index 1 brings up the second page before its Fit to
            // page box is looked up, since property sheets create a page when it is first shown.
            HWND sheet = ::GetParent(::GetParent(descendant(dialog, 1560)));
            ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
            ::SendMessageA(descendant(dialog, 1572), BM_CLICK, 0, 0); // Fit to page
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        view->SendMessage(WM_COMMAND, 57607, 0);
        drain();
        EXPECT_TRUE(shown);
        const std::string info = run("pdfinfo '" + spool + "' 2>/dev/null");
        const size_t at = info.find("Pages:");
        // The six characters of the label are skipped, and atoi passes over the blanks before the
        // number. Without a file pdfinfo prints no such label, and the count is 0.
        const int pages = at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
        EXPECT_EQ(pages, c.pages) << info;
        if (c.pages) {
            // A4 in points: 210 mm / 25.4 * 72 is about 595, and 297 mm gives about 842.
            EXPECT_NE(info.find("595 x 842"), std::string::npos) << info;
            // The drawing's fill is on the sheet.
            const std::string png = scratch() + "/view_print";
            run("pdftoppm -r 30 -png -singlefile '" + spool + "' '" + png + "'");
            // At 30 dpi the sheet is only about 248 by 351 pixels, small enough to scan for the
            // fill. The tolerance of 12 per channel allows for small colour shifts on the way
            // through the PDF.
            const QImage sheet(QString::fromStdString(png + ".png"));
            bool filled = false;
            for (int y = 0; y < sheet.height() && !filled; ++y)
                for (int x = 0; x < sheet.width() && !filled; ++x) {
                    const QColor p = sheet.pixelColor(x, y);
                    filled = std::abs(p.red() - GetRValue(kFill)) < 12 && std::abs(p.green() - GetGValue(kFill)) < 12 &&
                             std::abs(p.blue() - GetBValue(kFill)) < 12;
                }
            EXPECT_TRUE(filled);
        }
        closeDocument(doc);
    }
    kvGdiSetTestPrinters(nullptr, 0);
}

namespace {

// A drawing of `pages` pages, shown on `shown`.
CExeDoc* pagedDrawing(int pages, int shown)
{
    CExeDoc* doc = shownDrawing();
    if (!doc) return nullptr;
    // Pages are appended one at a time by passing the current count as the position. From one page
    // to three that is AddPage(1), then AddPage(2); a drawing that has enough pages already is
    // left as it is.
    if (IMorDocument* core = query<IMorDocument>(doc, IID_IMorDocument)) {
        while (core->GetPageCount() < pages) core->AddPage(core->GetPageCount());
        core->Release();
    }
    firstView(doc)->GoToPage(shown);
    return doc;
}

// Texts longer than 255 characters are cut off, which is ample for the number fields it reads
// here.
std::string text(HWND window)
{
    char buf[256] = {};
    ::GetWindowTextA(window, buf, sizeof buf);
    return buf;
}

// The answer is whether the core can give bounds for the page's objects; the three rectangles are
// needed for the call and then ignored. Without a core the page counts as empty.
bool pageHasObjects(CExeDoc* doc, int page)
{
    IMorDocument* core = query<IMorDocument>(doc, IID_IMorDocument);
    RECT a{}, b{}, c{};
    const bool some = core && core->GetPageObjectsBounds(page, 0, &a, &b, &c) == S_OK;
    if (core) core->Release();
    return some;
}

// Registers the callback first and then sends the command. The steps fill in the dialog, and OK is
// posted after them, so it is handled only when the fields are complete. A dialog that never
// appears fails the test by its title.
void runPageCommand(CExeView* view, UINT command, const char* title, std::function<void(HWND)> steps)
{
    bool shown = false;
    whenDialogShows(title, [&](HWND dialog) {
        shown = true;
        steps(dialog);
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_COMMAND, command, 0);
    drain();
    EXPECT_TRUE(shown) << title;
}

} // namespace

// The page commands act on the drawing after their dialogs' OK.
TEST(View, AddPagesInsertsWhereAskedAndShowsTheFirstNewPage)
{
    frame();
    // For {5, 4, "2", 1}, two pages go before page 4: they become 4 and 5, the total is 7, page 4
    // is shown and the first page stays first. For {3, 1, "2", 1} they go before page 1, so page 1
    // is shown and the old first page becomes 3.
    struct Case {
        int pages, shown;
        const char* count;
        int position;                           // the combo's: after, before, beginning, end
        int wantPages, wantShown, firstBecomes; // where the old first page went
    } cases[] = {
        {2, 1, "3", 3, 5, 3, 1}, {5, 4, "2", 1, 7, 4, 1}, {3, 2, "1", 0, 4, 3, 1},
        {3, 2, "2", 2, 5, 1, 3}, {3, 1, "2", 1, 5, 1, 3},
    };
    for (const Case& c : cases) {
        CExeDoc* doc = pagedDrawing(c.pages, c.shown);
        ASSERT_NE(doc, nullptr);
        // A mark on the first page (where the drawing helper puts its objects).
        addRectangles(doc, {{1000, 1000, 30000, 20000}});
        ASSERT_TRUE(pageHasObjects(doc, 1));
        CExeView* view = firstView(doc);
        runPageCommand(view, 20180, "Add Pages", [&](HWND dialog) {
            ::SetWindowTextA(::GetDlgItem(dialog, 1511), c.count);
            ::SendMessageA(::GetDlgItem(dialog, 1512), CB_SETCURSEL, WPARAM(c.position), 0);
        });
        SCOPED_TRACE(c.position);
        EXPECT_EQ(view->GetPageCount(), c.wantPages);
        EXPECT_EQ(view->GetCurrentPage(), c.wantShown);
        // Every page is looked at, not just the one that should carry the mark, so a copied or
        // lost object shows up as well as a misplaced one.
        for (int page = 1; page <= c.wantPages; ++page)
            EXPECT_EQ(pageHasObjects(doc, page), page == c.firstBecomes) << page;
        closeDocument(doc);
    }
}

TEST(View, DeletePagesAndGoToPage)
{
    frame();
    CExeDoc* doc = pagedDrawing(10, 3);
    ASSERT_NE(doc, nullptr);
    CExeView* view = firstView(doc);
    std::string first, last;
    runPageCommand(view, 20181, "Delete Pages", [&](HWND dialog) {
        // The fields are read before they are overwritten, to see what the dialog offers by
        // itself: the page shown, 3, as both first and last.
        first = text(::GetDlgItem(dialog, 1513));
        last = text(::GetDlgItem(dialog, 1514));
        ::SetWindowTextA(::GetDlgItem(dialog, 1513), "1");
        ::SetWindowTextA(::GetDlgItem(dialog, 1514), "2");
    });
    EXPECT_EQ(std::stoi(first), 3);
    EXPECT_EQ(std::stoi(last), 3);
    // Deleting pages 1 to 2 from ten leaves eight.
    EXPECT_EQ(view->GetPageCount(), 8);

    // The cases run one after the other on the same view. "2.7" goes to page 2, dropping the
    // fraction; with the master box ticked the typed 5 is ignored and the page is 0; the last case
    // then shows that a plain number leads back from there.
    struct Case {
        bool master;
        const char* typed;
        int shown;
    } cases[] = {{false, "2.7", 2}, {true, "5", 0}, {false, "5", 5}};
    for (const Case& c : cases) {
        runPageCommand(view, 20182, "Go to Page", [&](HWND dialog) {
            ::SetWindowTextA(::GetDlgItem(dialog, 1515), c.typed);
            if (c.master) ::SendMessageA(::GetDlgItem(dialog, 1516), BM_CLICK, 0, 0);
        });
        EXPECT_EQ(view->GetCurrentPage(), c.shown) << c.typed;
    }
    closeDocument(doc);
}

// The menu commands of Document Properties and Preferences open the sheets
// on their pages.
TEST(View, PropertiesAndPreferencesCommandsOpenTheirPages)
{
    CMainFrame& f = frame();
    CExeDoc* doc = shownDrawing();
    ASSERT_NE(doc, nullptr);
    // Several commands open a sheet with the same title, so the title can't tell the pages apart.
    // Each case names a control instead, which must lie on the child page that is visible.
    struct Case {
        UINT command;
        const char* title;
        int pageControl; // a control of the page that should show
    } cases[] = {
        {20185, "Document Properties", 1487}, {20134, "Document Properties", 1495},
        {20137, "Document Properties", 1505}, {20226, "Preferences", 1659},
        {44999, "Preferences", 1656},
    };
    for (const Case& c : cases) {
        // The two flags are reset for each case, so a sheet that does not open can't pass on the
        // result of the one before.
        bool shown = false, onPage = false;
        whenDialogShows(c.title, [&](HWND sheet) {
            shown = true;
            for (HWND child = ::GetWindow(sheet, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
                if (::IsWindowVisible(child) && ::GetDlgItem(child, c.pageControl)) onPage = true;
            ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        });
        f.SendMessage(WM_COMMAND, c.command, 0);
        drain();
        EXPECT_TRUE(shown) << c.command;
        EXPECT_TRUE(onPage) << c.command;
    }
    closeDocument(doc);
}
