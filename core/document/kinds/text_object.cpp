// The text object: text placed along a base-line path inside a frame. The
// characters live in a text data style of the document's style table; the
// object keeps that id, the frame, the path (frame coordinates) and the
// placement flags, and lets a text engine made per operation lay out,
// measure and convert the text.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "kinds_classes.h"
#include "kind_common.h"
#include "kmf/document/text_frame.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/path_measure.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/document/undo.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/interfaces/outline_list.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/records/text_data.h"

using namespace kmf::kinds;

namespace {

constexpr DWORD kTextFixed = 72;    // header, frame section, placement flags
constexpr DWORD kOutlineFixed = 68; // header and the unwritten 40 bytes
constexpr DWORD kInitialFlags = 0xA0000000u;
// Layout adds this to each side of the redraw box, so a left edge at 1000 becomes 0; the text box
// itself never gets it.
constexpr LONG kRedrawMargin = 1000;

// a + b saturated: a text at the edge of the coordinate range keeps its box.
LONG SaturatedSum(LONG a, long long b)
{
    // The sum is made in 64 bits and then clamped: 2147483000 + 1000 gives 2147483647 instead of
    // wrapping. Callers can also pass a negated LONG as b, even the smallest one, if they widen it
    // before negating.
    return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(a) + b, INT32_MIN, INT32_MAX));
}
constexpr UINT kUndoFontChange = 2229;
constexpr UINT kUndoJustifyChange = 2231;
constexpr UINT kUndoLineSpacing = 2338;
constexpr int kEventCommand = 2;

char* StringId(UINT id)
{
    // The id itself becomes the pointer value, so the result must be handled as a resource id and
    // never read as text.
    return reinterpret_cast<char*>(static_cast<uintptr_t>(id));
}

void Unite(RECT& into, const RECT& r)
{
    // An empty box is replaced, not widened, because uniting with a zero rectangle would drag the
    // result to the document origin. r gets no such test, so Layout checks the text's box before
    // passing it here.
    if (IsEmptyRect(into)) {
        into = r;
        return;
    }
    if (r.left < into.left) into.left = r.left;
    if (r.top < into.top) into.top = r.top;
    if (r.right > into.right) into.right = r.right;
    if (r.bottom > into.bottom) into.bottom = r.bottom;
}

// The end of a record's body: its style reference arrays follow it.
DWORD BodyEnd(const tagMORTRANSPORTHEADER* record)
{
    return record->nRefs ? record->dwRefIds : record->cbSize;
}

// The mega pack at offset of a record, or null when it does not lie whole
// inside the body (its own size word and every line checked).
const tagMEGAPACK* PackAt(const tagMORTRANSPORTHEADER* record, DWORD offset)
{
    const DWORD end = BodyEnd(record);
    // The body end comes from the record itself and is checked first. Requiring room for the
    // pack's fixed part also keeps end - offset below from wrapping round, and the offset must be
    // a multiple of 4 because the bytes are read in place as a structure.
    if (end > record->cbSize || end < offset + sizeof(tagMEGAPACK) || offset % 4) return nullptr;
    const auto* pack = reinterpret_cast<const tagMEGAPACK*>(Bytes(record) + offset);
    // The pack's own size word is compared with the room left in the body, so a size of 0xFFFFFFF0
    // in a short record is refused.
    if (!mpplMegaPackValidateBlock(pack, end - offset) || pack->cbSize > end - offset) return nullptr;
    return pack;
}

// Releases its interface at the end of the scope. p is open so that it can be filled through an
// out parameter; fill it only once, and never copy a Ref, since both copies would release the same
// pointer.
template <class I>
struct Ref {
    I* p = nullptr;
    ~Ref()
    {
        if (p) p->Release();
    }
    I* operator->() const { return p; }
};

