// The enumeration's callback and the record dispatch: what each record type
// changes in the importer's model of the device state, and which converter
// turns it into objects. Every record is converted first and then played
// into the device, so that what the converter reads of the device (the
// selected objects, the path, the text colour and alignment, the font) is
// the state before the record.
#include "import_state.h"

#include "kmf/geometry/matrix2d.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace kmf::mfi {

namespace {

void SetExtent(SIZE& extent, const kvmeta::Record& r)
{
    if (!r.has(8, 8)) return;
    extent = SIZE{r.i32(8), r.i32(12)};
}

void SetOrigin(POINT& origin, const kvmeta::Record& r)
{
    if (!r.has(8, 8)) return;
    origin = POINT{r.i32(8), r.i32(12)};
}

// extent := extent * numerator / denominator, in 32 bits; a zero
// denominator leaves the extent as it was.
void ScaleExtent(SIZE& extent, const kvmeta::Record& r)
{
    if (!r.has(8, 16)) return;
    const INT xNum = r.i32(8), xDen = r.i32(12), yNum = r.i32(16), yDen = r.i32(20);
    if (xDen == 0 || yDen == 0) return;
    const auto scaled = [](LONG v, INT num, INT den) {
        const int64_t product = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v) *
                                                                          static_cast<uint32_t>(num)));
        return static_cast<LONG>(static_cast<int32_t>(static_cast<uint64_t>(product / den)));
    };
    extent.cx = scaled(extent.cx, xNum, xDen);
    extent.cy = scaled(extent.cy, yNum, yDen);
}

bool ReadMatrix(const kvmeta::Record& r, tagTRANSFORMMATRIX2D& m)
{
    if (!r.has(8, 24)) return false;
    const float f[6] = {r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28)};
    for (float v : f)
        if (!std::isfinite(v)) return false;
    m = tagTRANSFORMMATRIX2D{f[0], f[1], f[2], f[3], f[4], f[5]};
    return true;
}

void ModifyWorld(tagMFDCSTATE& dc, const kvmeta::Record& r)
{
    if (!r.has(32, 4)) return;
    const DWORD mode = r.u32(32);
    if (mode == MWT_IDENTITY) {
        dc.world = tagTRANSFORMMATRIX2D{1, 0, 0, 1, 0, 0};
        dc.worldSet = FALSE;
        return;
    }
    if (mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY) return;
    tagTRANSFORMMATRIX2D given;
    if (!ReadMatrix(r, given)) return;
    const tagTRANSFORMMATRIX2D current = dc.world;
    if (mode == MWT_LEFTMULTIPLY)
        mtCombineTransformMatrix2D(&dc.world, &given, &current);
    else
        mtCombineTransformMatrix2D(&dc.world, &current, &given);
    dc.worldSet = TRUE;
}

// -1 restores the last saved state, -2 drops one and restores the one below,
// 0 or a level below the bottom empties the list and keeps the current state.
void RestoreState(tagMFIMPORTSTATE& state, const kvmeta::Record& r)
{
    if (!r.has(8, 4)) return;
    const int64_t n = r.i32(8);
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

void Header(tagMFIMPORTSTATE& state, const kvmeta::Record& r)
{
    if (!r.has(8, 16)) return;
    const LONG left = r.i32(8), top = r.i32(12), right = r.i32(16), bottom = r.i32(20);
    state.srcLeft = left;
    state.srcTop = top;
    state.srcWidth = static_cast<LONG>(std::llabs(static_cast<int64_t>(right) - left));
    state.srcHeight = static_cast<LONG>(std::llabs(static_cast<int64_t>(bottom) - top));
    mfiResetDeviceState(state);
}

} // namespace

void mfiConvertRecord(tagMFIMPORTSTATE& state, HDC device, HANDLETABLE* table, UINT handles,
                      const kvmeta::Record& r)
{
    tagMFDCSTATE& dc = state.dc;
    switch (r.type()) {
    case EMR_HEADER: Header(state, r); break;
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_ROUNDRECT:
    case EMR_ARC:
    case EMR_PIE:
    case EMR_LINETO: mfiConvertOutline(state, r); break;
    case EMR_SETWINDOWEXTEX: SetExtent(dc.winExt, r); break;
    case EMR_SETWINDOWORGEX: SetOrigin(dc.winOrg, r); break;
    case EMR_SETVIEWPORTEXTEX: SetExtent(dc.vpExt, r); break;
    case EMR_SETVIEWPORTORGEX: SetOrigin(dc.vpOrg, r); break;
    case EMR_SCALEVIEWPORTEXTEX: ScaleExtent(dc.vpExt, r); break;
    case EMR_SCALEWINDOWEXTEX: ScaleExtent(dc.winExt, r); break;
    case EMR_SETMAPMODE: break; // only origins, extents and the world transform map
    case EMR_MOVETOEX:
        if (!dc.inPath && r.has(8, 8) && mfiMappingUsable(state)) dc.current = mfiMapPoint(state, r.i32(8), r.i32(12), true);
        break;
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT:
    case EMR_SELECTCLIPPATH:
    case EMR_EXTSELECTCLIPRGN: mfiConvertClipRecord(state, device, r); break;
    case EMR_SAVEDC: state.saved.push_back(dc); break;
    case EMR_RESTOREDC: RestoreState(state, r); break;
    case EMR_SETWORLDTRANSFORM:
        if (ReadMatrix(r, dc.world)) dc.worldSet = TRUE;
        break;
    case EMR_MODIFYWORLDTRANSFORM: ModifyWorld(dc, r); break;
    case EMR_SELECTOBJECT: mfiSelectObject(state, table, handles, r); break;
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16: mfiConvertPolyDraw(state, r); break;
    case EMR_FILLPATH:
        if (!dc.inPath) mfiConvertDevicePath(state, device, true, false, true);
        break;
    case EMR_STROKEANDFILLPATH:
        if (!dc.inPath) mfiConvertDevicePath(state, device, true, true, true);
        break;
    case EMR_STROKEPATH:
        if (!dc.inPath) mfiConvertDevicePath(state, device, false, true, false);
        break;
    case EMR_SETMITERLIMIT: mfiSetMiterLimit(state, r); break;
    case EMR_BEGINPATH: dc.inPath = TRUE; break;
    case EMR_ENDPATH:
    case EMR_ABORTPATH: dc.inPath = FALSE; break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_SETDIBITSTODEVICE:
    case EMR_STRETCHDIBITS: mfiConvertBitmap(state, r); break;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: mfiConvertText(state, device, r); break;
    default: break; // only played
    }
}

INT CALLBACK mfiEnumRecordProc(HDC device, HANDLETABLE* table, const ENHMETARECORD* record, INT handles,
                               LPARAM data)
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
