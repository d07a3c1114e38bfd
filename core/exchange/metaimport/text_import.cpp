// Text-output records become text objects: a solid fill in the text colour,
// a font, a paragraph and the text itself as style records, then the text
// object that names the text. Texts go straight to the receiver: they are
// never clipped. The string is measured whole with the device's font, and
// 8-bit text is read in the code page of the selected font's character set.
#include "import_state.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"
#include "win/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace kmf::mfi {

namespace {

constexpr DWORD kTextRecordSize = 136;
constexpr WCHAR kReturn = 13;

// The UTF-16 form of 8-bit text of a character set.
std::u16string Widen(const char* bytes, size_t count, BYTE charset)
{
    std::u16string out;
    if (count == 0) return out;
    const UINT codePage = KmfGetACPFromCharset(charset);
    if (charset == SYMBOL_CHARSET || codePage == 0) {
        // Symbol fonts name their glyphs by the byte itself.
        for (size_t i = 0; i < count; ++i) out.push_back(static_cast<unsigned char>(bytes[i]));
        return out;
    }
    const int n = static_cast<int>(std::min<size_t>(count, 0x3FFFFFFF));
    const int wide = MultiByteToWideChar(codePage, 0, bytes, n, nullptr, 0);
    if (wide <= 0) {
        for (size_t i = 0; i < count; ++i) out.push_back(static_cast<unsigned char>(bytes[i]));
        return out;
    }
    out.resize(static_cast<size_t>(wide));
    MultiByteToWideChar(codePage, 0, bytes, n, reinterpret_cast<WCHAR*>(out.data()), wide);
    return out;
}

// The extent of the whole text with the device's font, in the bytes the
// device reads for that font's character set.
SIZE Measure(HDC device, const std::u16string& text)
{
    SIZE size{0, 0};
    if (text.empty()) return size;
    const int charset = GetTextCharset(device);
    std::string bytes;
    if (charset == SYMBOL_CHARSET) {
        for (char16_t c : text) bytes.push_back(static_cast<char>(c & 0xFF));
    } else {
        const UINT codePage = (charset == DEFAULT_CHARSET || charset == OEM_CHARSET || charset < 0)
                                  ? CP_UTF8
                                  : KmfGetACPFromCharset(static_cast<BYTE>(charset));
        const UINT page = codePage == 0 ? CP_UTF8 : codePage;
        const bool utf8 = page == CP_UTF8;
        const auto* wide = reinterpret_cast<const WCHAR*>(text.data());
        const int n = static_cast<int>(std::min<size_t>(text.size(), 0x1FFFFFFF));
        BOOL used = FALSE;
        const int length =
            WideCharToMultiByte(page, 0, wide, n, nullptr, 0, utf8 ? nullptr : "?", utf8 ? nullptr : &used);
        if (length <= 0) return size;
        bytes.resize(static_cast<size_t>(length));
        WideCharToMultiByte(page, 0, wide, n, bytes.data(), length, utf8 ? nullptr : "?", utf8 ? nullptr : &used);
    }
    GetTextExtentPoint32A(device, bytes.data(), static_cast<INT>(bytes.size()), &size);
    return size;
}

// Horizontal alignment code of the paragraph: left 0, right 1, centre 3.
DWORD AlignmentCode(UINT align)
{
    switch (align & 6u) {
    case TA_RIGHT: return 1;
    case TA_CENTER: return 3;
    default: return 0;
    }
}

} // namespace