// Holds one counted use of the text style and owns its packed path. Both boxes and the guide flags
// are derived by Layout, so code that changes the path, frame, flags or text id must see that
// Layout runs afterwards, or bounds, hit tests and guides go stale.
class CTextObject final : public CFramedObject {
public:
    ~CTextObject() override
    {
        // Gives back the use that SetExtraStyle took or FormattingChange carried over to a new id.
        if (m_lText != -1)
            if (IMorStyleTable* styles = StyleTable()) {
                styles->ReleaseStyle(m_lText);
                styles->Release();
            }
        m_lText = -1;
        mpplMegaPackFree(m_pPath);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CTextObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_TEXT; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        // The masks name the variant bits each kind accepts: text data takes 0 or 2, the outline
        // takes 0, 4, 8 or 12, and text takes everything below 0x10000. Other combinations are
        // left to the base.
        if (kind == OBJREC_TEXT_DATA && (variant & ~2u) == 0) return S_OK;
        if (kind == OBJREC_TEXT && variant < 0x10000u) return S_OK;
        if (kind == OBJREC_OUTLINE && (variant & ~(4u | 8u)) == 0) return S_OK;
        return CFramedObject::IsDataKindSupported(kind, variant);
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override;
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        // Kind 0 stands for the text record. The size must be worked out just as GetData does it,
        // because GetData refuses a buffer smaller than this.
        if (kind != 0 && kind != OBJREC_TEXT && kind != OBJREC_OUTLINE)
            return CFramedObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        if (!m_pPath) return E_FAIL;
        *size = RecordSize(kind == OBJREC_OUTLINE ? kOutlineFixed : kTextFixed, m_pPath->cbSize, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override;
    STDMETHODIMP GetBounds(RECT* rect, DWORD mode) override
    {
        if (!rect) return E_INVALIDARG;
        // The box is empty until a layout has succeeded; the caller's rectangle is then left
        // untouched.
        if (IsEmptyRect(m_rcText)) return S_FALSE;
        PutBounds(rect, (mode & BOUNDS_KIND_MASK) == BOUNDS_POINTS ? m_rcText : m_rcRedraw, mode);
        return S_OK;
    }
    STDMETHODIMP GetFirstPoint(POINT*) override { return S_FALSE; }
    STDMETHODIMP HitTest(const POINT* point, int tolerance, DWORD, int* where) override
    {
        if (!point) return E_INVALIDARG;
        // The test is against the box, not the letter shapes. With a left edge at 1000 and a
        // tolerance of 50, x = 959 hits and x = 939 misses, because the widened edge is at 950.
        const RECT r{m_rcText.left - tolerance, m_rcText.top - tolerance, m_rcText.right + tolerance,
                     m_rcText.bottom + tolerance};
        // Inside as a window rectangle counts it: right and bottom exclusive.
        if (point->x < r.left || point->x >= r.right || point->y < r.top || point->y >= r.bottom) return S_FALSE;
        if (where) *where = 0x200;
        return S_OK;
    }
    STDMETHODIMP ApplyPerspective(const POINT*, const POINT*, const POINT*, const POINT*, const POINT*, const POINT*,
                                  const POINT*, const POINT*) override
    {
        return S_FALSE;
    }
    STDMETHODIMP Draw(IMorDrawContext* dc) override
    {
        if (!dc) return E_INVALIDARG;
        const tagTEXTPLACEMENT placement = Placement();
        DWORD flags = 0;
        dc->GetFlags(&flags);
        // In hairline mode only a text with the frame flag is drawn; the others answer S_FALSE
        // before the guides or the characters are reached.
        if ((flags & DCFLAG_MODE_MASK) == DCFLAG_HAIRLINE && !(m_dwFlags & TEXTPLACE_FRAME_TEXT)) return S_FALSE;
        // The guides come first so that the characters are drawn over them.
        if (m_bShowGuides) DrawGuides(dc, placement);
        dc->DrawTextObject(&placement, m_lText);
        return S_OK;
    }
    // On screens, the band the text runs in: the base line and its copy
    // moved by the height edge, joined at both ends, dotted; grey for a text
    // without characters, red for one that overflows its frame.
    void DrawGuides(IMorDrawContext* dc, const tagTEXTPLACEMENT& placement);
    STDMETHODIMP OnUICommand(int event, LONG_PTR reserved, IMorUIManager* manager, int row, int item, int* changed,
                             RECT* repaint) override;
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override
    {
        if (clsid) *clsid = CLSID_CTextEditTool;
        return S_OK;
    }
    HRESULT CanRequest(DWORD capability) override { return capability == 0 ? S_OK : S_FALSE; }
    HRESULT ConvertToCurves(IUnknown* receiver) override;
    DWORD GetStyleFlags() override { return STYLEMASK_TRANSPARENCY | STYLEMASK_SHADOW; }
    void SetExtraStyle(IMorStyleTable* styles, int kind, LONG id) override
    {
        if (kind != STYLEKIND_TEXT || !styles) return;
        // The new id's use first, so that re-setting the same id keeps it.
        if (id != -1) styles->AddRefStyle(id);
        if (m_lText != -1) styles->ReleaseStyle(m_lText);
        m_lText = id;
        // Laying out here fills m_rcText, which SetData uses to avoid a second layout after it has
        // applied a record's styles.
        Layout();
    }
    void CountStyleRefs(int* counter) override
    {
        CFramedObject::CountStyleRefs(counter);
        // One more than the base counts, even when the text id is -1. WriteStyleRefs must write
        // exactly as many entries as are counted here, since the record's size and arrays depend
        // on the count.
        ++*counter;
    }
    void WriteStyleRefs(int* index, tagMORTRANSPORTHEADER* record) override
    {
        CFramedObject::WriteStyleRefs(index, record);
        const DWORD kind = STYLEKIND_TEXT;
        // The index goes on where the base stopped. After two base entries it is 2, so the id goes
        // 8 bytes into the id array and its kind 8 bytes into the parallel slot array.
        std::memcpy(Bytes(record) + record->dwRefIds + 4 * *index, &m_lText, 4);
        std::memcpy(Bytes(record) + record->dwRefSlots + 4 * *index, &kind, 4);
        ++*index;
    }
    HRESULT OnFrameChanged() override
    {
        // The path is kept in frame coordinates and so follows the frame by itself; only the
        // derived boxes and guide flags need renewing.
        Layout();
        return S_OK;
    }

private:
    tagTEXTPLACEMENT Placement() const
    {
        tagTEXTPLACEMENT p{};
        p.dwFlags = m_dwFlags;
        // The path is lent, not copied: a placement is stale once m_pPath is freed or replaced,
        // and must then be made again.
        p.lpPath = m_pPath;
        p.ptOrigin = m_frame[0];
        p.ptBaseEnd = m_frame[1];
        p.ptHeightEnd = m_frame[3];
        p.nWidth = m_lRefWidth;
        p.nHeight = m_lRefHeight;
        return p;
    }
    // A copy of the path in document coordinates (Delete to free), or null.
    tagMEGAPPLINE* DocumentPath(const tagTRANSFORMMATRIX2D& frame)
    {
        if (!m_pPath) return nullptr;
        CMegaPackView view(m_pPath);
        if (!view.ok()) return nullptr;
        // The view lies over m_pPath itself, so the transform is applied to a duplicate; working
        // on the view would move the stored path.
        tagMEGAPPLINE* copy = mtDuplicateMegaline(view.get());
        if (copy) mtTransformMegalineInplace(copy, &frame);
        return copy;
    }
    // Returns an engine bound to the document, which the caller must release, or null when there
    // is no document or a step fails. An engine that refuses the document is released here.
    IMorTextEngine* NewEngine()
    {
        IMorTextEngine* engine = nullptr;
        if (!m_pDocument || FAILED(kmf::DocNeighbours().CreateTextEngine(&engine))) return nullptr;
        if (FAILED(engine->SetDocument(m_pDocument))) {
            engine->Release();
            return nullptr;
        }
        return engine;
    }
    void Layout();
    void FitToText();
    // One change of the whole text through its text style, copy-on-write,
    // as one undo step; the object keeps its id when a step fails.
    template <class F>
    HRESULT FormattingChange(UINT undoName, F&& change)
    {
        Ref<IMorStyleTable> styles;
        styles.p = StyleTable();
        // Tested before tracking starts, so this early return leaves no undo step open.
        if (!styles.p || m_lText == -1) return E_UNEXPECTED;
        KmfUndoStartTracking(m_pDocument, StringId(undoName));
        // Recorded before the style is touched, so that undo gets the old text id. Callers lay out
        // afterwards; this method does not.
        RecordDataUndo(FALSE);
        LONG copy = m_lText;
        // TRUE opens the style for editing and puts the id to work on in copy, which may differ
        // from m_lText. The closing call with FALSE below may change the id once more. If opening
        // fails, m_lText is left alone.
        HRESULT hr = styles->EditStyle(m_lText, &copy, nullptr, TRUE);
        if (SUCCEEDED(hr)) {
            Ref<IMorTextFormat> format;
            hr = styles->GetStyle(copy, reinterpret_cast<void**>(&format.p), IID_IMorTextFormat);
            if (SUCCEEDED(hr) && format.p) hr = change(format.p);
            LONG published = copy;
            const HRESULT end = styles->EditStyle(copy, &published, nullptr, FALSE);
            // The use moved with the id whatever the change answered.
            m_lText = SUCCEEDED(end) ? published : copy;
            // An error from the change itself takes precedence over one from closing the edit.
            if (SUCCEEDED(hr) && FAILED(end)) hr = end;
        }
        // Reached after a failure as well, so each started tracking is also stopped.
        NotifyChanged();
        KmfUndoStopTracking(m_pDocument);
        return hr;
    }

    // The text box in document coordinates, used for point bounds and hit tests. Layout fills it,
    // and empty means there is no valid layout.
    RECT m_rcText{0, 0, 0, 0};
    RECT m_rcRedraw{0, 0, 0, 0};
    // Owned, in frame coordinates; null until a record with a path has been set, and until then
    // GetData and GetDataSize answer E_FAIL.
    tagMEGAPACK* m_pPath = nullptr;
    DWORD m_dwFlags = kInitialFlags;
    // The text style's id, for which this object holds one use; -1 when it has none.
    LONG m_lText = -1;
    BOOL m_bShowGuides = FALSE;
    BOOL m_bGreyGuides = TRUE;
};

STDMETHODIMP CTextObject::SetData(const tagMORTRANSPORTHEADER* record)
{
    // Too short to hold a header, so its kind must not be read.
    if (!record || record->cbSize < kHeader) return CFramedObject::SetData(record);
    const DWORD kind = KindOf(record);
    if (kind == OBJREC_TEXT || kind == OBJREC_TEXT_DATA) {
        // Everything that is read is checked before anything changes.
        if (!RecordFits(record, kTextFixed)) return E_INVALIDARG;
        const tagMEGAPACK* pack = PackAt(record, kTextFixed);
        if (!pack) return E_INVALIDARG;
        tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
        RecordDataUndo(FALSE);
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        mpplMegaPackFree(m_pPath);
        m_pPath = copy;
        if (!copy) return E_OUTOFMEMORY;
        std::memcpy(&m_dwFlags, Bytes(record) + 68, 4);
        // Cleared so that the test further down can tell whether applying the styles has already
        // laid the text out through SetExtraStyle.
        m_rcText = RECT{0, 0, 0, 0};
        const HRESULT refs = ApplyStyleRefs(record);
        if (FAILED(refs)) return refs;
        if (kind == OBJREC_TEXT_DATA) {
            // Text data brings a path that is first fitted to its characters. This changes the
            // path and perhaps the frame, so any box from the styles step is outdated and is
            // cleared again to force a fresh Layout.
            FitToText();
            m_rcText = RECT{0, 0, 0, 0};
        }
        if (IsEmptyRect(m_rcText)) Layout();
        NotifyChanged();
        return S_OK;
    }
    if (kind == OBJREC_OUTLINE) {
        if (!RecordFits(record, kOutlineFixed)) return E_INVALIDARG;
        const tagMEGAPACK* pack = PackAt(record, kOutlineFixed);
        if (!pack) return E_INVALIDARG;
        RecordDataUndo(TRUE);
        tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
        mpplMegaPackFree(m_pPath);
        m_pPath = copy;
        if (!copy) return E_OUTOFMEMORY;
        // The outline comes in document coordinates and the frame stays as it is, so the path is
        // taken back through the inverse. With an unscaled frame at (1000, 2000), the point (5000,
        // 2000) is stored as (4000, 0).
        const tagTEXTPLACEMENT placement = Placement();
        tagTRANSFORMMATRIX2D inverse;
        if (textPrepareInvFrameMatrix(&placement, &inverse)) {
            CMegaPackView view(m_pPath);
            if (view.ok()) mtTransformMegalineInplace(view.get(), &inverse);
        }
        Layout();
        NotifyChanged();
        return S_OK;
    }
    if (kind == STYLEREC_APPLYCOLOR) {
        if (record->cbSize < sizeof(tagMORAPPLYCOLORRECORD)) return E_INVALIDARG;
        const auto* apply = reinterpret_cast<const tagMORAPPLYCOLORRECORD*>(record);
        // A palette colour is taken by its value: the palette word is
        // document-local.
        const tagCOLORDATALITE colour{static_cast<DWORD>(apply->color.nType), apply->color.crValue, nullptr};
        // A null colour is how a removal is passed to the text format.
        const tagCOLORDATALITE* given = (apply->dwTarget & APPLYCOLOR_REMOVE) ? nullptr : &colour;
        RecordDataUndo(FALSE);
        HRESULT hr = E_UNEXPECTED;
        // Only the low byte selects the part: 1 is the outline and 2 the fill. Any other target
        // keeps E_UNEXPECTED.
        switch (apply->dwTarget & 0xFFu) {
        case 1:
            hr = FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) { return f->SetOutlineColor(given); });
            break;
        case 2:
            hr = FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) { return f->SetFillColor(given); });
            break;
        default: break;
        }
        if (SUCCEEDED(hr)) Layout();
        NotifyChanged();
        return hr;
    }
    if (kind == STYLEREC_APPLYSTYLES) {
        // Must come before the loop, which reads both reference arrays at offsets taken from the
        // record.
        if (!StyleRefsFit(record)) return E_INVALIDARG;
        if (record->nRefs == 0) return S_FALSE;
        // Fill and pen go to the characters; the rest to the base.
        bool taken = false;
        for (DWORD i = 0; i < record->nRefs; ++i) {
            LONG id;
            DWORD slot;
            std::memcpy(&id, Bytes(record) + record->dwRefIds + 4 * i, 4);
            std::memcpy(&slot, Bytes(record) + record->dwRefSlots + 4 * i, 4);
            if (slot == STYLEKIND_FILL) {
                FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) { return f->SetFillStyle(id); });
                taken = true;
            } else if (slot == STYLEKIND_PEN) {
                FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) { return f->SetOutlineStyle(id); });
                taken = true;
            }
        }
        if (taken) Layout();
        // The base gets the whole record, fill and pen entries included, and its answer is
        // returned; the results of the character changes above are not.
        return CFramedObject::SetData(record);
    }
    return CFramedObject::SetData(record);
}

