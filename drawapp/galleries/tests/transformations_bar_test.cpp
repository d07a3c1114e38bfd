// The pages of the Transformations bar in their bar, on a real document
// whose selection changes reach them as the main window routes them: the
// Transformations page's fields and what Apply does to the selection; the
// align, distribute and unify requests; the operations page's buttons.
#include "style_env.h"

#include "galleries/arrange_pages.h"
#include "galleries/gallery_bars.h"
#include "page_host.h"
#include "galleries/page_classes.h"
#include "galleries/transformation_page.h"

#include "kmf/geometry/matrix2d.h"
#include "kv_test_text_whole.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/units.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "kmf/text/style_transport.h"
#include "mfc/app.h"
#include "test_records.h"
#include "win/registry.h"
#include "win/user_qt.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace styletest;

namespace {

// Returns a reference the caller must release, or null when the source is null or lacks the
// interface. T must be the interface that iid names, because the pointer passes through void* and
// nothing checks the cast.
template <class T>
T* query(IUnknown* from, REFIID iid)
{
    void* p = nullptr;
    return from && SUCCEEDED(from->QueryInterface(iid, &p)) ? static_cast<T*>(p) : nullptr;
}

class TransformFrame : public CFrameWnd {
public:
    CTransformationsGalleryBar bar;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before the base class sees it, so an id counts as sent even if the frame has no
        // handler for it.
        commands.push_back(LOWORD(wParam));
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    std::vector<UINT> commands;
};

std::string textOf(CWnd& w)
{
    // Text beyond 127 characters is cut, which is ample for the field values and titles compared
    // here.
    char text[128] = {};
    ::GetWindowTextA(w.m_hWnd, text, sizeof text);
    return text;
}

// The window a core view paints: white where it draws nothing.
class Canvas : public CWnd {
public:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message == WM_ERASEBKGND) {
            RECT c{};
            ::GetClientRect(m_hWnd, &c);
            ::FillRect(reinterpret_cast<HDC>(wParam), &c, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
            *pResult = 1;
            // The result of 1 tells the sender that the background is erased; TRUE ends the
            // handling here, so the base class does not erase again.
            return TRUE;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
};

// The main window's routing of the core's document notifications.
void route(LONG_PTR, IUnknown* document, int code, void*)
{
    // Codes other than these three are dropped, so the galleries hear of nothing else through this
    // callback.
    if (code == 410 || code == 411 || code == 431) RouteGalleryNotification(code, document, nullptr);
}

// Builds a docked bar with its page first, then a document with a selection and a painted view,
// and joins them through the notification callback and the gallery host. Tests change the
// selection or a field, let drain() deliver what follows, and compare the page's fields with the
// bounds the selection reports.
class Transformations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // Settings stored by an earlier run would change the page's starting state, so they are
        // deleted before the bar is made.
        if (HKEY root = GetRegRootKey(0)) {
            ::RegDeleteTreeA(root, "Galleries\\Transformations");
            ::RegCloseKey(root);
        }
        // Must come before the bar is created, since creating the bar already makes its first
        // page.
        RegisterLayoutGalleryPages();
        frame = new TransformFrame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Galleries", WS_OVERLAPPEDWINDOW, CRect(0, 0, 700, 500), nullptr, 0));
        AfxGetApp()->m_pMainWnd = frame;
        frame->m_pFloatingFrameClass = RUNTIME_CLASS(CSCBMiniDockFrameWnd);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(frame->bar.Create("Transformations", frame, CSize(100, 100), TRUE, kTransformationsBarId,
                                      WS_CHILD | WS_VISIBLE | CBRS_TOP));
        frame->bar.SetBarStyle(0x40B4);
        frame->bar.EnableDocking(CBRS_ALIGN_RIGHT);
        frame->DockControlBar(&frame->bar, AFX_IDW_DOCKBAR_RIGHT);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        // Gallery windows are numbered from 5 in page order, so 5 is the bar's first page; shown()
        // below adds the page index to the same base.
        page = dynamic_cast<CTransformationGalleryPage*>(GetGalleryWindow(5));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->m_hWnd, nullptr) << "the bar makes its first page when it is made";

