// The glyph cache. The cache lock guards the slots and entries; lock counts
// and last-use ticks change interlocked so that unlocks need no cache lock.
#include "kmf/interfaces/cache.h"
#include "kmf/records/glyphs.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/guids.h"

#include "glyph_cache.h"
#include "kmf/internal/runtime/service_objects.h"
#include "win/com_object.h"
#include "win/sync.h"
#include "win/time.h"

#include <cstring>
#include <new>

namespace {

constexpr int kSlots = 16;
constexpr int kEntries = 64;

struct GlyphEntry {
    tagMEGAPPLINE* outline;
    int widths[3];
    int box[4];
    LONG lastUse; // 0 while free
    LONG locks;
    WORD key;
};

struct ClientSlot {
    IMorCacheClient* client;
    LONG lastUse;
    LONG locks;
    // Removed while locked: found by no request, freed by the last unlock
    // (set under the cache lock, read interlocked by the unlocks).
    LONG retired;
    OUTLINETEXTMETRICA* metrics;
    tagKERNINGDATA* kerning;
    GlyphEntry glyphs[kEntries];
};

struct MetricsLock {
    int slot; // -1: uncached, the blocks belong to this record
    OUTLINETEXTMETRICA* metrics;
    tagKERNINGDATA* kerning;
};

void SetBoxSides(const ABC& abc, int* box)
{
    box[0] = abc.abcA > 0 ? -abc.abcA : 0;
    box[2] = static_cast<int>(abc.abcB) + (abc.abcC > 0 ? abc.abcC : 0);
}

void SetBoxTopBottom(const OUTLINETEXTMETRICA* metrics, int* box)
{
    if (!metrics) {
        box[1] = box[3] = 0;
        return;
    }
    box[1] = -(metrics->otmMacAscent + static_cast<int>(metrics->otmMacLineGap));
    box[3] = -metrics->otmMacDescent;
}

class CGlyphCache final : public KvComObject<CGlyphCache, KvIids<IMorCache, IID_IMorCache>> {
public:
    explicit CGlyphCache(kmf::CacheClock clock) : m_clock(clock ? clock : &GetTickCount)
    {
        InitializeCriticalSection(&m_lock);
        std::memset(m_slots, 0, sizeof m_slots);
    }
    ~CGlyphCache()
    {
        EnterCriticalSection(&m_lock);
        for (int i = 0; i < kSlots; ++i) FreeSlot(i);
        LeaveCriticalSection(&m_lock);
        DeleteCriticalSection(&m_lock);
    }

