// The bars around every drawing view in the program: the rulers in the
// document's unit, the split boxes beside the scroll bars, the page bar with
// its commands, and the Rulers command.
#include "drawing_env.h"

#include "kmf/interfaces/units.h"
#include "win/user_qt.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <string>

using namespace kdrawtest;

namespace {

CExeView* viewOf(CDocument* doc)
{
    return dynamic_cast<CExeView*>(doc->GetViews().front());
}

CRect placeIn(CExeView* view, CWnd& child)
{
    CRect r;
    child.GetWindowRect(&r);
    ::MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

TEST(ViewBars, ANewDrawingShowsRulersSplitBoxesAndThePageBarAroundTheCanvas)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = viewOf(doc);
    ASSERT_NE(view, nullptr);
    pumpFor(100);
    const int cy = ::GetSystemMetrics(SM_CYHSCROLL);
    CRect client;
    view->GetClientRect(&client);
    EXPECT_TRUE(view->HorzRuler().IsWindowVisible());
    EXPECT_TRUE(view->VertRuler().IsWindowVisible());
    EXPECT_EQ(placeIn(view, view->HorzRuler()), CRect(0, 0, client.right, 16));
    EXPECT_EQ(placeIn(view, view->VertRuler()), CRect(0, 16, 16, client.bottom));
    EXPECT_EQ(placeIn(view, view->Canvas()).TopLeft(), CPoint(16, 16));
    // The rulers read the document's unit; the horizontal one shows its name.
    ASSERT_NE(view->HorzRuler().Unit(), nullptr);
    const char* name = nullptr;
    view->HorzRuler().Unit()->GetShortName(&name);
    EXPECT_NE(name, nullptr);
    // The split boxes, with the frame's splitter, and the page bar beside the scroll bar.
    EXPECT_EQ(view->VertSplitBox().Splitter(), static_cast<CSplitBoxTarget*>(&frameOf(doc)->Splitter()));
    EXPECT_EQ(placeIn(view, view->HorzSplitBox()), CRect(16, client.bottom - cy, 23, client.bottom));
    EXPECT_EQ(placeIn(view, view->PageBar()), CRect(23, client.bottom - cy, int(23 + 12.5 * cy), client.bottom));
    EXPECT_STREQ(view->PageBar().PageText(), "1/1");
    screenshot(frame().m_hWnd, "view_bars_new_drawing");

    // F12 on the only page offers a page behind it; Yes shows 2/2.
    {
        Messages yes(IDYES);
        view->SendMessage(WM_COMMAND, 20184, 0);
        drain();
        ASSERT_EQ(yes.texts.size(), 1u);
        EXPECT_EQ(yes.texts[0], "Add page to end of document?");
    }
    pumpFor(50);
    view->PageBar().UpdatePageText();
    EXPECT_STREQ(view->PageBar().PageText(), "2/2");
    EXPECT_EQ(view->GetCurrentPage(), 2);

    // A double click on the vertical scroll bar's box, as the toolkit
    // reports one (its second press twice, as a press and a double click):
    // two rows.
    CExeSplitterWnd& splitter = frameOf(doc)->Splitter();
    QWidget* box = kvWidgetOfWindow(view->VertSplitBox().m_hWnd);
    ASSERT_NE(box, nullptr);
    auto mouse = [box](QEvent::Type type, Qt::MouseButtons held) {
        const QPointF at(2, 2);
        QMouseEvent e(type, at, box->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    };
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    drain();
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    drain();
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton);
    drain();
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    drain();
    EXPECT_EQ(splitter.GetRowCount(), 2);
    EXPECT_EQ(doc->GetViews().size(), 2u);
    closeDocument(doc);
}

TEST(ViewBars, TheRulersCommandHidesAndShowsTheRulersOfEveryView)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = viewOf(doc);
    const BOOL before = app().m_prefs.m_bRulerVisible;
    ASSERT_TRUE(view->RulersShown());
    view->SendMessage(WM_COMMAND, 20207, 0);
    drain();
    EXPECT_FALSE(view->HorzRuler().IsWindowVisible());
    EXPECT_FALSE(app().m_prefs.m_bRulerVisible);
    EXPECT_EQ(placeIn(view, view->Canvas()).TopLeft(), CPoint(0, 0));
    view->SendMessage(WM_COMMAND, 20209, 0);
    drain();
    EXPECT_TRUE(view->HorzRuler().IsWindowVisible());
    EXPECT_EQ(placeIn(view, view->Canvas()).TopLeft(), CPoint(16, 16));
    app().m_prefs.m_bRulerVisible = before;
    closeDocument(doc);
}