        service = static_cast<IMorNotificationService*>(
            KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
        ASSERT_NE(service, nullptr);
        // Registered before the document exists, so that its notifications are routed from the
        // start.
        service->AddCallback(&route, 0, &cookie);
        document = newDocument();
        ASSERT_NE(document, nullptr);
        doc = query<IMorDocument>(document, IID_IMorDocument);
        ASSERT_NE(doc, nullptr);
        // The length fields take their units and ranges from the document, so the list is set up
        // before the page is given that document.
        UnitEditList().SetUnitCollection(doc);
        UnitEditList().UpdateRanges(doc);
        ASSERT_EQ(doc->GetSelection(&selection), S_OK);
        // The document's command group, as the program's document adds it.
        IMorUIManager* ui = nullptr;
        ASSERT_EQ(doc->GetUIManager(&ui), S_OK);
        int row = -1;
        // The 138 states start at zero. Tests later look this group up by its GUID and set items
        // such as 108 and 124 to 128 in it.
        ASSERT_EQ(ui->AddGroup(GUID_DocumentSettingsGroup, 138, groupStates, 0, &row), S_OK);
        ui->Release();
        ASSERT_TRUE(
            canvas.CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame->m_hWnd, nullptr));
        views = query<IMorDocumentViews>(document, IID_IMorDocumentViews);
        ASSERT_NE(views, nullptr);
        ASSERT_EQ(views->AddPaintOnHWND(&host.view, canvas.m_hWnd, 0), S_OK);
        const RECT client{0, 0, 399, 299};
        host.view->SetClient(&client);
        host.view->SetCurrentPage(1);
        // The host already holds the view at this point, so pages that ask it when the document
        // becomes active find one.
        SetGalleryAppHost(&host);
        ASSERT_GE(SetActiveDocument(document), 0);
        page->SetDocument(document);
        drain();
    }
    void TearDown() override
    {
        // Cleared first, so that no page can reach the view through the host once it is released.
        // The null checks below matter because TearDown also runs after an assertion in SetUp has
        // stopped it half way.
        SetGalleryAppHost(nullptr);
        if (host.view) host.view->Release();
        if (views) views->Release();
        if (canvas.m_hWnd) canvas.DestroyWindow();
        if (service) {
            // Removed while the document still lives, so the rest of the teardown is not routed to
            // the galleries.
            if (cookie) service->RemoveCallback(cookie);
            service->Release();
        }
        if (selection) selection->Release();
        if (doc) doc->Release();
        if (document) {
            // The galleries let go of the active document before the fixture gives up its own
            // reference.
            DeactivateDocument(document);
            document->Release();
        }
        AfxGetApp()->m_pMainWnd = nullptr;
        frame->DestroyWindow();
        drain();
        CWnd::DeleteTempMap();
    }
    // A rectangle of the page's coordinates (micrometres), selected alone.
    void addRectangle(const RECT& r)
    {
        // The caller's numbers are relative to the page, while the record holds document
        // coordinates, so the page's corner is added to each edge below.
        RECT pageRect{};
        doc->GetPageRect(&pageRect);
        auto* transfer = query<IMorDataTransfer>(document, IID_IMorDataTransfer);
        ASSERT_NE(transfer, nullptr);
        void* context = nullptr;
        ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
        LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
        transfer->TransferRecord(position, 0, context);
        // Both styles are transferred ahead of the rectangle, because its record has to name them
        // by the ids these calls return.
        LONG pen = -1, fill = -1;
        styleTransportSimpleSolidPen(&pen, transfer, context, 0, 100, RGB(0, 0, 0), 0);
        styleTransportSolidFill(&fill, transfer, context, 0, RGB(120, 200, 240), STYLEREC_FILL, FALSE);
        test_docs::Record rec =
            test_docs::ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, {{-1, 1}, {-1, 2}});
        test_docs::PutFrame(rec, pageRect.left + r.left, pageRect.top + r.top, pageRect.left + r.right,
                            pageRect.top + r.bottom);
        rec.at<DWORD>(offsetof(tagMORRECTRECORD, dwCorner)) = 1;
        // dwRefIds is a byte offset to consecutive LONG slots: the fill id goes in the first and
        // the pen id four bytes later.
        rec.at<LONG>(rec.head()->dwRefIds) = fill;
        rec.at<LONG>(rec.head()->dwRefIds + 4) = pen;
        ASSERT_EQ(transfer->TransferRecord(rec.data(), 6, context), S_OK);
        transfer->FreeTransferContext(context);
        transfer->Release();
        // This selects every object, not just the new one: after a second call both rectangles are
        // selected, and place() relies on that.
        selection->SelectAll(1);
        drain();
    }
    // The box around the whole selection, or an empty rectangle if no information comes back. It
    // uses EXPECT because ASSERT cannot be used in a function that returns a value.
    RECT bounds()
    {
        tagMORSELECTIONINFO* info = nullptr;
        EXPECT_EQ(selection->GetInfo(&info), S_OK);
        return info ? info->rcBounds : RECT{};
    }
    // Counting has a side effect: everything is selected afterwards, so the next Apply works on
    // all objects. Returns -1 when the selection gives no information.
    int objects()
    {
        selection->SelectAll(1);
        tagMORSELECTIONINFO* info = nullptr;
        selection->GetInfo(&info);
        return info ? int(info->nCount) : -1;
    }
    // Typing into a field: its text changes as a person's keys change it.
    void type(CWnd& field, const char* text)
    {
        ::SetWindowTextA(field.m_hWnd, text);
        drain();
    }
    void click(CButton& box, bool check)
    {
        // A WM_COMMAND sent directly does not toggle the box, so its state is set first and the
        // page's handler then reads the new one.
        box.SetCheck(check ? 1 : 0);
        ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(box.GetDlgCtrlID(), BN_CLICKED), LPARAM(box.m_hWnd));
        drain();
    }
    // Sends the click by id alone, without a control handle, so the page must pick its action from
    // the id.
    void press(UINT id)
    {
        ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        drain();
    }
    // Taken as absolute values, so a rectangle whose edges are stored in reverse order still gives
    // a positive size.
    static int width(const RECT& r) { return std::abs(r.right - r.left); }
    static int height(const RECT& r) { return std::abs(r.bottom - r.top); }

    TransformFrame* frame = nullptr;
    CTransformationGalleryPage* page = nullptr;
    IMorNotificationService* service = nullptr;
    void* cookie = nullptr;
    IUnknown* document = nullptr;
    IMorDocument* doc = nullptr;
    IMorSelection* selection = nullptr;
    DWORD groupStates[138] = {};
    Canvas canvas;
    IMorDocumentViews* views = nullptr;
    TestGalleryHost host;
    // Where the view's origin puts the page's coordinates.
    POINT origin()
    {
        IMorMapper* mapper = nullptr;
        POINT o{0, 0};
        // Without a mapper the origin stays at 0,0 and the fields are compared with plain document
        // coordinates.
        if (SUCCEEDED(host.view->GetDefaultMapper(&mapper)) && mapper) {
            mapper->GetOrigin(&o);
            mapper->Release();
        }
        return o;
    }
};

