// Curve records built from outlines or points and read from objects, each checked (sizes,
// pack offsets) before use; a record's style ids, and a curve reversed in place.
#include "curve_records.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/objects.h"
#include "kmf/internal/geometry/path_measure.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kmf::sel {

namespace {

constexpr DWORD kHeaderSize = sizeof(tagMORTRANSPORTHEADER);
// Stays below the largest signed 32-bit value, so sizes fit an int and the rounding up in Allocate
// cannot wrap.
constexpr DWORD kMaxRecord = 0x7FFFFFF0u;

// The end of the record's body: where its reference arrays begin.
DWORD BodyEnd(const tagMORTRANSPORTHEADER* record)
{
    if (record->nRefs == 0) return record->cbSize;
    return std::min(record->dwRefIds, record->dwRefSlots);
}

} // namespace

// Allocates zeroed whole words plus one spare: 10 bytes give 13 / 4 + 1 = 4 words. Word storage
// aligns the header, and the zeroing matters because BuildCurveRecord leaves nRefs unset when
// there are no references. On failure the size is 0.
bool RecordBuffer::Allocate(DWORD bytes)
{
    m_words.reset(new (std::nothrow) DWORD[(bytes + 3) / 4 + 1]());
    m_size = m_words ? bytes : 0;
    return m_words != nullptr;
}

// Checks run from the outside in: the header must fit before its fields are read, and the offsets
// must hold before the pack is examined.
bool CurveRecordHolds(const tagMORTRANSPORTHEADER* record, SIZE_T available)
{
    if (!record || available < kHeaderSize) return false;
    if (record->cbSize < kCurvePackOffset + sizeof(tagMEGAPACK) || record->cbSize > available) return false;
    if ((record->dwKind & TRANSPORT_KIND_MASK) != OBJREC_OUTLINE) return false;
    if (record->nRefs) {
        // Widened to 64 bits so that a huge nRefs cannot wrap 4 * n and slip under cbSize.
        const unsigned long long ids = record->dwRefIds, slots = record->dwRefSlots, n = record->nRefs;
        if (ids < kCurvePackOffset || slots < kCurvePackOffset || ids + 4 * n > record->cbSize ||
            slots + 4 * n > record->cbSize)
            return false;
    }
    // The pack may reach only to the first reference array, whichever of the two comes first, so
    // the arrays must lie behind it.
    const DWORD end = BodyEnd(record);
    if (end < kCurvePackOffset + sizeof(tagMEGAPACK)) return false;
    const BYTE* pack = reinterpret_cast<const BYTE*>(record) + kCurvePackOffset;
    return mpplMegaPackValidateBlock(pack, end - kCurvePackOffset) != FALSE;
}

