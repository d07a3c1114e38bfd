// CFontService: one numbering of the fonts of up to four providers, each row
// owning a contiguous range, and the sinks told when the numbering changes.
#include "font_internal.h"
#include "kmf/guids.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/com_object.h"

#include <new>

namespace kmf::fonts {
namespace {

// Joins the font lists of several providers into one index space and forwards each per-font call
// to the provider that owns the index. AddProvider and RemoveProvider change the rows and then
// call Rebuild, which hands out the ranges afresh and tells the sinks. Route does the reverse,
// from a service index to a provider and its local index. An index therefore holds only until the
// next rebuild, and a caller that keeps a font for longer should keep its name.
constexpr int kProviderRows = 4;
constexpr int kSinkSlots = 16;

// The range is inclusive, so a provider without fonts has last one below first, for example 0 and
// -1.
struct ProviderRow {
    CLSID clsid;
    IMorFontProvider* provider; // null: the row is free
    int first;
    int last;
};

class CFontService final : public KvComObject<CFontService, KvIids<IMorFontService, IID_IMorFontService>> {
public:
    ~CFontService() override
    {
        for (ProviderRow& row : m_rows)
            if (IMorFontProvider* provider = row.provider) {
                // The row is emptied before the release, so a call that comes back into the
                // service during it no longer finds the provider. The sinks below are let go in
                // the same way.
                row.provider = nullptr;
                provider->Release();
            }
        for (IMorFontServiceSink*& sink : m_sinks)
            if (IMorFontServiceSink* held = sink) {
                sink = nullptr;
                held->Release();
            }
    }

    // S_FALSE means the provider is already there. A new one enters its row only after Init has
    // succeeded, so a failed one leaves the numbering and the sinks untouched.
    STDMETHODIMP AddProvider(REFCLSID clsid) override
    {
        ProviderRow* free = nullptr;
        for (ProviderRow& row : m_rows) {
            if (row.provider && row.clsid == clsid) return S_FALSE;
            // Keeps the first free row but goes on looking, since a duplicate may sit in a later
            // row.
            if (!row.provider && !free) free = &row;
        }
        if (!free) return FONTSERVICE_E_FULL;
        IMorFontProvider* provider = nullptr;
        HRESULT hr = KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorFontProvider,
                                       reinterpret_cast<void**>(&provider));
        if (FAILED(hr)) return hr;
        if (!provider) return E_UNEXPECTED;
        hr = provider->Init(this);
        if (FAILED(hr)) {
            provider->Release();
            return hr;
        }
        free->clsid = clsid;
        free->provider = provider;
        // Until this runs the new row still holds the range 0 to 0 or whatever its last state
        // left, so it must follow directly.
        Rebuild(clsid);
        return S_OK;
    }

    // Fonts of later rows move down. With providers of 10, 5 and 3 fonts, removing the second
    // moves the third from 15..17 to 10..12.
    STDMETHODIMP RemoveProvider(REFCLSID clsid) override
    {
        for (ProviderRow& row : m_rows) {
            if (!row.provider || row.clsid != clsid) continue;
            IMorFontProvider* provider = row.provider;
            row = ProviderRow{};
            provider->Release();
            Rebuild(clsid);
            return S_OK;
        }
        return S_FALSE;
    }

    // The ranges follow each other from 0, so the highest last plus one is the total: 0..9 and
    // 10..14 give 15. Empty ranges never raise it.
    STDMETHODIMP_(int) GetFontCount() override
    {
        int count = 0;
        for (const ProviderRow& row : m_rows)
            if (row.provider && row.last + 1 > count) count = row.last + 1;
        return count;
    }

    STDMETHODIMP GetFontName(int index, const char** name) override
    {
        int local = 0;
        IMorFontProvider* p = Route(index, &local);
        return p ? p->GetFontName(local, name) : E_INVALIDARG;
    }

    // Asks the providers in row order and the first to answer S_OK wins, so a face that two of
    // them list gets the index of the earlier row. On a miss *index is left alone.
    STDMETHODIMP FindFont(const char* name, int* index) override
    {
        for (const ProviderRow& row : m_rows) {
            if (!row.provider) continue;
            int local = -1;
            if (row.provider->FindFont(name, &local) == S_OK) {
                // The provider answers in its own numbering; adding first turns that into the
                // service's.
                if (index) *index = local + row.first;
                return S_OK;
            }
        }
        return S_FALSE;
    }

    STDMETHODIMP IsSymbolFont(int index) override
    {
        int local = 0;
        IMorFontProvider* p = Route(index, &local);
        return p ? p->IsSymbolFont(local) : E_INVALIDARG;
    }