STDMETHODIMP CTextObject::OnUICommand(int event, LONG_PTR reserved, IMorUIManager* manager, int row, int item,
                                      int* changed, RECT* repaint)
{
    // The base sees every event first. Its result is the answer for other events and rows, and for
    // items not handled below.
    const HRESULT base = CFramedObject::OnUICommand(event, reserved, manager, row, item, changed, repaint);
    int group = -1;
    if (event != kEventCommand || !manager || FAILED(manager->FindGroup(GUID_DocumentSettingsGroup, &group)) ||
        group != row)
        return base;
    // Holds the raw item value, either an integer or the bits of a float. asFloat only
    // reinterprets it, so query must have run before.
    LONG value = 0;
    auto query = [&] {
        value = 0;
        manager->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&value));
    };
    auto asFloat = [&] {
        float f = 0;
        std::memcpy(&f, &value, sizeof f);
        return f;
    };
    DWORD state = 0;
    HRESULT hr = S_OK;
    // The area covered before the change is kept, because Layout will overwrite m_rcRedraw.
    const RECT before = m_rcRedraw;
    switch (item) {
    case DOCBAR_FONT_STYLE:
    case DOCBAR_PARAGRAPH_STYLE: {
        // The style the application has current for the kind; the text
        // style takes it without change (its two reserved operations).
        LONG id = -1;
        QueryStyleFromApplication(item == DOCBAR_FONT_STYLE ? 16 : 17, &id);
        hr = FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) {
            return item == DOCBAR_FONT_STYLE ? f->Reserved1(id) : f->Reserved2(id);
        });
        break;
    }
    case 51:
        query();
        hr = FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) { return f->SetFaceByIndex(int(value)); });
        break;
    case 52:
        query();
        hr = FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) { return f->SetCharSet(BYTE(value & 0xFF)); });
        break;
    case 53:
        query();
        hr = FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) { return f->SetSize(asFloat()); });
        break;
    case 54:
    case 55:
    case 56:
    case 57: {
        // These four are toggles: bit 0 of the item's state says whether the style is to be on, so
        // no value is queried.
        manager->GetItemState(row, item, &state);
        const BOOL on = (state & 1u) ? TRUE : FALSE;
        // The result of these four is not looked at.
        FormattingChange(kUndoFontChange, [&](IMorTextFormat* f) {
            switch (item) {
            case 54: return f->SetBold(on);
            case 55: return f->SetItalic(on);
            case 56: return f->SetUnderline(on);
            default: return f->SetStrikeOut(on);
            }
        });
        break;
    }
    case 59:
    case 60:
    case 61:
    case 62:
    case 63: {
        // Indexed by item - 59, and the order is not the numeric one: item 61 gives 3 and item 62
        // gives 2.
        static const DWORD kAlignments[] = {0, 1, 3, 2, 4};
        const DWORD alignment = kAlignments[item - 59];
        hr = FormattingChange(kUndoJustifyChange, [&](IMorTextFormat* f) { return f->SetAlignment(alignment); });
        break;
    }
    case 136:
        query();
        hr = FormattingChange(kUndoLineSpacing, [&](IMorTextFormat* f) { return f->SetLineSpacing(asFloat()); });
        break;
    default: return base;
    }
    // Runs after a failed change too, because FormattingChange may have moved m_lText to another
    // id all the same.
    Layout();
    if (changed) *changed = 1;
    // Old and new areas are both added: if the right edge shrinks from 5000 to 3000, the strip
    // between them still has to be cleared. An area the caller has already collected is kept.
    if (repaint) {
        if (IsEmptyRect(*repaint))
            *repaint = before;
        else
            Unite(*repaint, before);
        Unite(*repaint, m_rcRedraw);
    }
    return FAILED(hr) ? hr : base;
}