constexpr UINT kApply = 1735, kApplyToCopy = 1736;

TEST_F(Transformations, TheFieldsFollowTheSelectionAndGreyWithoutOne)
{
    // Nothing selected: the fields are grey and show zero lengths.
    EXPECT_FALSE(::IsWindowEnabled(page->m_Width.m_hWnd));
    EXPECT_FALSE(::IsWindowEnabled(page->m_ProportionalCheck.m_hWnd));
    EXPECT_TRUE(::IsWindowEnabled(page->m_Apply.m_hWnd));
    EXPECT_EQ(page->m_Width.GetValue(), 0);
    // 100 mm by 50 mm, as lengths here are in micrometres: 120000 - 20000 = 100000 and 80000 -
    // 30000 = 50000.
    addRectangle(RECT{20000, 30000, 120000, 80000});
    EXPECT_TRUE(::IsWindowEnabled(page->m_Width.m_hWnd));
    EXPECT_EQ(page->m_Width.GetValue(), 100000);
    EXPECT_EQ(page->m_Height.GetValue(), 50000);
    EXPECT_FLOAT_EQ(page->m_WidthPercent.GetPos(), 100.0f);
    const RECT b = bounds();
    // The centre, then the top left corner and the bottom right one.
    struct {
        int point;
        POINT at;
    } points[] = {{4, {b.left + 50000, b.top + 25000}}, {0, {b.left, b.top}}, {8, {b.right, b.bottom}}};
    const POINT o = origin();
    for (const auto& p : points) {
        SCOPED_TRACE(p.point);
        // Setting the point changes only the control; the click on 1737 that follows makes the
        // page refill X and Y for it.
        page->m_RefPoint.SetPoint(p.point);
        press(1737);
        // The page shows positions measured from the view's origin, whereas bounds are document
        // coordinates, so the origin is subtracted.
        EXPECT_EQ(page->m_X.GetValue(), p.at.x - o.x);
        EXPECT_EQ(page->m_Y.GetValue(), p.at.y - o.y);
    }
    const QImage shot = kvWidgetOfWindow(frame->bar.m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&shot, "gallery_transformations"));
    // Relative: the fields are the move, 0 for the point where it is.
    click(page->m_RelativeCheck, true);
    EXPECT_EQ(page->m_X.GetValue(), 0);
    // Clearing the selection has to travel through the notifications before the page greys its
    // fields, hence the drain.
    selection->ClearAll();
    drain();
    EXPECT_FALSE(::IsWindowEnabled(page->m_Width.m_hWnd));
    EXPECT_EQ(page->m_Width.GetValue(), 0);
}

