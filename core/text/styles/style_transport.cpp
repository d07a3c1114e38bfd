// Style creation in a table and style transport to a receiver: records are
// packed in the caller's frame, handed over, and gone after the call.
#include "kmf/text/style_transport.h"

#include "kmf/guids.h"
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "win/gdi_text.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Room for every fixed-size record in the frame; only long outlines and
// many gradient stops go to the heap.
class RecordBuffer {
public:
    // Up to 1024 bytes stay in the object; 1025 bytes need 257 DWORDs from the heap. Using DWORDs
    // rounds the size up and aligns the record header. A failed allocation shows as a null data(),
    // which callers test before packing.
    explicit RecordBuffer(UINT size)
    {
        if (size > sizeof m_local) {
            m_heap.reset(new (std::nothrow) DWORD[(size + 3) / 4]);
            m_data = m_heap.get();
        } else {
            m_data = m_local;
        }
    }
    void* data() const { return m_data; }
    tagMORTRANSPORTHEADER* head() const { return static_cast<tagMORTRANSPORTHEADER*>(m_data); }

private:
    DWORD m_local[256];
    std::unique_ptr<DWORD[]> m_heap;
    // May point into m_local, so a buffer has to stay where it was made and must not be moved.
    void* m_data = nullptr;
};

// The table of a style table or of a document, with a reference.
HRESULT TableOf(IUnknown* target, IMorStyleTable** table)
{
    *table = nullptr;
    if (!target) return E_INVALIDARG;
    // A style table is taken directly; the document is asked when this query gives nothing.
    if (SUCCEEDED(target->QueryInterface(IID_IMorStyleTable, reinterpret_cast<void**>(table))) && *table) return S_OK;
    *table = nullptr;
    IMorDocument* document = nullptr;
    if (FAILED(target->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return E_INVALIDARG;
    const HRESULT hr = document->GetStyleTable(table);
    // The table's own reference remains with the caller, who releases it.
    document->Release();
    // Turns success without a table into a failure, so callers can use *table after any success.
    if (SUCCEEDED(hr) && !*table) return E_FAIL;
    return hr;
}

// Packs twice with the same function: once without a buffer to learn the size, once to write. A
// size shorter than a header means the arguments were refused. Both passes must return the same
// size, so pack may not depend on anything that changes between them. The record lives until
// styleCreate returns.
template <class Pack>
HRESULT CreateFrom(LONG* id, IUnknown* target, REFCLSID styleClass, Pack&& pack)
{
    // Set before the early returns, since 0 is a valid style id.
    if (id) *id = -1;
    const UINT size = pack(nullptr, 0u);
    if (size < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
    RecordBuffer buffer(size);
    if (!buffer.data()) return E_OUTOFMEMORY;
    if (pack(buffer.data(), size) != size) return E_INVALIDARG;
    return styleCreate(id, target, &styleClass, buffer.head());
}

// A fill record's kind names its class: a transparency (kind 11) made as a
// fill would be a fill style carrying kind 11, which no pack accepts back.
// Any other kind is no fill at all.
const CLSID* FillClass(DWORD kind)
{
    switch (kind) {
    case STYLEREC_FILL: return &CLSID_CFillStyle;
    case STYLEREC_TRANSPARENCY: return &CLSID_CFillStyle2;
    default: return nullptr;
    }
}

// Picks the class from the kind before anything is packed. An unknown kind ends here, so *id is
// set to -1 on the spot.
template <class Pack>
HRESULT CreateFillFrom(LONG* id, IUnknown* target, DWORD kind, Pack&& pack)
{
    const CLSID* styleClass = FillClass(kind);
    if (!styleClass) {
        if (id) *id = -1;
        return E_INVALIDARG;
    }
    return CreateFrom(id, target, *styleClass, pack);
}

// Prefers the data transfer interface and turns to the command processor when the target lacks it.
// A failed TransferRecord is not tried again the other way.
HRESULT Send(LONG* id, IUnknown* target, void* context, DWORD flags, tagMORTRANSPORTHEADER* record)
{
    if (!target) return E_INVALIDARG;
    HRESULT hr = E_INVALIDARG;
    IMorDataTransfer* transfer = nullptr;
    IMorCommandProcessor* processor = nullptr;
    if (SUCCEEDED(target->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) && transfer) {
        hr = transfer->TransferRecord(record, static_cast<LONG_PTR>(flags), context);
        transfer->Release();
    } else if (SUCCEEDED(target->QueryInterface(IID_IMorCommandProcessor, reinterpret_cast<void**>(&processor))) &&
               processor) {
        hr = processor->Execute(record, flags, context);
        processor->Release();
    } else {
        return E_INVALIDARG;
    }
    // Read back after the call, so an id the receiver wrote into the record reaches the caller.
    // This happens on a failed hr too, so the result must be checked before the id is used.
    if (id) *id = record->nRecordId;
    return hr;
}

// kindBits: high bits of the kind word the sent record carries besides
// what the pack wrote.
template <class Pack>
HRESULT Transport(LONG* id, IUnknown* target, void* context, DWORD flags, Pack&& pack, DWORD kindBits = 0)
{
    // This and the other early returns leave *id as it was, unlike CreateFrom, which sets it to
    // -1.
    if (!target) return E_INVALIDARG;
    const UINT size = pack(nullptr, 0u);
    if (size < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
    RecordBuffer buffer(size);
    if (!buffer.data()) return E_OUTOFMEMORY;
    if (pack(buffer.data(), size) != size) return E_INVALIDARG;
    // Added after packing, because pack writes the header itself.
    buffer.head()->dwKind |= kindBits;
    return Send(id, target, context, flags, buffer.head());
}

// The flags the font and paragraph from the bar always go with.
constexpr DWORD kFromUIFlags = 6;
// Built-in style 3: solid black, the glyphs' fill of a font from the bar.
constexpr LONG kBlackFill = 3;

// What a builder reads of a document's bar: its document interface, its UI
// manager and the document settings group's row.
class DocumentBar {
public:
    // Goes from document to UI manager to group row. Just the first step can fail the object:
    // without a manager or row Result() is still a success, and the readers below return false so
    // that callers keep their defaults.
    explicit DocumentBar(IUnknown* target)
    {
        m_hr = target ? target->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&m_document)) : E_INVALIDARG;
        if (FAILED(m_hr) || !m_document) {
            // A query that succeeds but gives no pointer must not pass as a document.
            if (SUCCEEDED(m_hr)) m_hr = E_NOINTERFACE;
            m_document = nullptr;
            return;
        }
        if (FAILED(m_document->GetUIManager(&m_ui)) || !m_ui) {
            m_ui = nullptr;
            return;
        }
        if (FAILED(m_ui->FindGroup(GUID_DocumentSettingsGroup, &m_row))) m_row = -1;
    }
    ~DocumentBar()
    {
        if (m_ui) m_ui->Release();
        if (m_document) m_document->Release();
    }
    // The destructor releases plain pointers, so a copy would release them twice.
    DocumentBar(const DocumentBar&) = delete;
    DocumentBar& operator=(const DocumentBar&) = delete;

    // The query's result: a failure when the target is no document.
    HRESULT Result() const { return m_hr; }
    // The item's 32-bit value into *value; false (and *value kept) when the
    // bar gives none.
    bool Value(int item, LONG* value) const
    {
        if (!m_ui || m_row == -1) return false;
        LONG v = 0;
        // The address of v travels as an integer and the bar writes through it. Anything but S_OK
        // counts as no value; reading into v first keeps *value untouched then.
        if (m_ui->QueryItem(m_row, item, reinterpret_cast<LONG_PTR>(&v)) != S_OK) return false;
        *value = v;
        return true;
    }
    // The bar hands a float over as its 32 bits, which are copied, not converted: 0x42100000
    // becomes 36.0.
    bool Float(int item, float* value) const
    {
        LONG bits = 0;
        if (!Value(item, &bits)) return false;
        std::memcpy(value, &bits, sizeof *value);
        return true;
    }
    // The item is on: its state has 1 in its low two bits.
    bool On(int item) const
    {
        DWORD state = 0;
        // States 1 and 5 count as on, 3 does not, since both low bits are compared.
        return m_ui && m_row != -1 && m_ui->GetItemState(m_row, item, &state) == S_OK && (state & 3u) == 1u;
    }

private:
    HRESULT m_hr = S_OK;
    // Owned, like m_ui; both are released in the destructor.
    IMorDocument* m_document = nullptr;
    IMorUIManager* m_ui = nullptr;
    // -1 while no row is known; the readers then return false without asking the manager.
    int m_row = -1;
};

// The face of a font service index; false when the service has none.
bool FaceOfIndex(LONG index, char (&face)[32])
{
    // The returned service carries a reference, given back below on both outcomes.
    auto* service = static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
    if (!service) return false;
    const char* name = nullptr;
    const bool found = SUCCEEDED(service->GetFontName(static_cast<int>(index), &name)) && name;
    if (found) {
        // strncpy writes no terminator when the name fills the space, so the last byte is set by
        // hand; longer names are cut to 31 characters. When no name is found, face keeps the
        // caller's text.
        std::strncpy(face, name, sizeof face - 1);
        face[sizeof face - 1] = '\0';
    }
    service->Release();
    return found;
}

} // namespace

// Creates a blank style, fills it from the record and publishes it. *id may name an equal style
// that was there before; either way the caller owns one use of it, to be given back with
// styleDelete. The record is read during the call and stays the caller's.
KMF_CAPI HRESULT styleCreate(LONG* id, IUnknown* target, const CLSID* styleClass, const tagMORTRANSPORTHEADER* record)
{
    // 0 is a built-in style: a failure must not look like one.
    if (id) *id = -1;
    if (!id || !target || !styleClass || !record) return E_INVALIDARG;
    IMorStyleTable* table = nullptr;
    HRESULT hr = TableOf(target, &table);
    if (FAILED(hr)) return hr;
    LONG made = -1;
    IMorStyle* style = nullptr;
    hr = table->CreateStyle(*styleClass, &made, &style);
    if (SUCCEEDED(hr) && !style) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        hr = style->Apply(record);
        // Just the pointer's reference goes; the table still holds the style under made.
        style->Release();
        if (FAILED(hr)) {
            // Gives back the use from CreateStyle, so a style that could not be filled does not
            // keep its id.
            table->ReleaseStyle(made);
        } else {
            LONG published = -1;
            // From here published is the valid id: when the style was folded into an equal one,
            // made has already been released by EditStyle.
            hr = table->EditStyle(made, &published, nullptr, FALSE);
            if (SUCCEEDED(hr))
                *id = published;
            else
                table->ReleaseStyle(made);
        }
    } else if (made != -1) {
        table->ReleaseStyle(made);
    }
    table->Release();
    return hr;
}

