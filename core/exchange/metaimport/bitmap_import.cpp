// Bitmap records become a bitmap style and a bitmap object that fills the
// mapped destination; a pattern-copy block transfer without a bitmap
// becomes a rectangle filled with the brush. Also inside path brackets.
#include "import_state.h"

#include "kbl32c.h"
#include "kmf/records/objects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kmf::mfi {

namespace {

// Saturates instead of wrapping: a sum of 2147483648 becomes 2147483647.
LONG Clamp(int64_t v)
{
    return static_cast<LONG>(
        std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

} // namespace

void mfiMakeBitmapObject(tagMFIMPORTSTATE& state, POINT p0, POINT p1, const kvmeta::Record& r, DWORD infoOffset,
                         DWORD infoSize, DWORD bitsOffset, DWORD bitsSize, DWORD rop)
{
    // Only two opposite corners come in, so the frame's sides stay parallel to the axes; the
    // corners run around it from p0.
    const POINT corners[4] = {{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}};
    // With pixel data present, rop plays no part; it decides only the case without a bitmap.
    if (bitsSize != 0) {
        const short image = mfiRebuildBitmap(r, infoOffset, infoSize, bitsOffset, bitsSize);
        // A bitmap that can't be rebuilt, such as a compressed one, adds neither style nor object.
        if (!image) return;
        RecordBuffer style(kBitmapRecordSize);
        style.head()->dwKind = STYLEREC_BITMAP;
        style.head()->nRecordId = -1;
        const LONG handle = image;
        std::memcpy(style.bytes() + kBitmapRecordHandle, &handle, 4);
        mfiSendObject(state, style);
        // The id is read back only after sending, since the record went out with -1; if it is
        // still -1, the object is built without a reference.
        const LONG id = style.head()->nRecordId;
        // The style record carries this image's handle, so the image must live until the style has
        // been sent.
        KBLDeleteImage(image);
        const bool referenced = id != -1;
        // A reference adds 8 bytes to the 68-byte object: the style's id at 68 and its slot at 72,
        // giving 76.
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

void mfiConvertBitmap(tagMFIMPORTSTATE& state, int64_t x, int64_t y, int64_t w, int64_t h, DWORD rop,
                      const kvmeta::DibBlock& dib)
{
    if (!mfiMappingUsable(state)) return;
    const POINT p0 = mfiMapPoint(state, Clamp(x), Clamp(y), true);
    // The far corner is summed in 64 bits and clamped before mapping, so x + w can pass the LONG
    // range without changing sign.
    const POINT p1 = mfiMapPoint(state, Clamp(x + w), Clamp(y + h), true);
    mfiMakeBitmapObject(state, p0, p1, *dib.record, dib.infoAt, dib.infoSize, dib.bitsAt, dib.bitsSize, rop);
}

} // namespace kmf::mfi