TEST_F(Transformations, TheFieldsShowTheirLongestValuesWhole)
{
    addRectangle(RECT{20000, 30000, 120000, 180000});
    // Point 8 is the bottom right corner, which gives X its larger value: 120000 micrometres reads
    // as 120.00 mm.
    page->m_RefPoint.SetPoint(8);
    press(1737);
    struct {
        CWnd* field;
        const char* text;
    } fields[] = {
        {&page->m_X, "120.00 mm"},        {&page->m_Y, nullptr},
        {&page->m_Width, "100.00 mm"},    {&page->m_Height, "150.00 mm"},
        {&page->m_WidthPercent, "100.0"}, {&page->m_Rotation, nullptr},
    };
    for (const auto& f : fields) {
        char text[64] = {};
        ::GetWindowTextA(f.field->m_hWnd, text, sizeof text);
        SCOPED_TRACE(text);
        // A null text leaves the value open; such a field is checked only for showing its text in
        // full.
        if (f.text) EXPECT_STREQ(text, f.text);
        EXPECT_TRUE(kvtest::ShowsTextWhole(f.field->m_hWnd));
    }
}

TEST_F(Transformations, ProportionalSizesScaleAboutTheReferencePoint)
{
    // 50 mm by 25 mm. Typing a width of 75 gives the ratio 75 / 50 = 1.5, so both percentages
    // become 150 and the height becomes 25 * 1.5 = 37.5 mm.
    addRectangle(RECT{20000, 30000, 70000, 55000});
    const RECT before = bounds();
    click(page->m_ProportionalCheck, true);
    type(page->m_Width, "75");
    EXPECT_EQ(textOf(page->m_WidthPercent), "150.0");
    EXPECT_EQ(textOf(page->m_HeightPercent), "150.0");
    EXPECT_EQ(page->m_Height.GetValue(), 37500);
    press(kApply);
    const RECT after = bounds();
    // The tolerance of 2 micrometres leaves room for rounding when the object is scaled.
    EXPECT_NEAR(width(after), 75000, 2);
    EXPECT_NEAR(height(after), 37500, 2);
    // The centre stayed where it was.
    EXPECT_NEAR(after.left + after.right, before.left + before.right, 2);
    // The sum of two opposite edges is twice the centre, so comparing sums avoids halving odd
    // numbers.
    EXPECT_NEAR(after.top + after.bottom, before.top + before.bottom, 2);
    // The refresh after the change shows the new size at 100 %.
    EXPECT_NEAR(page->m_Width.GetValue(), 75000, 2);
    EXPECT_EQ(textOf(page->m_WidthPercent), "100.0");

    // Switched on with ratios 2 and 1.1: the one farther from 1 wins.
    click(page->m_ProportionalCheck, false);
    // The object now measures 75 mm by 37.5 mm, so these entries give 150 / 75 = 2 and 41.25 /
    // 37.5 = 1.1. The factor 2 wins, and the height becomes 37.5 * 2 = 75 mm.
    type(page->m_Width, "150");
    type(page->m_Height, "41.25");
    click(page->m_ProportionalCheck, true);
    EXPECT_EQ(textOf(page->m_HeightPercent), "200.0");
    EXPECT_NEAR(page->m_Height.GetValue(), 75000, 2);
    EXPECT_NEAR(page->m_Width.GetValue(), 150000, 2);
}

