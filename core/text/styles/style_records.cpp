// The pack functions of the style records, the record id generator and the
// check of records that come from outside.
#include "kmf/text/style_records.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/text/text_data.h"
#include "record_check.h"
#include "style_packs.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kmf {

namespace {

// Builds style records in buffers the caller supplies. Each Pack function works out the full size,
// lets a Record test and clear the buffer, then fills in the body and the reference pairs, and
// returns the size or 0. A caller asks for the size with a null buffer first, then calls again
// with room for it. The stylePack functions at the end wrap these and replace the record id -1
// with the next number from the shared generator, while direct callers of the Pack functions leave
// that generator untouched. The last function checks the layout of a finished record.
constexpr double kTwoPi = 6.283185307179586;

// Library-wide; a writer that numbers its records must not share the library
// with another one doing so at the same time.
std::atomic<LONG> g_generator{-1};

// The two-pass protocol: the size for a null buffer, 0 for a short one, else
// a zeroed record whose head is written.
struct Record {
    // Stays null unless the buffer is large enough, so Head, At and the Write functions may be
    // used only when write is true.
    BYTE* bytes = nullptr;
    UINT size = 0;
    bool write = false;

    // needed has 64 bits so that a size worked out from a caller's count can't wrap before it is
    // tested: 0x20000000 reference pairs take 0x100000000 bytes, which would be 0 in 32 bits.
    Record(void* buffer, UINT bufferSize, std::uint64_t needed)
    {
        if (needed > 0x7FFFFFFFu) return; // no record is that large
        size = static_cast<UINT>(needed);
        if (!buffer || bufferSize < size) return;
        bytes = static_cast<BYTE*>(buffer);
        // Clears every field, so the functions below write only what differs from zero. It runs
        // before the caller's data is copied, so ids, stops, text and the like must not lie inside
        // the buffer.
        std::memset(bytes, 0, size);
        write = true;
    }
    // What the function returns.
    UINT Result(void* buffer) const
    {
        // size is still 0 here for a record over the limit, so a size query reports that failure
        // with 0 as well.
        if (!buffer) return size;
        return write ? size : 0;
    }
    tagMORTRANSPORTHEADER* Head() const { return reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes); }
    template <class T>
    T* At(UINT offset) const
    {
        // Offsets count from the start of the record and aren't checked against size.
        return reinterpret_cast<T*>(bytes + offset);
    }
    void WriteHead(DWORD kind, DWORD version) const
    {
        tagMORTRANSPORTHEADER* h = Head();
        // The size of the whole record with its references, unlike the cbSize inside a pen or fill
        // body, which counts the body alone.
        h->cbSize = size;
        h->dwKind = kind;
        h->dwVersion = version;
        // -1 marks a record without a number; Stamp writes over it.
        h->nRecordId = -1;
    }
    // count pairs at offset, ids and then slots.
    void WriteRefs(UINT offset, const LONG* ids, const DWORD* slots, UINT count) const
    {
        tagMORTRANSPORTHEADER* h = Head();
        h->nRefs = count;
        h->dwRefIds = offset;
        // Both offsets count from the start of the record. With offset 100 and two pairs, the ids
        // take bytes 100 to 107 and the slots 108 to 115, so the size given to the constructor
        // must include 8 bytes a pair.
        h->dwRefSlots = offset + 4 * count;
        // With no pairs the two arrays may be null, and memcpy must not get a null pointer even
        // for zero bytes.
        if (count) {
            std::memcpy(bytes + h->dwRefIds, ids, 4 * std::size_t(count));
            std::memcpy(bytes + h->dwRefSlots, slots, 4 * std::size_t(count));
        }
    }
};

// Gives a written record its number. Size queries and failed packs return early, so they use up no
// numbers and the sequence has no gaps from them.
void Stamp(void* buffer, UINT written)
{
    if (!buffer || !written) return;
    LONG id = g_generator.load(std::memory_order_relaxed);
    // A generator at -1 means numbering is off and stays so: the loop ends at once and the record
    // keeps -1. Otherwise a failed exchange reloads id and tries again, so two threads never take
    // the same step: at 7, one record gets 7 and the generator moves to 8. Relaxed order is enough
    // because no other data depends on the counter.
    while (id != -1 && !g_generator.compare_exchange_weak(id, id + 1, std::memory_order_relaxed)) {}
    static_cast<tagMORTRANSPORTHEADER*>(buffer)->nRecordId = id;
}

