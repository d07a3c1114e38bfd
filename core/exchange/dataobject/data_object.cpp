// The library's data object: the formats a copy or a drag puts into it, in a
// hidden owner-drawn list box whose items point at the entries, and the two
// shell formats it makes from the private block on request, so that a drop
// on a folder gives a drawing or style file.
#include "kmf/internal/exchange/data_object.h"

#include "kmf/exchange/data_object.h"
#include "win/guid.h"
#include "win/hglobal_storage.h"
#include "win/com_object.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/storage.h"
#include "win/user.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace kmf::exchange {

namespace {

// Stores clipboard media handed over through SetData and lends them out again through GetData.
// Each stored format is one heap entry whose address is the item data of a list box, so the list
// box is the sole index: lookup, enumeration and clearing walk its items. A lent memory block
// keeps the whole object alive until the receiver releases it. The two shell formats are entries
// without data; asking for one fetches the private block through GetData and builds a fresh block
// that the receiver owns. KmfCreateDataObject must get Init to succeed before it hands the object
// out.
struct Entry {
    FORMATETC format;
    STGMEDIUM medium;        // as handed out; its release object is the data object
    IUnknown* callerRelease; // the release object the caller gave
    BOOL notOwned;           // the shell formats: made on request, no data
};

// The media are bit masks and one shared bit is enough: an entry stored as TYMED_HGLOBAL answers a
// request for TYMED_HGLOBAL | TYMED_ISTREAM. The aspect must be equal; lindex and the target
// device are not compared.
bool SameAspectAndMedium(const FORMATETC& stored, const FORMATETC& asked)
{
    return stored.cfFormat == asked.cfFormat && (stored.tymed & asked.tymed) != 0 && stored.dwAspect == asked.dwAspect;
}

// Puts the value together from single bytes, lowest first, so the offset needs no alignment: 10 27
// 00 00 gives 0x2710, or 10000. The caller must make sure that four bytes lie at the offset.
DWORD ReadWord(const BYTE* block, DWORD offset)
{
    return static_cast<DWORD>(block[offset]) | static_cast<DWORD>(block[offset + 1]) << 8 |
           static_cast<DWORD>(block[offset + 2]) << 16 | static_cast<DWORD>(block[offset + 3]) << 24;
}

class CClipDataObject final : public KvComObject<CClipDataObject, KvIids<IDataObject, IID_IDataObject>> {
public:
    CClipDataObject() = default;

