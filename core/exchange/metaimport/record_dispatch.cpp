// The enumeration's callback and the record converter, a back-end of the
// record walker: what each record changes in the importer's model of the
// device state, and which converter turns it into objects. Every record is converted first and then played
// into the device, so that what the converter reads of the device (the
// selected objects, the path, the text colour and alignment, the font) is
// the state before the record.
#include "import_state.h"

#include "kmf/geometry/matrix2d.h"
#include "win/gdi_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace kmf::mfi {

namespace {

// extent := extent * numerator / denominator, in 32 bits; a zero
// denominator leaves the extent as it was.
void ScaleExtent(SIZE& extent, const kvmeta::EmfScale& k)
{
    if (k.xDenom == 0 || k.yDenom == 0) return;
    const auto scaled = [](LONG v, INT num, INT den) {
        const int64_t product =
            static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v) * static_cast<uint32_t>(num)));
        return static_cast<LONG>(static_cast<int32_t>(static_cast<uint64_t>(product / den)));
    };
    extent.cx = scaled(extent.cx, k.xNum, k.xDenom);
    extent.cy = scaled(extent.cy, k.yNum, k.yDenom);
}

// Only the isotropic and anisotropic modes take the extents a picture sets.
bool TakesExtents(const tagMFDCSTATE& dc)
{
    return dc.mapMode == 0 || dc.mapMode == MM_ISOTROPIC || dc.mapMode == MM_ANISOTROPIC;
}

// In the isotropic mode a logical unit is as long across as down, as the
// player keeps it.
void FixIsotropic(tagMFDCSTATE& dc, HDC device)
{
    if (dc.mapMode == MM_ISOTROPIC) kvIsotropicViewport(device, dc.winExt, &dc.vpExt);
}

// A mapping mode as the player sets it: the fixed modes bring their own
// extents, the isotropic mode starts from the metric ones, the anisotropic
// mode keeps the extents in effect. Setting the mode in effect changes
// nothing.
void SetMapMode(tagMFDCSTATE& dc, HDC device, INT mode)
{
    if (mode < MM_MIN || mode > MM_MAX) return;
    const INT current = dc.mapMode == 0 ? MM_TEXT : dc.mapMode;
    dc.mapMode = mode;
    if (mode == current && mode != MM_TEXT) return;
    kvMapModeExtents(device, mode, &dc.winExt, &dc.vpExt);
}

// An extent set in a mode that takes it; the scaling modes refuse a zero
// extent, as the player does.
void SetExtent(tagMFDCSTATE& dc, HDC device, SIZE& extent, SIZE to)
{
    if (!TakesExtents(dc)) return;
    if (dc.mapMode != 0 && (to.cx == 0 || to.cy == 0)) return;
    extent = to;
    FixIsotropic(dc, device);
}

bool ReadMatrix(const XFORM& xf, tagTRANSFORMMATRIX2D& m)
{
    const float f[6] = {xf.eM11, xf.eM12, xf.eM21, xf.eM22, xf.eDx, xf.eDy};
    for (float v : f)
        if (!std::isfinite(v)) return false;
    m = tagTRANSFORMMATRIX2D{f[0], f[1], f[2], f[3], f[4], f[5]};
    return true;
}

void ModifyWorld(tagMFDCSTATE& dc, const XFORM& xf, DWORD mode)
{
    if (mode == MWT_IDENTITY) {
        dc.world = tagTRANSFORMMATRIX2D{1, 0, 0, 1, 0, 0};
        dc.worldSet = FALSE;
        return;
    }
    if (mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY) return;
    tagTRANSFORMMATRIX2D given;
    if (!ReadMatrix(xf, given)) return;
    const tagTRANSFORMMATRIX2D current = dc.world;
    if (mode == MWT_LEFTMULTIPLY)
        mtCombineTransformMatrix2D(&dc.world, &given, &current);
    else
        mtCombineTransformMatrix2D(&dc.world, &current, &given);
    dc.worldSet = TRUE;
}

// -1 restores the last saved state, -2 drops one and restores the one below,
// 0 or a level below the bottom empties the list and keeps the current state.
void RestoreState(tagMFIMPORTSTATE& state, INT level)
{
    const int64_t n = level;
    int64_t k = n < 0 ? -n : n;
    while (k != 1) {
        if (state.saved.empty()) break;
        state.saved.pop_back();
        --k;
    }
    if (!state.saved.empty() && k != 0) {
        state.dc = std::move(state.saved.back());
        state.saved.pop_back();
    }
}

