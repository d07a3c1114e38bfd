// The pen, brush and font the metafile has selected, in the document's
// terms: a pen record and a solid-fill record kept ready and sent only when
// an object first uses them, and the logical font of the text import.
// Hatched and pattern brushes, and the device's defaults, give nothing.
#include "import_state.h"

#include "kmf/internal/geometry/dash_pattern.h"
#include "kmf/text/style_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kmf::mfi {

namespace {

// The dash code of a built-in pen style, or false for a style without one.
bool DashCode(DWORD style, DWORD* code)
{
    // PS_NULL lands in the default case, which is how a null pen ends up as no pen.
    switch (style) {
    case PS_SOLID:
    case PS_INSIDEFRAME: *code = 0xFFFFFFFFu; return true;
    case PS_DASH: *code = 0x80000007u; return true;
    case PS_DOT: *code = 0x80000003u; return true;
    case PS_DASHDOT: *code = 0x8000030Fu; return true;
    case PS_DASHDOTDOT: *code = 0x8000318Fu; return true;
    default: return false;
    }
}

// A final pen with id -1 is the settled "no pen": mfiPenStyleId returns -1 for it and sends
// nothing.
void NoPen(tagMFDCSTATE& dc)
{
    dc.penFinal = TRUE;
    dc.penId = -1;
}

void SelectPen(tagMFIMPORTSTATE& state, HGDIOBJ object)
{
    LOGPEN lp{};
    // A failed read returns before NoPen, so the pen selected earlier stays in force.
    if (GetObjectA(object, sizeof lp, &lp) != sizeof lp) return;
    tagMFDCSTATE& dc = state.dc;
    NoPen(dc);
    DWORD code = 0;
    if (!DashCode(lp.lopnStyle & PS_STYLE_MASK, &code)) return;
    // The width is mapped with the mapping in force at selection. Zero skips the mapping and stays
    // 0; a negative result loses its sign.
    dc.pen =
        PenRecord{code, code, lp.lopnWidth.x ? std::abs(mfiMapWidth(state, lp.lopnWidth.x)) : 0, lp.lopnColor, 2, 0};
    // This only marks the pen as pending. The record goes out when mfiPenStyleId is first asked
    // for its id, so a pen that no object uses costs nothing.
    dc.penFinal = FALSE;
}

void SelectExtPen(tagMFIMPORTSTATE& state, HGDIOBJ object)
{
    // The first call asks for the length alone, since an extended pen grows with its number of
    // style entries.
    const INT size = GetObjectA(object, 0, nullptr);
    if (size < static_cast<INT>(offsetof(EXTLOGPEN, elpStyleEntry))) return;
    // DWORD elements give the structure its alignment for the 32-bit fields and round the size up.
    // The spare one covers the single entry the structure declares even when the pen has none.
    std::vector<DWORD> buffer((static_cast<size_t>(size) + 3) / 4 + 1, 0);
    if (GetObjectA(object, size, buffer.data()) != size) return;
    const auto* pen = reinterpret_cast<const EXTLOGPEN*>(buffer.data());
    // The number of entries that fit in the bytes returned; it bounds elpNumEntries below, so the
    // loop stays within the buffer.
    const size_t entriesRoom = (static_cast<size_t>(size) - offsetof(EXTLOGPEN, elpStyleEntry)) / sizeof(DWORD);
    tagMFDCSTATE& dc = state.dc;
    // Set before the style is examined, so that the early return for a style without a dash code
    // leaves no pen instead of the previous one.
    NoPen(dc);
    const DWORD style = pen->elpPenStyle & PS_STYLE_MASK;
    PenRecord record;
    if (style == PS_USERSTYLE) {
        // The pattern is cut at its 50th bit and every entry gives at least one:
        // later entries are never reached.
        const DWORD count =
            std::min<DWORD>({pen->elpNumEntries, static_cast<DWORD>(entriesRoom), DWORD{kPatternCutBits}});
        // The count is capped at kPatternCutBits above, so the array holds whatever number of
        // entries the pen states.
        int lengths[kPatternCutBits];
        for (DWORD i = 0; i < count; ++i)
            lengths[i] = static_cast<int>(std::min<DWORD>(pen->elpStyleEntry[i], 0x7FFFFFFF));
        tagMORPENSTYLEDATA dashes{};
        // Runs and pen width go in as the pen gives them, before any mapping, each cut to the
        // largest int so that none turns negative.
        CreatePatternFromRuns(&dashes, lengths, static_cast<int>(count),
                              static_cast<int>(std::min<DWORD>(pen->elpWidth, 0x7FFFFFFF)));
        record.pattern1 = dashes.dwPattern[0];
        record.pattern2 = dashes.dwPattern[1];
    } else {
        DWORD code = 0;
        if (!DashCode(style, &code)) return;
        record.pattern1 = record.pattern2 = code;
    }
    // Cosmetic pens skip this block and keep the width, cap and join that a fresh PenRecord starts
    // with.
    if (pen->elpPenStyle & PS_GEOMETRIC) {
        switch (pen->elpPenStyle & PS_ENDCAP_MASK) {
        case PS_ENDCAP_ROUND: record.cap = 2; break;
        case PS_ENDCAP_SQUARE: record.cap = 1; break;
        default: record.cap = 0; break;
        }
        switch (pen->elpPenStyle & PS_JOIN_MASK) {
        case PS_JOIN_ROUND: record.join = 1; break;
        case PS_JOIN_MITER: record.join = 0; break;
        default: record.join = 2; break;
        }
        const LONG width = static_cast<LONG>(std::min<DWORD>(pen->elpWidth, 0x7FFFFFFF));
        record.width = width ? std::abs(mfiMapWidth(state, width)) : 0;
    }
    // A pen with a patterned or hatched brush has no single colour and is drawn black.
    record.colour = pen->elpBrushStyle == BS_SOLID ? pen->elpColor : 0;
    dc.pen = record;
    dc.penFinal = FALSE;
}

void SelectBrush(tagMFIMPORTSTATE& state, HGDIOBJ object)
{
    LOGBRUSH lb{};
    if (GetObjectA(object, sizeof lb, &lb) != sizeof lb) return;
    tagMFDCSTATE& dc = state.dc;
    // The fill is first settled as "none" and reopened only for a solid brush. A null, hatched or
    // pattern brush therefore removes the earlier fill, while a failed read above keeps it.
    dc.fillFinal = TRUE;
    dc.fillId = -1;
    if (lb.lbStyle != BS_SOLID) return;
    dc.fillColour = lb.lbColor;
    dc.fillFinal = FALSE;
}

void SelectFont(tagMFIMPORTSTATE& state, HGDIOBJ object)
{
    LOGFONTA lf{};
    if (GetObjectA(object, sizeof lf, &lf) != sizeof lf) return;
    // A face name that fills the whole array would have no end; the last byte is forced to zero
    // before the font is kept.
    lf.lfFaceName[sizeof lf.lfFaceName - 1] = 0;
    state.dc.font = lf;
    state.dc.fontSelected = TRUE;
}

} // namespace