// Brings a finite angle in radians into the range from 0 up to, but not including, 2 pi;
// infinities and NaN come back unchanged.
float NormalisedAngle(float angle)
{
    // One reduction instead of repeated steps of 2 pi, which never end for a
    // huge angle.
    if (!std::isfinite(angle)) return angle;
    double a = std::fmod(static_cast<double>(angle), kTwoPi);
    // fmod keeps the sign of its argument, so -1.5708 stays negative here and becomes about
    // 4.7124.
    if (a < 0) a += kTwoPi;
    float result = static_cast<float>(a);
    // Rounding to float can land on 2 pi itself: -1e-9 becomes a double just below 2 pi, whose
    // nearest float equals the float of 2 pi. That has to count as 0.
    if (result >= static_cast<float>(kTwoPi)) result = 0.0f;
    return result;
}

// The part that all fill records share. bodySize covers the fill data and any gradient stops
// behind it, but not the record header. The caller must have checked r.write.
void WriteFillHead(const Record& r, DWORD kind, INT type, BOOL transform, UINT bodySize)
{
    r.WriteHead(kind, 0);
    auto* fill = r.At<tagMORFILLSTYLEDATA>(sizeof(tagMORSTYLEHEADER));
    fill->cbSize = bodySize;
    fill->nType = type;
    fill->nFlag = transform ? 1 : 0;
}

} // namespace

UINT PackApplyStyles(void* buffer, UINT size, const LONG* ids, const DWORD* slots, UINT count)
{
    // A count of 0 is valid even with null arrays and gives a record that is just the header.
    if (count && (!ids || !slots)) return 0;
    const Record r(buffer, size, sizeof(tagMORTRANSPORTHEADER) + 8 * std::uint64_t(count));
    if (r.write) {
        r.WriteHead(STYLEREC_APPLYSTYLES, 0);
        r.WriteRefs(sizeof(tagMORTRANSPORTHEADER), ids, slots, count);
    }
    return r.Result(buffer);
}

UINT PackApplyColor(void* buffer, UINT size, DWORD target, const tagRECORDCOLOR* colour)
{
    const Record r(buffer, size, kApplyColorRecordSize);
    if (r.write) {
        r.WriteHead(STYLEREC_APPLYCOLOR, 0);
        // This structure starts at offset 0 and so covers the header too; only the fields behind
        // the header may be set here, or WriteHead's work is lost.
        auto* apply = r.At<tagMORAPPLYCOLORRECORD>(0);
        apply->dwTarget = target;
        // A null colour is stored as an explicit "no colour" entry.
        apply->color = colour ? *colour : tagRECORDCOLOR{COLORTYPE_NOCOLOR, 0, 0};
    }
    return r.Result(buffer);
}

// The image number goes through WORD before it is widened, so a negative short isn't
// sign-extended: -1 is stored as 0x0000FFFF.
UINT PackBitmap(void* buffer, UINT size, short image)
{
    const Record r(buffer, size, kBitmapRecordSize);
    if (r.write) {
        r.WriteHead(STYLEREC_BITMAP, BITMAPREC_HANDLE);
        *r.At<DWORD>(kBitmapRecordHandle) = static_cast<WORD>(image);
    }
    return r.Result(buffer);
}

UINT PackArrow(void* buffer, UINT size, float width, const tagFMEGAPPLINE* outline)
{
    if (!outline) return 0;
    const int pack = fmpplFMegaPackCalcSizeFromFMPPL(outline);
    // A negative size must stop here: converted to 64 bits unsigned and added to the fixed part,
    // it would wrap to a total that is too small.
    if (pack <= 0) return 0;
    // The packed outline varies in length and begins at the outline member, so the fixed part is
    // measured with offsetof, not with the size of the whole structure.
    const Record r(buffer, size, sizeof(tagMORSTYLEHEADER) + offsetof(tagMORARROWDATA, outline) + std::uint64_t(pack));
    if (r.write) {
        r.WriteHead(STYLEREC_ARROW, 0);
        auto* arrow = r.At<tagMORARROWDATA>(sizeof(tagMORSTYLEHEADER));
        arrow->fWidth = width;
        fmpplFMegaPackInitFromFMPPL(&arrow->outline, outline, 1);
    }
    return r.Result(buffer);
}