STDMETHODIMP CTextObject::GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs)
{
    if (kind != 0 && kind != OBJREC_TEXT && kind != OBJREC_OUTLINE)
        return CFramedObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
    if (!m_pPath) return E_FAIL;
    const bool outline = kind == OBJREC_OUTLINE;
    const DWORD fixed = outline ? kOutlineFixed : kTextFixed;
    // The whole record, not only its fixed part, must fit the buffer.
    if (!buffer || bufferSize < RecordSize(fixed, m_pPath->cbSize, withoutStyleRefs)) return E_INVALIDARG;
    int count = 0;
    // Counted through the same override that GetDataSize's figure has to match, the text entry
    // included.
    CountStyleRefs(&count);
    // In an outline record the 40 bytes between the header and the path are written by nothing
    // else, so they stay zero.
    std::memset(buffer, 0, fixed);
    WriteRecordHeader(buffer, fixed, m_pPath->cbSize, count, outline ? OBJREC_OUTLINE : OBJREC_TEXT, withoutStyleRefs);
    BYTE* at = Bytes(buffer) + fixed;
    std::memcpy(at, m_pPath, m_pPath->cbSize);
    if (outline) {
        // The path in document coordinates.
        tagTRANSFORMMATRIX2D frame;
        const tagTEXTPLACEMENT placement = Placement();
        textPrepareFrameMatrix(&placement, &frame, nullptr, nullptr, nullptr);
        // The transform works on the copy in the caller's buffer; m_pPath keeps its frame
        // coordinates.
        CMegaPackView view(reinterpret_cast<tagMEGAPACK*>(at));
        if (view.ok()) mtTransformMegalineInplace(view.get(), &frame);
        return S_OK;
    }
    WriteFrame(buffer, m_lRefWidth, m_lRefHeight, m_frame);
    std::memcpy(Bytes(buffer) + 68, &m_dwFlags, 4);
    return S_OK;
}