// Gives back one use of the style; it leaves the table when that was the last. Styles shared
// through folding therefore survive until their other holders are done.
KMF_CAPI HRESULT styleDelete(IUnknown* target, LONG id)
{
    if (!target || id == -1) return E_INVALIDARG;
    IMorStyleTable* table = nullptr;
    HRESULT hr = TableOf(target, &table);
    if (FAILED(hr)) return hr;
    hr = table->ReleaseStyle(id);
    table->Release();
    return hr;
}

// ---- typed creators ----------------------------------------------------------

KMF_CAPI HRESULT styleCreateBitmap(LONG* id, IUnknown* target, short image)
{
    return CreateFrom(id, target, CLSID_CBitmapStyle, [&](void* b, UINT s) { return stylePackBitmap(b, s, image); });
}

KMF_CAPI HRESULT styleCreateSimpleSolidPen(LONG* id, IUnknown* target, INT width, COLORREF colour, DWORD flags)
{
    return CreateFrom(id, target, CLSID_CPenStyle,
                      [&](void* b, UINT s) { return stylePackSimpleSolidPen(b, s, width, colour, flags); });
}

// The outline is read in both packing passes and must not change during the call. A long one makes
// the record outgrow the local buffer.
KMF_CAPI HRESULT styleCreateArrow(LONG* id, IUnknown* target, float width, const tagFMEGAPPLINE* outline)
{
    return CreateFrom(id, target, CLSID_CArrowStyle,
                      [&](void* b, UINT s) { return stylePackArrow(b, s, width, outline); });
}