UINT PackPen(void* buffer, UINT size, DWORD pattern1, DWORD pattern2, INT width, COLORREF colour, INT corner, INT cap,
             INT miter, DWORD reserved, float angle, float stretch, LONG startArrow, LONG endArrow, DWORD flags)
{
    // Only arrows that are present get a pair, with -1 meaning none. The slot number tells start
    // (0) from end (1), not the position in the list: with an end arrow alone, ids[0] is that
    // arrow and slots[0] is 1.
    LONG ids[2];
    DWORD slots[2];
    UINT count = 0;
    if (startArrow != -1) {
        ids[count] = startArrow;
        slots[count++] = 0;
    }
    if (endArrow != -1) {
        ids[count] = endArrow;
        slots[count++] = 1;
    }
    // The pairs follow the fixed record: 0, 8 or 16 more bytes for no, one or two arrows.
    const Record r(buffer, size, kPenRecordSize + 8 * count);
    if (r.write) {
        r.WriteHead(STYLEREC_PEN, 0);
        auto* pen = r.At<tagMORPENRECORDDATA>(sizeof(tagMORSTYLEHEADER));
        pen->cbSize = sizeof(tagMORPENRECORDDATA);
        pen->dwFlags = flags;
        pen->nJoin = corner;
        pen->nCap = cap;
        pen->nMiter = miter;
        pen->nWidth = width;
        pen->color = tagRECORDCOLOR{COLORTYPE_RGB, colour, 0};
        pen->dwReserved = reserved;
        pen->fNibAngle = angle;
        pen->fNibProportion = stretch;
        pen->dwPattern[0] = pattern1;
        pen->dwPattern[1] = pattern2;
        // Without arrows the reference count and both offsets in the header stay 0 from the
        // clearing.
        if (count) r.WriteRefs(kPenRecordSize, ids, slots, count);
    }
    return r.Result(buffer);
}

UINT PackNullFill(void* buffer, UINT size, DWORD kind, BOOL transform)
{
    const Record r(buffer, size, kFillRecordSize);
    if (r.write) {
        WriteFillHead(r, kind, FILL_NONE, transform, sizeof(tagMORFILLSTYLEDATA));
        // Even with no stops, the stop offset is set to the end of the body, the same value a
        // gradient fill uses.
        r.At<tagMORFILLSTYLEDATA>(sizeof(tagMORSTYLEHEADER))->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
    }
    return r.Result(buffer);
}

UINT PackGradientFill(void* buffer, UINT size, INT type, float centerX, float centerY, float angle, INT steps,
                      UINT stopCount, const tagFILLSTOP* stops, DWORD kind, BOOL transform)
{
    if (stopCount && !stops) return 0;
    // Computed in 64 bits so that a huge stop count fails the size limit in Record. The narrowing
    // casts below are sound because write is true only for sizes that passed it.
    const std::uint64_t body = sizeof(tagMORFILLSTYLEDATA) + std::uint64_t(stopCount) * sizeof(tagFILLSTOP);
    const Record r(buffer, size, sizeof(tagMORSTYLEHEADER) + body);
    if (r.write) {
        WriteFillHead(r, kind, type, transform, static_cast<UINT>(body));
        auto* fill = r.At<tagMORFILLSTYLEDATA>(sizeof(tagMORSTYLEHEADER));
        fill->gradient.nStops = static_cast<INT>(stopCount);
        // Counts from the start of the fill body, not of the record as the reference offsets do.
        // The stops are copied to just that place.
        fill->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
        fill->gradient.fCenterX = centerX;
        fill->gradient.fCenterY = centerY;
        fill->gradient.fAngle = NormalisedAngle(angle);
        fill->gradient.nSteps = steps;
        if (stopCount)
            std::memcpy(reinterpret_cast<BYTE*>(fill) + sizeof(tagMORFILLSTYLEDATA), stops,
                        std::size_t(stopCount) * sizeof(tagFILLSTOP));
    }
    return r.Result(buffer);
}

UINT PackBitmapFill(void* buffer, UINT size, BOOL tiled, INT tileWidth, INT tileHeight, LONG bitmapStyle, DWORD kind,
                    BOOL transform)
{
    // A bitmapStyle of -1 means no reference, and the record is then 8 bytes shorter.
    const UINT count = bitmapStyle != -1 ? 1 : 0;
    const Record r(buffer, size, kFillRecordSize + 8 * count);
    if (r.write) {
        WriteFillHead(r, kind, FILL_BITMAP, transform, sizeof(tagMORFILLSTYLEDATA));
        auto* fill = r.At<tagMORFILLSTYLEDATA>(sizeof(tagMORSTYLEHEADER));
        fill->bitmap.bTiled = tiled ? 1 : 0;
        fill->bitmap.nTileWidth = tileWidth;
        fill->bitmap.nTileHeight = tileHeight;
        const DWORD slot = 0;
        if (count) r.WriteRefs(kFillRecordSize, &bitmapStyle, &slot, 1);
    }
    return r.Result(buffer);
}

