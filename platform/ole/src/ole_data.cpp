// Clipboard handles and storage media made from each other, the release of
// graphics media, and a data object over handles fetched on request.
#include "ole_internal.h"

#include "win/clipboard_mime.h"
#include "win/com.h"
#include "win/com_object.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/metafile.h"
#include "win/ole.h"
#include "win/user.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace kvole {

namespace {

// Copies GlobalSize bytes into a new block; null for an empty or invalid one. Flags of 0 mean
// GMEM_MOVEABLE. GMEM_ZEROINIT is dropped because the copy overwrites the full size anyway.
HGLOBAL CopyBlock(HGLOBAL source, UINT flags)
{
    const SIZE_T size = GlobalSize(source);
    if (!size) return nullptr;
    const void* from = GlobalLock(source);
    if (!from) return nullptr;
    HGLOBAL copy = GlobalAlloc((flags ? flags : GMEM_MOVEABLE) & ~GMEM_ZEROINIT, size);
    void* to = copy ? GlobalLock(copy) : nullptr;
    if (to) {
        std::memcpy(to, from, size);
        GlobalUnlock(copy);
    } else if (copy) {
        GlobalFree(copy);
        copy = nullptr;
    }
    GlobalUnlock(source);
    return copy;
}

// The block holds a metafile handle, so a plain byte copy would leave two blocks owning one
// metafile. The metafile is copied first, then a new block is made around the copy.
HGLOBAL CopyMetafilePicture(HGLOBAL source, UINT flags)
{
    if (GlobalSize(source) < sizeof(METAFILEPICT)) return nullptr;
    const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(source));
    if (!picture) return nullptr;
    METAFILEPICT copy = *picture;
    GlobalUnlock(source);
    copy.hMF = copy.hMF ? CopyMetaFileA(copy.hMF, nullptr) : nullptr;
    if (!copy.hMF) return nullptr;
    HGLOBAL block = GlobalAlloc(flags ? flags : GMEM_MOVEABLE, sizeof copy);
    void* to = block ? GlobalLock(block) : nullptr;
    if (!to) {
        if (block) GlobalFree(block);
        // Nothing else refers to the copied metafile yet, so it goes when its block cannot be
        // made.
        DeleteMetaFile(copy.hMF);
        return nullptr;
    }
    std::memcpy(to, &copy, sizeof copy);
    GlobalUnlock(block);
    return block;
}

// The pixels travel through BMP bytes, encoded from the source and decoded into a new bitmap, so
// the two handles share nothing.
HANDLE CopyBitmap(HANDLE source)
{
    std::string bytes;
    if (!kvClipboardEncode(CF_BITMAP, source, "image/bmp", &bytes)) return nullptr;
    return kvClipboardDecode(CF_BITMAP, "image/bmp", bytes.data(), bytes.size());
}

// The whole stream from its start, its position kept.
HGLOBAL BlockOfStream(IStream* stream)
{
    STATSTG stat{};
    if (!stream || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return nullptr;
    // An empty stream has no block to give, and the upper bound of 2147483647 bytes keeps the cast
    // to ULONG from cutting the size.
    if (stat.cbSize.QuadPart == 0 || stat.cbSize.QuadPart > 0x7FFFFFFFull) return nullptr;
    const auto size = static_cast<ULONG>(stat.cbSize.QuadPart);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER was{};
    // Moving by zero from the current place only reports the position, which is put back below.
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &was))) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = block ? GlobalLock(block) : nullptr;
    ULONG read = 0;
    // A read that returns fewer bytes than Stat announced counts as failure, so a partly filled
    // block is not handed out.
    const bool whole = to && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) &&
                       SUCCEEDED(stream->Read(to, size, &read)) && read == size;
    if (to) GlobalUnlock(block);
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(was.QuadPart);
    // Done on failure too, since the stream is the medium's and its other users expect their
    // position unchanged.
    stream->Seek(back, STREAM_SEEK_SET, nullptr);
    if (!whole && block) {
        GlobalFree(block);
        block = nullptr;
    }
    return block;
}

void ReleaseGraphicsMedium(DWORD tymed, void* handle)
{
    if (!handle) return;
    switch (tymed) {
    case TYMED_GDI: DeleteObject(static_cast<HGDIOBJ>(handle)); break;
    case TYMED_ENHMF: DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle)); break;
    // A metafile picture is a memory block with a metafile inside, so it takes the clipboard's own
    // release rather than a single delete call.
    case TYMED_MFPICT: kvClipboardFreeData(CF_METAFILEPICT, handle); break;
    default: break;
    }
}

// Graphics media are freed by the drawing layer, which this library brings.
const bool g_graphicsReleaseInstalled = (KvSetGdiMediumRelease(&ReleaseGraphicsMedium), true);

} // namespace

