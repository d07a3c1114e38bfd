// The fill (and transparency fill), pen and arrow style classes: how outlines
// and areas are painted. Each keeps one data block in the layout of its
// record body; none is folded into an equal style.
#include "kmf/geometry/mega_ppline.h"
#include "kmf/internal/text/style_classes.h"
#include "fixed_body_style.h"
#include "record_check.h"
#include "style_base.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kmf {

namespace {

// ---------------------------------------------------------------------------
class CFillStyle : public CStyleClass<CFillStyle> {
public:
    // Both TakeData and Apply allocate the block with malloc, so it must go back with free and not
    // with delete.
    ~CFillStyle() override { std::free(m_desc.lpData); }

    // 10 for the fill, 11 for the transparency fill.
    virtual DWORD GetKind() const { return STYLEREC_FILL; }

    const CLSID& ClassId() const override
    {
        // The class id follows from the virtual GetKind, so a subclass that changes the kind gets
        // the matching id without another override.
        return GetKind() == STYLEREC_TRANSPARENCY ? CLSID_CFillStyle2 : CLSID_CFillStyle;
    }

    HRESULT TakeData(const void* data, IMorStyleTable* source) override
    {
        const auto* from = static_cast<const tagMORFILLSTYLEDATA*>(data);
        auto* block = static_cast<tagMORFILLSTYLEDATA*>(std::malloc(from->cbSize));
        if (!block) return E_OUTOFMEMORY;
        std::memcpy(block, from, from->cbSize);
        // AdoptPalettes rewrites palette ids in place, so it gets the private copy and never the
        // caller's data. On failure the copy is dropped and the style keeps the block it had.
        const HRESULT hr = AdoptPalettes(GetKind(), block, source);
        if (FAILED(hr)) {
            std::free(block);
            return hr;
        }
        PublishData(block, std::free);
        return S_OK;
    }

    STDMETHODIMP Compare(IMorStyle* other) override
    {
        // The base has compared privacy, class id, name and slots by now. Its S_FALSE ends the
        // comparison here just as an error does; only S_OK goes on to the data.
        HRESULT hr = CStyleBase::Compare(other);
        if (hr != S_OK) return hr;
        const auto* a = Data();
        const auto* b = static_cast<const tagMORFILLSTYLEDATA*>(DataOf(other));
        if (!a || !b) return E_UNEXPECTED;
        if (a->cbSize != b->cbSize || a->nType != b->nType || a->nFlag != b->nFlag) return S_FALSE;
        const auto& g = a->gradient;
        const auto& h = b->gradient;
        // Only the members that the fill type uses are compared, so two fills can be equal
        // although unused bytes of their blocks differ. A new fill type needs its own case here,
        // or it falls to the default.
        switch (a->nType) {
        case FILL_NONE: return S_OK;
        case FILL_SOLID: return std::memcmp(&a->solid, &b->solid, sizeof a->solid) == 0 ? S_OK : S_FALSE;
        // The centre is left out for a linear fill: two blocks that differ only in fCenterX still
        // count as equal.
        case FILL_LINEAR: return g.fAngle == h.fAngle && g.nSteps == h.nSteps && SameStops(a, b) ? S_OK : S_FALSE;
        case FILL_RADIAL:
        case FILL_CONIC:
        case FILL_CROSS:
        case FILL_SQUARE:
            return g.fCenterX == h.fCenterX && g.fCenterY == h.fCenterY && g.fAngle == h.fAngle &&
                           g.nSteps == h.nSteps && SameStops(a, b)
                       ? S_OK
                       : S_FALSE;
        // Unlike the radial group, a contour fill ignores fAngle.
        case FILL_CONTOUR:
            return g.fCenterX == h.fCenterX && g.fCenterY == h.fCenterY && g.nSteps == h.nSteps && SameStops(a, b)
                       ? S_OK
                       : S_FALSE;
        // Only the tiling is compared in the block; the reference slots were already found equal
        // by the base.
        case FILL_BITMAP:
            return a->bitmap.bTiled == b->bitmap.bTiled && a->bitmap.nTileWidth == b->bitmap.nTileWidth &&
                           a->bitmap.nTileHeight == b->bitmap.nTileHeight
                       ? S_OK
                       : S_FALSE;
        // A type not listed is never equal, not even to an identical block.
        default: return S_FALSE;
        }
    }