UINT PackSolidFill(void* buffer, UINT size, COLORREF colour, DWORD kind, BOOL transform)
{
    const Record r(buffer, size, kFillRecordSize);
    if (r.write) {
        WriteFillHead(r, kind, FILL_SOLID, transform, sizeof(tagMORFILLSTYLEDATA));
        r.At<tagMORFILLSTYLEDATA>(sizeof(tagMORSTYLEHEADER))->solid = tagRECORDCOLOR{COLORTYPE_RGB, colour, 0};
    }
    return r.Result(buffer);
}

UINT PackFont(void* buffer, UINT size, const char* face, DWORD flags, float fontSize, UINT charSet, LONG fillStyle,
              LONG outlineStyle, LONG parentStyle)
{
    const Record r(buffer, size, kFontRecordSize);
    if (r.write) {
        r.WriteHead(STYLEREC_FONT, 0);
        auto* font = r.At<tagMORFONTATTRS>(sizeof(tagMORSTYLEHEADER));
        font->dwFlags = flags;
        font->fSize = fontSize;
        // Just the low byte is kept: 0x1EE is stored as 0xEE.
        font->dwCharSet = charSet & 0xFF;
        // At most 31 characters; the zeroed record ends the name.
        if (face) std::memcpy(font->szFace, face, strnlen(face, sizeof font->szFace - 1));
        // All three pairs are written even when an id is -1, unlike the pen and bitmap fill, so
        // the record has one fixed size. Slot 0 is the parent, 1 the fill and 2 the outline, which
        // isn't the order of the parameters.
        const LONG ids[3] = {parentStyle, fillStyle, outlineStyle};
        const DWORD slots[3] = {0, 1, 2};
        // kFontRecordSize has to include the 24 bytes of these pairs, since WriteRefs does no
        // bounds check.
        r.WriteRefs(sizeof(tagMORSTYLEHEADER) + sizeof(tagMORFONTATTRS), ids, slots, 3);
    }
    return r.Result(buffer);
}

UINT PackParagraph(void* buffer, UINT size, DWORD flags, float lineSpacing, LONG fontStyle, LONG parentStyle)
{
    const Record r(buffer, size, kParagraphRecordSize);
    if (r.write) {
        // Paragraph records carry version 1, where the pen, font, fill and text records carry 0.
        r.WriteHead(STYLEREC_PARAGRAPH, 1);
        auto* paragraph = r.At<tagMORPARAGRAPHDATA>(sizeof(tagMORSTYLEHEADER));
        paragraph->dwFlags = flags;
        paragraph->fLineSpacing = lineSpacing;
        // As in PackFont, a -1 id is stored as a pair rather than left out.
        const LONG ids[2] = {parentStyle, fontStyle};
        const DWORD slots[2] = {0, 1};
        r.WriteRefs(sizeof(tagMORSTYLEHEADER) + sizeof(tagMORPARAGRAPHDATA), ids, slots, 2);
    }
    return r.Result(buffer);
}

UINT PackShadow(void* buffer, UINT size, const tagMORSHADOWSTYLEDATA* shadow)
{
    const Record r(buffer, size, kShadowRecordSize);
    if (r.write) {
        r.WriteHead(STYLEREC_SHADOW, 0);
        auto* body = r.At<tagMORSHADOWSTYLEDATA>(sizeof(tagMORSTYLEHEADER));
        // A given shadow is copied whole, its cbSize word included, so the caller must have set
        // that word. A null one gives a shadow of type SHADOW_NONE with the remaining fields 0.
        if (shadow) {
            *body = *shadow;
        } else {
            body->cbSize = sizeof(tagMORSHADOWSTYLEDATA);
            body->dwType = SHADOW_NONE;
        }
    }
    return r.Result(buffer);
}

