// The table through which the geometry kernel calls the rendering services.
#include "render_services_internal.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/internal/runtime/missing_service.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace {

// Holds only the address of the installed table; each service call loads it afresh, so a newly
// installed table takes effect from the next call.
std::atomic<const KMFRENDERSERVICES*> g_services{nullptr};

// The entry at member, or null when the table is missing or too short for it.
template <class M>
auto Entry(M KMFRENDERSERVICES::*member) -> M
{
    const KMFRENDERSERVICES* s = g_services.load(std::memory_order_acquire);
    if (!s) return nullptr;
    // An empty table used only to measure how far the member lies from the start, since offsetof
    // cannot take a pointer to member.
    static const KMFRENDERSERVICES probe{};
    const auto offset =
        static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe));
    // The table states its own size, so a shorter one is not read past its end. An entry at offset
    // 16 with 8-byte pointers needs a cbSize of at least 24.
    if (s->cbSize < offset + sizeof(M)) return nullptr;
    return s->*member;
}

constexpr const char* kRender = "rendering and views";

} // namespace

// The table is not copied, so it must stay valid for as long as calls may go through it. The
// release store pairs with the acquire loads: a thread that sees the new pointer also sees the
// contents written before it. Null removes the table, and calls then take their missing-service
// path.
void KmfSetRenderServices(const KMFRENDERSERVICES* services)
{
    g_services.store(services, std::memory_order_release);
}

const KMFRENDERSERVICES* KmfGetRenderServices()
{
    return g_services.load(std::memory_order_acquire);
}

namespace kmf::render {

// S_OK means only that the service was called; nothing about the drawing itself is reported back.
HRESULT ParaLine(HDC dc, tagPenStylePack* pen, IMorColorTransform* transform, FPPOLY& lines, tagFMEGAPPLINE* outline,
                 IMorMapper* mapper)
{
    auto fn = Entry(&KMFRENDERSERVICES::ParaLine);
    if (!fn) {
        KMF_SERVICE_MISSING("ParaLine", kRender);
        return E_NOTIMPL;
    }
    fn(dc, pen, transform, lines, outline, mapper);
    return S_OK;
}

HRESULT GradientFill(INT kind, HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill,
                     tagRECT* rect, IMorColorTransform* transform, DWORD deviceType, tagMEGAPPLINE* clipOutline)
{
    // The six gradient services share one signature, so the switch only picks the entry and a
    // single call below serves them all.
    KmfGradientFillFn fn = nullptr;
    switch (kind) {
    case FILL_LINEAR: fn = Entry(&KMFRENDERSERVICES::LinearFill); break;
    case FILL_RADIAL: fn = Entry(&KMFRENDERSERVICES::RadialFill); break;
    case FILL_CONIC: fn = Entry(&KMFRENDERSERVICES::ConicFill); break;
    case FILL_CROSS: fn = Entry(&KMFRENDERSERVICES::CrossFill); break;
    case FILL_SQUARE: fn = Entry(&KMFRENDERSERVICES::SquareFill); break;
    case FILL_CONTOUR: fn = Entry(&KMFRENDERSERVICES::ContourFill); break;
    // An unknown kind is refused before the check for a missing service, so it gives E_INVALIDARG
    // even with no table installed.
    default: return E_INVALIDARG;
    }
    if (!fn) {
        KMF_SERVICE_MISSING("gradient fills", kRender);
        return E_NOTIMPL;
    }
    fn(dc, outline, polygons, fill, rect, transform, deviceType, clipOutline);
    return S_OK;
}

HRESULT BmpFill(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagFillStylePack* fill,
                tagRECT* rect, IMorColorTransform* transform, int flags)
{
    auto fn = Entry(&KMFRENDERSERVICES::BmpFill);
    if (!fn) {
        KMF_SERVICE_MISSING("BmpFill", kRender);
        return E_NOTIMPL;
    }
    fn(mapper, dc, outline, polygons, fill, rect, transform, flags);
    return S_OK;
}

// The service's handle is passed on unchanged, and a missing service gives null, so the caller
// must be ready for a null pen.
HPEN CreatePenFromPack(tagPenStylePack* pen, IMorColorTransform* transform, IMorMapper* mapper)
{
    auto fn = Entry(&KMFRENDERSERVICES::CreatePenFromPack);
    if (!fn) {
        KMF_SERVICE_MISSING("CreatePenFromPack", kRender);
        return nullptr;
    }
    return fn(pen, transform, mapper);
}

HRESULT PSPassThrough(HDC dc, const char* text)
{
    auto fn = Entry(&KMFRENDERSERVICES::PSPassThrough);
    if (!fn) {
        KMF_SERVICE_MISSING("PSPassThrough", kRender);
        return E_NOTIMPL;
    }
    fn(dc, text);
    return S_OK;
}

HRESULT SplitClosedAndOpenLines(tagFMEGAPPLINE* outline, tagFMEGAPPLINE* closed, tagFMEGAPPLINE* open)
{
    auto fn = Entry(&KMFRENDERSERVICES::SplitClosedAndOpenLines);
    if (!fn) {
        KMF_SERVICE_MISSING("SplitClosedAndOpenLines", kRender);
        // Without the service both results become empty lists, so a caller that ignores the return
        // value does not read unset ones. Either pointer may be null on this path, and outline is
        // left untouched.
        if (closed) *closed = tagFMEGAPPLINE{nullptr, 0};
        if (open) *open = tagFMEGAPPLINE{nullptr, 0};
        return E_NOTIMPL;
    }
    fn(outline, closed, open);
    return S_OK;
}

// Falls back without reporting a missing service. For (0,0), (3,4), (3,10) the fallback adds 5 and
// 6 and returns 11; fewer than two points give 0.
float GetFPolylineLength(const tagFPOINT* points, int count)
{
    if (auto fn = Entry(&KMFRENDERSERVICES::GetFPolylineLength)) return fn(points, count);
    if (!points || count < 2) return 0;
    // Summed in double so that many short segments do not lose precision; only the result is
    // narrowed to float.
    double sum = 0;
    for (int i = 1; i < count; ++i)
        sum += std::hypot(double(points[i].x) - points[i - 1].x, double(points[i].y) - points[i - 1].y);
    return static_cast<float>(sum);
}

HRESULT MapLengths(IMorMapper* mapper, LONG* lengths, UINT count)
{
    auto fn = Entry(&KMFRENDERSERVICES::MapLengths);
    if (!fn) {
        KMF_SERVICE_MISSING("MapLengths", kRender);
        return E_NOTIMPL;
    }
    // The service's own HRESULT is returned here, so a failure inside it reaches the caller.
    return fn(mapper, lengths, count);
}

HRESULT DrawFillPreview(IMorMapper* mapper, HDC dc, tagRECT rect, tagMORFILLSTYLEDATA* fill, short image,
                        IMorColorTransform* transform)
{
    auto fn = Entry(&KMFRENDERSERVICES::DrawFillPreview);
    if (!fn) {
        KMF_SERVICE_MISSING("DrawFillPreview", kRender);
        return E_NOTIMPL;
    }
    fn(mapper, dc, rect, fill, image, transform);
    return S_OK;
}

} // namespace kmf::render
