// Helpers of the tests of data exchange (OLE clipboard, drag-and-drop, the
// framework's data objects): a data object that makes its data on request and
// counts what it is asked, blocks, windows and a drain of Qt's queue.
#pragma once

#include "win/data_object.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/user.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace oletest {

// The caller owns the block. An empty string still gets one byte, since a movable block of size
// zero has no memory to lock.
inline HGLOBAL Block(const std::string& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

inline std::string BytesOf(HANDLE h)
{
    if (!h) return "<none>";
    const auto* p = static_cast<const char*>(GlobalLock(h));
    std::string s(p, GlobalSize(h));
    GlobalUnlock(h);
    return s;
}

inline void Drain()
{
    // Handling one event may post others, hence the repeated passes; the bound keeps a queue that
    // refills itself from hanging the test. Nothing here waits for events still to come.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Offers formats in order; each medium is made when asked for, owned by the
// receiver, by the maker of that format.
class MadeData final : public IDataObject {
public:
    using Maker = std::function<bool(const FORMATETC&, STGMEDIUM*)>;
    // The order of the calls is the order in which formats are enumerated and matched. Makers are
    // kept by format alone, so offering a format again under another medium adds an entry, but the
    // newest maker serves both.
    void Offer(CLIPFORMAT format, DWORD tymed, Maker make, LONG index = -1)
    {
        m_formats.push_back(FORMATETC{format, nullptr, DVASPECT_CONTENT, index, tymed});
        m_makers[format] = std::move(make);
    }
    void OfferBlock(CLIPFORMAT format, const std::string& bytes)
    {
        // The maker holds its own copy of the bytes and allocates a new block per request, so a
        // receiver can free what it got and ask again.
        Offer(format, TYMED_HGLOBAL, [bytes](const FORMATETC&, STGMEDIUM* m) {
            m->tymed = TYMED_HGLOBAL;
            m->hGlobal = Block(bytes);
            return true;
        });
    }
    // Counts the GetData calls for the format, refused ones included; QueryGetData does not count.
    // Using find keeps a query from adding an entry.
    int Asked(CLIPFORMAT format) const
    {
        auto it = m_asked.find(format);
        return it == m_asked.end() ? 0 : it->second;
    }
    // Starts at one for the test that made the object. Release only counts and never deletes, so
    // the object can live on the stack and a test can compare the count before and after.
    LONG refs = 1;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown && iid != IID_IDataObject) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IDataObject*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        ++m_asked[format->cfFormat];
        *medium = STGMEDIUM{};
        // tymed is a set of bits and one shared bit is enough: an offer of TYMED_HGLOBAL (1) meets
        // a request for TYMED_HGLOBAL or TYMED_ISTREAM (1 | 4 = 5). The first match decides, so a
        // maker that returns false gives E_FAIL without later offers being tried.
        for (const FORMATETC& f : m_formats)
            if (f.cfFormat == format->cfFormat && (f.tymed & format->tymed))
                return m_makers[f.cfFormat](*format, medium) ? S_OK : E_FAIL;
        return DV_E_FORMATETC;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override
    {
        for (const FORMATETC& f : m_formats)
            if (f.cfFormat == format->cfFormat) return S_OK;
        return S_FALSE;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** out) override;
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_FAIL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_FAIL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_FAIL; }

private:
    std::vector<FORMATETC> m_formats;
    std::map<CLIPFORMAT, Maker> m_makers;
    std::map<CLIPFORMAT, int> m_asked;
};

// Walks its own copy of the formats, so offers made after the enumeration began do not show up in
// it. It must be made with new, because the last Release deletes it.
class FormatList final : public IEnumFORMATETC {
public:
    explicit FormatList(std::vector<FORMATETC> formats) : m_formats(std::move(formats)) {}
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because m_refs is gone once the object is deleted.
        const LONG left = --m_refs;
        if (!left) delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP Next(ULONG count, FORMATETC* out, ULONG* fetched) override
    {
        // With three formats and a count of 2, the first call gives two and S_OK, the second gives
        // one and S_FALSE, which ends the walk.
        ULONG n = 0;
        while (n < count && m_at < m_formats.size()) out[n++] = m_formats[m_at++];
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override
    {
        m_at = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }

private:
    LONG m_refs = 1;
    std::vector<FORMATETC> m_formats;
    size_t m_at = 0;
};

// Defined down here because it needs the complete FormatList. The enumerator's first reference
// passes to the caller, and the direction asked for is ignored.
inline STDMETHODIMP MadeData::EnumFormatEtc(DWORD, IEnumFORMATETC** out)
{
    *out = new FormatList(m_formats);
    return S_OK;
}

inline LRESULT CALLBACK PlainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(h, msg, wp, lp);
}

inline HWND MakeWindow(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND parent = nullptr, int x = 40, int y = 50,
                       int cx = 300, int cy = 200)
{
    // A class name can be registered only once, so the static does it on the first call and later
    // windows reuse the class.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &PlainProc;
        wc.lpszClassName = "KvOleTestWindow";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "KvOleTestWindow", "ole", style, x, y, cx, cy, parent, nullptr, nullptr, nullptr);
}

} // namespace oletest