LONG mfiSendTextStyles(tagMFIMPORTSTATE& state, HDC device, const std::u16string& text)
{
    const LOGFONTA& lf = state.dc.font;
    IUnknown* target = state.receiver;
    LONG fill = -1, font = -1, paragraph = -1, textId = -1;
    styleTransportSolidFill(&fill, target, state.context, state.flags, GetTextColor(device), STYLEREC_FILL, FALSE);
    float f = -static_cast<float>(lf.lfHeight);
    // A positive logical height is a cell height: the em is smaller.
    if (f < 0) f = f * -1.0f * 1.1298702f;
    const LONG rounded = static_cast<LONG>(std::trunc(f + 0.5f));
    const LONG mapped = std::abs(mfiMapHeight(state, rounded));
    const float points = std::max(1.0f, static_cast<float>(mapped * 72.0 / 25400.0));
    DWORD bits = 0;
    if (lf.lfWeight > FW_NORMAL) bits |= FONTATTR_BOLD;
    if (lf.lfItalic) bits |= FONTATTR_ITALIC;
    if (lf.lfUnderline) bits |= FONTATTR_UNDERLINE;
    if (lf.lfStrikeOut) bits |= FONTATTR_STRIKEOUT;
    styleTransportFont(&font, target, state.context, state.flags, lf.lfFaceName, bits, points, lf.lfCharSet, fill, -1,
                       -1);
    styleTransportParagraph(&paragraph, target, state.context, state.flags, AlignmentCode(GetTextAlign(device)), 1.0f,
                            font, -1);
    // The text record (kind 18): every carriage return ends a paragraph, and
    // a text that does not end in one gets one; each paragraph one run in
    // the paragraph style's font.
    styleTransportText(&textId, target, state.context, state.flags, reinterpret_cast<const WCHAR*>(text.c_str()),
                       paragraph);
    return textId;
}

