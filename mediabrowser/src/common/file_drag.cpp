// The browser as a drag source (see file_drag.h).
#include "common/file_drag.h"

#include "win/com_object.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/ole.h"
#include "win/shell.h"

namespace kme {

namespace {

// Offers a list of files to drop targets through OLE drag and drop. DragFiles wraps the paths in a
// FileDropData, holds a SelfDrag and runs DoDragDrop, during which the target asks the data object
// for formats and data while FileDropSource decides whether the drag goes on. This one format is
// what FormatList enumerates, and QueryGetData accepts the same clipboard format and medium.
// FileDropData and FormatList are handed out holding the reference their receiver must release.
const FORMATETC kDropFormat{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

class FormatList final : public KvComObject<FormatList, KvIids<IEnumFORMATETC, IID_IEnumFORMATETC>> {
public:
    FormatList() : KvComObject(BornReferenced{}) {}
    STDMETHODIMP Next(ULONG count, FORMATETC* out, ULONG* fetched) override
    {
        ULONG n = 0;
        if (count > 0 && out && !m_done) {
            out[0] = kDropFormat;
            m_done = true;
            n = 1;
        }
        if (fetched) *fetched = n;
        // S_OK only when the full count was delivered: a first Next(3) fetches 1 and returns
        // S_FALSE, as does Next(1) after the single entry is used up.
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        if (count > 0) m_done = true;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        m_done = false;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC** out) override
    {
        if (!out) return E_POINTER;
        auto* copy = new FormatList;
        // The copy continues from the same position, so a clone of a finished enumerator is
        // finished too.
        copy->m_done = m_done;
        *out = copy;
        return S_OK;
    }

private:
    bool m_done = false;
};

class FileDropData final : public KvComObject<FileDropData, KvIids<IDataObject, IID_IDataObject>> {
public:
    explicit FileDropData(std::vector<std::string> files) : KvComObject(BornReferenced{}), m_files(std::move(files)) {}
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!medium) return E_POINTER;
        // The format is checked before medium is touched, so a refused request leaves the caller's
        // structure as it was.
        const HRESULT hr = QueryGetData(format);
        if (FAILED(hr)) return hr;
        // A block of its own each time: the receiver frees what it takes.
        std::vector<const char*> names;
        // These pointers borrow from m_files, which must stay unchanged until the block has been
        // built.
        for (const std::string& f : m_files) names.push_back(f.c_str());
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = ::KvMakeDropFiles(names.data(), UINT(names.size()), POINT{0, 0}, FALSE);
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override
    {
        if (!format) return E_POINTER;
        if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        // tymed is a set of bits: a caller that accepts several media is served as long as global
        // memory is among them.
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        return S_OK;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Only reading is enumerated, in keeping with SetData, which takes nothing.
        if (direction != DATADIR_GET) return E_NOTIMPL;
        *out = new FormatList;
        return S_OK;
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<std::string> m_files;
};

// On the caller's stack: nothing is counted.
class FileDropSource final : public KvUncounted<FileDropSource, KvIids<IDropSource, IID_IDropSource>> {
public:
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override { return ContinueFileDrag(escape, keys); }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// A plain count without a lock, so SelfDrag objects belong on that one thread. Counting lets them
// nest: Active stays true until the last one is gone.
int g_selfDrags = 0; // the user-interface thread's

} // namespace

IDataObject* MakeFileDropData(const std::vector<std::string>& files)
{
    return new FileDropData(files);
}

HRESULT ContinueFileDrag(BOOL escape, DWORD keys)
{
    if (escape) return DRAGDROP_S_CANCEL;
    // Either button keeps the drag going, so letting go of the left one while the right is held
    // does not drop yet.
    if (!(keys & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
    return S_OK;
}

SelfDrag::SelfDrag()
{
    ++g_selfDrags;
}

SelfDrag::~SelfDrag()
{
    --g_selfDrags;
}

bool SelfDrag::Active()
{
    return g_selfDrags > 0;
}

DWORD DragFiles(const std::vector<std::string>& files)
{
    if (files.empty()) return DROPEFFECT_NONE;
    IDataObject* data = MakeFileDropData(files);
    FileDropSource source;
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = E_FAIL;
    {
        // DoDragDrop returns only when the drag is over, so this scope covers each call to a drop
        // target made meanwhile, and the count falls again before the data is released.
        SelfDrag self;
        hr = ::DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    }
    data->Release();
    // The effect counts only after a real drop; a cancelled or failed drag reports none, whatever
    // was left in the variable.
    return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

} // namespace kme