KMF_CAPI HRESULT styleCreatePen(LONG* id, IUnknown* target, DWORD pattern1, DWORD pattern2, INT width, COLORREF colour,
                                INT corner, INT cap, INT miter, DWORD reserved, float angle, float stretch,
                                LONG startArrow, LONG endArrow, DWORD flags)
{
    return CreateFrom(id, target, CLSID_CPenStyle, [&](void* b, UINT s) {
        return stylePackPen(b, s, pattern1, pattern2, width, colour, corner, cap, miter, reserved, angle, stretch,
                            startArrow, endArrow, flags);
    });
}

// kind serves twice: it selects the style class and is written into the record. A kind that is
// neither fill nor transparency is refused before packing.
KMF_CAPI HRESULT styleCreateNullFill(LONG* id, IUnknown* target, DWORD kind, BOOL transform)
{
    return CreateFillFrom(id, target, kind, [&](void* b, UINT s) { return stylePackNullFill(b, s, kind, transform); });
}

// The stops are read while packing, so the array has to last until the call returns. Many of them
// push the record onto the heap.
KMF_CAPI HRESULT styleCreateGradientFill(LONG* id, IUnknown* target, INT type, float centerX, float centerY,
                                         float angle, INT steps, UINT stopCount, const tagFILLSTOP* stops, DWORD kind,
                                         BOOL transform)
{
    return CreateFillFrom(id, target, kind, [&](void* b, UINT s) {
        return stylePackGradientFill(b, s, type, centerX, centerY, angle, steps, stopCount, stops, kind, transform);
    });
}

