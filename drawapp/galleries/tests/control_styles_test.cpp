// The controls' style drops and drags served by the galleries: a colour
// dragged onto a colour button sets it and tells the parent, no colour and
// other kinds change nothing, a fill preview takes its own kind only, and
// the registrations go with the controls' windows.
#include "style_env.h"

#include "controls/color_button.h"
#include "controls/control_messages.h"
#include "controls/fill_preview.h"
#include "controls/palette_bar.h"
#include "galleries/control_styles.h"
#include "galleries/style_values.h"

#include "kmf/document/kw_doc.h"
#include "kmf/exchange/data_object.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/ole_testing.h"

#include <QEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace styletest;

namespace {

// A top-level window that notes its controls' private messages.
class Parent final : public CWnd {
public:
    Parent()
    {
        CreateEx(0, AfxWndClassName(), "controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                 nullptr);
    }
    ~Parent() override
    {
        if (m_hWnd) DestroyWindow();
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message >= WM_USER && message < WM_USER + 200) heard.push_back({message, wParam, lParam});
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
    struct Heard {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Heard> heard;
};

class ControlStyleDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        SetControlStyleServices(GalleryControlStyleServices());
    }
    void TearDown() override { SetControlStyleServices(nullptr); }
    template <class Put>
    static IDataObject* styleData(Put&& put)
    {
        IDataObject* data = nullptr;
        EXPECT_EQ(KmfCreateDataObject(&data), S_OK);
        EXPECT_EQ(put(data), 1);
        return data;
    }
    // A drag over the window and a drop, as the desktop delivers them.
    static bool dropOn(HWND window, IDataObject* data)
    {
        std::unique_ptr<QMimeData> mime(kvOleDragMimeData(data));
        sendDrag(window, QEvent::DragEnter, mime.get());
        const bool moved = sendDrag(window, QEvent::DragMove, mime.get());
        const bool dropped = sendDrag(window, QEvent::Drop, mime.get());
        return moved && dropped;
    }
};

TEST_F(ControlStyleDrops, AColourDroppedOnAColourButtonSetsItAndTellsTheParent)
{
    Parent parent;
    CColorButton button;
    button.SetColor(CColor(RGB(255, 255, 255)), FALSE);
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 80, 40), &parent, 1301));
    button.UpdateWindow(); // the first paint registers the drop target
    drain();

    CColor red(RGB(255, 0, 0));
    IDataObject* colour = styleData([&](IDataObject* d) { return PutColorStyle(d, &red); });
    EXPECT_TRUE(dropOn(button.m_hWnd, colour));
    EXPECT_EQ(button.GetColor().GetRGB(1), RGB(255, 0, 0));
    ASSERT_EQ(parent.heard.size(), 1u);
    EXPECT_EQ(parent.heard[0].message, UINT(WM_COLORBUTTON_CHANGED));
    EXPECT_EQ(parent.heard[0].lParam, 1301);
    colour->Release();

    // No colour, and a fill, change nothing.
    IDataObject* none = styleData([](IDataObject* d) { return PutColorStyle(d, nullptr); });
    EXPECT_TRUE(dropOn(button.m_hWnd, none));
    none->Release();
    CFillValue fill;
    IDataObject* filled = styleData([&](IDataObject* d) { return PutFillStyle(d, &fill); });
    EXPECT_FALSE(dropOn(button.m_hWnd, filled));
    filled->Release();
    EXPECT_EQ(button.GetColor().GetRGB(1), RGB(255, 0, 0));
    EXPECT_EQ(parent.heard.size(), 1u);
    // The registration goes with the window: a destroyed button takes nothing.
    HWND gone = button.m_hWnd;
    button.DestroyWindow();
    drain();
    EXPECT_EQ(RevokeDragDrop(gone), DRAGDROP_E_NOTREGISTERED);
}

TEST_F(ControlStyleDrops, AFillPreviewTakesItsOwnKindOnly)
{
    Parent parent;
    CFillValue shown;
    CFillPreviewButton fills, transparencies;
    fills.SetFill(&shown, nullptr, nullptr, nullptr, TRUE);
    transparencies.SetFill(&shown, nullptr, nullptr, nullptr, FALSE);
    ASSERT_TRUE(fills.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 70, 70), &parent, 1401));
    ASSERT_TRUE(transparencies.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(80, 10, 140, 70), &parent, 1402));
    fills.UpdateWindow();
    transparencies.UpdateWindow();
    drain();
    CFillValue fill;
    IDataObject* asFill = styleData([&](IDataObject* d) { return PutFillStyle(d, &fill); });
    IDataObject* asTransparency = styleData([&](IDataObject* d) { return PutTransparencyStyle(d, &fill); });
    EXPECT_TRUE(dropOn(fills.m_hWnd, asFill));
    EXPECT_FALSE(dropOn(fills.m_hWnd, asTransparency));
    EXPECT_TRUE(dropOn(transparencies.m_hWnd, asTransparency));
    EXPECT_FALSE(dropOn(transparencies.m_hWnd, asFill));
    asFill->Release();
    asTransparency->Release();
}

