// Building a code into drawing objects: the transport records of its group,
// background, bars and texts, sent through the document's data transfer
// inside one undo step.
#include "barcode/bc_objects.h"

#include "barcode/bc_common.h"

#include "kmf/document/text_frame.h"
#include "kmf/document/undo.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "win/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Turns a finished code into transport records and sends them through the document's data
// transfer, one record for each object. BuildBarCodeObjects drives it: it packs the bars, opens a
// transfer context and an undo step, names the target page and layer, opens the group, sends the
// members and closes the group. Styles travel first, because a record refers to its fill or text
// run by the id that the style call gave back. The senders in bcrecords fill fixed byte offsets of
// a zeroed Record, so each offset has to agree with the record sizes in the header. Results of
// single puts are not checked while building; a refused record does not stop the ones after it.
constexpr DWORD kHead = sizeof(tagMORTRANSPORTHEADER);
constexpr DWORD kRecordPosition = 1;
constexpr UINT kUndoNameString = 127;
constexpr size_t kUndoNameChars = 31;
constexpr WCHAR kReturn = 13;

// The four references every framed object carries: pen, fill, transparency
// and shadow; only the fill is given.
constexpr DWORD kRefSlots[4] = {STYLEKIND_PEN, STYLEKIND_FILL, STYLEKIND_TRANSPARENCY, STYLEKIND_SHADOW};

// A zeroed record of whole 32-bit words.
class Record {
public:
    // The size is rounded up to whole words, so 101 bytes take 26 words, while cbSize keeps the
    // 101. The trailing parentheses zero the memory, so a field that a sender leaves out goes as
    // 0. A failed allocation leaves a null pointer instead of throwing, so ok() must be asked
    // before Head(), Bytes() or Put().
    explicit Record(DWORD size) : m_words(new (std::nothrow) DWORD[(size + 3) / 4]())
    {
        if (!m_words) return;
        Head()->cbSize = size;
        Head()->nRecordId = -1;
    }
    bool ok() const { return m_words != nullptr; }
    tagMORTRANSPORTHEADER* Head() { return reinterpret_cast<tagMORTRANSPORTHEADER*>(m_words.get()); }
    BYTE* Bytes() { return reinterpret_cast<BYTE*>(m_words.get()); }
    template <class T>
    void Put(DWORD offset, const T& value)
    {
        // Copied bytewise, with no bounds check: offset plus the value's size must stay within the
        // size given to the constructor.
        std::memcpy(Bytes() + offset, &value, sizeof value);
    }

private:
    std::unique_ptr<DWORD[]> m_words;
};

// The flags travel beside the record, not in it. The record is only lent for the call and is freed
// when the sender returns.
HRESULT Send(IMorDataTransfer* transfer, void* context, Record& record, DWORD flags)
{
    if (!record.ok()) return E_OUTOFMEMORY;
    return transfer->TransferRecord(record.Head(), static_cast<LONG_PTR>(flags), context);
}

// The four references at ids / ids + 16, only the fill set.
void PutFillReferences(Record& record, DWORD ids, LONG fill)
{
    // Takes 32 bytes from ids on: four ids, then the four kinds they stand for, matched by index.
    // A record must therefore end no earlier than ids + 32; the rectangle's 76 + 32 gives exactly
    // its 108.
    tagMORTRANSPORTHEADER* head = record.Head();
    head->nRefs = 4;
    head->dwRefIds = ids;
    head->dwRefSlots = ids + 16;
    // The order follows kRefSlots, so the fill has to stay second; -1 marks a reference that is
    // not given.
    const LONG refs[4] = {-1, fill, -1, -1};
    for (int i = 0; i < 4; ++i) {
        record.Put(ids + 4 * i, refs[i]);
        record.Put(ids + 16 + 4 * i, kRefSlots[i]);
    }
}

// The frame section at 28: sizes from the extreme coordinates, the corners.
void PutFrame(Record& record, const POINT corners[4])
{
    // The box starts from the first corner and grows over the other three, so the corners may come
    // in any order or turned. They are stored as given; only the two sizes come from the extremes.
    LONG minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    tagMOROBJFRAME frame{};
    const auto span = [](LONG lo, LONG hi) {
        // Subtracted in 64 bits and capped: from -2147483648 to 2147483647 the span is 4294967295,
        // which a LONG cannot hold, so 2147483647 is stored.
        return static_cast<LONG>(std::min<int64_t>(int64_t{hi} - lo, std::numeric_limits<LONG>::max()));
    };
    frame.nRefWidth = span(minX, maxX);
    frame.nRefHeight = span(minY, maxY);
    for (int i = 0; i < 4; ++i) frame.pt[i] = corners[i];
    record.Put(28, frame);
}

