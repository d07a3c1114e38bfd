// The importer's clip: clip rectangles, clip paths and region data become a
// curve kept in the device state, combined with the clip before by the
// record's mode (intersection, union, exclusive or, difference, or copy),
// and every curve object sent while a clip is set is intersected with it.
// Rectangles, ellipses, bitmaps and texts are never clipped.
#include "import_state.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_setops.h"
#include "kmf/records/objects.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace kmf::mfi {

namespace {

struct MegaDeleter {
    void operator()(tagMEGAPPLINE* p) const { Delete(p); }
};
using MegaPtr = std::unique_ptr<tagMEGAPPLINE, MegaDeleter>;

// The pack of a curve record, or null when the record holds none.
const tagMEGAPACK* PackOf(const RecordBuffer& record)
{
    if (record.kind() != OBJREC_OUTLINE || record.size() < 68 + sizeof(tagMEGAPACK)) return nullptr;
    const auto* pack = record.at<tagMEGAPACK>(68);
    if (!mpplMegaPackValidateBlock(pack, record.size() - 68)) return nullptr;
    return pack;
}

// A curve record of a poly-polyline: its frame, and refs copied from the
// given record (none when null).
RecordBuffer CurveOf(const tagMEGAPPLINE* mppl, const RecordBuffer* refsFrom)
{
    const int packSize = mpplMegaPackCalcSizeFromMPPL(mppl);
    if (packSize <= 0) return RecordBuffer();
    const DWORD refs = refsFrom ? refsFrom->head()->nRefs : 0;
    const uint64_t size = 68ull + static_cast<DWORD>(packSize) + 8ull * refs;
    if (size > 0x7FFFFFFF) return RecordBuffer();
    RecordBuffer record(static_cast<DWORD>(size));
    tagMORTRANSPORTHEADER* head = record.head();
    head->dwKind = OBJREC_OUTLINE;
    head->nRecordId = -1;
    mpplMegaPackInitFromMPPL(record.at<tagMEGAPACK>(68), mppl, 1);
    POINT lo{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()};
    POINT hi{std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min()};
    bool any = false;
    for (int i = 0; i < mppl->nLines; ++i)
        for (int k = 0; k < mppl->lpLines[i].nPoints; ++k) {
            const POINT p = mppl->lpLines[i].lpPoints[k];
            lo.x = std::min(lo.x, p.x);
            lo.y = std::min(lo.y, p.y);
            hi.x = std::max(hi.x, p.x);
            hi.y = std::max(hi.y, p.y);
            any = true;
        }
    if (!any) return RecordBuffer();
    const POINT corners[4] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    mfiWriteFrame(record, corners);
    if (refs) {
        const DWORD ids = 68 + static_cast<DWORD>(packSize);
        head->nRefs = refs;
        head->dwRefIds = ids;
        head->dwRefSlots = ids + 4 * refs;
        const tagMORTRANSPORTHEADER* from = refsFrom->head();
        std::memcpy(record.bytes() + ids, refsFrom->bytes() + from->dwRefIds, 4 * refs);
        std::memcpy(record.bytes() + ids + 4 * refs, refsFrom->bytes() + from->dwRefSlots, 4 * refs);
    }
    return record;
}

// A poly-polyline of a curve record, separately allocated; null when the
// record holds none.
MegaPtr OpenCurve(const RecordBuffer& record)
{
    const tagMEGAPACK* pack = PackOf(record);
    if (!pack) return nullptr;
    tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
    if (!copy) return nullptr;
    MegaPtr out;
    {
        CMegaPackView view(copy);
        if (view.ok()) out.reset(mtDuplicateMegaline(view.get()));
    }
    mpplMegaPackFree(copy);
    return out;
}

MegaPtr Combine(tagMEGAPPLINE* a, tagMEGAPPLINE* b, MPLOP_OP op)
{
    MEGAPPLINE_Operator operation;
    if (op == MPLOP_DIFFERENCE) {
        tagMEGAPPLINE* first[1] = {a};
        tagMEGAPPLINE* second[1] = {b};
        return MegaPtr(operation.CreateOutput(first, 1, second, 1, op));
    }
    tagMEGAPPLINE* both[2] = {a, b};
    return MegaPtr(operation.CreateOutput(both, 2, nullptr, 0, op));
}

Figure ClosedFigure(const POINT corners[4])
{
    Figure f;
    f.points = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    f.types = {MPT_LINE, MPT_LINE, MPT_LINE, MPT_LINE, MPT_END};
    f.closed = true;
    return f;
}

// What shows without a clip, as a shape: the picture's frame with a margin
// of its own size on every side.
MegaPtr Everything(const tagMFIMPORTSTATE& state)
{
    const int64_t w = std::max<int64_t>(1, static_cast<int64_t>(state.frame.right) - state.frame.left);
    const int64_t h = std::max<int64_t>(1, static_cast<int64_t>(state.frame.bottom) - state.frame.top);
    const auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -(1ll << 29), 1ll << 29)); };
    const LONG l = clamp(state.frame.left - w), t = clamp(state.frame.top - h);
    const LONG r = clamp(state.frame.right + w), b = clamp(state.frame.bottom + h);
    const POINT corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    RecordBuffer record = mfiBuildCurve({ClosedFigure(corners)}, false);
    return OpenCurve(record);
}

void SetClip(tagMFIMPORTSTATE& state, MegaPtr shape)
{
    ClipPath& clip = state.dc.clip;
    clip = ClipPath{};
    if (!shape) {
        clip.empty = true;
        return;
    }
    clip.curve = CurveOf(shape.get(), nullptr);
    if (clip.curve.empty()) clip.empty = true;
}