// Makes a text block with one run for each paragraph, where character 13 ends a paragraph. The
// first pass counts, the second copies. Null or empty text gives one empty paragraph.
// paragraphStyle is stored in the block itself, and the header's reference list stays empty.
UINT PackText(void* buffer, UINT size, const WCHAR* text, LONG paragraphStyle)
{
    static const WCHAR kReturn[] = {13, 0};
    if (!text) text = kReturn;
    std::uint64_t length = 0, paragraphs = 0;
    for (const WCHAR* c = text; *c; ++c, ++length)
        if (*c == 13) ++paragraphs;
    // The last paragraph gets its carriage return when it has none.
    const bool closed = length > 0 && text[length - 1] == 13;
    if (!closed) ++paragraphs;
    // For "ab", 13, "cd" the length is 5 with one return, so there are 2 paragraphs and 6
    // characters. For "ab", 13 the text is already closed: 1 paragraph and 3 characters.
    const std::uint64_t chars = length + (closed ? 0 : 1);
    // Must come before the narrowing casts, which would otherwise cut the counts down and make the
    // block too small for the copy loop.
    if (paragraphs > 0xFFFFFFFFu || chars > 0xFFFFFFFFu) return 0;
    const DWORD p = static_cast<DWORD>(paragraphs), n = static_cast<DWORD>(chars);
    // The count p is passed twice because each paragraph gets exactly one run.
    const DWORD block = textDataCalcSize(p, p, n);
    if (!block) return 0;
    const Record r(buffer, size, sizeof(tagMORSTYLEHEADER) + std::uint64_t(block));
    if (!r.size) return 0;
    if (r.write) {
        r.WriteHead(STYLEREC_TEXT, 0);
        auto* data = r.At<tagMORTEXTDATA>(sizeof(tagMORSTYLEHEADER));
        textDataInit(data, p, p, n);
        const WCHAR* at = text;
        for (DWORD i = 0; i < p; ++i) {
            DWORD count = 0;
            while (at[count] && at[count] != 13) ++count;
            // False only for a last paragraph that ends at the terminating zero. The step at the
            // end of the loop must then not pass that zero.
            const bool mark = at[count] == 13;
            textDataAlloc_AssignParagraph(data, i, 1);
            // One more than the copied characters, for the return that is written behind them.
            textDataAlloc_AssignStage(data, i, 0, count + 1);
            textDataParagraph(data, i)->nStyle = paragraphStyle;
            tagMORTEXTRUN* run = textDataRun(data, i, 0);
            run->nFont = -1;
            WCHAR* dst = textDataChars(data, run);
            std::memcpy(dst, at, 2 * std::size_t(count));
            dst[count] = 13;
            // In the example "ab", 13, "cd", the first round moves on by 3 and the second by 2,
            // which ends on the terminating zero.
            at += count + (mark ? 1 : 0);
        }
    }
    return r.Result(buffer);
}

UINT PackRichText(void* buffer, UINT size, const tagMORTEXTDATA* block)
{
    // The block's own size word is all there is to go by: it must describe
    // a block that holds together.
    if (!block || !textDataValidate(block, block->cbSize)) return 0;
    const Record r(buffer, size, sizeof(tagMORSTYLEHEADER) + std::uint64_t(block->cbSize));
    if (!r.size) return 0;
    if (r.write) {
        r.WriteHead(STYLEREC_TEXT, 0);
        // The block is copied as it stands, so style and font ids inside it are not changed or
        // listed as references in the header.
        std::memcpy(r.bytes + sizeof(tagMORSTYLEHEADER), block, block->cbSize);
    }
    return r.Result(buffer);
}

} // namespace kmf

using namespace kmf;

LONG styleInitGenerator(LONG value)
{
    // Sets the number the next stamped record gets; -1 turns numbering off. The return value is
    // the one passed in, not the previous setting.
    g_generator.store(value, std::memory_order_relaxed);
    return value;
}

UINT styleGetBuiltinCount()
{
    return kBuiltinStyleCount;
}

// Evaluates the call once, then stamps, in that order because the pack writes -1 into the id. It
// declares a local, uses the parameter named buffer and returns, so it has to be the last
// statement of its function.
#define KMF_STAMPED(call)                                                                                              \
    const UINT written = call;                                                                                         \
    Stamp(buffer, written);                                                                                            \
    return written

UINT stylePackApplyStyles(void* buffer, UINT size, const LONG* ids, const DWORD* slots, UINT count)
{
    KMF_STAMPED(PackApplyStyles(buffer, size, ids, slots, count));
}