LONG RoundHalfAway(double v)
{
    // Halves go away from zero, 2.5 to 3 and -2.5 to -3. The clamp comes before the cast because
    // converting a double outside the LONG range is undefined.
    return static_cast<LONG>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

LONG Offset(LONG a, LONG d)
{
    // A sum that stops at the ends of the 32-bit range instead of wrapping to the other side.
    return static_cast<LONG>(std::clamp<int64_t>(int64_t{a} + d, INT32_MIN, INT32_MAX));
}

// The 100-unit text frame at the anchor, turned by the rotation code.
void TextFrame(POINT anchor, int rotation, POINT out[4])
{
    // c and s are the cosine and sine of the turn. P1 lies 100 units along the reading direction,
    // P3 100 units across it, and P2 completes the parallelogram as P1 + P3 - anchor. For the
    // anchor (500, 500) and rotation 1, P1 is (500, 600), P3 is (400, 500) and P2 is (400, 600).
    int c = 1, s = 0;
    if (rotation == 1) c = 0, s = 1;
    if (rotation == 2) c = 0, s = -1;
    const POINT p1{Offset(anchor.x, RoundHalfAway(100.0 * c)), Offset(anchor.y, RoundHalfAway(100.0 * s))};
    const POINT p3{Offset(anchor.x, RoundHalfAway(-100.0 * s)), Offset(anchor.y, RoundHalfAway(100.0 * c))};
    out[0] = anchor;
    out[1] = p1;
    out[3] = p3;
    out[2] = POINT{Offset(Offset(p1.x, p3.x), -anchor.x), Offset(Offset(p1.y, p3.y), -anchor.y)};
}

LONG Distance(POINT a, POINT b)
{
    // The differences are taken in double, so corners far apart do not overflow.
    return RoundHalfAway(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
}

// The wide text of ANSI bytes (the ANSI code page is UTF-8); a byte that is
// no UTF-8 is taken as its Latin-1 character.
std::u16string Widen(const char* bytes, int count)
{
    // The first call only measures, the second converts into the string sized by it. With
    // MB_ERR_INVALID_CHARS one bad byte makes the measuring call return 0, and then the whole
    // input, not just that byte, is taken as Latin-1.
    std::u16string out;
    if (count <= 0) return out;
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, count, reinterpret_cast<WCHAR*>(out.data()), n);
        return out;
    }
    // The cast to unsigned char matters where char is signed: byte 0xE9 must become U+00E9, not
    // the sign-extended 0xFFE9.
    for (int i = 0; i < count; ++i) out.push_back(static_cast<unsigned char>(bytes[i]));
    return out;
}

// The font, paragraph and text-run styles of one text; the run's id, or -1.
LONG SendTextStyles(IMorDataTransfer* transfer, void* context, const char* face, float size, LONG fill,
                    DWORD paragraphValue, const std::u16string& text)
{
    // The three styles form a chain: the paragraph names the font's id and the run names the
    // paragraph's, so the order of the calls is fixed. The run's text is passed without a length
    // and ends at its terminating zero.
    LONG font = -1, paragraph = -1, run = -1;
    styleTransportFont(&font, transfer, context, 0, face, 0, size, KmfGetUserDefaultCharSet(), fill, -1, -1);
    styleTransportParagraph(&paragraph, transfer, context, 0, paragraphValue, 1.0f, font, -1);
    styleTransportText(&run, transfer, context, 0, reinterpret_cast<const WCHAR*>(text.c_str()), paragraph);
    return run;
}

struct LabelLayout {
    DWORD frameFlags;
    int rotation;
};

// Placements 1 and 2 turn the label, 1 to read upward and 2 downward. Any value outside 1 to 4
// falls to the upright default.
LabelLayout LabelLayoutOf(INT placement)
{
    switch (placement) {
    case 1: return {0x20000003u, 2};
    case 2: return {0x20000000u, 1};
    case 3: return {0x20000003u, 0};
    case 4: return {0x20000001u, 0};
    default: return {0x20000000u, 0};
    }
}

