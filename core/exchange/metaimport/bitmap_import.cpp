// Bitmap records become a bitmap style and a bitmap object that fills the
// mapped destination; a pattern-copy block transfer without a bitmap
// becomes a rectangle filled with the brush. Also inside path brackets.
#include "import_state.h"

#include "kbl32c.h"
#include "kmf/records/objects.h"

#include <cstring>
#include <limits>

namespace kmf::mfi {

namespace {

LONG Clamp(int64_t v)
{
    return static_cast<LONG>(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

} // namespace

void mfiMakeBitmapObject(tagMFIMPORTSTATE& state, POINT p0, POINT p1, const kvmeta::Record& r, DWORD infoOffset,
                         DWORD infoSize, DWORD bitsOffset, DWORD bitsSize, DWORD rop)
{
    const POINT corners[4] = {{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}};
    if (bitsSize != 0) {
        const short image = mfiRebuildBitmap(r, infoOffset, infoSize, bitsOffset, bitsSize);
        if (!image) return;
        RecordBuffer style(kBitmapRecordSize);
        style.head()->dwKind = STYLEREC_BITMAP;
        style.head()->nRecordId = -1;
        const LONG handle = image;
        std::memcpy(style.bytes() + kBitmapRecordHandle, &handle, 4);
        mfiSendObject(state, style);
        const LONG id = style.head()->nRecordId;
        KBLDeleteImage(image);
        const bool referenced = id != -1;
        RecordBuffer object(referenced ? 76 : 68);
        tagMORTRANSPORTHEADER* head = object.head();
        head->dwKind = OBJREC_BITMAP;
        head->nRecordId = -1;
        if (referenced) {
            head->nRefs = 1;
            head->dwRefIds = 68;
            head->dwRefSlots = 72;
            const DWORD slot = 5;
            std::memcpy(object.bytes() + 68, &id, 4);
            std::memcpy(object.bytes() + 72, &slot, 4);
        }
        mfiWriteFrame(object, corners);
        mfiSendObject(state, object);
        return;
    }
    if (rop != PATCOPY) return;
    RecordBuffer rect = mfiShapeRecord(OBJREC_RECTANGLE, kRectRecordSize, corners);
    const DWORD style = 1;
    std::memcpy(rect.bytes() + 68, &style, 4);
    mfiSetStyleRefs(state, rect, true, false);
    mfiSendObject(state, rect);
}

void mfiConvertBitmap(tagMFIMPORTSTATE& state, const kvmeta::Record& r)
{
    if (!mfiMappingUsable(state) || !r.has(24, 8)) return;
    const int64_t x = r.i32(24), y = r.i32(28);
    int64_t w = 0, h = 0;
    DWORD rop = SRCCOPY, info = 0, infoSize = 0, bits = 0, bitsSize = 0;
    switch (r.type()) {
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
        if (!r.has(32, 68)) return;
        w = r.i32(32);
        h = r.i32(36);
        rop = r.u32(40);
        info = r.u32(84);
        infoSize = r.u32(88);
        bits = r.u32(92);
        bitsSize = r.u32(96);
        break;
    case EMR_SETDIBITSTODEVICE:
        if (!r.has(40, 24)) return;
        w = r.i32(40);
        h = r.i32(44);
        info = r.u32(48);
        infoSize = r.u32(52);
        bits = r.u32(56);
        bitsSize = r.u32(60);
        break;
    case EMR_STRETCHDIBITS:
        if (!r.has(48, 32)) return;
        info = r.u32(48);
        infoSize = r.u32(52);
        bits = r.u32(56);
        bitsSize = r.u32(60);
        rop = r.u32(68);
        w = r.i32(72);
        h = r.i32(76);
        break;
    default: return;
    }
    const POINT p0 = mfiMapPoint(state, Clamp(x), Clamp(y), true);
    const POINT p1 = mfiMapPoint(state, Clamp(x + w), Clamp(y + h), true);
    mfiMakeBitmapObject(state, p0, p1, r, info, infoSize, bits, bitsSize, rop);
}

} // namespace kmf::mfi