TEST_F(Transformations, AZeroWideSelectionKeepsItsWidth)
{
    // Left and right are equal, so there is no width to divide by and no ratio can be formed. The
    // typed 20 therefore leaves the percentage at 100, while the height still doubles from 50 mm
    // to 100 mm.
    addRectangle(RECT{40000, 30000, 40000, 80000});
    ASSERT_EQ(width(bounds()), 0);
    ASSERT_EQ(page->m_Width.GetValue(), 0);
    type(page->m_Width, "20");
    EXPECT_EQ(textOf(page->m_WidthPercent), "100.0");
    type(page->m_Height, "100");
    press(kApply);
    EXPECT_EQ(width(bounds()), 0);
    EXPECT_NEAR(height(bounds()), 100000, 2);
}

TEST_F(Transformations, ARelativeMoveMovesByTheFieldsAndShowsZeroAgain)
{
    addRectangle(RECT{20000, 30000, 120000, 80000});
    const RECT before = bounds();
    click(page->m_RelativeCheck, true);
    // Only X is filled in, so 10 mm moves the object 10000 micrometres sideways and leaves its top
    // and its size alone.
    type(page->m_X, "10");
    press(kApply);
    const RECT after = bounds();
    EXPECT_EQ(after.left - before.left, 10000);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(width(after), width(before));
    // After the move the point's new place is the base for the next one, so repeating Apply needs
    // a newly typed distance.
    EXPECT_EQ(page->m_X.GetValue(), 0);
    // Off again: the fields hold the absolute position of the same point.
    click(page->m_RelativeCheck, false);
    EXPECT_EQ(page->m_X.GetValue(), page->m_nRefX);
}

TEST_F(Transformations, ApplyToCopyKeepsTheAnglesAndDuplicateModeCopies)
{
    addRectangle(RECT{20000, 30000, 120000, 80000});
    // Also selects the rectangle, which is what the copy below works on.
    ASSERT_EQ(objects(), 1);
    drain();
    type(page->m_Rotation, "30");
    press(kApplyToCopy);
    EXPECT_FLOAT_EQ(page->m_Rotation.GetPos(), 30) << "kept ready for the next copy";
    // The rotation of 30 is still in the field, so this Apply uses it once more and then resets
    // it.
    press(kApply);
    EXPECT_EQ(textOf(page->m_Rotation), "0.0°");
    // The original and one copy: the plain Apply changed what was selected and added nothing.
    EXPECT_EQ(objects(), 2);

    // Duplicate mode on: Apply copies (the two objects now selected) and
    // keeps the angles too.
    IMorUIManager* ui = nullptr;
    ASSERT_EQ(doc->GetUIManager(&ui), S_OK);
    int row = -1;
    ASSERT_EQ(ui->FindGroup(GUID_DocumentSettingsGroup, &row), S_OK);
    DWORD state = 0;
    ui->GetItemState(row, 108, &state);
    // Only the two lowest bits are replaced, by 1; the other bits keep their value. The old state
    // is kept so that it can be put back at the end of the test.
    ui->SetItemState(row, 108, (state & ~DWORD(3)) | 1, 0);
    type(page->m_HorzSkew, "10");
    press(kApply);
    EXPECT_FLOAT_EQ(page->m_HorzSkew.GetPos(), 10);
    // Each of the two objects selected by the count above gains a copy, so 2 becomes 4.
    EXPECT_EQ(objects(), 4) << "both selected objects copied";
    ui->SetItemState(row, 108, state, 0);
    ui->Release();
}