    STDMETHODIMP GetCategory(GUID* category) override { return WriteCategory(category, STYLECAT_GRAPHIC); }
    STDMETHODIMP_(BOOL) IsMergeable() override { return FALSE; }

    STDMETHODIMP Apply(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record) return E_INVALIDARG;
        // The base takes just the name from a record of another graphic kind, and the references
        // from a STYLEREC_APPLYSTYLES record.
        if (RecordKind(record) != GetKind()) return CStyleBase::Apply(record);
        HRESULT hr = CheckOwnRecord(record);
        if (FAILED(hr)) return hr;
        // Keeps one use on each id of the record until Apply returns. Say slot 0 holds the only
        // use of id 5 and the record names 5 again: the hold makes it 2, SetRefCount(0) 1,
        // ApplyReferences 2, and the end of the hold 1. Without the hold the count would touch 0
        // in between.
        const CRecordIdHold hold(m_table, record);
        const auto* body = RecordBody<tagMORFILLSTYLEDATA>(record);
        // Allocated and filled before the slots are emptied, so running out of memory leaves the
        // style as it was.
        void* block = std::malloc(body->cbSize);
        if (!block) return E_OUTOFMEMORY;
        std::memcpy(block, body, body->cbSize);
        // The fill ends up with the record's references alone, whereas CFixedBodyStyle keeps its
        // slots and overwrites the ones named. The new block is not published yet, so it is freed
        // here on failure.
        hr = SetRefCount(0);
        if (FAILED(hr)) {
            std::free(block);
            return hr;
        }
        PublishData(block, std::free);
        return Finish(record);
    }

    STDMETHODIMP GetPackSize(DWORD kind, UINT* size) override
    {
        // The kind must fit GetKind, so a fill refuses to be measured as a transparency fill. Pack
        // gets the same test through CheckPackBuffer.
        if (!size || !OwnKind(kind, GetKind())) return E_INVALIDARG;
        if (!Data()) return E_UNEXPECTED;
        *size = sizeof(tagMORSTYLEHEADER) + Data()->cbSize + PackTail();
        return S_OK;
    }

    STDMETHODIMP Pack(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) override
    {
        // This calls the virtual GetPackSize, which fails for a foreign kind or a style without
        // data. Data() can therefore be read below without a test of its own.
        const HRESULT hr = CheckPackBuffer(record, bufferSize, kind);
        if (FAILED(hr)) return hr;
        // The size passed covers header and body only; WritePackHeader places ids, slot numbers
        // and name behind it and adds the references to cbSize.
        WritePackHeader(record, GetKind(), 0, sizeof(tagMORSTYLEHEADER) + Data()->cbSize);
        std::memcpy(reinterpret_cast<BYTE*>(record) + sizeof(tagMORSTYLEHEADER), Data(), Data()->cbSize);
        return S_OK;
    }

    STDMETHODIMP GetData(void** data) override
    {
        if (!data) return E_INVALIDARG;
        *data = PublishedData();
        return S_OK;
    }

protected:
    // After the data: references, name, resolution.
    HRESULT Finish(const tagMORTRANSPORTHEADER* record)
    {
        // ApplyReferences reports S_FALSE when it succeeds, so the test must be for failure and
        // not for anything other than S_OK.
        HRESULT hr = ApplyReferences(record);
        if (FAILED(hr)) return hr;
        hr = ApplyName(record);
        if (FAILED(hr)) return hr;
        return Resolve();
    }

private:
    const tagMORFILLSTYLEDATA* Data() const { return static_cast<const tagMORFILLSTYLEDATA*>(m_desc.lpData); }

    static bool SameStops(const tagMORFILLSTYLEDATA* a, const tagMORFILLSTYLEDATA* b)
    {
        // The counts must match first, because the memcmp below takes its length from a alone and
        // would otherwise read past the stops of b.
        if (a->gradient.nStops != b->gradient.nStops) return false;
        // dwStops counts from the start of the block, not from the gradient member. The offsets of
        // two equal fills may differ, as only the stops they lead to are compared.
        const BYTE* x = reinterpret_cast<const BYTE*>(a) + a->gradient.dwStops;
        const BYTE* y = reinterpret_cast<const BYTE*>(b) + b->gradient.dwStops;
        return std::memcmp(x, y, std::size_t(a->gradient.nStops) * sizeof(tagFILLSTOP)) == 0;
    }
};