// The medium a format's clipboard handle corresponds to. Formats not listed, registered ones
// included, count as memory blocks. TYMED_ISTREAM is not returned: the callers treat it as another
// way to carry a memory block.
DWORD TymedOfFormat(CLIPFORMAT format)
{
    switch (format) {
    case CF_METAFILEPICT: return TYMED_MFPICT;
    case CF_ENHMETAFILE: return TYMED_ENHMF;
    case CF_BITMAP:
    case CF_PALETTE: return TYMED_GDI;
    default: return TYMED_HGLOBAL;
    }
}

// The result is a new handle for the caller, and the medium keeps its own. A graphics medium is
// accepted only with its matching format: TYMED_GDI with CF_PALETTE, for instance, gives null.
HANDLE HandleOfMedium(CLIPFORMAT format, const STGMEDIUM& medium)
{
    switch (medium.tymed) {
    case TYMED_HGLOBAL: return medium.hGlobal ? OleDuplicateData(medium.hGlobal, format, 0) : nullptr;
    case TYMED_MFPICT:
        return format == CF_METAFILEPICT && medium.hMetaFilePict
                   ? OleDuplicateData(medium.hMetaFilePict, CF_METAFILEPICT, 0)
                   : nullptr;
    case TYMED_ENHMF:
        return format == CF_ENHMETAFILE && medium.hEnhMetaFile
                   ? OleDuplicateData(medium.hEnhMetaFile, CF_ENHMETAFILE, 0)
                   : nullptr;
    case TYMED_GDI:
        return format == CF_BITMAP && medium.hBitmap ? OleDuplicateData(medium.hBitmap, CF_BITMAP, 0) : nullptr;
    // Only formats kept in memory blocks can come from a stream; CF_BITMAP in a stream gives null.
    case TYMED_ISTREAM: return TymedOfFormat(format) == TYMED_HGLOBAL ? BlockOfStream(medium.pstm) : nullptr;
    default: return nullptr;
    }
}

// The handle stays the caller's, and out receives a copy. Whenever false is returned, out is an
// empty medium.
bool MediumOfHandle(CLIPFORMAT format, HANDLE handle, DWORD asked, STGMEDIUM* out)
{
    *out = STGMEDIUM{};
    const DWORD tymed = TymedOfFormat(format);
    // A block is preferred to a stream. For a memory format, TYMED_HGLOBAL | TYMED_ISTREAM gives a
    // block and TYMED_ISTREAM alone a stream; for CF_BITMAP, TYMED_ISTREAM alone is refused.
    const bool asStream = tymed == TYMED_HGLOBAL && !(asked & TYMED_HGLOBAL) && (asked & TYMED_ISTREAM);
    if (!(asked & tymed) && !asStream) return false;
    HANDLE copy = handle ? OleDuplicateData(handle, format, 0) : nullptr;
    if (!copy) return false;
    if (asStream) {
        IStream* stream = nullptr;
        // TRUE makes the stream free the block on its last release. If no stream was made, the
        // block is still ours to free.
        if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
            GlobalFree(copy);
            return false;
        }
        out->tymed = TYMED_ISTREAM;
        out->pstm = stream;
        return true;
    }
    out->tymed = tymed;
    // The handle members of STGMEDIUM share one union, so this assignment serves bitmaps and
    // metafiles as well; tymed tells which it is.
    out->hGlobal = static_cast<HGLOBAL>(copy);
    return true;
}

void FreeHandle(CLIPFORMAT format, HANDLE handle)
{
    kvClipboardFreeData(format, handle);
}

// Keeps one entry per clipboard format, in the enumerator's order and for the content aspect only.
// The first entry wins: a format listed as a stream and later as a block stays a stream here, as
// the media are not merged. A failing enumeration gives an empty list.
std::vector<FORMATETC> FormatsOf(IDataObject* data)
{
    std::vector<FORMATETC> formats;
    IEnumFORMATETC* list = nullptr;
    if (!data || FAILED(data->EnumFormatEtc(DATADIR_GET, &list)) || !list) return formats;
    FORMATETC format{};
    ULONG fetched = 0;
    while (list->Next(1, &format, &fetched) == S_OK && fetched == 1) {
        // Target devices are not kept: they belong to the enumerator's memory.
        if (format.ptd) CoTaskMemFree(format.ptd);
        format.ptd = nullptr;
        if (format.dwAspect != DVASPECT_CONTENT || !format.cfFormat) continue;
        const bool seen = std::any_of(formats.begin(), formats.end(),
                                      [&](const FORMATETC& f) { return f.cfFormat == format.cfFormat; });
        if (!seen) formats.push_back(format);
    }
    list->Release();
    return formats;
}

// ---- the data object over fetched handles -----------------------------------------------------------