void mfiSelectObject(tagMFIMPORTSTATE& state, HANDLETABLE* table, UINT handles, DWORD index)
{
    HGDIOBJ object = nullptr;
    DWORD type = 0;
    if (index & ENHMETA_STOCK_OBJECT) {
        // Dropping the high bit leaves the stock number: 0x80000005 gives 5, the null brush, which
        // SelectBrush turns into "no fill". Known numbers get their type from the ranges below;
        // the rest are asked for it.
        const DWORD stock = index & 0x7FFFFFFFu;
        object = GetStockObject(static_cast<INT>(stock));
        if (stock <= 5)
            type = OBJ_BRUSH;
        else if (stock <= 8)
            type = OBJ_PEN;
        else if ((stock >= 10 && stock <= 14) || stock == 16 || stock == 17)
            type = OBJ_FONT;
        else if (stock == 15)
            return;
        else
            type = object ? GetObjectType(object) : 0;
    } else {
        // An index outside the picture's table names nothing.
        if (!table || index >= handles) return;
        object = table->objectHandle[index];
        if (!object) return;
        type = GetObjectType(object);
    }
    if (!object) return;
    switch (type) {
    case OBJ_PEN: SelectPen(state, object); break;
    case OBJ_EXTPEN: SelectExtPen(state, object); break;
    case OBJ_BRUSH: SelectBrush(state, object); break;
    case OBJ_FONT: SelectFont(state, object); break;
    default: break;
    }
}