void CTextObject::Layout()
{
    // Emptied first, so that each early return below leaves no bounds and GetBounds answers
    // S_FALSE.
    m_rcText = RECT{0, 0, 0, 0};
    m_rcRedraw = RECT{0, 0, 0, 0};
    if (!m_pPath) return;
    Ref<IMorStyleTable> styles;
    styles.p = StyleTable();
    if (!styles.p) return;
    DWORD overflow = 0;
    Ref<IMorTextEngine> engine;
    engine.p = NewEngine();
    Ref<IMorStyledOutlineList> list;
    // Without an engine or a list the bounds stay empty.
    if (!engine.p || FAILED(kmf::DocNeighbours().CreateStyledOutlineList(&list.p, styles.p)) || !list.p) return;
    const tagTEXTPLACEMENT placement = Placement();
    // Without a text the list stays empty, and the band of the base line alone makes the box.
    if (m_lText != -1) {
        engine->LayoutTextData(&placement, m_lText, list.p, IID_IMorStyledOutlineList);
        engine->GetLayoutInfo(&overflow, nullptr);
    }
    list->GetBounds(&m_rcRedraw);
    tagTRANSFORMMATRIX2D frame;
    textPrepareFrameMatrix(&placement, &frame, nullptr, nullptr, nullptr);
    tagTRANSFORMMATRIX2D up;
    // The height edge as an offset: the height end minus the origin, in document units. The
    // subtraction is widened and saturated because corners far apart could overflow a LONG.
    mtMakeOffsetMatrix(&up, nullptr, SaturatedSum(m_frame[3].x, -static_cast<long long>(m_frame[0].x)),
                       SaturatedSum(m_frame[3].y, -static_cast<long long>(m_frame[0].y)));
    RECT base{0, 0, 0, 0}, upper{0, 0, 0, 0};
    // One copy serves for both measurements, first where the base line lies and then moved up the
    // height edge.
    if (tagMEGAPPLINE* path = DocumentPath(frame)) {
        GetMPPLineBounds(path, nullptr, &base, nullptr);
        mtTransformMegalineInplace(path, &up);
        GetMPPLineBounds(path, nullptr, &upper, nullptr);
        Delete(path);
    }
    // Frame text with a laid-out box uses that box alone. Otherwise the band is included: a base
    // line from 1000 to 5000 at y = 2000 with a height edge of 1000 gives 1000, 2000, 5000, 3000,
    // which also serves as redraw box when nothing was laid out.
    if ((m_dwFlags & TEXTPLACE_FRAME_TEXT) && !IsEmptyRect(m_rcRedraw)) {
        m_rcText = m_rcRedraw;
    } else {
        Unite(m_rcText, base);
        Unite(m_rcText, upper);
        if (!IsEmptyRect(m_rcRedraw))
            Unite(m_rcText, m_rcRedraw);
        else
            m_rcRedraw = m_rcText;
    }
    m_bShowGuides = FALSE;
    m_bGreyGuides = FALSE;
    // Overflow is tested first and leaves the guides red; an empty text gets grey ones; any other
    // text shows none.
    if (overflow & (TEXTOVERFLOW_TOP | TEXTOVERFLOW_BOTTOM)) {
        m_bShowGuides = TRUE;
    } else if (kmf::DocNeighbours().TextIsEmptyStyle(m_pDocument, m_lText)) {
        m_bShowGuides = TRUE;
        m_bGreyGuides = TRUE;
    }
    // The box of frame text may leave out the band, and guides drawn outside the redraw box would
    // not be repainted.
    if (m_bShowGuides) {
        Unite(m_rcRedraw, base);
        Unite(m_rcRedraw, upper);
    }
    // Added last, after every union, so the margin is counted once: the box 1000 to 5000 becomes 0
    // to 6000.
    m_rcRedraw.left = SaturatedSum(m_rcRedraw.left, -kRedrawMargin);
    m_rcRedraw.top = SaturatedSum(m_rcRedraw.top, -kRedrawMargin);
    m_rcRedraw.right = SaturatedSum(m_rcRedraw.right, kRedrawMargin);
    m_rcRedraw.bottom = SaturatedSum(m_rcRedraw.bottom, kRedrawMargin);
}