// The palette bar answers a drag by the cell under it and takes a colour
// dropped on a cell before that cell; beside the cells it takes nothing.
TEST_F(ControlStyleDrops, APaletteBarTakesColoursOnItsCellsOnly)
{
    IUnknown* document = newDocument();
    ASSERT_NE(document, nullptr);
    CKWDoc* doc = KmfGetKWDocFromIUnknownNR(document);
    auto* palette = new CKWPalette;
    palette->Create("Three", 0, 1);
    for (COLORREF c : {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)}) {
        CColor colour(c);
        palette->AddColor(&colour);
    }
    ASSERT_TRUE(doc->InsertPalette(palette, -1));
    const int n = doc->GetNumPalettes() - 1;
    doc->SetActivePalette(n);
    SetActiveDocument(document);
    Parent parent;
    {
        CPaletteBar bar;
        ASSERT_TRUE(bar.Create(&parent, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM));
        ::MoveWindow(bar.m_hWnd, 0, 0, 280, CPaletteBar::kHeight, TRUE);
        bar.ShowActivePalette();
        drain();
        CColor red(RGB(255, 0, 0));
        IDataObject* colour = styleData([&](IDataObject* d) { return PutColorStyle(d, &red); });
        std::unique_ptr<QMimeData> mime(kvOleDragMimeData(colour));
        const auto dropAt = [&](CPoint at) {
            // The widget's coordinates are the bar's client coordinates.
            const QPoint p(at.x, at.y);
            sendDrag(bar.m_hWnd, QEvent::DragEnter, mime.get(), p);
            const bool moved = sendDrag(bar.m_hWnd, QEvent::DragMove, mime.get(), p);
            const bool dropped = sendDrag(bar.m_hWnd, QEvent::Drop, mime.get(), p);
            return moved && dropped;
        };
        EXPECT_FALSE(dropAt(CPaletteBar::SwatchRect().CenterPoint()));
        EXPECT_FALSE(dropAt(CPaletteBar::CellRect(5).CenterPoint()));
        EXPECT_EQ(doc->GetPalette(n)->GetCount(), 3u);
        EXPECT_TRUE(dropAt(CPaletteBar::CellRect(1).CenterPoint()));
        ASSERT_EQ(doc->GetPalette(n)->GetCount(), 4u);
        EXPECT_EQ(doc->GetPalette(n)->GetColor(1)->GetRGB(1), RGB(255, 0, 0));
        EXPECT_EQ(doc->GetPalette(n)->GetColor(2)->GetRGB(1), RGB(2, 0, 0));
        EXPECT_EQ(bar.ColorCount(), 4);
        EXPECT_EQ(bar.DropHighlight(), -1);
        colour->Release();
    }
    SetActiveDocument(nullptr);
    document->Release();
}

TEST_F(ControlStyleDrops, WithoutTheServicesControlsTakeNothing)
{
    SetControlStyleServices(nullptr);
    Parent parent;
    CColorButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 80, 40), &parent, 1301));
    button.UpdateWindow();
    drain();
    EXPECT_EQ(RevokeDragDrop(button.m_hWnd), DRAGDROP_E_NOTREGISTERED);
    CColor red(RGB(255, 0, 0));
    EXPECT_EQ(::ControlStyles().DragColor(&red, nullptr), 0u);
}

} // namespace

namespace {

// Drags the services are asked for, answered as taken.
struct Asked {
    const CFillValue* fill = nullptr;
    int kind = 0;
    int count = 0;
} g_asked;

void* noRegistration(HWND, UINT, CControlStyleDrop*)
{
    return nullptr;
}
void noRevoke(void*) {}
DWORD takenColour(CColor*, const char*)
{
    return DROPEFFECT_COPY;
}
DWORD takenFill(CFillValue* fill, int kind, const char*)
{
    g_asked = Asked{fill, kind, g_asked.count + 1};
    return DROPEFFECT_COPY;
}

TEST_F(ControlStyleDrops, AFillPreviewPulledOutDragsItsValueAsItsKind)
{
    const ControlStyleServices asking{sizeof asking, noRegistration, noRevoke, takenColour, takenFill};
    SetControlStyleServices(&asking);
    Parent parent;
    CFillValue shown;
    for (BOOL fillMode : {FALSE, TRUE}) {
        SCOPED_TRACE(fillMode);
        g_asked = Asked{};
        CFillPreviewButton button;
        button.SetFill(&shown, nullptr, nullptr, nullptr, fillMode);
        ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 70, 70), &parent, 1403));
        button.UpdateWindow();
        drain();
        // A press inside and a move that stays inside drag nothing; leaving does.
        button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
        button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(35, 32));
        EXPECT_EQ(g_asked.count, 0);
        button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 32));
        EXPECT_EQ(g_asked.count, 1);
        EXPECT_EQ(g_asked.fill, &shown);
        EXPECT_EQ(g_asked.kind, fillMode ? int(STYLEREC_FILL) : int(STYLEREC_TRANSPARENCY));
        EXPECT_NE(::GetCapture(), button.m_hWnd);
        button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(90, 32));
        button.DestroyWindow();
    }
}

} // namespace