    STDMETHODIMP SetEnabled(int enabled) override
    {
        EnterCriticalSection(&m_lock);
        m_enabled = enabled;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    STDMETHODIMP Clear() override
    {
        EnterCriticalSection(&m_lock);
        for (int i = 0; i < kSlots; ++i) RetireSlot(i);
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    STDMETHODIMP RemoveClient(IMorCacheClient* client) override
    {
        HRESULT hr = S_FALSE;
        EnterCriticalSection(&m_lock);
        for (int i = 0; client && i < kSlots; ++i) {
            if (m_slots[i].client == client && !Read(&m_slots[i].retired)) {
                RetireSlot(i);
                hr = S_OK;
                break;
            }
        }
        LeaveCriticalSection(&m_lock);
        return hr;
    }
    STDMETHODIMP GetGlyphInfo(WCHAR ch, IMorCacheClient* client, int* widths, int* box) override;
    STDMETHODIMP LockGlyph(WCHAR ch, IMorCacheClient* client, tagMEGAPPLINE** outline, DWORD* handle) override;
    STDMETHODIMP UnlockGlyph(IMorCacheClient* client, DWORD handle, tagMEGAPPLINE* outline) override;
    STDMETHODIMP LockMetrics(IMorCacheClient* client, TEXTMETRICA** textMetrics, tagKERNINGDATA** kerning,
                             OUTLINETEXTMETRICA** metrics, void** handle) override;
    STDMETHODIMP UnlockMetrics(IMorCacheClient* client, void* handle) override;

private:
    // Ticks are never 0, which marks a free entry.
    LONG Now() const
    {
        const DWORD tick = m_clock();
        return static_cast<LONG>(tick ? tick : 1);
    }
    static void Touch(LONG* field, LONG now) { InterlockedExchange(field, now); }
    static LONG Read(LONG* field) { return InterlockedCompareExchange(field, 0, 0); }

    // Under the cache lock: a slot another thread holds a lock on (a view's
    // drawing thread measuring or drawing with the client while the client
    // changes) keeps its blocks until that lock goes; the others go now.
    void RetireSlot(int index)
    {
        ClientSlot& slot = m_slots[index];
        if (!slot.client) return;
        // A count below 0 (more unlocks than locks) holds nothing either.
        if (Read(&slot.locks) <= 0) {
            FreeSlot(index);
            return;
        }
        InterlockedExchange(&slot.retired, 1);
    }
    // After an unlock that left the slot without locks: only a retired slot
    // takes the cache lock.
    void FreeIfRetired(int index)
    {
        if (!Read(&m_slots[index].retired)) return;
        EnterCriticalSection(&m_lock);
        if (Read(&m_slots[index].retired) && Read(&m_slots[index].locks) <= 0) FreeSlot(index);
        LeaveCriticalSection(&m_lock);
    }

    void FreeEntry(ClientSlot& slot, GlyphEntry& entry)
    {
        if (entry.lastUse) {
            if (entry.outline) slot.client->FreeGlyphOutline(entry.outline);
        }
        std::memset(&entry, 0, sizeof entry);
    }
    void FreeSlot(int index)
    {
        ClientSlot& slot = m_slots[index];
        IMorCacheClient* client = slot.client;
        if (!client) return;
        for (GlyphEntry& entry : slot.glyphs) FreeEntry(slot, entry);
        if (slot.metrics || slot.kerning) client->FreeFontData(slot.kerning, slot.metrics);
        std::memset(&slot, 0, sizeof slot);
        // Cleared first: a client that removes itself from the cache in its
        // last Release finds no slot.
        client->Release();
    }

    // Under the cache lock: the client's slot, made when needed; -1 sends the
    // request to the uncached path.
    int FindOrMakeSlot(IMorCacheClient* client)
    {
        if (!m_enabled) return -1;
        int freeSlot = -1;
        for (int i = 0; i < kSlots; ++i) {
            if (m_slots[i].client == client && !Read(&m_slots[i].retired)) return i;
            if (!m_slots[i].client && freeSlot < 0) freeSlot = i;
        }
        if (freeSlot < 0) {
            for (int i = 0; i < kSlots; ++i) {
                if (Read(&m_slots[i].locks) != 0) continue;
                if (freeSlot < 0 || m_slots[i].lastUse < m_slots[freeSlot].lastUse) freeSlot = i;
            }
            if (freeSlot < 0) return -1;
            FreeSlot(freeSlot);
        }
        ClientSlot& slot = m_slots[freeSlot];
        OUTLINETEXTMETRICA* metrics = nullptr;
        tagKERNINGDATA* kerning = nullptr;
        const HRESULT hr = client->MakeFontData(&kerning, &metrics);
        if (FAILED(hr) || !metrics) {
            // Without metrics the slot could not give boxes or metrics locks:
            // serve this client uncached.
            if (metrics || kerning) client->FreeFontData(kerning, metrics);
            return -1;
        }
        client->AddRef();
        slot.client = client;
        slot.lastUse = Now();
        slot.locks = 0;
        slot.metrics = metrics;
        slot.kerning = kerning;
        return freeSlot;
    }

    // Under the cache lock: the glyph's entry in the slot, made when needed;
    // -1 with *hr S_OK sends the request to the uncached path, -1 with a
    // failure is the client's failure.
    int FindOrMakeEntry(ClientSlot& slot, WCHAR ch, HRESULT* hr)
    {
        *hr = S_OK;
        int freeEntry = -1;
        for (int i = 0; i < kEntries; ++i) {
            const GlyphEntry& entry = slot.glyphs[i];
            if (entry.lastUse && entry.key == ch) return i;
            if (!entry.lastUse && freeEntry < 0) freeEntry = i;
        }
        if (freeEntry < 0) {
            for (int i = 0; i < kEntries; ++i) {
                if (slot.glyphs[i].locks != 0) continue;
                if (freeEntry < 0 || slot.glyphs[i].lastUse < slot.glyphs[freeEntry].lastUse) freeEntry = i;
            }
            if (freeEntry < 0) return -1;
            FreeEntry(slot, slot.glyphs[freeEntry]);
        }
        GlyphEntry& entry = slot.glyphs[freeEntry];
        tagMEGAPPLINE* outline = nullptr;
        ABC abc{};
        *hr = slot.client->MakeGlyph(ch, &outline, &abc);
        if (FAILED(*hr)) return -1;
        entry.outline = outline;
        entry.widths[0] = abc.abcA;
        entry.widths[1] = static_cast<int>(abc.abcB);
        entry.widths[2] = abc.abcC;
        SetBoxSides(abc, entry.box);
        SetBoxTopBottom(slot.metrics, entry.box);
        entry.lastUse = Now();
        entry.locks = 0;
        entry.key = ch;
        return freeEntry;
    }

    // Runs use(slot index, entry index, slot, entry) under the cache lock on
    // the glyph's entry, made when it is missing, and marks both as used
    // now. False when the glyph gets no entry (the cache is disabled or has
    // no room), so that the caller asks the client itself; a failure to make
    // the entry is left in *hr.
    template <class Use>
    bool WithEntry(WCHAR ch, IMorCacheClient* client, HRESULT* hr, Use&& use)
    {
        *hr = S_OK;
        EnterCriticalSection(&m_lock);
        const int s = FindOrMakeSlot(client);
        const int e = s >= 0 ? FindOrMakeEntry(m_slots[s], ch, hr) : -1;
        const bool cached = SUCCEEDED(*hr) && e >= 0;
        if (cached) {
            ClientSlot& slot = m_slots[s];
            GlyphEntry& entry = slot.glyphs[e];
            use(s, e, slot, entry);
            const LONG now = Now();
            Touch(&entry.lastUse, now);
            Touch(&slot.lastUse, now);
        }
        LeaveCriticalSection(&m_lock);
        return cached;
    }

    CRITICAL_SECTION m_lock;
    int m_enabled = 1;
    kmf::CacheClock m_clock;
    ClientSlot m_slots[kSlots];
};

HRESULT CGlyphCache::GetGlyphInfo(WCHAR ch, IMorCacheClient* client, int* widths, int* box)
{
    if (!client) return E_INVALIDARG;
    HRESULT entryResult = S_OK;
    const bool cached = WithEntry(ch, client, &entryResult, [&](int, int, ClientSlot&, GlyphEntry& entry) {
        if (widths) std::memcpy(widths, entry.widths, sizeof entry.widths);
        if (box) std::memcpy(box, entry.box, sizeof entry.box);
    });
    if (cached) return S_OK;
    if (FAILED(entryResult)) return entryResult;

    ABC abc{};
    HRESULT hr = client->MakeGlyph(ch, nullptr, &abc);
    if (SUCCEEDED(hr) && widths) {
        widths[0] = abc.abcA;
        widths[1] = static_cast<int>(abc.abcB);
        widths[2] = abc.abcC;
    }
    if (SUCCEEDED(hr) && box) {
        SetBoxSides(abc, box);
        OUTLINETEXTMETRICA* metrics = nullptr;
        hr = client->MakeFontData(nullptr, &metrics);
        if (SUCCEEDED(hr)) {
            SetBoxTopBottom(metrics, box);
            client->FreeFontData(nullptr, metrics);
        }
    }
    return hr;
}

HRESULT CGlyphCache::LockGlyph(WCHAR ch, IMorCacheClient* client, tagMEGAPPLINE** outline, DWORD* handle)
{
    if (outline) *outline = nullptr;
    if (!client || !handle) return E_INVALIDARG;
    HRESULT entryResult = S_OK;
    const bool cached = WithEntry(ch, client, &entryResult, [&](int s, int e, ClientSlot& slot, GlyphEntry& entry) {
        *handle = (static_cast<DWORD>(s) << 16) + static_cast<DWORD>(e);
        if (outline) *outline = entry.outline;
        InterlockedIncrement(&entry.locks);
        InterlockedIncrement(&slot.locks);
    });
    if (cached) return S_OK;
    if (FAILED(entryResult)) return entryResult;

    *handle = CACHE_UNCACHED_GLYPH;
    tagMEGAPPLINE* made = nullptr;
    const HRESULT hr = client->MakeGlyph(ch, &made, nullptr);
    if (FAILED(hr)) return hr;
    // The uncached outline is the caller's until UnlockGlyph gives it back;
    // the client stays alive for it.
    if (outline)
        *outline = made;
    else if (made)
        client->FreeGlyphOutline(made);
    client->AddRef();
    return hr;
}

HRESULT CGlyphCache::UnlockGlyph(IMorCacheClient* client, DWORD handle, tagMEGAPPLINE* outline)
{
    if (handle == CACHE_UNCACHED_GLYPH) {
        if (client) {
            if (outline) client->FreeGlyphOutline(outline);
            client->Release();
        }
        return S_OK;
    }
    const DWORD s = handle >> 16;
    const DWORD e = handle & 0xFFFF;
    if (s < kSlots && e < kEntries) {
        InterlockedDecrement(&m_slots[s].glyphs[e].locks);
        if (InterlockedDecrement(&m_slots[s].locks) <= 0) FreeIfRetired(static_cast<int>(s));
    }
    return S_OK;
}

HRESULT CGlyphCache::LockMetrics(IMorCacheClient* client, TEXTMETRICA** textMetrics, tagKERNINGDATA** kerning,
                                 OUTLINETEXTMETRICA** metrics, void** handle)
{
    if (textMetrics) *textMetrics = nullptr;
    if (kerning) *kerning = nullptr;
    if (metrics) *metrics = nullptr;
    if (handle) *handle = nullptr;
    if (!client || !handle) return E_INVALIDARG;
    MetricsLock* lock = new (std::nothrow) MetricsLock{-1, nullptr, nullptr};
    if (!lock) return E_OUTOFMEMORY;
    auto give = [&](OUTLINETEXTMETRICA* m, tagKERNINGDATA* k) {
        if (textMetrics) *textMetrics = m ? &m->otmTextMetrics : nullptr;
        if (kerning) *kerning = k;
        if (metrics) *metrics = m;
    };
    HRESULT hr = S_OK;
    EnterCriticalSection(&m_lock);
    const int s = FindOrMakeSlot(client);
    if (s >= 0) {
        ClientSlot& slot = m_slots[s];
        lock->slot = s;
        give(slot.metrics, slot.kerning);
        InterlockedIncrement(&slot.locks);
        Touch(&slot.lastUse, Now());
        LeaveCriticalSection(&m_lock);
    } else {
        LeaveCriticalSection(&m_lock);
        hr = client->MakeFontData(&lock->kerning, &lock->metrics);
        give(lock->metrics, lock->kerning);
        client->AddRef();
    }
    *handle = lock;
    return hr;
}

HRESULT CGlyphCache::UnlockMetrics(IMorCacheClient* client, void* handle)
{
    if (!handle) return E_INVALIDARG;
    MetricsLock* lock = static_cast<MetricsLock*>(handle);
    if (lock->slot < 0) {
        if (client) {
            if (lock->metrics || lock->kerning) client->FreeFontData(lock->kerning, lock->metrics);
            client->Release();
        }
    } else if (lock->slot < kSlots) {
        if (InterlockedDecrement(&m_slots[lock->slot].locks) <= 0) FreeIfRetired(lock->slot);
    }
    delete lock;
    return S_OK;
}

} // namespace

namespace kmf {

IUnknown* NewGlyphCache(CacheClock clock)
{
    return static_cast<IMorCache*>(new (std::nothrow) CGlyphCache(clock));
}

IUnknown* NewGlyphCache()
{
    return NewGlyphCache(nullptr);
}

} // namespace kmf
