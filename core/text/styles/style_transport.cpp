// Style creation in a table and style transport to a receiver: records are
// packed in the caller's frame, handed over, and gone after the call.
#include "kmf/text/style_transport.h"

#include "kmf/guids.h"
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/styles.h"
#include "kmf/text/style_records.h"

#include <memory>
#include <new>

namespace {

// Room for every fixed-size record in the frame; only long outlines and
// many gradient stops go to the heap.
class RecordBuffer {
public:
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
    void* m_data = nullptr;
};

// The table of a style table or of a document, with a reference.
HRESULT TableOf(IUnknown* target, IMorStyleTable** table)
{
    *table = nullptr;
    if (!target) return E_INVALIDARG;
    if (SUCCEEDED(target->QueryInterface(IID_IMorStyleTable, reinterpret_cast<void**>(table))) && *table) return S_OK;
    *table = nullptr;
    IMorDocument* document = nullptr;
    if (FAILED(target->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return E_INVALIDARG;
    const HRESULT hr = document->GetStyleTable(table);
    document->Release();
    if (SUCCEEDED(hr) && !*table) return E_FAIL;
    return hr;
}

template <class Pack>
HRESULT CreateFrom(LONG* id, IUnknown* target, REFCLSID styleClass, Pack&& pack)
{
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
    if (id) *id = record->nRecordId;
    return hr;
}

template <class Pack>
HRESULT Transport(LONG* id, IUnknown* target, void* context, DWORD flags, Pack&& pack)
{
    if (!target) return E_INVALIDARG;
    const UINT size = pack(nullptr, 0u);
    if (size < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
    RecordBuffer buffer(size);
    if (!buffer.data()) return E_OUTOFMEMORY;
    if (pack(buffer.data(), size) != size) return E_INVALIDARG;
    return Send(id, target, context, flags, buffer.head());
}

} // namespace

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
        style->Release();
        if (FAILED(hr)) {
            table->ReleaseStyle(made);
        } else {
            LONG published = -1;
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

KMF_CAPI HRESULT styleCreateNullFill(LONG* id, IUnknown* target, DWORD kind, BOOL transform)
{
    return CreateFillFrom(id, target, kind, [&](void* b, UINT s) { return stylePackNullFill(b, s, kind, transform); });
}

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
