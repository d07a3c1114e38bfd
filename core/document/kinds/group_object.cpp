// The brackets of a group: the start (group_object.h) and the end, which
// does next to nothing. Both have no frame and no outline.
#include "group_object.h"
#include "kinds_classes.h"

using namespace kmf::kinds;

namespace {

// The closing bracket has no data of its own: its record is the bare header, and the work for the
// members is done by the start object.
class CGroupEndObject final : public CGraphicObject {
public:
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CGroupEndObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_GROUP_END; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        return kind == OBJREC_GROUP_END && variant < 0x10000u ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || record->cbSize < kHeader || KindOf(record) != OBJREC_GROUP_END)
            return CGraphicObject::SetData(record);
        // The fixed part is the header alone, so this mainly checks that the style reference
        // arrays lie inside the record.
        if (!RecordFits(record, kHeader)) return E_INVALIDARG;
        RecordDataUndo(record->nRefs == 0);
        const HRESULT hr = ApplyStyleRefs(record);
        NotifyChanged();
        // Any success code is folded into S_OK; the notice above has gone out in either case.
        return FAILED(hr) ? hr : S_OK;
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        if (!size) return E_INVALIDARG;
        // Other kinds fail outright here, whereas the group start passes them to its base.
        if (kind != 0 && kind != OBJREC_GROUP_END) return E_FAIL;
        *size = RecordSize(kHeader, 0, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_GROUP_END) return E_FAIL;
        if (!buffer || bufferSize < RecordSize(kHeader, 0, withoutStyleRefs)) return E_INVALIDARG;
        // The style count is written as 0, in line with GetStyleFlags, which admits no styles.
        WriteRecordHeader(buffer, kHeader, 0, 0, OBJREC_GROUP_END, withoutStyleRefs);
        return S_OK;
    }
    DWORD GetStyleFlags() override { return 0; }
};

} // namespace

namespace kmf {

IUnknown* NewGroupObject()
{
    // Null when memory runs out, since the allocation does not throw.
    return static_cast<IMorObject*>(new (std::nothrow) CGroupObject());
}

IUnknown* NewGroupEndObject()
{
    return static_cast<IMorObject*>(new (std::nothrow) CGroupEndObject());
}

} // namespace kmf