KMF_CAPI HRESULT styleCreateBitmapFill(LONG* id, IUnknown* target, BOOL tiled, INT tileWidth, INT tileHeight,
                                       LONG bitmapStyle, DWORD kind, BOOL transform)
{
    return CreateFillFrom(id, target, kind, [&](void* b, UINT s) {
        return stylePackBitmapFill(b, s, tiled, tileWidth, tileHeight, bitmapStyle, kind, transform);
    });
}

KMF_CAPI HRESULT styleCreateSolidFill(LONG* id, IUnknown* target, COLORREF colour, DWORD kind, BOOL transform)
{
    return CreateFillFrom(id, target, kind,
                          [&](void* b, UINT s) { return stylePackSolidFill(b, s, colour, kind, transform); });
}

// The last three arguments are style ids, with -1 for none; they refer to styles of the target's
// own table, so those must exist there first.
KMF_CAPI HRESULT styleCreateFont(LONG* id, IUnknown* target, const char* face, DWORD flags, float fontSize,
                                 UINT charSet, LONG fillStyle, LONG outlineStyle, LONG parentStyle)
{
    return CreateFrom(id, target, CLSID_CFontStyle, [&](void* b, UINT s) {
        return stylePackFont(b, s, face, flags, fontSize, charSet, fillStyle, outlineStyle, parentStyle);
    });
}

KMF_CAPI HRESULT styleCreateParagraph(LONG* id, IUnknown* target, DWORD flags, float lineSpacing, LONG fontStyle,
                                      LONG parentStyle)
{
    return CreateFrom(id, target, CLSID_CParagraphStyle, [&](void* b, UINT s) {
        return stylePackParagraph(b, s, flags, lineSpacing, fontStyle, parentStyle);
    });
}

KMF_CAPI HRESULT styleCreateShadow(LONG* id, IUnknown* target, const tagMORSHADOWSTYLEDATA* shadow)
{
    return CreateFrom(id, target, CLSID_CShadowStyle, [&](void* b, UINT s) { return stylePackShadow(b, s, shadow); });
}

// Makes the same class as styleCreateRichText; the two differ in the pack function that builds the
// record.
KMF_CAPI HRESULT styleCreateText(LONG* id, IUnknown* target, const WCHAR* text, LONG paragraphStyle)
{
    return CreateFrom(id, target, CLSID_CTextStyle,
                      [&](void* b, UINT s) { return stylePackText(b, s, text, paragraphStyle); });
}

KMF_CAPI HRESULT styleCreateRichText(LONG* id, IUnknown* target, const tagMORTEXTDATA* block)
{
    return CreateFrom(id, target, CLSID_CTextStyle, [&](void* b, UINT s) { return stylePackRichText(b, s, block); });
}

// ---- transport ---------------------------------------------------------------

KMF_CAPI HRESULT styleTransportApplyStyles(LONG* id, IUnknown* target, void* context, DWORD flags, const LONG* ids,
                                           const DWORD* slots, UINT count)
{
    return Transport(id, target, context, flags,
                     [&](void* b, UINT s) { return stylePackApplyStyles(b, s, ids, slots, count); });
}

KMF_CAPI HRESULT styleTransportApplyColor(LONG* id, IUnknown* target, void* context, DWORD flags, DWORD part,
                                          const tagRECORDCOLOR* colour)
{
    return Transport(id, target, context, flags,
                     [&](void* b, UINT s) { return stylePackApplyColor(b, s, part, colour); });
}