// The kind is the whole difference: class id, the records Apply accepts, palette handling and the
// packed kind all follow from GetKind.
class CTransparencyFillStyle final : public CFillStyle {
public:
    DWORD GetKind() const override { return STYLEREC_TRANSPARENCY; }
};

// ---------------------------------------------------------------------------
class CPenStyle final : public CFixedBodyStyle<CPenStyle, tagMORPENRECORDDATA, STYLEREC_PEN, kPenRecordSize> {
public:
    const CLSID& ClassId() const override { return CLSID_CPenStyle; }

    STDMETHODIMP Resolve() override
    {
        // The base result is kept for the caller, but the view is rebuilt even when a reference
        // failed to resolve.
        const HRESULT hr = CStyleBase::Resolve();
        // The palettes of the document may have changed since.
        if (Body()) MakeView();
        return hr;
    }

    // Deletes the current view only; the record body is deleted by the CFixedBodyStyle destructor,
    // which runs after this one.
    ~CPenStyle() override { delete static_cast<tagMORPENSTYLEDATA*>(m_view); }

    // The painters' form: the palette of a palette colour as the palette itself.
    STDMETHODIMP GetData(void** data) override
    {
        // Callers get the view and not the record body. Compare still works on the body, which it
        // reaches through the description, so pens are compared by palette id and not by palette
        // pointer.
        if (!data) return E_INVALIDARG;
        *data = CPublishedBlocks::Read(&m_view);
        return S_OK;
    }

private:
    // Take calls this after publishing the new body, so Body() in MakeView is already the new one.
    void BodyChanged() override { MakeView(); }

    // A new view of the body in place of the old one, when it differs.
    void MakeView()
    {
        // Starts zeroed, so a member that is not filled below cannot make two equal views differ
        // in the memcmp.
        auto* view = new (std::nothrow) tagMORPENSTYLEDATA{};
        // Without memory the previous view stays in use and no error is reported.
        if (!view) return;
        const tagMORPENRECORDDATA& b = *Body();
        tagMORPENSTYLEDATA& v = *view;
        v.dwReserved0 = b.cbSize;
        v.dwReserved1 = b.dwFlags;
        v.nJoin = b.nJoin;
        v.nCap = b.nCap;
        v.nMiter = b.nMiter;
        v.nWidth = b.nWidth;
        v.color.type = static_cast<DWORD>(b.color.nType);
        v.color.value = b.color.crValue;
        // The pointer is null for a plain colour, for palette id 0 and for an id the table does
        // not know.
        v.color.palette =
            b.color.nType == COLORTYPE_PALETTE && b.color.dwPalette ? FindPalette(b.color.dwPalette) : nullptr;
        v.fNibAngle = b.fNibAngle;
        v.fNibProportion = b.fNibProportion;
        v.dwPattern[0] = b.dwPattern[0];
        v.dwPattern[1] = b.dwPattern[1];
        const auto* now = static_cast<const tagMORPENSTYLEDATA*>(m_view);
        // Resolve may run often with nothing changed; dropping an equal view keeps the current one
        // published, and pointers handed out by GetData stay current.
        if (now && std::memcmp(now, view, sizeof v) == 0) {
            delete view;
            return;
        }
        m_pens.Publish(&m_view, view, [](void* p) { delete static_cast<tagMORPENSTYLEDATA*>(p); });
    }

    CPublishedBlocks m_pens;
    void* m_view = nullptr; // a tagMORPENSTYLEDATA
};

// ---------------------------------------------------------------------------
class CArrowStyle final : public CStyleClass<CArrowStyle> {
public:
    ~CArrowStyle() override { std::free(m_desc.lpData); }

    const CLSID& ClassId() const override { return CLSID_CArrowStyle; }

