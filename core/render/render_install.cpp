// Installs the rendering subsystem when KMF40 loads: the geometry kernel's rendering
// services and the document model's units, mappers, page renderers and views.
#include "kmf/render/install.h"

#include <new>

#include "kmf/geometry/render_services.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/internal/render/lent_outlines.h"
#include "kmf/render/fill.h"
#include "kmf/render/gdi_helpers.h"
#include "kmf/render/mapper.h"
#include "kmf/render/outline_list.h"
#include "kmf/render/page.h"
#include "kmf/render/stroker.h"
#include "kmf/render/view.h"

namespace kmf {

namespace {

// Gathers the drawing functions into two tables of function pointers and hands one to the geometry
// kernel and the other to the document model, which can then draw and create units and mappers
// through them. The small functions here bridge differences in signature, such as parameter types
// and constness, or wrap object creation and release. InstallRenderServices passes on the kernel
// table first, then fills and installs the document table, and last installs the page renderer and
// the view services.
HRESULT MapLengthsService(IMorMapper* mapper, LONG* lengths, UINT count)
{
    if (!mapper || !lengths) return E_INVALIDARG;
    // The same array is input and output, so the caller's lengths are overwritten with the mapped
    // ones.
    return mapper->MapLengths(lengths, lengths, static_cast<int>(count), MAPF_LENGTHS);
}

HPEN PenService(tagPenStylePack* pen, IMorColorTransform* transform, IMorMapper* mapper)
{
    return CreatePenFromPack(pen, transform, mapper);
}

// The swatch painter reads the fill record and leaves it as it was.
void FillPreviewService(IMorMapper* mapper, HDC dc, RECT rect, const tagMORFILLSTYLEDATA* fill, short bitmap,
                        IMorColorTransform* transform)
{
    DrawFillPreview(mapper, dc, rect, const_cast<tagMORFILLSTYLEDATA*>(fill), bitmap, transform);
}

CUserUnit* CreateUnitService(unsigned type)
{
    return CreateUserUnit(static_cast<int>(type));
}

CMapper* CreateMapperService(const CSheetUnit* sheet, CUserUnit* unit)
{
    // A failed allocation gives null instead of an exception, so the caller has to test the
    // result.
    auto* mapper = new (std::nothrow) CMapper();
    if (mapper) mapper->OInit(sheet, unit, nullptr);
    return mapper;
}

void ReleaseMapperService(CMapper* mapper)
{
    if (mapper) mapper->Release();
}

// Every painter the geometry kernel calls.
KMFRENDERSERVICES MakeServices()
{
    // Zeroing first leaves null in any entry not assigned below.
    KMFRENDERSERVICES s{};
    s.cbSize = sizeof s;
    s.ParaLine = &ParaLine;
    s.LinearFill = &LinearFill;
    s.RadialFill = &RadialFill;
    s.ConicFill = &ConicFill;
    s.CrossFill = &CrossFill;
    s.SquareFill = &SquareFill;
    s.ContourFill = &ContourFill;
    s.BmpFill = &BmpFill;
    s.DrawFillPreview = &DrawFillPreview;
    s.CreatePenFromPack = &PenService;
    s.PSPassThrough = &WritePassThrough;
    s.SplitClosedAndOpenLines = &SplitClosedAndOpenLines;
    s.GetFPolylineLength = &GetFPolylineLength;
    s.MapLengths = &MapLengthsService;
    return s;
}

// Needs static lifetime, because KmfSetRenderServices is given its address.
const KMFRENDERSERVICES g_services = MakeServices();

} // namespace

void InstallRenderServices()
{
    KmfSetRenderServices(&g_services);
    KMFDOCNEIGHBOURS views{};
    views.cbSize = sizeof views;
    views.CreateUserUnit = &CreateUnitService;
    views.DestroyUserUnit = &DestroyUserUnit;
    views.CopyUserUnit = &CopyUserUnit;
    views.CreateMapper = &CreateMapperService;
    views.ReleaseMapper = &ReleaseMapperService;
    views.HorizontalDottedLine = &HorizontalDottedLine;
    views.VerticalDottedLine = &VerticalDottedLine;
    // This entry passes the fill as const, hence the wrapper; the kernel table takes
    // DrawFillPreview directly.
    views.DrawFillPreview = &FillPreviewService;
    views.CreateStyledOutlineList = &outlineSetCreate;
    views.LendOutline = &KmfLendOutline;
    InstallDocNeighbours(&views);
    InstallPageRenderer();
    InstallViewServices();
}

} // namespace kmf
