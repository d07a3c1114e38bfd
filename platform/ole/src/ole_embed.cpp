// Embedded objects made from the class registry, from data and from
// storages, and their class stream.
#include "win/com.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/ole_embed.h"
#include "win/user.h"

#include <cstring>

namespace {

// The stream that names an object's class: the 16 bytes of its CLSID.
const WCHAR kClassStream[] = u"\x01KvClass";

// Gives the object the site and hands out riid.
HRESULT finish(IUnknown* object, REFIID riid, IOleClientSite* site, void** out)
{
    // The site is optional, and so is IOleObject: an object without it simply gets no site.
    // Neither that nor the result of SetClientSite fails the call; only the query for riid
    // decides.
    if (site) {
        IOleObject* ole = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)))) {
            ole->SetClientSite(site);
            ole->Release();
        }
    }
    return object->QueryInterface(riid, out);
}

// A new object of the class whose data come from init (InitNew or Load).
template <class Init>
HRESULT makeObject(REFCLSID clsid, REFIID riid, IOleClientSite* site, void** out, Init init)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    IPersistStorage* persist = nullptr;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStorage, reinterpret_cast<void**>(&persist));
    if (FAILED(hr)) return hr;
    // The data come first, so the object is initialised before it meets its site or the caller.
    hr = init(persist);
    if (SUCCEEDED(hr)) hr = finish(persist, riid, site, out);
    // Drops the creation reference. On success the caller's riid reference remains; on failure no
    // reference taken here is left.
    persist->Release();
    if (FAILED(hr)) *out = nullptr;
    return hr;
}

// Registering a name again returns the same id, so this works as a lookup. The object is only
// queried, nothing is rendered, and one medium out of the tymed mask is enough.
bool offers(IDataObject* data, const char* formatName, DWORD tymed)
{
    if (!data) return false;
    FORMATETC f{CLIPFORMAT(RegisterClipboardFormatA(formatName)), nullptr, DVASPECT_CONTENT, -1, tymed};
    return data->QueryGetData(&f) == S_OK;
}

// The storage of an "Embedded Object" medium (one reference for the caller).
HRESULT storageOfMedium(STGMEDIUM& medium, IStorage** out)
{
    *out = nullptr;
    if (medium.tymed == TYMED_ISTORAGE) {
        if (!medium.pstg) return DV_E_TYMED;
        // The caller releases the medium right after this function, so the storage needs a
        // reference of its own.
        medium.pstg->AddRef();
        *out = medium.pstg;
        return S_OK;
    }
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) return DV_E_TYMED;
    // The block stays the medium's: the storage reads a copy.
    const SIZE_T size = GlobalSize(medium.hGlobal);
    HGLOBAL copy = size ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (!copy) return E_OUTOFMEMORY;
    const void* from = GlobalLock(medium.hGlobal);
    void* to = GlobalLock(copy);
    if (from && to) std::memcpy(to, from, size);
    GlobalUnlock(copy);
    GlobalUnlock(medium.hGlobal);
    if (!from || !to) {
        GlobalFree(copy);
        return E_OUTOFMEMORY;
    }
    ILockBytes* bytes = nullptr;
    // TRUE hands the copy over to the byte array, which frees it on its last release. If the call
    // fails, the copy is still ours.
    HRESULT hr = CreateILockBytesOnHGlobal(copy, TRUE, &bytes);
    if (FAILED(hr)) {
        GlobalFree(copy);
        return hr;
    }
    hr = StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, out);
    // An opened storage holds its own reference to the bytes; if opening failed, this release
    // frees them and the block.
    bytes->Release();
    return FAILED(hr) ? STG_E_INVALIDHEADER : hr;
}

} // namespace