void CTextObject::DrawGuides(IMorDrawContext* dc, const tagTEXTPLACEMENT& placement)
{
    tagDEVICETYPE* device = nullptr;
    // Without this bit in the device type no guides are drawn, and Draw goes on to the characters.
    if (FAILED(dc->GetDeviceType(&device)) || !device || !(device->dwType & 0x400u)) return;
    HDC hdc = nullptr;
    if (FAILED(dc->GetTarget(&hdc, nullptr, nullptr, nullptr)) || !hdc) return;
    Ref<IMorMapper> mapper;
    if (FAILED(dc->GetMapper(&mapper.p)) || !mapper.p) return;
    tagTRANSFORMMATRIX2D frame;
    textPrepareFrameMatrix(&placement, &frame, nullptr, nullptr, nullptr);
    tagTRANSFORMMATRIX2D up;
    mtMakeOffsetMatrix(&up, nullptr, SaturatedSum(m_frame[3].x, -static_cast<long long>(m_frame[0].x)),
                       SaturatedSum(m_frame[3].y, -static_cast<long long>(m_frame[0].y)));
    // Two separate copies, because each is mapped to device units in place.
    tagMEGAPPLINE* base = DocumentPath(frame);
    tagMEGAPPLINE* upper = DocumentPath(frame);
    // The offset is in document units, so it must be applied before the points are mapped to the
    // device.
    if (upper) mtTransformMegalineInplace(upper, &up);
    auto toDevice = [&](tagMEGAPPLINE* path) {
        for (int i = 0; path && i < path->nLines; ++i) {
            tagMEGAPLINE& line = path->lpLines[i];
            if (line.nPoints > 0) mapper->MapPoints(line.lpPoints, line.lpPoints, line.nPoints, nullptr, nullptr, 0);
        }
    };
    auto ends = [](const tagMEGAPPLINE* path, POINT& first, POINT& last) {
        // Only the first line's ends are joined; a path without points there gets no connecting
        // strokes.
        if (!path || path->nLines < 1 || path->lpLines[0].nPoints < 1) return false;
        first = path->lpLines[0].lpPoints[0];
        last = path->lpLines[0].lpPoints[path->lpLines[0].nPoints - 1];
        return true;
    };
    if (base && upper) {
        toDevice(base);
        toDevice(upper);
        // Both ends before drawing: the drawing may reorder the lines.
        POINT b0{}, b1{}, u0{}, u1{};
        const bool joined = ends(base, b0, b1) && ends(upper, u0, u1);
        HPEN pen = CreatePen(PS_DOT, 0, m_bGreyGuides ? RGB(192, 192, 192) : RGB(255, 0, 0));
        HGDIOBJ oldPen = SelectObject(hdc, pen);
        HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
        MegaPPLineToHDC(hdc, base, 0, 0);
        MegaPPLineToHDC(hdc, upper, 0, 0);
        if (joined) {
            MoveToEx(hdc, b0.x, b0.y, nullptr);
            LineTo(hdc, u0.x, u0.y);
            MoveToEx(hdc, b1.x, b1.y, nullptr);
            LineTo(hdc, u1.x, u1.y);
        }
        // The old objects go back first, since GDI does not delete a pen that is still selected.
        SelectObject(hdc, oldBrush);
        SelectObject(hdc, oldPen);
        DeleteObject(pen);
    }
    // Outside the block above, because one copy may exist when the other could not be made.
    if (base) Delete(base);
    if (upper) Delete(upper);
}