KMF_CAPI HRESULT styleTransportBitmap(LONG* id, IUnknown* target, void* context, DWORD flags, short image)
{
    return Transport(id, target, context, flags, [&](void* b, UINT s) { return stylePackBitmap(b, s, image); });
}

// Two sets of flags pass through: flags goes to the receiver beside the record, penFlags is packed
// into it. The pen and font senders below keep them apart in the same way.
KMF_CAPI HRESULT styleTransportSimpleSolidPen(LONG* id, IUnknown* target, void* context, DWORD flags, INT width,
                                              COLORREF colour, DWORD penFlags)
{
    return Transport(id, target, context, flags,
                     [&](void* b, UINT s) { return stylePackSimpleSolidPen(b, s, width, colour, penFlags); });
}

KMF_CAPI HRESULT styleTransportArrow(LONG* id, IUnknown* target, void* context, DWORD flags, float width,
                                     const tagFMEGAPPLINE* outline)
{
    return Transport(id, target, context, flags, [&](void* b, UINT s) { return stylePackArrow(b, s, width, outline); });
}

KMF_CAPI HRESULT styleTransportPen(LONG* id, IUnknown* target, void* context, DWORD flags, DWORD pattern1,
                                   DWORD pattern2, INT width, COLORREF colour, INT corner, INT cap, INT miter,
                                   DWORD reserved, float angle, float stretch, LONG startArrow, LONG endArrow,
                                   DWORD penFlags)
{
    return Transport(id, target, context, flags, [&](void* b, UINT s) {
        return stylePackPen(b, s, pattern1, pattern2, width, colour, corner, cap, miter, reserved, angle, stretch,
                            startArrow, endArrow, penFlags);
    });
}

// Unlike styleCreateNullFill, no class is chosen from kind; it just goes into the record, and the
// pack function decides whether to accept it. The same holds for the other fill senders.
KMF_CAPI HRESULT styleTransportNullFill(LONG* id, IUnknown* target, void* context, DWORD flags, DWORD kind,
                                        BOOL transform)
{
    return Transport(id, target, context, flags,
                     [&](void* b, UINT s) { return stylePackNullFill(b, s, kind, transform); });
}

KMF_CAPI HRESULT styleTransportGradientFill(LONG* id, IUnknown* target, void* context, DWORD flags, INT type,
                                            float centerX, float centerY, float angle, INT steps, UINT stopCount,
                                            const tagFILLSTOP* stops, DWORD kind, BOOL transform)
{
    return Transport(id, target, context, flags, [&](void* b, UINT s) {
        return stylePackGradientFill(b, s, type, centerX, centerY, angle, steps, stopCount, stops, kind, transform);
    });
}

KMF_CAPI HRESULT styleTransportBitmapFill(LONG* id, IUnknown* target, void* context, DWORD flags, BOOL tiled,
                                          INT tileWidth, INT tileHeight, LONG bitmapStyle, DWORD kind, BOOL transform)
{
    return Transport(id, target, context, flags, [&](void* b, UINT s) {
        return stylePackBitmapFill(b, s, tiled, tileWidth, tileHeight, bitmapStyle, kind, transform);
    });
}

KMF_CAPI HRESULT styleTransportSolidFill(LONG* id, IUnknown* target, void* context, DWORD flags, COLORREF colour,
                                         DWORD kind, BOOL transform)
{
    return Transport(id, target, context, flags,
                     [&](void* b, UINT s) { return stylePackSolidFill(b, s, colour, kind, transform); });
}

KMF_CAPI HRESULT styleTransportFont(LONG* id, IUnknown* target, void* context, DWORD flags, const char* face,
                                    DWORD fontFlags, float fontSize, UINT charSet, LONG fillStyle, LONG outlineStyle,
                                    LONG parentStyle)
{
    return Transport(id, target, context, flags, [&](void* b, UINT s) {
        return stylePackFont(b, s, face, fontFlags, fontSize, charSet, fillStyle, outlineStyle, parentStyle);
    });
}

KMF_CAPI HRESULT styleTransportParagraph(LONG* id, IUnknown* target, void* context, DWORD flags, DWORD paragraphFlags,
                                         float lineSpacing, LONG fontStyle, LONG parentStyle)
{
    return Transport(id, target, context, flags, [&](void* b, UINT s) {
        return stylePackParagraph(b, s, paragraphFlags, lineSpacing, fontStyle, parentStyle);
    });
}