TEST_F(Transformations, OnlyTheRotationChangedRotatesWithoutScalingOrMovingInPixels)
{
    // An odd size: in pixels its shown width and position are rounded.
    addRectangle(RECT{20013, 30007, 121011, 80029});
    // 100998 by 50022 micrometres. If Apply took the size from the rounded pixel fields, the
    // result would differ from a pure rotation by more than the tolerance below.
    const RECT before = bounds();
    IMorUnit* pixel = nullptr;
    auto* units =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    ASSERT_NE(units, nullptr);
    units->FindUnit(&CLSID_UnitPixel, &pixel);
    units->Release();
    ASSERT_NE(pixel, nullptr);
    for (CUnitEdit* e : {&page->m_X, &page->m_Y, &page->m_Width, &page->m_Height}) e->SetUnits(pixel);
    // Refills the fields in pixels, so that the rounded numbers are the page's own values and not
    // something typed by the user.
    page->UpdateValues();
    // Guards the premise: if the pixel field held the width exactly, the checks below could not
    // tell scaling from no scaling.
    ASSERT_NE(page->m_Width.GetValue(), width(before)) << "the pixel field cannot hold the width exactly";
    type(page->m_Rotation, "30");
    press(kApply);
    const RECT after = bounds();
    // The rectangle's corners turned by 30° about its centre.
    const double w = width(before), h = height(before), a = 30 * 3.14159265358979323846 / 180;
    const double cx = (before.left + before.right) / 2.0, cy = (before.top + before.bottom) / 2.0;
    // Half the size of the box around a turned rectangle. Here hw is (87466.8 + 25011) / 2 =
    // 56238.9 and hh is (50499 + 43320.3) / 2 = 46909.7. Turning the other way gives the same box,
    // so the direction is not tested.
    const double hw = (w * std::cos(a) + h * std::sin(a)) / 2, hh = (w * std::sin(a) + h * std::cos(a)) / 2;
    EXPECT_NEAR(after.left, cx - hw, 3);
    EXPECT_NEAR(after.right, cx + hw, 3);
    EXPECT_NEAR(after.top, cy - hh, 3);
    EXPECT_NEAR(after.bottom, cy + hh, 3);
    // The fields return to the list's current unit before the pixel unit's reference is released.
    for (CUnitEdit* e : {&page->m_X, &page->m_Y, &page->m_Width, &page->m_Height})
        e->SetUnits(UnitEditList().CurrentUnit());
    pixel->Release();
}

// ---- align, distribute, unify ----

class Arrange : public Transformations {
protected:
    // Rectangles 10 mm wide at these lefts (in this order), all selected.
    std::vector<RECT> place(const std::vector<int>& lefts)
    {
        // The top depends on the left, so rectangles in different columns also sit at different
        // heights: a left of 20000 gives a top of 35000. A vertical move made by mistake then
        // shows up.
        for (int x : lefts) addRectangle(RECT{x, 30000 + x / 4, x + 10000, 40000 + x / 4});
        return objectBounds();
    }
    // Bounds in the order in which the selection lists its objects; the tests take entry 0 as the
    // first object and match the others by index. Both references taken for an item are released
    // before the next one.
    std::vector<RECT> objectBounds()
    {
        std::vector<RECT> out;
        for (void* at = selection->GetFirst(); at; at = selection->GetNext(at, TRUE)) {
            IUnknown* item = nullptr;
            // An item without an object is skipped, which makes the list shorter; the size
            // assertions in the align and distribute tests catch that.
            if (FAILED(selection->GetItemObject(at, &item)) || !item) continue;
            if (auto* object = query<IMorObject>(item, IID_IMorObject)) {
                RECT b{};
                object->GetBounds(&b, BOUNDS_POINTS | BOUNDS_UNITE);
                out.push_back(b);
                object->Release();
            }
            item->Release();
        }
        return out;
    }
    // Shows the page first, as that is what makes its window, and then fetches it by number: index
    // 1 is gallery window 6. Returns null if that page has another type.
    template <class Page>
    Page* shown(int index)
    {
        frame->bar.ShowPage(index);
        drain();
        return dynamic_cast<Page*>(GetGalleryWindow(UINT(5 + index)));
    }
};

TEST_F(Arrange, AlignToTheFirstObjectMovesTheOthersOnly)
{
    auto* align = shown<CAlignPage>(1);
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align->GetDlgItem(1283) != nullptr, true);
    align->m_nReference = 1; // "first object selected"
    // Copies the member into the radio buttons; the click handler takes its setting from the
    // controls.
    align->UpdateData(FALSE);
    struct {
        std::vector<int> lefts;
        std::vector<LONG> after; // the lefts after Align left
    } cases[] = {{{50000}, {50000}}, {{50000, 20000}, {50000, 50000}}, {{50000, 20000, 80000}, {50000, 50000, 50000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lefts.size());
        // Empties the document, so that no object from the previous case takes part in this one.
        selection->SelectAll(1);
        selection->DeleteObjects();
        const std::vector<RECT> before = place(c.lefts);
        ASSERT_EQ(before.size(), c.lefts.size());
        ::SendMessageA(align->m_hWnd, WM_COMMAND, MAKEWPARAM(1283, BN_CLICKED), 0);
        const std::vector<RECT> now = objectBounds();
        ASSERT_EQ(now.size(), c.after.size());
        for (size_t i = 0; i < now.size(); ++i) {
            // Compared as distances from the first object's old left, which cancels the page's
            // offset in the document. In the second case the other object starts at -30000 and
            // must end at 0.
            EXPECT_EQ(now[i].left - before[0].left, c.after[i] - c.lefts[0]) << i;
            EXPECT_EQ(now[i].top, before[i].top) << "a horizontal request moves along x only";
        }
    }
    const QImage shot = kvWidgetOfWindow(frame->bar.m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&shot, "gallery_align"));
}