// Lengthens the base line to hold the widest paragraph and then raises the frame if the text is
// taller than it. It lays out twice, since the new line length can change the height, and it sets
// no bounds: SetData calls Layout afterwards.
void CTextObject::FitToText()
{
    if (!m_pPath || m_lText == -1) return;
    Ref<IMorTextEngine> engine;
    engine.p = NewEngine();
    if (!engine.p) return;
    tagTEXTPLACEMENT placement = Placement();
    // With no receiver the layout is only measured and no outlines are delivered.
    if (FAILED(engine->LayoutTextData(&placement, m_lText, nullptr, GUID_NULL))) return;
    tagTEXTLAYOUTINFO info{};
    info.cbSize = sizeof info;
    engine->GetLayoutInfo(nullptr, &info);
    LONG widest = 0, alignment = 0;
    for (LONG i = 0; i < info.nParagraphMarks; ++i) {
        tagTEXTPARAINFO p{};
        p.cbSize = sizeof p;
        if (FAILED(engine->GetParagraphInfo(i, &p))) continue;
        // The alignment of the first paragraph that is the widest.
        if (i == 0 || p.nDocWidth > widest) {
            widest = p.nDocWidth;
            alignment = p.nAlignment & 15;
        }
    }
    tagTRANSFORMMATRIX2D frame;
    textPrepareFrameMatrix(&placement, &frame, nullptr, nullptr, nullptr);
    if (tagMEGAPPLINE* path = DocumentPath(frame)) {
        const LONG length = mpplLength(path);
        // Widths and path length are both in document units. A widest paragraph of 5000 on a line
        // of 4000 gives 1500, or 7000 for frame text; the result is negative when the line is
        // longer than needed.
        const LONG extra = widest - length + ((m_dwFlags & TEXTPLACE_FRAME_TEXT) ? 6000 : 500);
        LONG start = 0, end = extra;
        // The line grows on the side the text runs towards: alignment 1 at the start, 2 to 4 at
        // both ends, others at the end. An extra of 1500 split over both ends is 751 each.
        if (alignment == 1) {
            start = extra;
            end = 0;
        } else if (alignment >= 2 && alignment <= 4) {
            start = end = extra / 2 + 1;
        }
        tagMEGAPPLINE* extended = mpplExtend(path, -1, start, end);
        Delete(path);
        if (extended) {
            tagTRANSFORMMATRIX2D inverse;
            if (textPrepareInvFrameMatrix(&placement, &inverse)) {
                mtTransformMegalineInplace(extended, &inverse);
                // The old pack is freed only once the new one exists, so a failed allocation keeps
                // the present path.
                if (tagMEGAPACK* pack = mpplMegaPackAllocFromMPPL(extended)) {
                    mpplMegaPackFree(m_pPath);
                    m_pPath = pack;
                }
            }
            Delete(extended);
        }
    }
    // The earlier placement may point to the freed pack, so it is made again before the second
    // layout.
    placement = Placement();
    engine->Reset();
    if (FAILED(engine->LayoutTextData(&placement, m_lText, nullptr, GUID_NULL))) return;
    engine->GetLayoutInfo(nullptr, &info);
    // The frame only grows; shorter text leaves it alone.
    if (info.nDocHeight > m_lRefHeight) {
        const double vx = double(m_frame[3].x) - m_frame[0].x, vy = double(m_frame[3].y) - m_frame[0].y;
        const double len = std::sqrt(vx * vx + vy * vy);
        m_lRefHeight = info.nDocHeight;
        if (len > 0) {
            // Scales the height edge to the text's height, keeping its direction: (0, 1000) with a
            // height of 1500 becomes (0, 1500). The half added with the sign makes the cast round
            // to nearest, so -2.6 gives -3.
            const double s = info.nDocHeight / len;
            const POINT v{LONG(vx * s + (vx < 0 ? -0.5 : 0.5)), LONG(vy * s + (vy < 0 ? -0.5 : 0.5))};
            m_frame[3] = POINT{m_frame[0].x + v.x, m_frame[0].y + v.y};
            // The opposite corner moves by the same edge, which keeps the frame a parallelogram.
            m_frame[2] = POINT{m_frame[1].x + v.x, m_frame[1].y + v.y};
        }
    }
}