namespace {

// A sum of coordinates kept inside the 32-bit range.
LONG Add(int64_t a, int64_t b)
{
    return static_cast<LONG>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

} // namespace

void mfiSendTextObject(tagMFIMPORTSTATE& state, HDC device, LONG text, POINT reference, LONG w, LONG h, bool updateCp)
{
    const UINT align = GetTextAlign(device);
    const DWORD code = AlignmentCode(align);
    LONG x = reference.x;
    if (code == 1) x = Add(reference.x, -int64_t{w});
    if (code == 3) x = Add(reference.x, -int64_t{w / 2});
    const LONG y = reference.y;
    POINT corners[4] = {{x, y}, {Add(x, w), y}, {Add(x, w), Add(y, h)}, {x, Add(y, h)}};
    const LONG escapement = state.dc.font.lfEscapement;
    tagTRANSFORMMATRIX2D turn;
    if (escapement != 0) {
        mtMakeRotationMatrix(&turn, nullptr, x, y, escapement / 10.0);
        mtTransformPointInplace(corners, 4, &turn);
    }
    RecordBuffer record(kTextRecordSize);
    tagMORTRANSPORTHEADER* head = record.head();
    head->dwKind = OBJREC_TEXT_DATA;
    head->nRefs = 1;
    head->dwRefIds = 128;
    head->dwRefSlots = 132;
    head->nRecordId = -1;
    mfiWriteFrame(record, corners);
    auto* frame = record.at<tagMOROBJFRAME>(28);
    frame->nRefWidth = w;
    frame->nRefHeight = h;
    DWORD flags = 0x20000000u;
    switch (align & 24u) {
    case 0: flags = 0xA0000000u; break;
    case TA_BOTTOM: flags = 0x20000003u; break;
    default: break;
    }
    std::memcpy(record.bytes() + 68, &flags, 4);
    auto* pack = record.at<tagMEGAPACK>(72);
    mpplMegaPackInit(pack, 1, 2);
    mpplMegaPackAlloc_AssignPline(pack, 0, 2);
    POINT* points = mpplMegaPackLinePoints(pack, 0);
    INT* types = mpplMegaPackLineTypes(pack, 0);
    points[0] = POINT{0, 0};
    points[1] = POINT{w, 0};
    types[0] = MPT_LINE;
    types[1] = MPT_END;
    const DWORD slot = 6;
    std::memcpy(record.bytes() + 128, &text, 4);
    std::memcpy(record.bytes() + 132, &slot, 4);
    mfiSendDirect(state, head);
    if (updateCp) {
        POINT next = reference;
        if (code == 0) next.x = Add(reference.x, w);
        if (code == 1) next.x = Add(reference.x, -int64_t{w});
        if (escapement != 0 && code != 3) {
            mtMakeRotationMatrix(&turn, nullptr, reference.x, reference.y, escapement / 10.0);
            mtTransformPointInplace(&next, 1, &turn);
        }
        state.dc.current = next;
    }
}

namespace {

bool CanConvertText(const tagMFIMPORTSTATE& state)
{
    return !state.dc.inPath && state.dc.fontSelected && mfiMappingUsable(state);
}

// What the two converters share once they have the text and its extent.
void SendMeasuredText(tagMFIMPORTSTATE& state, HDC device, const kvmeta::EmfText& t, const std::u16string& text,
                      SIZE extent)
{
    if (textIsEmptyText(reinterpret_cast<const WCHAR*>(text.c_str()))) return;
    const LONG w = std::abs(mfiMapWidth(state, extent.cx));
    const LONG h = std::abs(mfiMapHeight(state, extent.cy));
    const LONG id = mfiSendTextStyles(state, device, text);
    const bool updateCp = (GetTextAlign(device) & TA_UPDATECP) != 0;
    const POINT reference = updateCp ? state.dc.current : mfiMapPoint(state, t.x, t.y, true);
    mfiSendTextObject(state, device, id, reference, w, h, updateCp);
}

// The rectangle a text record fills with the background colour (ETO_OPAQUE)
// becomes a filled curve without a pen, in the colour in effect at that
// record: pictures draw colour bands this way, one record per band, with
// or without characters and whatever font is selected. The fill style is
// sent again only when the colour changes.
void OpaqueBox(tagMFIMPORTSTATE& state, HDC device, const kvmeta::EmfText& t)
{
    if (!(t.options & ETO_OPAQUE) || state.dc.inPath || !mfiMappingUsable(state)) return;
    const RECT& r = t.rect;
    if (r.right == r.left || r.bottom == r.top) return;
    const COLORREF colour = GetBkColor(device) & 0xFFFFFFu;
    if (state.opaqueId < 0 || state.opaqueColour != colour) {
        LONG id = -1;
        styleTransportSolidFill(&id, state.receiver, state.context, state.flags, colour, STYLEREC_FILL, FALSE);
        if (id < 0) return;
        state.opaqueId = id;
        state.opaqueColour = colour;
    }
    Figure f;
    for (POINT p : {POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.right, r.bottom}, POINT{r.left, r.bottom},
                    POINT{r.left, r.top}}) {
        f.points.push_back(mfiMapPoint(state, p.x, p.y, true));
        f.types.push_back(MPT_LINE);
    }
    f.types.back() = MPT_END;
    f.closed = true;
    RecordBuffer record = mfiBuildCurve({f}, true);
    if (record.empty()) return;
    const LONG ids[4] = {state.opaqueId, -1, -1, -1};
    static constexpr DWORD kSlots[4] = {1, 4, 2, 3};
    std::memcpy(record.bytes() + record.head()->dwRefIds, ids, sizeof ids);
    std::memcpy(record.bytes() + record.head()->dwRefSlots, kSlots, sizeof kSlots);
    mfiSendObject(state, record);
}

} // namespace

void mfiTextA(tagMFIMPORTSTATE& state, HDC device, const kvmeta::EmfText& t)
{
    OpaqueBox(state, device, t);
    if (!CanConvertText(state)) return;
    const DWORD count = t.count;
    const uint8_t* bytes = count ? t.chars : nullptr;
    if (count && !bytes) return;
    std::u16string text = Widen(reinterpret_cast<const char*>(bytes), count, state.dc.font.lfCharSet);
    const SIZE extent = Measure(device, text);
    text.push_back(kReturn);
    SendMeasuredText(state, device, t, text, extent);
}

void mfiTextW(tagMFIMPORTSTATE& state, HDC device, const kvmeta::EmfText& t)
{
    OpaqueBox(state, device, t);
    if (!CanConvertText(state)) return;
    const DWORD count = t.count;
    if (count == 0 || !t.chars) return;
    std::u16string text(count, u'\0');
    std::memcpy(text.data(), t.chars, 2ull * count);
    SendMeasuredText(state, device, t, text, Measure(device, text));
}

} // namespace kmf::mfi