void StoreRegion(tagMFIMPORTSTATE& state, const kvmeta::RegionBlock& region, INT mode)
{
    // The region data: a 32-byte header (size, type, rectangle count, ...)
    // and the rectangles, all inside the data's size and the record.
    const DWORD size = region.size;
    if (!region.fits() || size < 32) return;
    const kvmeta::Record& r = *region.record;
    const size_t base = region.at;
    const DWORD headerSize = r.u32(base);
    const DWORD count = r.u32(base + 8);
    if (headerSize < 32 || headerSize > size || static_cast<uint64_t>(count) * 16 > size - headerSize) return;
    std::vector<Figure> figures;
    figures.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        const size_t at = base + headerSize + 16 * static_cast<size_t>(i);
        const LONG left = r.i32(at), top = r.i32(at + 4), right = r.i32(at + 8), bottom = r.i32(at + 12);
        if (left >= right || top >= bottom) continue;
        const POINT corners[4] = {mfiMapDevicePoint(state, left, top), mfiMapDevicePoint(state, right, top),
                                  mfiMapDevicePoint(state, right, bottom), mfiMapDevicePoint(state, left, bottom)};
        figures.push_back(ClosedFigure(corners));
    }
    state.clipMode = mode;
    if (figures.empty()) {
        // A region of no rectangles shows nothing.
        if (mode == RGN_AND || mode == RGN_COPY || (mode < RGN_AND || mode > RGN_COPY)) SetClip(state, nullptr);
        return;
    }
    // The rectangles of region data do not overlap: as lines of one shape
    // they bound their union.
    RecordBuffer record = mfiBuildCurve(figures, false);
    mfiStoreClip(state, record);
}

} // namespace

void mfiClipRect(tagMFIMPORTSTATE& state, const RECT& box, INT mode)
{
    if (!mfiMappingUsable(state)) return;
    const LONG l = box.left, t = box.top, rr = box.right, b = box.bottom;
    const POINT corners[4] = {mfiMapPoint(state, l, t, true), mfiMapPoint(state, rr, t, true),
                              mfiMapPoint(state, rr, b, true), mfiMapPoint(state, l, b, true)};
    RecordBuffer record = mfiBuildCurve({ClosedFigure(corners)}, false);
    state.clipMode = mode;
    mfiStoreClip(state, record);
}

void mfiStoreClip(tagMFIMPORTSTATE& state, const RecordBuffer& record)
{
    if (record.kind() != OBJREC_OUTLINE) return;
    MegaPtr incoming = OpenCurve(record);
    if (!incoming) return;
    const ClipPath& clip = state.dc.clip;
    const INT mode = state.clipMode;
    if (mode < RGN_AND || mode > RGN_DIFF) {
        SetClip(state, std::move(incoming));
        return;
    }
    if (clip.empty) {
        // Nothing shows yet: only a union or an exclusive or adds the shape.
        if (mode == RGN_OR || mode == RGN_XOR) SetClip(state, std::move(incoming));
        return;
    }
    MegaPtr current = clip.none() ? nullptr : OpenCurve(clip.curve);
    if (!current) {
        // Everything shows: an intersection leaves the shape, a union all.
        if (mode == RGN_AND) {
            SetClip(state, std::move(incoming));
            return;
        }
        if (mode == RGN_OR) return;
        current = Everything(state);
        if (!current) return;
    }
    switch (mode) {
    case RGN_AND: SetClip(state, Combine(current.get(), incoming.get(), MPLOP_INTERSECTION)); break;
    case RGN_OR: SetClip(state, Combine(current.get(), incoming.get(), MPLOP_UNION)); break;
    case RGN_DIFF: SetClip(state, Combine(current.get(), incoming.get(), MPLOP_DIFFERENCE)); break;
    case RGN_XOR: {
        MegaPtr both = Combine(current.get(), incoming.get(), MPLOP_UNION);
        MegaPtr common = Combine(current.get(), incoming.get(), MPLOP_INTERSECTION);
        if (!both || !common)
            SetClip(state, std::move(both));
        else
            SetClip(state, Combine(both.get(), common.get(), MPLOP_DIFFERENCE));
        break;
    }
    default: break;
    }
}

void mfiClipAndSend(tagMFIMPORTSTATE& state, RecordBuffer& record)
{
    if (record.kind() != OBJREC_OUTLINE) {
        mfiSendDirect(state, record.head());
        return;
    }
    const ClipPath& clip = state.dc.clip;
    if (clip.empty) return;
    MegaPtr curve = OpenCurve(record);
    MegaPtr shape = OpenCurve(clip.curve);
    if (!curve || !shape) return;
    MegaPtr inside = Combine(shape.get(), curve.get(), MPLOP_INTERSECTION);
    if (!inside) return;
    RecordBuffer clipped = CurveOf(inside.get(), &record);
    if (clipped.empty()) return;
    mfiSendDirect(state, clipped.head());
}

void mfiConvertClipPath(tagMFIMPORTSTATE& state, HDC device, INT mode)
{
    state.collectingClip = TRUE;
    state.clipMode = mode;
    mfiConvertDevicePath(state, device, false, false, true);
    state.collectingClip = FALSE;
}

void mfiConvertClipRegion(tagMFIMPORTSTATE& state, const kvmeta::EmfClipRegion& c)
{
    if (c.region.size == 0) {
        if (c.mode == RGN_COPY) state.dc.clip = ClipPath{};
        return;
    }
    StoreRegion(state, c.region, c.mode);
}

} // namespace kmf::mfi