TEST_F(Arrange, DistributeFollowsTheOrderRowAndNeedsTwoBesidesTheFirst)
{
    auto* distribute = shown<CDistributePage>(2);
    ASSERT_NE(distribute, nullptr);
    // Left edges across the selection's extent: the selection's order puts
    // the second at the middle, the original order the one at 30 mm.
    struct {
        int reference, order;
        std::vector<int> lefts;
        // In the first two cases the lefts span 0 to 100000, so the middle one lands on 50000. In
        // the last case both others are as wide as the first object, leaving no room to spread,
        // and all lefts become 0.
        std::vector<int> moved; // lefts afterwards, relative to the first
    } cases[] = {
        {0, 0, {0, 100000, 30000}, {0, 50000, 100000}},
        {0, 1, {0, 100000, 30000}, {0, 100000, 50000}},
        // To the first object: two besides it are needed; they then share
        // its 10 mm extent.
        {1, 0, {0, 100000}, {0, 100000}},
        {1, 0, {0, 100000, 30000}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reference " << c.reference << " order " << c.order << " of "
                                        << c.lefts.size());
        selection->SelectAll(1);
        selection->DeleteObjects();
        const std::vector<RECT> before = place(c.lefts);
        distribute->m_nReference = c.reference;
        distribute->m_nOrder = c.order;
        distribute->UpdateData(FALSE);
        // Spoils the members after they were copied to the controls, so the check on m_nOrder
        // passes only if the click handler reads the radio buttons back.
        distribute->m_nReference = distribute->m_nOrder = -1;
        ::SendMessageA(distribute->m_hWnd, WM_COMMAND, MAKEWPARAM(1300, BN_CLICKED), 0);
        EXPECT_EQ(distribute->m_nOrder, c.order) << "the radio rows are read";
        const std::vector<RECT> now = objectBounds();
        ASSERT_EQ(now.size(), c.moved.size());
        for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].left - before[0].left, c.moved[i]) << i;
    }
}

TEST_F(Arrange, UnifyNeedsTwoObjects)
{
    auto* unify = shown<CSizePage>(3);
    ASSERT_NE(unify, nullptr);
    EXPECT_EQ(textOf(*unify), "Unify Objects");
    addRectangle(RECT{10000, 10000, 30000, 20000});
    ::SendMessageA(unify->m_hWnd, WM_COMMAND, MAKEWPARAM(1375, BN_CLICKED), 0); // widths: the largest
    // With one object selected the request changes nothing and the width stays 20 mm.
    EXPECT_EQ(width(bounds()), 20000);
    // 40 mm by 20 mm beside the first one's 20 mm by 10 mm, both now selected: the largest width
    // is 40000 and the smallest height 10000.
    addRectangle(RECT{50000, 10000, 90000, 30000});
    ::SendMessageA(unify->m_hWnd, WM_COMMAND, MAKEWPARAM(1375, BN_CLICKED), 0);
    for (const RECT& r : objectBounds()) EXPECT_EQ(width(r), 40000);
    ::SendMessageA(unify->m_hWnd, WM_COMMAND, MAKEWPARAM(1379, BN_CLICKED), 0); // heights: the smallest
    for (const RECT& r : objectBounds()) EXPECT_EQ(height(r), 10000);
}