// The undo name: string 127, at most 31 characters.
std::string UndoName()
{
    std::string name = ResString(kUndoNameString);
    if (name.size() > kUndoNameChars) {
        // name[cut] is the first byte dropped. If it continues a sequence, the cut moves back to
        // that sequence's lead byte, which is dropped too: a three-byte character at bytes 30 to
        // 32 gives a cut of 30, not 31.
        size_t cut = kUndoNameChars;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

} // namespace

namespace bcrecords {

HRESULT PutTargetRecord(IMorDataTransfer* transfer, void* context, int page, int layer)
{
    // The page at 28 and the layer at 32 fill the record up to its 36 bytes.
    Record r(kTargetRecordSize);
    if (!r.ok()) return E_OUTOFMEMORY;
    r.Head()->dwKind = kRecordPosition;
    r.Put(28, static_cast<LONG>(page));
    r.Put(32, static_cast<LONG>(layer));
    return Send(transfer, context, r, 0);
}

HRESULT PutGroupBeginRecord(IMorDataTransfer* transfer, void* context)
{
    // A bare header without a body; the records sent from here to the group end become the
    // members.
    Record r(kHead);
    if (!r.ok()) return E_OUTOFMEMORY;
    r.Head()->dwKind = OBJREC_GROUP;
    return Send(transfer, context, r, kSelectMade);
}

HRESULT PutGroupEndRecord(IMorDataTransfer* transfer, void* context)
{
    // Also a bare header. Its flags differ from the begin record's, so that the finished group
    // ends up as the whole selection, which centring the code on its page later relies on.
    Record r(kHead);
    if (!r.ok()) return E_OUTOFMEMORY;
    r.Head()->dwKind = OBJREC_GROUP_END;
    return Send(transfer, context, r, kSelectMadeAlone);
}

HRESULT PutRectangleRecord(IMorDataTransfer* transfer, void* context, LONG fill, const POINT corners[4])
{
    Record r(kRectangleRecordSize);
    if (!r.ok()) return E_OUTOFMEMORY;
    r.Head()->dwKind = OBJREC_RECTANGLE;
    PutFrame(r, corners);
    r.Put(68, DWORD{1});
    r.Put(72, 0.0f);
    PutFillReferences(r, 76, fill);
    return Send(transfer, context, r, 0);
}

HRESULT PutCurveRecord(IMorDataTransfer* transfer, void* context, LONG fill, const tagMEGAPACK* pack)
{
    // The limit keeps pack size plus 100 within 0x7FFFFFFF, so the sum for the record size cannot
    // wrap to a small allocation that the copy would overrun.
    if (!pack || pack->cbSize > 0x7FFFFFFFu - kCurveRecordExtra) return E_INVALIDARG;
    const DWORD P = pack->cbSize;
    Record r(P + kCurveRecordExtra);
    if (!r.ok()) return E_OUTOFMEMORY;
    r.Head()->dwKind = OBJREC_OUTLINE;
    // The pack is copied whole behind the frame section, so the caller still owns its own and may
    // free it once this returns.
    std::memcpy(r.Bytes() + 68, pack, P);
    // The bounding box over every point, the first one included.
    auto* copy = reinterpret_cast<tagMEGAPACK*>(r.Bytes() + 68);
    // The first point found seeds the box. Starting from (0, 0) without this flag would stretch
    // the frame to the origin for a code that lies elsewhere. A pack without points keeps a frame
    // of zeros.
    bool any = false;
    POINT lo{0, 0}, hi{0, 0};
    for (int i = 0; i < copy->nLines; ++i) {
        const tagMEGAPACKLINE* line = mpplMegaPackLine(copy, i);
        const POINT* points = mpplMegaPackLinePoints(copy, i);
        if (!line || !points) continue;
        for (int k = 0; k < line->nPoints; ++k) {
            const POINT p = points[k];
            if (!any) lo = hi = p;
            any = true;
            lo.x = std::min(lo.x, p.x);
            lo.y = std::min(lo.y, p.y);
            hi.x = std::max(hi.x, p.x);
            hi.y = std::max(hi.y, p.y);
        }
    }
    const POINT corners[4] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    PutFrame(r, corners);
    // The references follow the pack: P + 68 plus their 32 bytes is the P + 100 allocated.
    PutFillReferences(r, P + 68, fill);
    return Send(transfer, context, r, kSelectMade);
}

HRESULT PutTextRecord(IMorDataTransfer* transfer, void* context, LONG text, POINT anchor, DWORD frameFlags,
                      int rotation)
{
    Record r(kTextRecordSize);
    if (!r.ok()) return E_OUTOFMEMORY;
    tagMORTRANSPORTHEADER* head = r.Head();
    head->dwKind = OBJREC_TEXT_DATA;
    // A single reference, the text run, with its id at 128 and its kind at 132, the last eight
    // bytes of the 136.
    head->nRefs = 1;
    head->dwRefIds = 128;
    head->dwRefSlots = 132;
    POINT frame[4];
    TextFrame(anchor, rotation, frame);
    PutFrame(r, frame);
    // The side lengths replace the two sizes PutFrame has just written from the extremes, so these
    // lines must come after it.
    r.Put(28, Distance(frame[0], frame[1]));
    r.Put(32, Distance(frame[0], frame[3]));
    r.Put(68, frameFlags);
    // The base line P0 -> P1 in the frame's own coordinates.
    auto* pack = reinterpret_cast<tagMEGAPACK*>(r.Bytes() + 72);
    // The pack is built in place inside the record. It starts at 72 and may take 56 bytes, one
    // line of two points, because the reference begins at 128.
    mpplMegaPackInit(pack, 1, 2);
    mpplMegaPackAlloc_AssignPline(pack, 0, 2);
    POINT* points = mpplMegaPackLinePoints(pack, 0);
    INT* types = mpplMegaPackLineTypes(pack, 0);
    points[0] = frame[0];
    points[1] = frame[1];
    types[0] = MPT_LINE;
    types[1] = MPT_END;
    tagTEXTPLACEMENT placement{};
    // The placement is read from the record itself, so the frame, the sizes and the flags at 68
    // have to be filled in before this. If no inverse can be made, the base line keeps its page
    // coordinates.
    textPreparePlacement(&placement, head);
    tagTRANSFORMMATRIX2D inverse{};
    if (textPrepareInvFrameMatrix(&placement, &inverse)) mtTransformPointInplace(points, 2, &inverse);
    r.Put(128, text);
    r.Put(132, DWORD{STYLEKIND_TEXT});
    return Send(transfer, context, r, kSelectMade);
}

} // namespace bcrecords

namespace {

// PackBars hands the list's type bytes to the geometry kernel without converting them, so the two
// sets of codes must stay equal.
static_assert(kBarPointLine == MPT_LINE && kBarPointLast == MPT_END);

// The bar list packed as the curve's one block, through the geometry
// kernel's poly-polyline over the list's own points and types.
tagMEGAPACK* PackBars(const BarList& bars)
{
    // The entries only point at the list's own points and types, and this vector lives just until
    // the packing is done. The pack returned belongs to the caller, who frees it with
    // mpplMegaPackFree.
    std::vector<tagMEGAPLINE> lines;
    for (INT i = 0; i < bars.nLines; ++i) {
        const BarLine& line = bars.lpLines[i];
        lines.push_back(tagMEGAPLINE{line.lpPoints, line.lpTypes, line.nPoints, line.bClosed});
    }
    const tagMEGAPPLINE list{lines.data(), bars.nLines};
    return mpplMegaPackAllocFromMPPL(&list);
}

} // namespace

void BuildBarCodeObjects(const BarCodeResult* result, IUnknown* document, IMorView* view, const POINT* at)
{
    using namespace bcrecords;
    if (!result || !result->bars || !document) return;
    // Packed before anything touches the document, so a failure here leaves neither records nor an
    // undo step behind.
    tagMEGAPACK* pack = PackBars(*result->bars);
    if (!pack) return;
    // Without a position the code keeps the coordinates it was generated with.
    const POINT origin = at ? *at : POINT{0, 0};
    tagTRANSFORMMATRIX2D move{}, back{};
    mtMakeOffsetMatrix(&move, &back, origin.x, origin.y);
    const auto moved = [&](POINT p) {
        mtTransformPointInplace(&p, 1, &move);
        return p;
    };

    IMorDataTransfer* transfer = nullptr;
    void* context = nullptr;
    // The tests run left to right, so transfer and context are used only once obtained. The undo
    // step has not started yet, which is why leaving here needs no stop call.
    if (FAILED(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) || !transfer ||
        FAILED(transfer->CreateContextToDocument(&context)) || !context) {
        if (transfer) transfer->Release();
        mpplMegaPackFree(pack);
        return;
    }
    std::string name = UndoName();
    // From here to KmfUndoStopTracking there must be no early return, or the undo step would stay
    // open.
    KmfUndoStartTracking(document, name.data());

    // The defaults stand without a view; the layer also stays 0 when the document gives no layers.
    int page = 1, layer = 0;
    if (view) {
        view->GetCurrentPage(&page);
        IMorDocument* doc = nullptr;
        if (SUCCEEDED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) && doc) {
            IMorVirtualLayers* layers = nullptr;
            if (SUCCEEDED(doc->GetVirtualLayers(&layers)) && layers) {
                layers->GetActiveLayer(&layer);
                layers->Release();
            }
            doc->Release();
        }
    }
    // Sent ahead of the group, since it says where the objects that follow are to go.
    PutTargetRecord(transfer, context, page, layer);
    PutGroupBeginRecord(transfer, context);

    if (result->hasBackground) {
        LONG fill = -1;
        styleTransportSolidFill(&fill, transfer, context, kSelectMade, result->backgroundColor, STYLEREC_FILL, FALSE);
        const RECT& b = result->background;
        const POINT corners[4] = {moved({b.left, b.top}), moved({b.right, b.top}), moved({b.right, b.bottom}),
                                  moved({b.left, b.bottom})};
        PutRectangleRecord(transfer, context, fill, corners);
    }

    LONG barFill = -1;
    styleTransportSolidFill(&barFill, transfer, context, kSelectMade, result->barColor, STYLEREC_FILL, FALSE);
    {
        // The shift is applied to the pack, not to the result's own bars, so the same result can
        // be built again elsewhere. Background and texts go through moved() with the same matrix,
        // which keeps all parts aligned.
        CMegaPackView points(pack);
        if (points.ok()) mtTransformMegalineInplace(points.get(), &move);
    }
    PutCurveRecord(transfer, context, barFill, pack);
    mpplMegaPackFree(pack);

    if (result->textCount > 0 && result->text && result->textPositions) {
        // The character font's height is in micrometres and becomes points here: 3175 * 72 / 25400
        // is 9. The label's height further down is passed on as a point size without this
        // conversion.
        const float size = static_cast<float>(result->textFont.lfHeight) * 72.0f / 25400.0f;
        bool first = true;
        LONG paragraph = -1, font = -1;
        for (INT i = 0; i < result->textCount; ++i) {
            // Each byte is widened alone, so one of 0x80 or above, never valid UTF-8 by itself,
            // comes out as its Latin-1 character.
            std::u16string chars = Widen(result->text + i, 1);
            chars.push_back(kReturn);
            // Font and paragraph are sent once, with the first character, and shared by the runs
            // of the others; only the run and the text object are made per character.
            if (first) {
                styleTransportFont(&font, transfer, context, 0, result->textFont.lfFaceName, 0, size,
                                   KmfGetUserDefaultCharSet(), barFill, -1, -1);
                styleTransportParagraph(&paragraph, transfer, context, 0, 0, 1.0f, font, -1);
                first = false;
            }
            LONG run = -1;
            styleTransportText(&run, transfer, context, 0, reinterpret_cast<const WCHAR*>(chars.c_str()), paragraph);
            PutTextRecord(transfer, context, run, moved(result->textPositions[i]), 0x20000001u, 0);
        }
    }

    if (result->label) {
        const LabelLayout layout = LabelLayoutOf(result->labelPlacement);
        // The label is widened as one string, so multi-byte characters survive here, unlike in the
        // character texts above.
        const std::u16string text = Widen(result->label, static_cast<int>(std::strlen(result->label)));
        const LONG run = SendTextStyles(transfer, context, result->labelFont.lfFaceName,
                                        static_cast<float>(result->labelFont.lfHeight), barFill, 3, text);
        PutTextRecord(transfer, context, run, moved(result->labelPosition), layout.frameFlags, layout.rotation);
    }

    PutGroupEndRecord(transfer, context);
    // The transfer ends inside the undo step: whatever its end still makes
    // (a group it closes, styles it lets go) belongs to the same step.
    transfer->FreeTransferContext(context);
    KmfUndoStopTracking(document);
    transfer->Release();
}