void mfiSetMiterLimit(tagMFIMPORTSTATE& state, DWORD recorded)
{
    tagMFDCSTATE& dc = state.dc;
    // Half the recorded value, but at least 1: 10 becomes 5, while 1 would halve to 0 and becomes
    // 1.
    dc.miter = static_cast<INT>(std::max<DWORD>(recorded >> 1, 1));
    // A pen already sent is sent anew with the new value.
    if (dc.penFinal && dc.penId != -1) {
        // dc.pen still holds the description, so resetting the two marks is enough to send it
        // again. A pending pen needs nothing, because mfiPenStyleId reads dc.miter when it packs,
        // and a pen settled as -1 stays that way.
        dc.penFinal = FALSE;
        dc.penId = -1;
    }
}

LONG mfiFillStyleId(tagMFIMPORTSTATE& state)
{
    tagMFDCSTATE& dc = state.dc;
    if (!dc.fillFinal) {
        RecordBuffer record(kFillRecordSize);
        if (stylePackSolidFill(record.bytes(), kFillRecordSize, dc.fillColour, STYLEREC_FILL, TRUE)) {
            // Preset so that a receiver which refuses the style and leaves the word alone yields
            // "no fill".
            record.head()->nRecordId = -1;
            mfiSendDirect(state, record.head());
            dc.fillId = record.head()->nRecordId;
        }
        // Set even when packing or the receiver failed: later objects then get -1 at once instead
        // of trying the same fill again.
        dc.fillFinal = TRUE;
    }
    return dc.fillId;
}

// Works like mfiFillStyleId: the first call after a selection sends the record, later ones return
// the stored id until a new pen or miter limit reopens it.
LONG mfiPenStyleId(tagMFIMPORTSTATE& state)
{
    tagMFDCSTATE& dc = state.dc;
    if (!dc.penFinal) {
        RecordBuffer record(kPenRecordSize);
        const PenRecord& p = dc.pen;
        if (stylePackPen(record.bytes(), kPenRecordSize, p.pattern1, p.pattern2, p.width, p.colour, p.join, p.cap,
                         dc.miter, 0, 0.0f, 1.0f, -1, -1, PENSTYLE_TRANSFORM)) {
            record.head()->nRecordId = -1;
            mfiSendDirect(state, record.head());
            dc.penId = record.head()->nRecordId;
        }
        dc.penFinal = TRUE;
    }
    return dc.penId;
}

// Call this before the object itself is sent: it may send style records first, and the ids they
// receive are copied into the object's record.
void mfiSetStyleRefs(tagMFIMPORTSTATE& state, RecordBuffer& record, bool fill, bool pen)
{
    tagMORTRANSPORTHEADER* head = record.head();
    // A record without room for four references is left as it is, and no pending style is sent on
    // its account.
    if (head->nRefs != 4) return;
    // The list is evaluated from left to right, so a pending fill reaches the receiver before a
    // pending pen. The fill id stands first with slot 1 and the pen id third with slot 2; the
    // other two stay -1.
    const LONG ids[4] = {fill ? mfiFillStyleId(state) : -1, -1, pen ? mfiPenStyleId(state) : -1, -1};
    static constexpr DWORD kSlots[4] = {1, 4, 2, 3};
    std::memcpy(record.bytes() + record.head()->dwRefIds, ids, sizeof ids);
    std::memcpy(record.bytes() + record.head()->dwRefSlots, kSlots, sizeof kSlots);
}

} // namespace kmf::mfi