    HRESULT TakeData(const void* data, IMorStyleTable*) override
    {
        const auto* from = static_cast<const tagMORARROWDATA*>(data);
        // Take copies as many bytes as the pack's own cbSize states, so the pack has to be
        // validated before that. The source table is not needed: an arrow body has no palette
        // colours to map.
        if (!fmpplFMegaPackValidate(&from->outline)) return E_INVALIDARG;
        return Take(from->fWidth, &from->outline);
    }

    // Arrow heads are never equal to one another.
    STDMETHODIMP Compare(IMorStyle* other) override
    {
        const HRESULT hr = CStyleBase::Compare(other);
        // Errors such as a null argument pass through, while a match of name, class and slots is
        // turned into S_FALSE.
        return hr == S_OK ? S_FALSE : hr;
    }

    STDMETHODIMP GetCategory(GUID* category) override { return WriteCategory(category, STYLECAT_GRAPHIC); }
    STDMETHODIMP_(BOOL) IsMergeable() override { return FALSE; }

    STDMETHODIMP Apply(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record) return E_INVALIDARG;
        if (RecordKind(record) != STYLEREC_ARROW) return CStyleBase::Apply(record);
        HRESULT hr = CheckOwnRecord(record);
        if (FAILED(hr)) return hr;
        // As for fills, the record's ids keep a use while SetRefCount(0) empties the slots that
        // may hold the same ids.
        const CRecordIdHold hold(m_table, record);
        hr = SetRefCount(0);
        if (FAILED(hr)) return hr;
        const auto* arrow = RecordBody<tagMORARROWDATA>(record);
        hr = Take(arrow->fWidth, &arrow->outline);
        if (FAILED(hr)) return hr;
        hr = ApplyReferences(record);
        if (FAILED(hr)) return hr;
        hr = ApplyName(record);
        if (FAILED(hr)) return hr;
        return Resolve();
    }

    STDMETHODIMP GetPackSize(DWORD kind, UINT* size) override
    {
        if (!size || !OwnKind(kind, STYLEREC_ARROW)) return E_INVALIDARG;
        // Must come before the size is computed, because BlockSize reads the pack through Data().
        if (!Data()) return E_UNEXPECTED;
        *size = sizeof(tagMORSTYLEHEADER) + BlockSize() + PackTail();
        return S_OK;
    }

    STDMETHODIMP Pack(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) override
    {
        const HRESULT hr = CheckPackBuffer(record, bufferSize, kind);
        if (FAILED(hr)) return hr;
        WritePackHeader(record, STYLEREC_ARROW, 0, sizeof(tagMORSTYLEHEADER) + BlockSize());
        std::memcpy(reinterpret_cast<BYTE*>(record) + sizeof(tagMORSTYLEHEADER), Data(), BlockSize());
        return S_OK;
    }

    STDMETHODIMP GetData(void** data) override
    {
        if (!data) return E_INVALIDARG;
        *data = PublishedData();
        return S_OK;
    }

private:
    const tagMORARROWDATA* Data() const { return static_cast<const tagMORARROWDATA*>(m_desc.lpData); }
    // The pack varies in length, so the size is the offset of outline plus the pack's cbSize, and
    // not sizeof the struct. Take allocates by the same sum.
    UINT BlockSize() const { return offsetof(tagMORARROWDATA, outline) + Data()->outline.cbSize; }

    // A new block of the width and a copy of the pack in place of the old one.
    HRESULT Take(float width, const tagFMEGAPACK* pack)
    {
        const std::size_t size = offsetof(tagMORARROWDATA, outline) + pack->cbSize;
        auto* block = static_cast<tagMORARROWDATA*>(std::malloc(size));
        if (!block) return E_OUTOFMEMORY;
        block->fWidth = width;
        std::memcpy(&block->outline, pack, pack->cbSize);
        PublishData(block, std::free);
        return S_OK;
    }
};

} // namespace

// Like the other three makers, returns null when memory runs out.
IUnknown* NewFillStyle()
{
    return new (std::nothrow) CFillStyle;
}

IUnknown* NewTransparencyFillStyle()
{
    return new (std::nothrow) CTransparencyFillStyle;
}

IUnknown* NewPenStyle()
{
    return new (std::nothrow) CPenStyle;
}

IUnknown* NewArrowStyle()
{
    return new (std::nothrow) CArrowStyle;
}

} // namespace kmf