KV_EXTERN_C
{
    HRESULT WINAPI WriteClassStg(IStorage * storage, REFCLSID clsid)
    {
        if (!storage) return E_INVALIDARG;
        IStream* stream = nullptr;
        // STGM_CREATE replaces an existing class stream, so writing a second time changes the
        // class instead of failing.
        HRESULT hr =
            storage->CreateStream(kClassStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
        if (FAILED(hr)) return hr;
        ULONG written = 0;
        hr = stream->Write(&clsid, sizeof(CLSID), &written);
        stream->Release();
        // A write can succeed and still be short, and ReadClassStg would refuse such a stream.
        if (SUCCEEDED(hr) && written != sizeof(CLSID)) hr = STG_E_WRITEFAULT;
        return FAILED(hr) ? hr : S_OK;
    }

    HRESULT WINAPI ReadClassStg(IStorage * storage, CLSID * clsid)
    {
        if (!storage || !clsid) return E_INVALIDARG;
        *clsid = CLSID{};
        IStream* stream = nullptr;
        // A storage whose class stream cannot be opened is no error here: the result is S_OK with
        // the null CLSID. Callers must test for it, as OleLoad and OleCreateFromData do.
        if (FAILED(storage->OpenStream(kClassStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
            return S_OK;
        // Read into a local first, so that the caller's CLSID stays null after a failed or short
        // read.
        CLSID read{};
        ULONG got = 0;
        const HRESULT hr = stream->Read(&read, sizeof read, &got);
        stream->Release();
        if (FAILED(hr)) return hr;
        // A short stream is damage, not a class.
        if (got != sizeof read) return STG_E_READFAULT;
        *clsid = read;
        return S_OK;
    }

    HRESULT WINAPI OleCreate(REFCLSID clsid, REFIID riid, DWORD, FORMATETC*, IOleClientSite * site, IStorage * storage,
                             void** out)
    {
        if (!storage) return E_INVALIDARG;
        // The class stream is written inside init, after the object has been created, so a class
        // that cannot be created leaves the storage untouched.
        return makeObject(clsid, riid, site, out, [&](IPersistStorage* persist) {
            const HRESULT hr = WriteClassStg(storage, clsid);
            return FAILED(hr) ? hr : persist->InitNew(storage);
        });
    }

    HRESULT WINAPI OleLoad(IStorage * storage, REFIID riid, IOleClientSite * site, void** out)
    {
        if (out) *out = nullptr;
        if (!storage) return E_INVALIDARG;
        CLSID clsid{};
        if (const HRESULT hr = ReadClassStg(storage, &clsid); FAILED(hr)) return hr;
        // The null CLSID means the storage names no class, so there is nothing to create.
        if (clsid == CLSID{}) return REGDB_E_CLASSNOTREG;
        return makeObject(clsid, riid, site, out, [&](IPersistStorage* persist) { return persist->Load(storage); });
    }

    HRESULT WINAPI OleSave(IPersistStorage * object, IStorage * storage, BOOL sameAsLoad)
    {
        if (!object || !storage) return E_INVALIDARG;
        CLSID clsid{};
        HRESULT hr = object->GetClassID(&clsid);
        // The class goes in before the object's own data, so that OleLoad can later find what to
        // create. Committing the storage and calling SaveCompleted are left to the caller.
        if (SUCCEEDED(hr)) hr = WriteClassStg(storage, clsid);
        if (SUCCEEDED(hr)) hr = object->Save(storage, sameAsLoad);
        return hr;
    }

    HRESULT WINAPI OleQueryCreateFromData(IDataObject * data)
    {
        // Null data offer nothing, so the answer is S_FALSE rather than an error.
        return offers(data, CFSTR_EMBEDDEDOBJECT, TYMED_ISTORAGE | TYMED_HGLOBAL) ||
                       offers(data, CFSTR_EMBEDSOURCE, TYMED_ISTORAGE | TYMED_HGLOBAL)
                   ? S_OK
                   : S_FALSE;
    }

    HRESULT WINAPI OleQueryLinkFromData(IDataObject * data)
    {
        return offers(data, CFSTR_LINKSOURCE, TYMED_ISTREAM | TYMED_HGLOBAL) ? S_OK : S_FALSE;
    }

    HRESULT WINAPI OleCreateFromData(IDataObject * data, REFIID riid, DWORD, FORMATETC*, IOleClientSite * site,
                                     IStorage * storage, void** out)
    {
        if (out) *out = nullptr;
        if (!data || !storage || !out) return E_INVALIDARG;
        STGMEDIUM medium{};
        HRESULT hr = E_FAIL;
        // Takes the first of the two formats that delivers; the second is asked only if the first
        // fails. When both fail, the result is OLE_E_STATIC whatever the object returned.
        for (const char* name : {CFSTR_EMBEDDEDOBJECT, CFSTR_EMBEDSOURCE}) {
            FORMATETC f{CLIPFORMAT(RegisterClipboardFormatA(name)), nullptr, DVASPECT_CONTENT, -1,
                        TYMED_ISTORAGE | TYMED_HGLOBAL};
            hr = data->GetData(&f, &medium);
            if (SUCCEEDED(hr)) break;
        }
        if (FAILED(hr)) return OLE_E_STATIC;
        IStorage* source = nullptr;
        hr = storageOfMedium(medium, &source);
        // Source is by now a reference of its own or built on a copy, so the medium can go on
        // success and failure alike.
        ReleaseStgMedium(&medium);
        if (FAILED(hr)) return hr;
        CLSID clsid{};
        hr = ReadClassStg(source, &clsid);
        // Tested before CopyTo, so a source without a class leaves the destination storage as it
        // was.
        if (SUCCEEDED(hr) && clsid == CLSID{}) hr = REGDB_E_CLASSNOTREG;
        // No exclusions are given, so everything is copied, the class stream included, and the
        // destination can later be opened with OleLoad.
        if (SUCCEEDED(hr)) hr = source->CopyTo(0, nullptr, nullptr, storage);
        source->Release();
        if (FAILED(hr)) return hr;
        // The object loads from the caller's storage, not from the released source, and keeps
        // working on it. If creation or loading fails, the copied contents stay in the storage.
        return makeObject(clsid, riid, site, out, [&](IPersistStorage* persist) { return persist->Load(storage); });
    }
}
