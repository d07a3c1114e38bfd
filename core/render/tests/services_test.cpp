// What loading the library installs: the rendering services that are built
// so far, and the document model's units and default mapper.
#include <gtest/gtest.h>

#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/render_services.h"
#include "kmf/render/mapper.h"

namespace {

TEST(RenderServices, LoadingTheLibraryInstallsTheRealTable)
{
    const KMFRENDERSERVICES* s = KmfGetRenderServices();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->MapLengths, nullptr);
    ASSERT_NE(s->CreatePenFromPack, nullptr);
    ASSERT_NE(s->PSPassThrough, nullptr);
    ASSERT_NE(s->ParaLine, nullptr);
    ASSERT_NE(s->SplitClosedAndOpenLines, nullptr);
    ASSERT_NE(s->GetFPolylineLength, nullptr);

    CSheetUnit sheet{25400, 0, 210000, 297000};
    CMapper* mapper = new CMapper();
    mapper->OInit(&sheet, nullptr, nullptr);
    mapper->ZoomSet(254, 1, 1); // a pixel per 100 micrometres
    LONG lengths[3] = {1000, -250, 0};
    ASSERT_EQ(s->MapLengths(mapper->GetMapperObject(), lengths, 3), S_OK);
    EXPECT_EQ(lengths[0], 10);
    EXPECT_EQ(lengths[1], -3); // half away from zero
    EXPECT_EQ(lengths[2], 0);
    EXPECT_EQ(s->MapLengths(nullptr, lengths, 3), E_INVALIDARG);

    tagMORPENSTYLEDATA pen{};
    pen.nWidth = 400;
    pen.nCap = 2;
    pen.fNibProportion = 1.0f;
    pen.dwPattern[0] = pen.dwPattern[1] = 0xFFFFFFFFu;
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    HPEN gdiPen = s->CreatePenFromPack(&pack, nullptr, mapper->GetMapperObject());
    ASSERT_NE(gdiPen, nullptr);
    EXTLOGPEN info{};
    ASSERT_GT(GetObjectA(gdiPen, sizeof info, &info), 0);
    EXPECT_EQ(info.elpWidth, 4u);
    DeleteObject(gdiPen);
    mapper->Release();
}

// The geometry's exact bounds stroke through the installed stroker: a round
// pen's caps reach half a width beyond the ends, a head lies at the end.
TEST(RenderServices, ExactBoundsStrokeThroughTheInstalledStroker)
{
    POINT pts[2] = {{0, 0}, {1000, 0}};
    INT types[2] = {MPT_LINE, MPT_END};
    tagMEGAPLINE line{pts, types, 2, 0};
    tagMEGAPPLINE outline{&line, 1};
    tagMORPENSTYLEDATA pen{};
    pen.nWidth = 100;
    pen.nCap = PENCAP_ROUND;
    pen.nJoin = PENJOIN_ROUND;
    pen.fNibProportion = 1.0f;
    pen.dwPattern[0] = pen.dwPattern[1] = 0xFFFFFFFFu;
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    RECT r{};
    GetMPPLineBoundsPerfect(&outline, &pack, &r);
    EXPECT_NEAR(r.left, -50, 1);
    EXPECT_NEAR(r.right, 1050, 1);
    EXPECT_NEAR(r.top, -50, 1);
    EXPECT_NEAR(r.bottom, 50, 1);

    tagFPOINT head[2] = {{0, 0}, {0, 10}};
    INT headTypes[2] = {MPT_LINE, MPT_END};
    tagFMEGAPLINE headLine{head, headTypes, 2, 0};
    tagFMEGAPPLINE headOutline{&headLine, 1};
    pack.lpEndArrow = &headOutline;
    GetMPPLineBoundsPerfect(&outline, &pack, &r);
    EXPECT_NEAR(r.bottom, 1000 + 50, 1); // 10 widths, and the round cap
}

} // namespace

#include "kmf/document/kw_doc.h"

namespace {

TEST(RenderServices, CopyForAClientTakesTheDocumentAndTheZoom)
{
    CKWDoc* doc = new CKWDoc(nullptr, 1, 0);
    CSheetUnit sheet{25400, 0, 210000, 297000};
    CMapper* view = new CMapper();
    const RECT client{0, 0, 800, 600};
    view->OInit(&sheet, nullptr, &client);
    const POINT origin{1234, 5678};
    view->SetOrigin(&origin);
    const RECT page{10000, 10000, 200000, 287000};
    view->SetPage(&page);
    view->ZoomPage();
    const RECT other{0, 0, 1600, 1200};
    CMapper* copy = view->CreateCopyForClient(doc, &other);
    ASSERT_NE(copy, nullptr);
    RECT a, b;
    view->GetZoomRect(&a);
    copy->GetZoomRect(&b);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(copy->GetFitFlag(), 1);
    EXPECT_GT(copy->GetScale(), view->GetScale()); // the larger client shows more pixels per unit
    // The document's own unit and default mapper (installed at load, origin 0).
    EXPECT_EQ(copy->GetUserUnitType(), USERUNIT_MM);
    POINT o;
    copy->GetOrigin(&o);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(copy->CreateCopyForClient(nullptr, &other), nullptr);
    copy->Release();
    view->Release();
    doc->Release();
}

} // namespace