UINT stylePackApplyColor(void* buffer, UINT size, DWORD target, const tagRECORDCOLOR* colour)
{
    KMF_STAMPED(PackApplyColor(buffer, size, target, colour));
}

UINT stylePackBitmap(void* buffer, UINT size, short image)
{
    KMF_STAMPED(PackBitmap(buffer, size, image));
}

UINT stylePackSimpleSolidPen(void* buffer, UINT size, INT width, COLORREF colour, DWORD flags)
{
    // Both arrows are -1, so this record has no references and its size is always kPenRecordSize.
    KMF_STAMPED(PackPen(buffer, size, kSolidPatternWord, kSolidPatternWord, width, colour, PENJOIN_BEVEL, PENCAP_FLAT,
                        2, 0, 0.0f, 1.0f, -1, -1, flags));
}

UINT stylePackArrow(void* buffer, UINT size, float width, const tagFMEGAPPLINE* outline)
{
    KMF_STAMPED(PackArrow(buffer, size, width, outline));
}

UINT stylePackPen(void* buffer, UINT size, DWORD pattern1, DWORD pattern2, INT width, COLORREF colour, INT corner,
                  INT cap, INT miter, DWORD reserved, float angle, float stretch, LONG startArrow, LONG endArrow,
                  DWORD flags)
{
    KMF_STAMPED(PackPen(buffer, size, pattern1, pattern2, width, colour, corner, cap, miter, reserved, angle, stretch,
                        startArrow, endArrow, flags));
}

UINT stylePackNullFill(void* buffer, UINT size, DWORD kind, BOOL transform)
{
    KMF_STAMPED(PackNullFill(buffer, size, kind, transform));
}

UINT stylePackGradientFill(void* buffer, UINT size, INT type, float centerX, float centerY, float angle, INT steps,
                           UINT stopCount, const tagFILLSTOP* stops, DWORD kind, BOOL transform)
{
    KMF_STAMPED(
        PackGradientFill(buffer, size, type, centerX, centerY, angle, steps, stopCount, stops, kind, transform));
}

UINT stylePackBitmapFill(void* buffer, UINT size, BOOL tiled, INT tileWidth, INT tileHeight, LONG bitmapStyle,
                         DWORD kind, BOOL transform)
{
    KMF_STAMPED(PackBitmapFill(buffer, size, tiled, tileWidth, tileHeight, bitmapStyle, kind, transform));
}

UINT stylePackSolidFill(void* buffer, UINT size, COLORREF colour, DWORD kind, BOOL transform)
{
    KMF_STAMPED(PackSolidFill(buffer, size, colour, kind, transform));
}

UINT stylePackFont(void* buffer, UINT size, const char* face, DWORD flags, float fontSize, UINT charSet, LONG fillStyle,
                   LONG outlineStyle, LONG parentStyle)
{
    KMF_STAMPED(PackFont(buffer, size, face, flags, fontSize, charSet, fillStyle, outlineStyle, parentStyle));
}

UINT stylePackParagraph(void* buffer, UINT size, DWORD flags, float lineSpacing, LONG fontStyle, LONG parentStyle)
{
    KMF_STAMPED(PackParagraph(buffer, size, flags, lineSpacing, fontStyle, parentStyle));
}

UINT stylePackShadow(void* buffer, UINT size, const tagMORSHADOWSTYLEDATA* shadow)
{
    KMF_STAMPED(PackShadow(buffer, size, shadow));
}

UINT stylePackText(void* buffer, UINT size, const WCHAR* text, LONG paragraphStyle)
{
    KMF_STAMPED(PackText(buffer, size, text, paragraphStyle));
}

UINT stylePackRichText(void* buffer, UINT size, const tagMORTEXTDATA* block)
{
    KMF_STAMPED(PackRichText(buffer, size, block));
}

#undef KMF_STAMPED

HRESULT styleCheckRecord(const void* record, UINT cbAvailable, DWORD flags)
{
    // Names are always checked as bounded, whatever the caller passes. Of flags, only
    // STYLECHECK_FOREIGN has an effect; other bits are ignored.
    DWORD mode = RECORDCHECK_NAME_BOUNDED;
    if (flags & STYLECHECK_FOREIGN) mode |= RECORDCHECK_FOREIGN;
    return CheckRecordLayout(static_cast<const tagMORTRANSPORTHEADER*>(record), cbAvailable, mode);
}