namespace {

// Offers a fixed list of formats but holds no data: each GetData calls fetch anew, so two calls
// can return different contents.
class CHandleDataObject final : public KvComObject<CHandleDataObject, KvIids<IDataObject, IID_IDataObject>> {
public:
    explicit CHandleDataObject(HandleSource source) : m_source(std::move(source)) {}

    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium) return E_INVALIDARG;
        *medium = STGMEDIUM{};
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
        const FORMATETC* offered = Offered(format->cfFormat);
        if (!offered) return DV_E_FORMATETC;
        // Whatever is offered as a block may also be asked for as a stream. An offer of
        // TYMED_HGLOBAL accepts TYMED_ISTREAM; an offer of TYMED_GDI asked for as TYMED_ISTREAM
        // ends in DV_E_TYMED.
        if (!(format->tymed & (offered->tymed | (offered->tymed & TYMED_HGLOBAL ? TYMED_ISTREAM : 0))))
            return DV_E_TYMED;
        HANDLE handle = m_source.fetch ? m_source.fetch(format->cfFormat) : nullptr;
        // A listed format may be gone by now, which is reported like one that was not offered.
        if (!handle) return DV_E_FORMATETC;
        const bool made = MediumOfHandle(format->cfFormat, handle, format->tymed, medium);
        // The medium has its own copy by now, so the fetched handle is freed whether or not that
        // worked.
        FreeHandle(format->cfFormat, handle);
        return made ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }

    STDMETHODIMP QueryGetData(FORMATETC* format) override
    {
        if (!format) return E_INVALIDARG;
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        const FORMATETC* offered = Offered(format->cfFormat);
        if (!offered) return DV_E_FORMATETC;
        // The same mask as in GetData; keep the two in step, or a format confirmed here could be
        // refused there.
        const DWORD carried = offered->tymed | (offered->tymed & TYMED_HGLOBAL ? TYMED_ISTREAM : 0);
        return (format->tymed & carried) ? S_OK : DV_E_TYMED;
    }

    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }

    // Data from elsewhere cannot be changed here.
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }

    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;

    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ~CHandleDataObject() = default;

    // The pointer leads into m_source.formats, which does not change after construction.
    const FORMATETC* Offered(CLIPFORMAT format) const
    {
        for (const FORMATETC& f : m_source.formats)
            if (f.cfFormat == format) return &f;
        return nullptr;
    }

    HandleSource m_source;
};

// Works on its own copy of the list, so it does not depend on the data object staying alive.
class CFormatList final : public KvComObject<CFormatList, KvIids<IEnumFORMATETC, IID_IEnumFORMATETC>> {
public:
    CFormatList(std::vector<FORMATETC> formats, size_t at) : m_formats(std::move(formats)), m_at(at) {}
    STDMETHODIMP Next(ULONG count, FORMATETC* formats, ULONG* fetched) override
    {
        if (fetched) *fetched = 0;
        // Without fetched the caller cannot learn of a short result, so null is allowed only when
        // one entry is asked for.
        if (!formats || (!fetched && count != 1)) return E_POINTER;
        ULONG n = 0;
        while (n < count && m_at < m_formats.size()) formats[n++] = m_formats[m_at++];
        if (fetched) *fetched = n;
        // With three formats, Next(2) gives two and S_OK, and a second Next(2) gives one and
        // S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // m_at never passes the end, so this cannot wrap. With one entry left, Skip(5) moves to
        // the end and returns S_FALSE.
        const size_t left = m_formats.size() - m_at;
        m_at += std::min<size_t>(left, count);
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_at = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC** out) override
    {
        if (!out) return E_POINTER;
        // The clone continues from the current position, not from the start.
        auto* copy = new (std::nothrow) CFormatList(m_formats, m_at);
        *out = copy;
        if (!copy) return E_OUTOFMEMORY;
        copy->AddRef();
        return S_OK;
    }

private:
    ~CFormatList() = default;
    std::vector<FORMATETC> m_formats;
    size_t m_at;
};

STDMETHODIMP CHandleDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only formats to read are listed, in line with SetData, which accepts nothing.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    auto* list = new (std::nothrow) CFormatList(m_source.formats, 0);
    if (!list) return E_OUTOFMEMORY;
    list->AddRef();
    *out = list;
    return S_OK;
}

} // namespace

HRESULT CreateHandleDataObject(HandleSource source, IDataObject** out)
{
    if (!out) return E_POINTER;
    auto* made = new (std::nothrow) CHandleDataObject(std::move(source));
    *out = made;
    if (!made) return E_OUTOFMEMORY;
    made->AddRef();
    return S_OK;
}

} // namespace kvole

using namespace kvole;

KV_EXTERN_C
{
    HANDLE WINAPI OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags)
    {
        if (!source) return nullptr;
        switch (format) {
        case CF_METAFILEPICT: return CopyMetafilePicture(static_cast<HGLOBAL>(source), flags);
        case CF_ENHMETAFILE: return CopyEnhMetaFileA(static_cast<HENHMETAFILE>(source), nullptr);
        case CF_BITMAP: return CopyBitmap(source);
        // Palettes are not copied. Null reaches the callers as a failed copy, so a palette is
        // listed but yields no data.
        case CF_PALETTE: return nullptr;
        // Any other format is taken to be a global memory block; a handle of another kind must not
        // be passed under such a format.
        default: return CopyBlock(static_cast<HGLOBAL>(source), flags);
        }
    }
}