HRESULT BuildCurveRecord(const tagMEGAPPLINE* geometry, DWORD refCount, const LONG* ids, const DWORD* kinds,
                         RecordBuffer* out)
{
    if (!geometry || !out || (refCount && (!ids || !kinds)) || refCount > kMaxStyleRefSlots) return E_INVALIDARG;
    const int packSize = mpplMegaPackCalcSizeFromMPPL(geometry);
    // The other parts are subtracted from the cap before comparing, so the sums below cannot
    // overflow.
    if (packSize <= 0 || static_cast<DWORD>(packSize) > kMaxRecord - kCurvePackOffset - 8 * refCount)
        return E_INVALIDARG;
    // The reference arrays follow the pack, 4 bytes an entry. A pack of 100 bytes with 2
    // references puts the ids 100 bytes past the pack offset, the kinds at 108 and the end at 116.
    const DWORD body = kCurvePackOffset + static_cast<DWORD>(packSize);
    const DWORD total = body + 8 * refCount;
    if (!out->Allocate(total)) return E_OUTOFMEMORY;
    tagMORTRANSPORTHEADER* head = out->head();
    head->cbSize = total;
    head->dwKind = OBJREC_OUTLINE;
    head->nRecordId = -1;
    if (refCount) {
        head->nRefs = refCount;
        head->dwRefIds = body;
        head->dwRefSlots = body + 4 * refCount;
        std::memcpy(out->bytes() + body, ids, 4 * refCount);
        std::memcpy(out->bytes() + body + 4 * refCount, kinds, 4 * refCount);
    }
    auto* pack = reinterpret_cast<tagMEGAPACK*>(out->bytes() + kCurvePackOffset);
    mpplMegaPackInitFromMPPL(pack, geometry, 0);
    // The frame: the box of the points, corners clockwise from the top left.
    bool any = false;
    RECT box{};
    for (int i = 0; i < geometry->nLines; ++i)
        for (int k = 0; k < geometry->lpLines[i].nPoints; ++k) {
            const POINT& p = geometry->lpLines[i].lpPoints[k];
            // The first point seeds the box; starting from zeros would stretch it to the origin.
            // Without points the frame stays all zero.
            if (!any) box = RECT{p.x, p.y, p.x, p.y};
            any = true;
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
    tagMOROBJFRAME frame{};
    frame.nRefWidth = box.right - box.left;
    frame.nRefHeight = box.bottom - box.top;
    frame.pt[0] = POINT{box.left, box.top};
    frame.pt[1] = POINT{box.right, box.top};
    frame.pt[2] = POINT{box.right, box.bottom};
    frame.pt[3] = POINT{box.left, box.bottom};
    // The frame sits directly behind the transport header, ahead of the pack.
    std::memcpy(out->bytes() + kHeaderSize, &frame, sizeof frame);
    return S_OK;
}

// Joins the points by straight segments in a single line. Fewer than two points make no segment
// and are refused.
HRESULT BuildCurveRecord(const POINT* points, int count, bool closed, RecordBuffer* out)
{
    if (!points || count < 2) return E_INVALIDARG;
    std::vector<POINT> p;
    std::vector<INT> t;
    try {
        p.assign(points, points + count);
        t.assign(p.size(), MPT_LINE);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    t.back() = MPT_END;
    // The line borrows the two vectors' storage, so they must live until the record has been
    // built.
    tagMEGAPLINE line{p.data(), t.data(), static_cast<INT>(p.size()), closed ? 1 : 0};
    const tagMEGAPPLINE geometry{&line, 1};
    return BuildCurveRecord(&geometry, out);
}

// Asks for the size, allocates, reads and then checks. After S_OK the caller may use the pack
// without further checks; after a failure the buffer's content must not be used.
HRESULT ReadCurveRecord(IMorObject* object, BOOL withoutStyleRefs, RecordBuffer* out)
{
    if (!object || !out) return E_INVALIDARG;
    DWORD size = 0;
    HRESULT hr = object->GetDataSize(OBJREC_OUTLINE, &size, withoutStyleRefs);
    if (FAILED(hr)) return hr;
    if (size < kCurvePackOffset || size > kMaxRecord) return E_FAIL;
    if (!out->Allocate(size)) return E_OUTOFMEMORY;
    hr = object->GetData(OBJREC_OUTLINE, size, out->head(), withoutStyleRefs);
    if (FAILED(hr)) return hr;
    // Checked against the size allocated, so a record claiming a larger cbSize is refused.
    return CurveRecordHolds(out->head(), size) ? S_OK : E_FAIL;
}

// Entry i of the slots belongs to entry i of the ids: slots 3, 7 with ids 12, 40 give 40 for kind
// 7. The first match wins and -1 means none. The offsets are not checked here, so the record must
// have passed CurveRecordHolds.
LONG StyleIdOf(const tagMORTRANSPORTHEADER* record, DWORD kind)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(record);
    for (DWORD i = 0; i < record->nRefs; ++i) {
        DWORD slot = 0;
        // Copied out because CurveRecordHolds does not require these offsets to be word-aligned.
        std::memcpy(&slot, base + record->dwRefSlots + 4 * i, 4);
        if (slot != kind) continue;
        LONG id = -1;
        std::memcpy(&id, base + record->dwRefIds + 4 * i, 4);
        return id;
    }
    return -1;
}

HRESULT ReverseCurve(IMorObject* object)
{
    RecordBuffer record;
    // Read without style references, since only the geometry is to change.
    HRESULT hr = ReadCurveRecord(object, TRUE, &record);
    if (FAILED(hr)) return hr;
    {
        // The inner block ends the view before the record goes back to the object through SetData.
        CMegaPackView view(record.Pack());
        if (!view.ok()) return E_FAIL;
        mpplReverseDirection(view.get());
    }
    return object->SetData(record.head());
}

} // namespace kmf::sel
