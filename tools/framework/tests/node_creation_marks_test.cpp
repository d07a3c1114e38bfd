// The segment drag's preview and the curve creation marks on an inverting
// DC, on a view whose pixel is ten document units: what they show, and that
// drawing them twice leaves the canvas as it was.
#include "ktools/node_list.h"
#include "tool_fakes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tooltest;

// Named apart from the other sources of the test program's unity batches.
namespace node_creation_marks_test {

// Pixels that differ from white in rows from..to (and columns left..right).
int Changed(const std::vector<COLORREF>& pixels, int from, int to, int left = 0, int right = MarksCanvas::kWidth)
{
    int n = 0;
    for (int y = from; y < to; ++y)
        for (int x = left; x < right; ++x)
            if (pixels[static_cast<size_t>(y * MarksCanvas::kWidth + x)] != RGB(255, 255, 255)) ++n;
    return n;
}

class CreationMarks : public ::testing::Test {
protected:
    void SetUp() override { view.ui = &ui; }
    void DragSegment(POINT press, POINT to)
    {
        int redraw = 0;
        list.OnButtonDown(&view, press, 0, 0, &redraw, &ui);
        list.DragNodes(POINT{to.x * 10, to.y * 10}, &view.mapper, &document, &view, 0, FALSE, 0, &ui);
        ASSERT_EQ(list.m_bSegmentDragActive, 1);
    }

    FakeDocument document;
    RecordingUIManager ui;
    WindowView view;
    CNodeList list;
    MarksCanvas canvas;
};

TEST_F(CreationMarks, TheSegmentDragPreviewShowsTheMovedLineAndGoesWhenDrawnAgain)
{
    list.AddPath();
    list.AddLine({0, 100}, {1500, 100});
    const std::vector<COLORREF> before = canvas.Pixels();
    DragSegment({75, 10}, {75, 60});
    list.Draw(&view, canvas.dc, &view.mapper);
    const std::vector<COLORREF> shown = canvas.Pixels();
    EXPECT_GT(Changed(shown, 59, 62, 30, 50), 0) << "the line moved by the drag";
    EXPECT_EQ(Changed(shown, 0, 5), 0) << "the line where it was is not drawn";
    list.Draw(&view, canvas.dc, &view.mapper);
    EXPECT_EQ(canvas.Pixels(), before);
    list.OnButtonUp(0, &ui);
}

TEST_F(CreationMarks, AClosedPathOfTwoCurvesPreviewsItsOtherCurveOnce)
{
    // The upper curve is dragged; the lower one is both its neighbours and
    // must show once, not twice (which the inverting mode would erase).
    list.AddPath();
    list.AddCurve({100, 300}, {100, 0}, {1500, 0}, {1500, 300});
    list.AddCurve({1500, 300}, {1500, 1400}, {100, 1400}, {100, 300});
    list.SetCurrentClosed(TRUE);
    const std::vector<COLORREF> before = canvas.Pixels();
    POINT on{};
    float t = 0;
    CNodePath* path = CNodeList::PathOf(dsDListFirst(list.m_pPaths, nullptr));
    ASSERT_EQ(path->HitSegment(POINT{80, 8}, &view.mapper, nullptr, &on, &t), 2);
    DragSegment({80, 8}, {80, 2});
    list.Draw(&view, canvas.dc, &view.mapper);
    EXPECT_GT(Changed(canvas.Pixels(), 80, 120), 0) << "the lower curve is in the preview";
    list.Draw(&view, canvas.dc, &view.mapper);
    EXPECT_EQ(canvas.Pixels(), before);
    list.OnButtonUp(0, &ui);
}

TEST_F(CreationMarks, TheCurrentPathShowsItsLastHandleMirroredOrNot)
{
    list.AddPath();
    list.AddLine({200, 500}, {800, 500});
    list.AddCurve({800, 500}, {1000, 500}, {1000, 900}, {1200, 900});
    const std::vector<COLORREF> before = canvas.Pixels();
    // The last node at (120, 90) pixels, its second control point at
    // (100, 90): mirrored, the control line also runs to (140, 90).
    for (BOOL noMirror : {FALSE, TRUE}) {
        SCOPED_TRACE(noMirror);
        list.DrawOutlines(nullptr, &view.mapper, canvas.dc, noMirror);
        const std::vector<COLORREF> shown = canvas.Pixels();
        EXPECT_NE(shown, before);
        const bool mirrored = Changed(shown, 85, 96, 136, 146) > 0;
        EXPECT_EQ(mirrored, !noMirror);
        list.DrawOutlines(nullptr, &view.mapper, canvas.dc, noMirror);
        EXPECT_EQ(canvas.Pixels(), before);
    }
}

} // namespace node_creation_marks_test