HRESULT CTextObject::ConvertToCurves(IUnknown* receiver)
{
    if (!receiver) return E_INVALIDARG;
    Ref<IMorTextEngine> engine;
    engine.p = NewEngine();
    if (!engine.p) return S_OK;
    const tagTEXTPLACEMENT placement = Placement();
    engine->LayoutTextData(&placement, m_lText, receiver, IID_IMorStyledOutlineList);
    Ref<IMorStyledOutlineList> list;
    // The engine was given only the placement and the text id, so the object's own shadow and
    // transparency are put on here. A receiver that is no outline list keeps what the engine
    // delivered.
    if (SUCCEEDED(receiver->QueryInterface(IID_IMorStyledOutlineList, reinterpret_cast<void**>(&list.p))) && list.p) {
        void* at = nullptr;
        list->GetFirst(&at);
        // GetNext moves p on in place, and a null p ends the walk.
        for (void* p = at; p; list->GetNext(&p)) {
            list->SetStyle(p, OUTLINESTYLE_5, m_lShadow);
            list->SetStyle(p, OUTLINESTYLE_6, m_lTransparency);
        }
    }
    return S_OK;
}

} // namespace

namespace kmf {

IUnknown* NewTextObject()
{
    // Returns null when memory runs out, so callers must check the result.
    return static_cast<IMorObject*>(new (std::nothrow) CTextObject());
}

} // namespace kmf