    // Kept apart from the constructor because creating the window can fail and a constructor could
    // not report that.
    bool Init()
    {
        // An owner-drawn list box without LBS_HASSTRINGS keeps the value passed to LB_ADDSTRING as
        // item data instead of copying a string. Without LBS_SORT the items stay in the order they
        // were added. The window is not given WS_VISIBLE, so it is not shown.
        m_list = CreateWindowExA(
            0, "LISTBOX", "", WS_POPUP | LBS_OWNERDRAWFIXED, 0, 0, 100, 100, nullptr, nullptr,
            reinterpret_cast<HINSTANCE>(kvModuleFromAddress(reinterpret_cast<const void*>(&KmfCreateDataObject))),
            nullptr);
        if (!m_list) return false;
        m_private = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfPrivateFormatName));
        m_contents = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfFileContentsFormatName));
        m_group = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfFileGroupDescriptorFormatName));
        return true;
    }

    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!m_list || !format || !medium) return DV_E_FORMATETC;
        Entry* entry = Find(*format);
        if (!entry) return DV_E_FORMATETC;
        // Both conditions are needed: a caller may store real data under one of the shell formats,
        // and that is then handed out like other data.
        if (entry->notOwned && entry->format.cfFormat == m_contents) return MakeFileContents(medium);
        if (entry->notOwned && entry->format.cfFormat == m_group) return MakeGroupDescriptor(medium);
        *medium = entry->medium;
        if (entry->medium.tymed == TYMED_ISTREAM || entry->medium.tymed == TYMED_ISTORAGE) {
            // The receiver holds a reference of its own on the interface.
            if (entry->medium.pstm) static_cast<IUnknown*>(entry->medium.pstm)->AddRef();
            // With no release object, the receiver's ReleaseStgMedium releases the interface
            // itself, which uses up the reference just added.
            medium->pUnkForRelease = nullptr;
            return S_OK;
        }
        // The receiver's release gives back its hold on this object; the
        // data stays this object's.
        medium->pUnkForRelease = static_cast<IDataObject*>(this);
        // Balanced by the receiver's ReleaseStgMedium, which calls Release on pUnkForRelease and
        // leaves the memory alone. Without it, that call would take away a reference somebody else
        // holds.
        AddRef();
        return S_OK;
    }

    // Fills a storage or stream the caller supplies, and only from an entry of the same kind;
    // memory blocks and the shell formats are refused. The medium's tymed is set only once the
    // copy has succeeded.
    STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!m_list || !format || !medium) return DV_E_FORMATETC;
        if (!(format->tymed & (TYMED_ISTORAGE | TYMED_ISTREAM))) return DV_E_FORMATETC;
        Entry* entry = Find(*format);
        if (!entry || entry->notOwned) return DV_E_FORMATETC;
        if (format->tymed == TYMED_ISTORAGE) {
            if (entry->medium.tymed != TYMED_ISTORAGE || !entry->medium.pstg || !medium->pstg) return DV_E_FORMATETC;
            const HRESULT hr = entry->medium.pstg->CopyTo(0, nullptr, nullptr, medium->pstg);
            if (SUCCEEDED(hr)) medium->tymed = TYMED_ISTORAGE;
            return hr;
        }
        if (entry->medium.tymed != TYMED_ISTREAM || !entry->medium.pstm || !medium->pstm) return DV_E_FORMATETC;
        STATSTG stat{};
        // Only the size is wanted; STATFLAG_NONAME saves allocating a name that would have to be
        // freed here.
        HRESULT hr = entry->medium.pstm->Stat(&stat, STATFLAG_NONAME);
        if (FAILED(hr)) return hr;
        hr = entry->medium.pstm->CopyTo(medium->pstm, stat.cbSize, nullptr, nullptr);
        if (SUCCEEDED(hr)) medium->tymed = TYMED_ISTREAM;
        return hr;
    }

    STDMETHODIMP QueryGetData(FORMATETC* format) override
    {
        if (!m_list || !format) return S_FALSE;
        // Uses the same search as GetData, so the shell formats are reported as available without
        // being built.
        return Find(*format) ? S_OK : S_FALSE;
    }

    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }

    STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override
    {
        // Data is accepted only when its ownership passes to this object, because the medium is
        // kept as it is and not copied.
        if (!release) return E_FAIL;
        // A null format or medium, with release set, empties the object.
        if (!format || !medium) {
            Clear();
            return S_OK;
        }
        if (!m_list) return E_OUTOFMEMORY;
        HRESULT hr = Append(*format, medium, FALSE);
        // Nothing was stored in this case, so the medium still belongs to the caller.
        if (FAILED(hr)) return hr;
        // The shell formats are made from the private block, so they are offered only once that
        // block is stored, and come after it in the enumeration.
        if (format->cfFormat == m_private && m_offerFiles) {
            FORMATETC made{m_contents, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            hr = Append(made, nullptr, TRUE);
            made.cfFormat = m_group;
            if (SUCCEEDED(hr)) hr = Append(made, nullptr, TRUE);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // Only formats that can be read are listed; a request for DATADIR_SET fails.
        if (direction != DATADIR_GET || !m_list) return E_FAIL;
        const int count = Count();
        FORMATETC* formats = nullptr;
        if (count > 0) {
            formats = new (std::nothrow) FORMATETC[static_cast<size_t>(count)];
            if (!formats) return E_FAIL;
            for (int i = 0; i < count; ++i) formats[i] = At(i)->format;
        }
        const HRESULT hr = CreateFormatEnumerator(formats, static_cast<ULONG>(count < 0 ? 0 : count), out);
        delete[] formats;
        return FAILED(hr) ? E_FAIL : S_OK;
    }

    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_FAIL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_FAIL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_FAIL; }

private:
    // The entries can be reached only through the list box, so they must be freed before the
    // window is destroyed.
    ~CClipDataObject()
    {
        Clear();
        if (m_list) DestroyWindow(m_list);
    }

    // LB_ERR is negative and becomes 0, so loops over the count simply do nothing.
    int Count() const
    {
        const LRESULT n = SendMessageA(m_list, LB_GETCOUNT, 0, 0);
        return n < 0 ? 0 : static_cast<int>(n);
    }

    Entry* At(int index) const
    {
        const LRESULT data = SendMessageA(m_list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
        return data == LB_ERR ? nullptr : reinterpret_cast<Entry*>(data);
    }

    // Searches in the order of adding, so of two entries that both fit, the one stored earlier is
    // returned.
    Entry* Find(const FORMATETC& asked) const
    {
        const int count = Count();
        for (int i = 0; i < count; ++i)
            if (Entry* entry = At(i); entry && SameAspectAndMedium(entry->format, asked)) return entry;
        return nullptr;
    }

    HRESULT Append(const FORMATETC& format, const STGMEDIUM* medium, BOOL notOwned)
    {
        auto* entry = new (std::nothrow) Entry{};
        if (!entry) return E_OUTOFMEMORY;
        entry->format = format;
        // The caller's target device may not outlive the call; it is never read.
        entry->format.ptd = nullptr;
        entry->notOwned = notOwned;
        if (medium) {
            entry->medium = *medium;
            entry->callerRelease = medium->pUnkForRelease;
            // Stored without AddRef: a counted reference to itself would keep the object from ever
            // reaching zero. GetData adds the count when it lends the medium out.
            entry->medium.pUnkForRelease = static_cast<IDataObject*>(this);
        }
        const LRESULT at = SendMessageA(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        if (at == LB_ERR || at == LB_ERRSPACE) {
            // Only the entry is freed. The medium has not been taken over yet, so it is left
            // alone.
            delete entry;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    void Clear()
    {
        if (!m_list) return;
        const int count = Count();
        for (int i = 0; i < count; ++i) {
            Entry* entry = At(i);
            if (!entry) continue;
            // The caller's own release object must be back in place before ReleaseStgMedium;
            // otherwise that call would release this object. If the caller gave none,
            // ReleaseStgMedium frees the data itself.
            entry->medium.pUnkForRelease = entry->callerRelease;
            if (!entry->notOwned) ReleaseStgMedium(&entry->medium);
            delete entry;
        }
        // Until now the items still held the addresses of deleted entries; emptying the list keeps
        // a later Find from following them.
        SendMessageA(m_list, LB_RESETCONTENT, 0, 0);
    }

    // The private block as this object holds it, or an error.
    HRESULT FetchPrivate(STGMEDIUM* block)
    {
        // Goes through GetData and so takes a hold on this object; whoever receives the block must
        // give it back with ReleaseStgMedium.
        FORMATETC format{m_private, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return GetData(&format, block);
    }

    HRESULT MakeFileContents(STGMEDIUM* medium)
    {
        STGMEDIUM block{};
        HRESULT hr = FetchPrivate(&block);
        if (FAILED(hr)) return hr;
        HGLOBAL copy = nullptr;
        hr = CopyPrivateBlock(block.hGlobal, &copy);
        // Released before the result is checked, so the hold is given back on failure as well.
        ReleaseStgMedium(&block);
        if (FAILED(hr)) return hr;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        // The copy is independent of this object, so no release object is set and the receiver
        // frees the memory.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }

    // The object's own text, if it has any, bounded by its block.
    std::string OwnText()
    {
        FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM text{};
        if (FAILED(GetData(&format, &text))) return {};
        std::string name;
        const SIZE_T size = GlobalSize(text.hGlobal);
        if (const auto* bytes = static_cast<const char*>(size ? GlobalLock(text.hGlobal) : nullptr)) {
            // Stops at the first zero byte, or after 255 bytes, or at the end of the block, so
            // text without a terminator is not read past its memory.
            const size_t limit = std::min<size_t>(size, 255);
            name.assign(bytes, std::find(bytes, bytes + limit, '\0'));
            GlobalUnlock(text.hGlobal);
        }
        ReleaseStgMedium(&text);
        return name;
    }

    HRESULT MakeGroupDescriptor(STGMEDIUM* medium)
    {
        STGMEDIUM block{};
        HRESULT hr = FetchPrivate(&block);
        if (FAILED(hr)) return hr;
        DWORD size = 0, style = 0;
        hr = ReadPrivateFields(block.hGlobal, &size, &style);
        ReleaseStgMedium(&block);
        if (FAILED(hr)) return hr;
        std::string name = DropFileName(OwnText());
        // Added after the name has been cleaned and shortened, so the cut cannot remove the
        // extension. A style flag other than zero selects the style file.
        name += style ? ".kms" : ".kmf";
        // The zeroed memory also supplies the high half of the file size and the terminator of the
        // name, of which at most one byte less than the field is copied below.
        HGLOBAL descriptor = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FILEGROUPDESCRIPTORA));
        if (!descriptor) return E_OUTOFMEMORY;
        auto* group = static_cast<FILEGROUPDESCRIPTORA*>(GlobalLock(descriptor));
        if (!group) {
            GlobalFree(descriptor);
            return E_OUTOFMEMORY;
        }
        group->cItems = 1;
        // Tells the receiver that the file size fields are filled in.
        group->fgd[0].dwFlags = FD_FILESIZE;
        group->fgd[0].nFileSizeLow = size;
        std::memcpy(group->fgd[0].cFileName, name.data(), std::min(name.size(), sizeof group->fgd[0].cFileName - 1));
        GlobalUnlock(descriptor);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = descriptor;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }

    HWND m_list = nullptr;
    BOOL m_offerFiles = TRUE;
    CLIPFORMAT m_private = 0;
    CLIPFORMAT m_contents = 0;
    CLIPFORMAT m_group = 0;
};

} // namespace

// A null block counts as size 0 and is refused like one that is too short. The length is checked
// before the fields are read, and either output may be null if it is not wanted.
HRESULT ReadPrivateFields(HGLOBAL block, DWORD* size, DWORD* styleFlag)
{
    const SIZE_T available = block ? GlobalSize(block) : 0;
    if (available < kKmfBlockMinimum) return CLIPBRD_E_BAD_DATA;
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    if (!bytes) return CLIPBRD_E_BAD_DATA;
    if (size) *size = ReadWord(bytes, kKmfBlockSize);
    if (styleFlag) *styleFlag = ReadWord(bytes, kKmfBlockStyleFlag);
    GlobalUnlock(block);
    return S_OK;
}

HRESULT CopyPrivateBlock(HGLOBAL block, HGLOBAL* out)
{
    *out = nullptr;
    DWORD stated = 0;
    HRESULT hr = ReadPrivateFields(block, &stated, nullptr);
    if (FAILED(hr)) return hr;
    // The size the block states, but never more than the block holds.
    const SIZE_T size = std::min<SIZE_T>(stated, GlobalSize(block));
    // A moveable block of size 0 has no memory to lock, so an empty copy still gets one byte.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!copy) return E_OUTOFMEMORY;
    void* to = GlobalLock(copy);
    const void* from = GlobalLock(block);
    if (!to || !from) {
        // Either lock may have failed alone, so only the one that succeeded is undone, and the
        // copy is unlocked before it is freed.
        if (to) GlobalUnlock(copy);
        if (from) GlobalUnlock(block);
        GlobalFree(copy);
        return E_OUTOFMEMORY;
    }
    std::memcpy(to, from, size);
    GlobalUnlock(block);
    GlobalUnlock(copy);
    *out = copy;
    return S_OK;
}

// Turns free text into a file name without path parts: "../a/b" loses its slashes, becomes "..ab",
// then "ab". The extension is left to the caller.
std::string DropFileName(const std::string& text)
{
    std::string name;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
    // characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') continue;
        name += static_cast<char>(c);
    }
    // Searches again from the start after each removal, so a run of dots shrinks in pairs: "a...b"
    // becomes "a.b" and "a....b" becomes "ab".
    for (size_t at; (at = name.find("..")) != std::string::npos;) name.erase(at, 2);
    // Drops a leading dot, so ".plan" becomes "plan"; a name made of dots alone becomes empty.
    name.erase(0, name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
    if (name.size() > kKmfDropNameMaximum) {
        // The limit counts bytes. The loop looks at the first byte to be dropped and steps back
        // while it is a UTF-8 continuation byte, so the cut falls in front of a whole character.
        size_t cut = kKmfDropNameMaximum;
        // Never half a character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    // Holds for an empty name as well as for one of spaces only; a new GUID then serves as the
    // name.
    if (name.find_first_not_of(' ') == std::string::npos) {
        GUID guid{};
        char text39[40] = {};
        if (SUCCEEDED(CoCreateGuid(&guid)) && kvGuidToStringA(guid, text39, sizeof text39)) name = text39;
    }
    return name;
}

} // namespace kmf::exchange

KMF_CAPI HRESULT KmfCreateDataObject(IDataObject** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* made = new (std::nothrow) kmf::exchange::CClipDataObject;
    if (!made) return E_OUTOFMEMORY;
    // This reference becomes the caller's. It is taken before Init so that the failure path can
    // dispose of the object through Release.
    made->AddRef();
    if (!made->Init()) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    *out = made;
    return S_OK;
}