    STDMETHODIMP GetFontTypeBitmap(int index, HBITMAP* bitmap) override
    {
        int local = 0;
        IMorFontProvider* p = Route(index, &local);
        return p ? p->GetFontTypeBitmap(local, bitmap) : E_INVALIDARG;
    }

    STDMETHODIMP_(int) GetStyleCount(int index) override
    {
        int local = 0;
        IMorFontProvider* p = Route(index, &local);
        return p ? p->GetStyleCount(local) : E_INVALIDARG;
    }

    STDMETHODIMP GetStyleInfo(int index, int n, char* styleName, int* attributes) override
    {
        int local = 0;
        IMorFontProvider* p = Route(index, &local);
        return p ? p->GetStyleInfo(local, n, styleName, attributes) : E_INVALIDARG;
    }

    STDMETHODIMP CreateFontStyle(int index, IMorStyleTable* table, const char* name, int flags, float size,
                                 BYTE charset, LONG parentStyle, LONG* newId, IMorStyle** style) override
    {
        int local = 0;
        IMorFontProvider* p = Route(index, &local);
        return p ? p->CreateFontStyle(local, table, name, flags, size, charset, parentStyle, newId, style)
                 : E_INVALIDARG;
    }

    STDMETHODIMP Reserved(int, IMorStyleTable*, const char*, int, float, BYTE, LONG, LONG*, IMorStyle**) override
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP GetLogFont(int index, IMorStyleTable* table, int flags, float size, BYTE charset, LONG parentStyle,
                            LOGFONTA* out) override
    {
        int local = 0;
        IMorFontProvider* p = Route(index, &local);
        return p ? p->GetLogFont(local, table, flags, size, charset, parentStyle, out) : E_INVALIDARG;
    }

    // The cookie is the slot number, and the slot holds a reference until RemoveSink. The same
    // sink added twice takes two slots and is told twice.
    STDMETHODIMP AddSink(IMorFontServiceSink* sink, int* cookie) override
    {
        if (!sink || !cookie) return E_INVALIDARG;
        *cookie = -1;
        for (int i = 0; i < kSinkSlots; ++i) {
            if (m_sinks[i]) continue;
            sink->AddRef();
            m_sinks[i] = sink;
            *cookie = i;
            return S_OK;
        }
        return FONTSERVICE_E_FULL;
    }

    STDMETHODIMP RemoveSink(int cookie) override
    {
        if (cookie < 0 || cookie >= kSinkSlots || !m_sinks[cookie]) return E_INVALIDARG;
        IMorFontServiceSink* sink = m_sinks[cookie];
        // Cleared before the release, so the slot is already free if the sink calls back. The next
        // AddSink may give the same cookie to another sink.
        m_sinks[cookie] = nullptr;
        sink->Release();
        return S_OK;
    }

    // Asks every provider for its count again; the class id plays no part. Providers may call it
    // when their own list changes.
    STDMETHODIMP Rebuild(REFCLSID) override
    {
        int running = 0;
        for (ProviderRow& row : m_rows) {
            if (!row.provider) continue;
            row.first = running;
            const int count = row.provider->GetFontCount();
            // A negative count is taken as no fonts, so that the ranges cannot run backwards.
            running += count > 0 ? count : 0;
            row.last = running - 1;
        }
        // A sink may remove itself (or others) while it is told.
        AddRef();
        for (IMorFontServiceSink* sink : m_sinks)
            if (sink) {
                // RemoveSink called from inside OnFontsChanged drops the slot's reference; this
                // one keeps the sink alive until the call returns.
                sink->AddRef();
                sink->OnFontsChanged();
                sink->Release();
            }
        // May be the last reference, so no member is touched after it.
        Release();
        return S_OK;
    }

private:
    // The provider whose range holds the index (compared unsigned, so that
    // negative indexes match none) and the index local to it.
    IMorFontProvider* Route(int index, int* local)
    {
        for (const ProviderRow& row : m_rows) {
            // An empty range has to be skipped here: last - first is -1, which as unsigned would
            // accept every index.
            if (!row.provider || row.last < row.first) continue;
            // With the range 10..14, index 12 gives 2 <= 4 and local index 2, while index 3 wraps
            // to a huge number and is refused.
            if (static_cast<unsigned>(index) - static_cast<unsigned>(row.first) <=
                static_cast<unsigned>(row.last - row.first)) {
                *local = index - row.first;
                return row.provider;
            }
        }
        return nullptr;
    }

    ProviderRow m_rows[kProviderRows]{};
    IMorFontServiceSink* m_sinks[kSinkSlots]{};
};

} // namespace
} // namespace kmf::fonts

namespace kmf {

// Null when memory runs out, since the allocation does not throw.
IUnknown* NewFontService()
{
    return static_cast<IMorFontService*>(new (std::nothrow) fonts::CFontService);
}

} // namespace kmf