void Header(tagMFIMPORTSTATE& state, const RECT& bounds)
{
    const LONG left = bounds.left, top = bounds.top, right = bounds.right, bottom = bounds.bottom;
    state.srcLeft = left;
    state.srcTop = top;
    state.srcWidth = static_cast<LONG>(std::llabs(static_cast<int64_t>(right) - left));
    state.srcHeight = static_cast<LONG>(std::llabs(static_cast<int64_t>(bottom) - top));
    mfiResetDeviceState(state);
}

// What each record changes in the importer's model of the device state,
// and which converter turns it into objects. A record too short for its
// fixed fields changes nothing.
class RecordConverter final : public kvmeta::EmfBackend {
public:
    RecordConverter(tagMFIMPORTSTATE& state, HDC device, HANDLETABLE* table, UINT handles)
        : state_(state), dc_(state.dc), device_(device), table_(table), handles_(handles)
    {}

    bool header(const RECT& bounds) override
    {
        return run([&] { Header(state_, bounds); });
    }
    bool poly(const kvmeta::EmfPoly& p) override
    {
        return run([&] { mfiConvertPoly(state_, p); });
    }
    bool polyPoly(const kvmeta::EmfPolyPoly& p) override
    {
        return run([&] { mfiConvertPolyPoly(state_, p); });
    }
    bool ellipse(const RECT& box) override
    {
        return run([&] { mfiConvertEllipse(state_, box, nullptr); });
    }
    bool arc(const kvmeta::EmfArc& a) override
    {
        if (a.kind != kvmeta::ArcKind::Arc && a.kind != kvmeta::ArcKind::Pie) return true;
        return run([&] { mfiConvertEllipse(state_, a.box, &a); });
    }
    bool rectangle(const RECT& box) override
    {
        return run([&] { mfiConvertRectangle(state_, box, nullptr); });
    }
    bool roundRect(const RECT& box, SIZE corner) override
    {
        return run([&] { mfiConvertRectangle(state_, box, &corner); });
    }
    bool lineTo(POINT to) override
    {
        return run([&] { mfiConvertLineTo(state_, to); });
    }
    bool windowExt(SIZE e) override
    {
        return run([&] { SetExtent(dc_, device_, dc_.winExt, e); });
    }
    bool windowOrg(POINT p) override
    {
        return run([&] { dc_.winOrg = p; });
    }
    bool viewportExt(SIZE e) override
    {
        return run([&] { SetExtent(dc_, device_, dc_.vpExt, e); });
    }
    bool viewportOrg(POINT p) override
    {
        return run([&] { dc_.vpOrg = p; });
    }
    bool scaleViewportExt(const kvmeta::EmfScale& k) override
    {
        return run([&] { ScaleTaken(dc_.vpExt, k); });
    }
    bool scaleWindowExt(const kvmeta::EmfScale& k) override
    {
        return run([&] { ScaleTaken(dc_.winExt, k); });
    }
    bool mapMode(INT mode) override
    {
        return run([&] { SetMapMode(dc_, device_, mode); });
    }
    bool moveTo(POINT p) override
    {
        if (!dc_.inPath && whole() && mfiMappingUsable(state_)) dc_.current = mfiMapPoint(state_, p.x, p.y, true);
        return true;
    }
    bool excludeClipRect(const RECT& box) override
    {
        return run([&] { mfiClipRect(state_, box, RGN_DIFF); });
    }
    bool intersectClipRect(const RECT& box) override
    {
        return run([&] { mfiClipRect(state_, box, RGN_AND); });
    }
    bool selectClipPath(INT mode) override
    {
        return run([&] { mfiConvertClipPath(state_, device_, mode); });
    }
    bool clipRegion(const kvmeta::EmfClipRegion& c) override
    {
        return run([&] { mfiConvertClipRegion(state_, c); });
    }
    bool saveDC() override
    {
        state_.saved.push_back(dc_);
        return true;
    }
    bool restoreDC(INT level) override
    {
        return run([&] { RestoreState(state_, level); });
    }
    bool worldTransform(const XFORM& xf) override
    {
        return run([&] {
            if (ReadMatrix(xf, dc_.world)) dc_.worldSet = TRUE;
        });
    }
    bool modifyWorldTransform(const XFORM& xf, DWORD mode) override
    {
        return run([&] { ModifyWorld(dc_, xf, mode); });
    }
    bool selectObject(uint32_t index) override
    {
        return run([&] { mfiSelectObject(state_, table_, handles_, index); });
    }
    bool polyDraw(const kvmeta::EmfPolyDraw& p) override
    {
        return run([&] { mfiConvertPolyDraw(state_, p); });
    }
    bool path(kvmeta::PathOp op) override
    {
        using kvmeta::PathOp;
        switch (op) {
        case PathOp::Fill:
            if (!dc_.inPath) mfiConvertDevicePath(state_, device_, true, false, true);
            break;
        case PathOp::StrokeAndFill:
            if (!dc_.inPath) mfiConvertDevicePath(state_, device_, true, true, true);
            break;
        case PathOp::Stroke:
            if (!dc_.inPath) mfiConvertDevicePath(state_, device_, false, true, false);
            break;
        case PathOp::Begin: dc_.inPath = TRUE; break;
        case PathOp::End:
        case PathOp::Abort: dc_.inPath = FALSE; break;
        default: break; // only played
        }
        return true;
    }
    bool miterLimit(uint32_t recorded) override
    {
        return run([&] { mfiSetMiterLimit(state_, recorded); });
    }
    bool blt(const kvmeta::EmfBlt& t) override
    {
        // A blit's bitmap fields end at 100 bytes, the stretch's too: its
        // source extent is not read.
        if (record().has(0, 100)) mfiConvertBitmap(state_, t.x, t.y, t.cx, t.cy, t.rop, t.dib);
        return true;
    }
    bool setDIBits(const kvmeta::EmfSetDib& t) override
    {
        if (record().has(0, 64))
            mfiConvertBitmap(state_, t.x, t.y, static_cast<INT>(t.cx), static_cast<INT>(t.cy), SRCCOPY, t.dib);
        return true;
    }
    bool stretchDIBits(const kvmeta::EmfStretchDib& t) override
    {
        return run([&] { mfiConvertBitmap(state_, t.x, t.y, t.cx, t.cy, t.rop, t.dib); });
    }
    bool text(const kvmeta::EmfText& t) override
    {
        return run([&] { t.wide ? mfiTextW(state_, device_, t) : mfiTextA(state_, device_, t); });
    }

private:
    void ScaleTaken(SIZE& extent, const kvmeta::EmfScale& k)
    {
        if (!TakesExtents(dc_)) return;
        SIZE scaled = extent;
        ScaleExtent(scaled, k);
        if (dc_.mapMode != 0 && (scaled.cx == 0 || scaled.cy == 0)) return;
        extent = scaled;
        FixIsotropic(dc_, device_);
    }