TEST_F(Arrange, TheOperationsButtonsFollowTheirCommandsAndSendThem)
{
    // Fetched without showing it first, unlike the pages reached through shown().
    auto* ops = dynamic_cast<COperationsPage*>(GetGalleryWindow(9));
    ASSERT_NE(ops, nullptr);
    ASSERT_NE(ops->m_hWnd, nullptr) << "made with the bar: it follows the states from the start";
    CWnd* buttons[] = {&ops->m_Weld, &ops->m_Intersect, &ops->m_MarkCutter,
                       &ops->m_Trim, &ops->m_Combine,   &ops->m_Uncombine};
    // Gives 1 or 0 for each button in the array's order: Weld, Intersect, Mark Cutter, Trim,
    // Combine, Uncombine.
    auto enabled = [&] {
        std::vector<int> on;
        for (CWnd* b : buttons) on.push_back(::IsWindowEnabled(b->m_hWnd) ? 1 : 0);
        return on;
    };
    IMorUIManager* ui = nullptr;
    ASSERT_EQ(doc->GetUIManager(&ui), S_OK);
    int row = -1;
    ASSERT_EQ(ui->FindGroup(GUID_DocumentSettingsGroup, &row), S_OK);
    // Enabled is the value 4: Intersect's item lacks it.
    for (int item : {124, 126, 128}) ui->SetItemState(row, item, 12, 0);
    // 12 is 8 + 4 and so has the enabled bit, while 8 alone does not. Items 124, 126 and 128 drive
    // Weld, Mark Cutter and Trim, as the checks below show.
    ui->SetItemState(row, 125, 8, 0);
    // A view's command group with Combine enabled, Uncombine not.
    IMorUIManager* viewUi = nullptr;
    ASSERT_EQ(host.view->GetViewUIManager(&viewUi, TRUE), S_OK);
    DWORD viewStates[42] = {};
    int viewRow = -1;
    const GUID viewGroup = {0xD0A0A0F2, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
    ASSERT_EQ(viewUi->AddGroup(viewGroup, 42, viewStates, 0, &viewRow), S_OK);
    viewUi->SetItemState(viewRow, 29, 12, 0);
    viewUi->SetItemState(viewRow, 30, 8, 0);
    host.viewUi = viewUi;
    host.viewWindow = canvas.m_hWnd;

    ops->UpdateCommandStates(nullptr);
    EXPECT_EQ(enabled(), (std::vector<int>{1, 0, 1, 1, 1, 0}));
    // Mark Cutter alone follows its item when a tool asks.
    ui->SetItemState(row, 126, 8, 0);
    // Weld's item is switched off as a control: UpdateButtonState must leave Weld enabled, and
    // only the full update further down greys it.
    ui->SetItemState(row, 124, 8, 0);
    ops->UpdateButtonState();
    EXPECT_EQ(enabled(), (std::vector<int>{1, 0, 0, 1, 1, 0}));
    // Without a view, Combine and Uncombine grey; without a document, the rest.
    host.viewUi = nullptr;
    host.viewWindow = nullptr;
    // Kept aside and put back later, because TearDown releases the view through host.view.
    IMorView* view = host.view;
    host.view = nullptr;
    ops->UpdateCommandStates(nullptr);
    // Trim alone stays on, since item 128 still holds 12 and the document is still active.
    EXPECT_EQ(enabled(), (std::vector<int>{0, 0, 0, 1, 0, 0}));
    DeactivateDocument(document);
    ops->UpdateCommandStates(nullptr);
    EXPECT_EQ(enabled(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    host.view = view;

    // The Boolean buttons post their commands to the main window.
    frame->commands.clear();
    for (UINT id : {1342u, 1337u, 1340u, 1339u}) ::SendMessageA(ops->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    // The commands are posted, not sent, so they reach the frame only when the queue is emptied;
    // they arrive in the order of the clicks.
    drain();
    EXPECT_EQ(frame->commands, (std::vector<UINT>{20021, 20016, 20019, 20020}));

    // The check box and the preference agree both ways.
    host.leaveOriginal = TRUE;
    // First direction: the preference changes and the box is brought into line by an explicit
    // call.
    ops->SyncLeaveOriginal();
    EXPECT_EQ(::IsDlgButtonChecked(ops->m_hWnd, 1338), UINT(BST_CHECKED));
    ::CheckDlgButton(ops->m_hWnd, 1338, BST_UNCHECKED);
    ::SendMessageA(ops->m_hWnd, WM_COMMAND, MAKEWPARAM(1338, BN_CLICKED), 0);
    // Second direction: setting the box alone notifies nobody, so the click message is what
    // carries the cleared state to the preference.
    EXPECT_FALSE(host.leaveOriginal);
    // The group's states are a local array, so the group is taken out before the function returns.
    viewUi->RemoveGroup(viewRow);
    viewUi->Release();
    ui->Release();
}

} // namespace