KMF_CAPI HRESULT styleTransportShadow(LONG* id, IUnknown* target, void* context, DWORD flags,
                                      const tagMORSHADOWSTYLEDATA* shadow)
{
    return Transport(id, target, context, flags, [&](void* b, UINT s) { return stylePackShadow(b, s, shadow); });
}

// The sent record has TRANSPORT_BODY_IDS added to its kind, as has rich text; the records
// styleCreateText builds go without it. text may be null, which is how the empty text below is
// sent.
KMF_CAPI HRESULT styleTransportText(LONG* id, IUnknown* target, void* context, DWORD flags, const WCHAR* text,
                                    LONG paragraphStyle)
{
    return Transport(
        id, target, context, flags, [&](void* b, UINT s) { return stylePackText(b, s, text, paragraphStyle); },
        TRANSPORT_BODY_IDS);
}

KMF_CAPI HRESULT styleTransportRichText(LONG* id, IUnknown* target, void* context, DWORD flags,
                                        const tagMORTEXTDATA* block)
{
    return Transport(
        id, target, context, flags, [&](void* b, UINT s) { return stylePackRichText(b, s, block); },
        TRANSPORT_BODY_IDS);
}

// ---- from the document's bar -------------------------------------------------

KMF_CAPI HRESULT styleTransportFontFromUI(LONG* id, IUnknown* document, void* context, DWORD)
{
    const DocumentBar bar(document);
    // A target that is no document ends the call before anything is sent. A document without a bar
    // goes on with the defaults below.
    if (FAILED(bar.Result())) return bar.Result();
    // Arial, 36 units, the default character set and no attributes hold for whatever the bar does
    // not supply, item by item.
    char face[32] = "Arial";
    float size = 36.0f;
    LONG charSet = DEFAULT_CHARSET;
    DWORD flags = 0;
    LONG index = -1;
    // The bar gives an index, not a name. If the font service cannot name it, face stays Arial.
    if (bar.Value(DOCBAR_FONT_FACE, &index)) FaceOfIndex(index, face);
    bar.Float(DOCBAR_FONT_SIZE, &size);
    bar.Value(DOCBAR_FONT_CHARSET, &charSet);
    static const int kAttributes[4] = {DOCBAR_FONT_BOLD, DOCBAR_FONT_ITALIC, DOCBAR_FONT_UNDERLINE,
                                       DOCBAR_FONT_STRIKEOUT};
    // The order of the table fixes the bits: bold 1, italic 2, underline 4, strikeout 8. Bold and
    // underline together give 5.
    for (int i = 0; i < 4; ++i)
        if (bar.On(kAttributes[i])) flags |= 1u << i;
    // The low byte of the character set is kept, so 0x1EE would be sent as 0xEE. The caller's own
    // flags parameter is unnamed and unused; kFromUIFlags is sent instead.
    return styleTransportFont(id, document, context, kFromUIFlags, face, flags, size,
                              static_cast<UINT>(charSet) & 0xFFu, kBlackFill, -1, -1);
}

KMF_CAPI HRESULT styleTransportParagrapFromUI(LONG* id, IUnknown* document, void* context, DWORD, LONG fontStyle)
{
    const DocumentBar bar(document);
    if (FAILED(bar.Result())) return bar.Result();
    LONG flags = 0;
    float spacing = 1.2f;
    bar.Value(DOCBAR_PARAGRAPH_FLAGS, &flags);
    bar.Float(DOCBAR_LINE_SPACING, &spacing);
    return styleTransportParagraph(id, document, context, kFromUIFlags, static_cast<DWORD>(flags), spacing, fontStyle,
                                   -1);
}

// Font, paragraph and text go in this order because each record names the id that came back from
// the one before. flags takes effect for the text alone.
KMF_CAPI HRESULT styleTransportEmptyTextFromUI(LONG* id, IUnknown* document, void* context, DWORD flags)
{
    // The font and the paragraph are sent as far as they can be; the text
    // goes in any case, with paragraph style -1 when they could not.
    LONG font = -1, paragraph = -1;
    // A failed send may still have written an id from the record, so it is set back to -1 before
    // the paragraph uses it.
    if (FAILED(styleTransportFontFromUI(&font, document, context, flags))) font = -1;
    if (FAILED(styleTransportParagrapFromUI(&paragraph, document, context, flags, font))) paragraph = -1;
    // The result is that of the text alone; failures of the two styles before it do not reach the
    // caller.
    return styleTransportText(id, document, context, flags, nullptr, paragraph);
}
