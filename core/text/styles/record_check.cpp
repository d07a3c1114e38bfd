// The layout check of style records (record_check.h).
#include "record_check.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/text/text_data.h"

#include <cstdint>
#include <cstring>

namespace kmf {

namespace {

using U64 = std::uint64_t;

// [offset, offset + length) inside [from, size), offset 4-byte aligned.
bool Inside(U64 offset, U64 length, U64 from, U64 size)
{
    // The length is compared with size - offset because offset + length could wrap. The
    // subtraction cannot, as offset <= size was tested just before. With size 100 and offset 96 a
    // length of 4 fits and 8 does not.
    return offset % 4 == 0 && offset >= from && offset <= size && length <= size - offset;
}

DWORD Word(const BYTE* bytes, UINT offset)
{
    DWORD value;
    // Copied bytewise, so the word may stand at any alignment.
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

HRESULT CheckReferences(const tagMORTRANSPORTHEADER* r, UINT head)
{
    // In 64 bits 4 * n cannot wrap; in 32 bits a count of 0x40000000 would give length 0 and pass.
    const U64 n = r->nRefs;
    // Without references both offsets go unchecked, so they must not be used when nRefs is 0.
    if (n == 0) return S_OK;
    if (!Inside(r->dwRefIds, 4 * n, head, r->cbSize) || !Inside(r->dwRefSlots, 4 * n, head, r->cbSize))
        return E_INVALIDARG;
    const LONG* ids = RecordIds(r);
    const DWORD* slots = RecordSlots(r);
    // An id of -1 is allowed, as it empties a slot in ApplyReferences. The slot limit matters
    // because that method grows the slots to the slot number plus one.
    for (U64 i = 0; i < n; ++i)
        if (ids[i] < -1 || slots[i] >= kMaxStyleRefSlots) return E_INVALIDARG;
    return S_OK;
}

HRESULT CheckName(const tagMORTRANSPORTHEADER* r, UINT available, DWORD mode)
{
    const DWORD offset = reinterpret_cast<const tagMORSTYLEHEADER*>(r)->dwName;
    if (!offset) return S_OK;
    // The name follows the counted part; it never overlaps header or body.
    const U64 at = U64(28) + offset;
    // With cbSize 76 the smallest offset allowed is 48, since 28 + 48 = 76. WritePackHeader stores
    // exactly that, cbSize - 28.
    if (at < r->cbSize) return E_INVALIDARG;
    if (!(mode & RECORDCHECK_NAME_BOUNDED)) return S_OK;
    if (at >= available) return E_INVALIDARG;
    // Looks for the terminator only within the available bytes behind the start of the name.
    return std::memchr(RecordBytes(r) + at, 0, available - at) ? S_OK : E_INVALIDARG;
}

HRESULT CheckFill(const tagMORTRANSPORTHEADER* r)
{
    // The fixed part has to be present before the body's own size word may be read.
    if (r->cbSize < kFillRecordSize) return E_INVALIDARG;
    const auto* fill = RecordBody<tagMORFILLSTYLEDATA>(r);
    const U64 body = fill->cbSize;
    // Whole words: the reference arrays a style packs after the body must
    // stay aligned.
    if (body < sizeof(tagMORFILLSTYLEDATA) || body % 4 || body > r->cbSize - sizeof(tagMORSTYLEHEADER))
        return E_INVALIDARG;
    // The same range of types as in ForEachBodyColour, which walks the stops without checks and
    // relies on this one. Other types have no stops to test.
    if (fill->nType >= FILL_LINEAR && fill->nType <= FILL_CONTOUR) {
        // Tested before the cast, which would turn a negative count into a huge one.
        if (fill->gradient.nStops < 0) return E_INVALIDARG;
        const U64 stops = U64(fill->gradient.nStops) * sizeof(tagFILLSTOP);
        if (!Inside(fill->gradient.dwStops, stops, sizeof(tagMORFILLSTYLEDATA), body)) return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CheckImage(const tagMORTRANSPORTHEADER* r, DWORD mode)
{
    if (r->cbSize < kBitmapRecordSize) return E_INVALIDARG;
    if (r->dwVersion == BITMAPREC_HANDLE)
        // A handle means something only inside the process that wrote it.
        return (mode & RECORDCHECK_FOREIGN) ? E_INVALIDARG : S_OK;
    if (r->dwVersion != BITMAPREC_IMAGE) return E_INVALIDARG;
    // The image header must fit before its size word and dimensions are read.
    if (r->cbSize < kBitmapRecordImage + sizeof(tagMORBITMAPIMAGE)) return E_INVALIDARG;
    const auto* image = reinterpret_cast<const tagMORBITMAPIMAGE*>(RecordBytes(r) + kBitmapRecordImage);
    const U64 block = image->cbSize;
    if (block < sizeof(tagMORBITMAPIMAGE) || block > r->cbSize - kBitmapRecordImage) return E_INVALIDARG;
    if (image->nWidth < 1 || image->nHeight < 1) return E_INVALIDARG;
    DWORD colours = 0;
    switch (image->nBitsPerPixel) {
    case 1: colours = 2; break;
    case 4: colours = 16; break;
    case 8: colours = 256; break;
    case 24: colours = 0; break;
    default: return E_INVALIDARG;
    }
    // The count must be exactly what the depth calls for: 2, 16 or 256, and 0 at 24 bits.
    if (image->nColors != colours) return E_INVALIDARG;
    if (colours && !Inside(image->dwColors, U64(colours) * 4, sizeof(tagMORBITMAPIMAGE), block)) return E_INVALIDARG;
    // Rows are padded to whole 4-byte words. A width of 10 at 24 bits is 240 bits; (240 + 31) / 32
    // = 8 words, so 32 bytes.
    const U64 row = (U64(image->nWidth) * U64(image->nBitsPerPixel) + 31) / 32 * 4;
    if (U64(image->cbBits) != row * U64(image->nHeight)) return E_INVALIDARG;
    if (!Inside(image->dwBits, image->cbBits, sizeof(tagMORBITMAPIMAGE), block)) return E_INVALIDARG;
    return S_OK;
}

HRESULT CheckArrow(const tagMORTRANSPORTHEADER* r)
{
    if (r->cbSize < sizeof(tagMORSTYLEHEADER) + sizeof(tagMORARROWDATA)) return E_INVALIDARG;
    const BYTE* pack = RecordBytes(r) + sizeof(tagMORSTYLEHEADER) + offsetof(tagMORARROWDATA, outline);
    const UINT room = r->cbSize - static_cast<UINT>(pack - RecordBytes(r));
    // The pack's first word is its claimed size. It must fit in the room left up to the end of the
    // counted part before the validator looks at the rest.
    if (Word(pack, 0) > room) return E_INVALIDARG;
    return fmpplFMegaPackValidateBlock(pack, room) ? S_OK : E_INVALIDARG;
}

HRESULT CheckFont(const tagMORTRANSPORTHEADER* r)
{
    if (r->cbSize < sizeof(tagMORSTYLEHEADER) + sizeof(tagMORFONTATTRS)) return E_INVALIDARG;
    const auto* font = RecordBody<tagMORFONTATTRS>(r);
    // The terminator must lie inside the fixed array, or reading the face as a string would run on
    // into what follows.
    return std::memchr(font->szFace, 0, sizeof font->szFace) ? S_OK : E_INVALIDARG;
}

HRESULT CheckParagraph(const tagMORTRANSPORTHEADER* r)
{
    // Version 0 has the flags only (its readers take single line spacing).
    if (r->dwVersion == 0) return r->cbSize >= sizeof(tagMORSTYLEHEADER) + sizeof(DWORD) ? S_OK : E_INVALIDARG;
    if (r->dwVersion != 1) return E_INVALIDARG;
    return r->cbSize >= sizeof(tagMORSTYLEHEADER) + sizeof(tagMORPARAGRAPHDATA) ? S_OK : E_INVALIDARG;
}

// The body is a text data block inside the record, every id -1 or above.
HRESULT CheckText(const tagMORTRANSPORTHEADER* r)
{
    // Validation comes first because the loops below trust the paragraph and run counts. The
    // const_cast further down serves the accessors; nothing is written.
    const auto* block = RecordBody<tagMORTEXTDATA>(r);
    if (!textDataValidate(block, r->cbSize - sizeof(tagMORSTYLEHEADER))) return E_INVALIDARG;
    auto* b = const_cast<tagMORTEXTDATA*>(block);
    for (DWORD i = 0; i < b->nParagraphs; ++i) {
        const tagMORTEXTPARAGRAPH* p = textDataParagraph(b, i);
        if (p->nStyle < -1) return E_INVALIDARG;
        for (DWORD j = 0; j < p->nRuns; ++j)
            if (textDataRun(b, i, j)->nFont < -1) return E_INVALIDARG;
    }
    return S_OK;
}

} // namespace

HRESULT CheckRecordLayout(const tagMORTRANSPORTHEADER* r, UINT available, DWORD mode)
{
    if (!r || reinterpret_cast<std::uintptr_t>(r) % 4 != 0) return E_INVALIDARG;
    // The header must be available before cbSize can be read from it. The later checks measure
    // against cbSize, which the next line limits to available.
    if (available < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
    if (r->cbSize < sizeof(tagMORTRANSPORTHEADER) || r->cbSize > available) return E_INVALIDARG;
    const DWORD kind = RecordKind(r);
    // Style kinds have the longer header with dwName; for other kinds references may start right
    // behind the transport header, and no name is looked for.
    const UINT head = IsStyleKind(kind) ? sizeof(tagMORSTYLEHEADER) : sizeof(tagMORTRANSPORTHEADER);
    if (r->cbSize < head) return E_INVALIDARG;
    HRESULT hr = CheckReferences(r, head);
    if (FAILED(hr)) return hr;
    if (IsStyleKind(kind)) {
        hr = CheckName(r, available, mode);
        if (FAILED(hr)) return hr;
    }
    switch (kind) {
    case STYLEREC_FILL:
    case STYLEREC_TRANSPARENCY: return CheckFill(r);
    case STYLEREC_PEN:
        // The size word must match the struct exactly, because CFixedBodyStyle copies the body as
        // one whole Record.
        return r->cbSize >= kPenRecordSize && RecordBody<tagMORPENRECORDDATA>(r)->cbSize == sizeof(tagMORPENRECORDDATA)
                   ? S_OK
                   : E_INVALIDARG;
    case STYLEREC_SHADOW:
        return r->cbSize >= kShadowRecordSize &&
                       RecordBody<tagMORSHADOWSTYLEDATA>(r)->cbSize == sizeof(tagMORSHADOWSTYLEDATA)
                   ? S_OK
                   : E_INVALIDARG;
    case STYLEREC_BITMAP: return CheckImage(r, mode);
    case STYLEREC_ARROW: return CheckArrow(r);
    case STYLEREC_FONT: return CheckFont(r);
    case STYLEREC_PARAGRAPH: return CheckParagraph(r);
    case STYLEREC_TEXT: return CheckText(r);
    case STYLEREC_APPLYCOLOR: return r->cbSize >= kApplyColorRecordSize ? S_OK : E_INVALIDARG;
    // Such a record has only references, which were checked above.
    case STYLEREC_APPLYSTYLES: return S_OK;
    default: return E_INVALIDARG;
    }
}

} // namespace kmf