    template <class F>
    bool run(F convert)
    {
        if (whole()) convert();
        return true;
    }

    tagMFIMPORTSTATE& state_;
    tagMFDCSTATE& dc_;
    HDC device_;
    HANDLETABLE* table_;
    UINT handles_;
};

} // namespace

void mfiConvertRecord(tagMFIMPORTSTATE& state, HDC device, HANDLETABLE* table, UINT handles, const kvmeta::Record& r)
{
    RecordConverter converter(state, device, table, handles);
    kvmeta::walkEmfRecord(r, converter);
}

INT CALLBACK mfiEnumRecordProc(HDC device, HANDLETABLE* table, const ENHMETARECORD* record, INT handles, LPARAM data)
{
    auto& state = *reinterpret_cast<tagMFIMPORTSTATE*>(data);
    ++state.records;
    if (!device) device = state.device;
    const kvmeta::Record r = kvmeta::Record::ofEnh(record);
    const UINT count = handles > 0 ? static_cast<UINT>(handles) : 0;
    if (r.size() == 0) return 1;
    try {
        mfiConvertRecord(state, device, table, count, r);
    } catch (const std::bad_alloc&) {
        // Memory ran out for this record's objects: it makes none.
    }
    if (state.ownPlayback)
        mfiPlayRecord(device, table, record, count);
    else
        PlayEnhMetaFileRecord(device, table, record, count);
    return 1;
}

} // namespace kmf::mfi
