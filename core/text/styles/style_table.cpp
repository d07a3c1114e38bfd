// CStyleTable: a document's styles by id, with use counting, copy-on-write
// editing, folding of equal edited styles and the built-in styles 0 to 24.
//
// An id is p * 8192 + s * 64 + k: top page p of a chain, second-level page s
// of it, slot k of that. Pages are made on demand and kept until the table
// goes, so ids stay put; the lowest free id is always handed out first.
#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/internal/text/style_classes.h"
#include "kmf/runtime/library.h"
#include "style_base.h"
#include "style_packs.h"
#include "win/com.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// Keeps style objects at numeric ids in a chain of two-level pages, and shares and drops them by
// use count. A new style runs through CreateStyle, Apply and EditStyle with begin FALSE; that last
// step may answer with the id of an equal style already stored, so callers go on with the returned
// id. A COM reference keeps an object alive, while uses keep its id taken: ReleaseStyle empties
// the slot when the uses reach zero. The lock is recursive because the methods call each other and
// ending styles may call back. The struct below is the state of a walk, plain numbers without
// pointers, so the table may change between steps.
struct tagMORSTYLEENUM {
    // The position of the next id to look at.
    DWORD nTop;
    // Index of the second-level page within top page nTop; it goes back to 0 when nTop moves on.
    DWORD nSecond;
    // One past the slot last looked at, so the next call starts behind it.
    DWORD nSlot;
};

namespace kmf {

namespace {

// The bitmaps below depend on these two: 64 slots fill the two words of SecondPage::used, 128
// pages the four words of TopPage::full. Changing a constant means changing those arrays and the
// word search in Store with it.
constexpr LONG kSlotsPerPage = 64;
constexpr LONG kPagesPerTop = 128;
constexpr LONG kIdsPerTop = kSlotsPerPage * kPagesPerTop;

// The longest record of a built-in style.
constexpr UINT kBuiltinRecordSize = kFontRecordSize;
// CreateBuiltins packs pens, the font and the paragraph into one stack buffer of this size, so the
// font record must be at least as long as the other two.
static_assert(kBuiltinRecordSize >= kPenRecordSize && kBuiltinRecordSize >= kParagraphRecordSize);

// A slot can be null and still taken, because Store may hold an id empty. The used bits, not the
// pointers, therefore decide what is free.
struct SecondPage {
    IMorStyle* slots[kSlotsPerPage];
    // Slot k is bit k % 32 of word k / 32.
    DWORD used[2];
};

// A page pointer is null until Store first needs it. Pages are created zeroed, which means empty
// slots and clear bits.
struct TopPage {
    SecondPage* pages[kPagesPerTop];
    TopPage* next;
    // Bit s is set while page s has all 64 slots taken. A page not yet made has its bit clear, so
    // Store picks it like one with room.
    DWORD full[4];
};

// Inverts the word and counts trailing zeros: 0x7 gives 3. The word must not be all ones, since
// the count is undefined for 0; Store checks or knows this before it calls.
int LowestClearBit(DWORD word)
{
    return __builtin_ctz(~word);
}

// A null filter lets everything through. The two tests fail differently: an error from GetCategory
// is reported in *failure and ends the caller's walk, while an error from GetClassID counts as no
// match.
bool Passes(IMorStyle* style, const CLSID* clsid, const GUID* category, HRESULT* failure)
{
    *failure = S_OK;
    if (category) {
        GUID found{};
        const HRESULT hr = style->GetCategory(&found);
        if (FAILED(hr)) {
            *failure = hr;
            return false;
        }
        if (found != *category) return false;
    }
    if (clsid) {
        CLSID found{};
        if (FAILED(style->GetClassID(&found)) || found != *clsid) return false;
    }
    return true;
}

// Each filled slot owns one COM reference, taken in Store and given back in ReleaseStyle or the
// destructor. The first use, also made in Store, belongs to whoever receives the id.
class CStyleTable final : public KvComObject<CStyleTable, KvIids<IMorStyleTable, IID_IMorStyleTable>,
                                             KvIids<IMorStylePalettes, IID_IMorStylePalettes>> {
public:
    CStyleTable();
    ~CStyleTable() override;

    // False when some built-in style failed or landed on another id than planned; NewStyleTable
    // then throws the table away.
    bool Built() const { return m_built; }

    // IMorStyleTable
    STDMETHODIMP CreateStyle(REFCLSID clsid, LONG* id, IMorStyle** style) override;
    STDMETHODIMP EditStyle(LONG id, LONG* newId, IMorStyle** style, BOOL begin) override;
    STDMETHODIMP CopyStyle(IMorStyleTable* source, LONG id, BOOL dropName, LONG* newId, IMorStyle** style) override;
    STDMETHODIMP AddRefStyle(LONG id) override;
    STDMETHODIMP ReleaseStyle(LONG id) override;
    STDMETHODIMP GetStyle(LONG id, void** out, REFIID iid) override;
    STDMETHODIMP CreateEnum(tagMORSTYLEENUM** state) override;
    STDMETHODIMP FreeEnum(tagMORSTYLEENUM* state) override;
    STDMETHODIMP ResetEnum(tagMORSTYLEENUM* state) override;
    STDMETHODIMP NextStyle(tagMORSTYLEENUM* state, const CLSID* clsid, const GUID* category, LONG* id,
                           IMorStyle** style) override;
    STDMETHODIMP NextNamedStyle(tagMORSTYLEENUM* state, const CLSID* clsid, const GUID* category, const char** name,
                                LONG* id, IMorStyle** style) override;
    STDMETHODIMP ResolveStyles(const CLSID* clsid, const GUID* category) override;
    STDMETHODIMP IsStyleUsedBy(LONG a, LONG b) override;

    // IMorStylePalettes
    STDMETHODIMP SetPaletteDirectory(IMorPaletteDirectory* directory) override
    {
        const std::lock_guard<std::recursive_mutex> hold(m_lock);
        // The pointer is stored without a reference, so the directory must stay alive until it is
        // replaced or set to null here.
        m_palettes = directory;
        return S_OK;
    }
    STDMETHODIMP_(CKWPalette*) FindPalette(DWORD id) override
    {
        const std::lock_guard<std::recursive_mutex> hold(m_lock);
        // Id 0 stands for no palette and is answered without asking the directory; FindPaletteId
        // returns 0 in the same sense.
        return m_palettes && id ? m_palettes->FindPalette(id) : nullptr;
    }
    STDMETHODIMP_(DWORD) FindPaletteId(CKWPalette* palette) override
    {
        const std::lock_guard<std::recursive_mutex> hold(m_lock);
        return m_palettes && palette ? m_palettes->FindPaletteId(palette) : 0;
    }

private:
    // The slot of an id, null when its pages do not exist.
    IMorStyle** Slot(LONG id, SecondPage** page = nullptr);
    // Stores the style (or, with null, holds the id empty) at the lowest
    // free position; the table takes a reference and a use.
    HRESULT Store(IMorStyle* style, LONG* id);
    void ClearSlot(LONG id);
    // The styleCreate sequence: create, apply, publish.
    LONG CreateFromRecord(REFCLSID clsid, const void* record);
    bool CreateBuiltins();
    HRESULT Next(tagMORSTYLEENUM* state, const CLSID* clsid, const GUID* category, bool named, const char** name,
                 LONG* id, IMorStyle** style);

    // Recursive because EditStyle calls GetStyle, CopyStyle, Next and ReleaseStyle while holding
    // it.
    std::recursive_mutex m_lock;
    TopPage* m_first = nullptr;
    // Set once the destructor starts taking the pages apart; from then on ReleaseStyle does
    // nothing and returns S_FALSE.
    bool m_destroying = false;
    bool m_built = false;
    IMorPaletteDirectory* m_palettes = nullptr;
};

CStyleTable::CStyleTable()
{
    // The built-in styles ask the table for its interface while they are
    // made; the count keeps it alive meanwhile and goes back to 0 after.
    const SelfHold hold(this);
    m_built = CreateBuiltins();
}

// First gives back the table's own use of the built-in styles, then detaches what is left, then
// frees the pages. Ids go downwards so that a style goes before those it names: paragraph 9 before
// its font 8, and that before its fill 3.
CStyleTable::~CStyleTable()
{
    for (LONG id = kBuiltinStyleCount; id-- > 0;) {
        IMorStyle** slot = Slot(id);
        if (slot && *slot) ReleaseStyle(id);
    }
    // Styles ending in the loops below may release others by id. With the flag up such calls leave
    // the slots alone while the pages are being walked and deleted.
    m_destroying = true;
    // A style that an outside holder keeps alive forgets the table, so that
    // its own end does not call into it.
    for (TopPage* top = m_first; top; top = top->next)
        for (SecondPage* page : top->pages)
            if (page)
                for (IMorStyle* style : page->slots)
                    if (auto* ours = dynamic_cast<CStyleBase*>(style)) ours->DetachTable();
    for (TopPage* top = m_first; top;) {
        for (SecondPage*& page : top->pages) {
            if (!page) continue;
            for (IMorStyle*& style : page->slots) {
                // The slot is emptied before the release, so the table no longer points at an
                // object that may be gone.
                IMorStyle* gone = style;
                style = nullptr;
                if (gone) gone->Release();
            }
            delete page;
        }
        TopPage* next = top->next;
        delete top;
        top = next;
    }
}

// Finds a position without making pages. A non-null result may still point at an empty slot, so
// callers test both the result and what it points at. Example: 8262 is top page 1 (8262 / 8192),
// second page 1 (129 % 128) and slot 6 (8262 % 64). The lock must be held while the pointer is in
// use.
IMorStyle** CStyleTable::Slot(LONG id, SecondPage** pageOut)
{
    // A negative id would give negative indices below.
    if (id < 0) return nullptr;
    TopPage* top = m_first;
    for (LONG p = id / kIdsPerTop; top && p > 0; --p) top = top->next;
    if (!top) return nullptr;
    SecondPage* page = top->pages[(id / kSlotsPerPage) % kPagesPerTop];
    if (!page) return nullptr;
    if (pageOut) *pageOut = page;
    return &page->slots[id % kSlotsPerPage];
}

// Takes the first top page with room, in it the lowest page not full, in that the lowest free
// slot, which together make the lowest free id; CreateBuiltins relies on this order. On failure
// *id is untouched and the style has gained neither reference nor use. A top page linked just
// before a failure stays in the chain, empty, for the next call.
HRESULT CStyleTable::Store(IMorStyle* style, LONG* id)
{
    if (!m_first) {
        m_first = new (std::nothrow) TopPage{};
        if (!m_first) return E_OUTOFMEMORY;
    }
    TopPage* top = m_first;
    LONG p = 0;
    int s = -1;
    for (;;) {
        // Example: full[0] all ones and full[1] equal to 1 give s = 32 + 1 = 33.
        for (int w = 0; w < 4 && s < 0; ++w)
            if (top->full[w] != 0xFFFFFFFFu) s = w * 32 + LowestClearBit(top->full[w]);
        if (s >= 0) break;
        if (!top->next) {
            top->next = new (std::nothrow) TopPage{};
            if (!top->next) return E_OUTOFMEMORY;
        }
        top = top->next;
        ++p;
    }
    // A reference into the top page, so a page made below is linked in by the assignment itself.
    SecondPage*& page = top->pages[s];
    int k = 0;
    if (!page) {
        page = new (std::nothrow) SecondPage{};
        if (!page) return E_OUTOFMEMORY;
    } else {
        // With used[0] full, used[1] must have a clear bit, or the page's full bit would have kept
        // it from being chosen.
        k = page->used[0] != 0xFFFFFFFFu ? LowestClearBit(page->used[0]) : 32 + LowestClearBit(page->used[1]);
    }
    page->slots[k] = style;
    page->used[k / 32] |= 1u << (k % 32);
    // Keeps the full bit in step with the used words; the search above trusts it.
    if (page->used[0] == 0xFFFFFFFFu && page->used[1] == 0xFFFFFFFFu) top->full[s / 32] |= 1u << (s % 32);
    if (style) {
        style->AddRef();
        // A sole holder thus has a use count of 1, which is what EditStyle tests before it edits
        // in place.
        style->AddUse();
    }
    *id = p * kIdsPerTop + s * kSlotsPerPage + k;
    return S_OK;
}

// Frees the position without releasing the style; the caller does that afterwards. The pages are
// not checked, so the id must already have been found through Slot.
void CStyleTable::ClearSlot(LONG id)
{
    TopPage* top = m_first;
    for (LONG p = id / kIdsPerTop; top && p > 0; --p) top = top->next;
    const int s = (id / kSlotsPerPage) % kPagesPerTop;
    const int k = id % kSlotsPerPage;
    SecondPage* page = top->pages[s];
    page->slots[k] = nullptr;
    page->used[k / 32] &= ~(1u << (k % 32));
    // The page has at least one free slot now, so the bit is cleared without looking at its old
    // value.
    top->full[s / 32] &= ~(1u << (s % 32));
}

// On success the caller owns one use through *id and, if it asked for the pointer, one reference
// too. The style is still blank: it has to be filled and then published with EditStyle.
STDMETHODIMP CStyleTable::CreateStyle(REFCLSID clsid, LONG* id, IMorStyle** styleOut)
{
    if (styleOut) *styleOut = nullptr;
    if (!id) return E_INVALIDARG;
    *id = -1;
    IMorStyle* style = nullptr;
    HRESULT hr =
        KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyle, reinterpret_cast<void**>(&style));
    if (FAILED(hr)) return hr;
    if (!style) return E_FAIL;
    // Done before Store, so that nobody can fetch a style from the table that does not know its
    // table yet.
    hr = style->SetStyleTable(this);
    if (FAILED(hr)) {
        style->Release();
        return hr;
    }
    LONG stored = -1;
    {
        const std::lock_guard<std::recursive_mutex> hold(m_lock);
        hr = Store(style, &stored);
    }
    if (FAILED(hr)) {
        // A failed Store took no reference, so just the one from creation is given back.
        style->Release();
        return hr;
    }
    // The creation reference is passed on to the caller; without a taker it is dropped, and the
    // slot's own reference keeps the style.
    if (styleOut)
        *styleOut = style;
    else
        style->Release();
    *id = stored;
    return S_OK;
}

// With begin TRUE the style is made private for editing, in place or as a copy; with FALSE it is
// published and perhaps folded into an equal one. Either way the caller's use follows *newId, and
// the old id must not be released again when the two differ.
STDMETHODIMP CStyleTable::EditStyle(LONG id, LONG* newId, IMorStyle** styleOut, BOOL begin)
{
    if (styleOut) *styleOut = nullptr;
    if (id == -1 || !newId) return E_INVALIDARG;
    *newId = -1;
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    Held<IMorStyle> style;
    // This reference keeps the object alive to the end of the method, even if ReleaseStyle below
    // empties its slot.
    HRESULT hr = GetStyle(id, style.out(), IID_IMorStyle);
    if (FAILED(hr)) return hr;
    if (begin) {
        if (style.p->GetUseCount() == 1) {
            hr = style.p->SetPrivate(TRUE);
            if (SUCCEEDED(hr)) {
                *newId = id;
                if (styleOut) {
                    style.p->AddRef();
                    *styleOut = style.p;
                }
            }
            return hr;
        }
        // Shared: the caller's use moves to a nameless private copy.
        LONG copy = -1;
        // Example: id 30 with three uses is copied to, say, 31 with one use, and 30 keeps two.
        hr = CopyStyle(nullptr, id, TRUE, &copy, styleOut);
        if (FAILED(hr)) return hr;
        // ReleaseUse is called directly, not through ReleaseStyle: the count was not 1, so other
        // uses remain and the slot stays filled.
        style.p->ReleaseUse();
        *newId = copy;
        return hr;
    }
    hr = style.p->SetPrivate(FALSE);
    // Any result but S_OK goes back as it is, with *newId still -1.
    if (hr != S_OK) return hr;
    *newId = id;
    if (style.p->IsMergeable()) {
        // The walk starts at id 0, so of several equal styles the one with the lowest id wins.
        tagMORSTYLEENUM state{};
        LONG other = -1;
        IMorStyle* found = nullptr;
        while (Next(&state, nullptr, nullptr, false, nullptr, &other, &found) == S_OK) {
            // Leaving the loop here keeps the reference Next added for found; styles passed over
            // give theirs back below.
            if (found != style.p && found->Compare(style.p) == S_OK) break;
            found->Release();
            found = nullptr;
        }
        if (found) {
            // The holder's use moves to the equal style; the edited one goes
            // when that was its last use.
            found->AddUse();
            // Comes after AddUse, because ending the edited style also releases styles it refers
            // to, which might otherwise take the last use of found. Example: a new fill equal to
            // built-in 3 returns 3, and its own id is free again.
            ReleaseStyle(id);
            *newId = other;
            if (styleOut)
                *styleOut = found;
            else
                found->Release();
            return S_OK;
        }
    }
    if (styleOut) {
        style.p->AddRef();
        *styleOut = style.p;
    }
    return S_OK;
}

// Makes a new style of the same class here and fills it from the original's description. The
// source may be another table; null means this one. The copy starts with one use, owned by the
// caller through *newId.
STDMETHODIMP CStyleTable::CopyStyle(IMorStyleTable* source, LONG id, BOOL dropName, LONG* newId, IMorStyle** styleOut)
{
    if (styleOut) *styleOut = nullptr;
    if (id == -1 || !newId) return E_INVALIDARG;
    *newId = -1;
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    IMorStyleTable* from = source ? source : this;
    tagMORSTYLEDESC* description = nullptr;
    CLSID clsid{};
    {
        Held<IMorStyle> original;
        HRESULT hr = from->GetStyle(id, original.out(), IID_IMorStyle);
        if (FAILED(hr)) return hr;
        hr = original.p->GetDescription(&description);
        if (FAILED(hr)) return hr;
        hr = original.p->GetClassID(&clsid);
        if (FAILED(hr)) return hr;
    }
    // The description stays valid: the source table still holds its style.
    IMorStyle* copy = nullptr;
    HRESULT hr =
        KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyle, reinterpret_cast<void**>(&copy));
    if (FAILED(hr)) return hr;
    if (!copy) return E_FAIL;
    hr = copy->SetStyleTable(this);
    LONG stored = -1;
    // The copy gets its id before its contents. The lock, held to the end, keeps other threads
    // from fetching it half filled.
    if (SUCCEEDED(hr)) hr = Store(copy, &stored);
    if (FAILED(hr)) {
        copy->Release();
        return hr;
    }
    hr = copy->InitFromDescription(description, source);
    if (SUCCEEDED(hr) && dropName) hr = copy->SetName(nullptr);
    if (FAILED(hr)) {
        // Creation reference first, then the use: ReleaseStyle clears the slot and drops the
        // table's reference.
        copy->Release();
        ReleaseStyle(stored);
        return hr;
    }
    if (styleOut)
        *styleOut = copy;
    else
        copy->Release();
    *newId = stored;
    return S_OK;
}

// Adds a use, not a COM reference; it is paired with one ReleaseStyle call.
STDMETHODIMP CStyleTable::AddRefStyle(LONG id)
{
    if (id == -1) return E_INVALIDARG;
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    IMorStyle** slot = Slot(id);
    if (!slot || !*slot) return E_INVALIDARG;
    (*slot)->AddUse();
    return S_OK;
}

// Gives back one use. At zero the id is free for the next Store, even if someone still holds a
// pointer to the old object.
STDMETHODIMP CStyleTable::ReleaseStyle(LONG id)
{
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_destroying) return S_FALSE;
    if (id == -1) return E_INVALIDARG;
    IMorStyle** slot = Slot(id);
    if (!slot || !*slot) return E_INVALIDARG;
    IMorStyle* style = *slot;
    if (style->ReleaseUse() == 0) {
        // The slot is free before the style goes: its end releases the
        // styles it refers to, which may come back here.
        ClearSlot(id);
        style->Release();
    }
    return S_OK;
}

// The caller gets a COM reference but no use: the object stays alive, yet its id can be emptied
// and handed out again unless a use is held as well.
STDMETHODIMP CStyleTable::GetStyle(LONG id, void** out, REFIID iid)
{
    if (!out || id == -1) return E_INVALIDARG;
    *out = nullptr;
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    IMorStyle** slot = Slot(id);
    if (!slot || !*slot) return E_INVALIDARG;
    return (*slot)->QueryInterface(iid, out);
}

STDMETHODIMP CStyleTable::CreateEnum(tagMORSTYLEENUM** state)
{
    // A zeroed state starts at id 0. The caller gives it back through FreeEnum, which also takes
    // null.
    if (!state) return E_INVALIDARG;
    *state = new (std::nothrow) tagMORSTYLEENUM{};
    return *state ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CStyleTable::FreeEnum(tagMORSTYLEENUM* state)
{
    delete state;
    return S_OK;
}

STDMETHODIMP CStyleTable::ResetEnum(tagMORSTYLEENUM* state)
{
    if (!state) return E_INVALIDARG;
    *state = tagMORSTYLEENUM{};
    return S_OK;
}

// Returns the next matching style from the saved position, S_FALSE at the end, or the error of a
// failed category query. Example: a hit at nSecond 1, slot 5 of the first top page yields id 69
// and leaves nSlot at 6.
HRESULT CStyleTable::Next(tagMORSTYLEENUM* state, const CLSID* clsid, const GUID* category, bool named,
                          const char** name, LONG* id, IMorStyle** styleOut)
{
    if (!state) return E_INVALIDARG;
    if (styleOut) *styleOut = nullptr;
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    TopPage* top = m_first;
    // The top page is looked up again by number at each call, as the state holds no pointer.
    for (DWORD p = 0; top && p < state->nTop; ++p) top = top->next;
    for (; top; top = top->next, ++state->nTop, state->nSecond = 0, state->nSlot = 0) {
        for (; state->nSecond < DWORD(kPagesPerTop); ++state->nSecond, state->nSlot = 0) {
            SecondPage* page = top->pages[state->nSecond];
            if (!page) continue;
            while (state->nSlot < DWORD(kSlotsPerPage)) {
                // Moved on before the tests, so a style that is skipped, fails or is returned is
                // not met again on the next call.
                const DWORD k = state->nSlot++;
                IMorStyle* style = page->slots[k];
                if (!style) continue;
                HRESULT failure = S_OK;
                if (!Passes(style, clsid, category, &failure)) {
                    if (FAILED(failure)) return failure;
                    continue;
                }
                const char* styleName = nullptr;
                // With named set, a style whose GetName gives anything but S_OK is passed over.
                if (named && style->GetName(&styleName) != S_OK) continue;
                // The text is not copied here; the pointer is the one GetName gave.
                if (name) *name = styleName;
                if (id) *id = LONG(state->nTop) * kIdsPerTop + LONG(state->nSecond) * kSlotsPerPage + LONG(k);
                if (styleOut) {
                    // The caller must release the style of each step before asking for the next
                    // one.
                    style->AddRef();
                    *styleOut = style;
                }
                return S_OK;
            }
        }
    }
    return S_FALSE;
}

STDMETHODIMP CStyleTable::NextStyle(tagMORSTYLEENUM* state, const CLSID* clsid, const GUID* category, LONG* id,
                                    IMorStyle** style)
{
    return Next(state, clsid, category, false, nullptr, id, style);
}

STDMETHODIMP CStyleTable::NextNamedStyle(tagMORSTYLEENUM* state, const CLSID* clsid, const GUID* category,
                                         const char** name, LONG* id, IMorStyle** style)
{
    return Next(state, clsid, category, true, name, id, style);
}

// Resolves the matching styles in id order and stops at the first failure; those already done stay
// resolved.
STDMETHODIMP CStyleTable::ResolveStyles(const CLSID* clsid, const GUID* category)
{
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    tagMORSTYLEENUM state{};
    IMorStyle* style = nullptr;
    HRESULT hr;
    while ((hr = Next(&state, clsid, category, false, nullptr, nullptr, &style)) == S_OK) {
        const HRESULT resolved = style->Resolve();
        style->Release();
        if (FAILED(resolved)) return resolved;
    }
    // S_FALSE is just the normal end of the walk and becomes S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// Answers 1 when b refers to a, directly or through other styles, 0 when not, or a failure code.
// As 0 is S_OK and 1 is S_FALSE, callers must compare the number; SUCCEEDED is true for both. The
// search goes depth first and remembers no visited styles, so references must not form a loop.
STDMETHODIMP CStyleTable::IsStyleUsedBy(LONG a, LONG b)
{
    if (a == -1 || b == -1) return E_INVALIDARG;
    if (a == b) return 1;
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    Held<IMorStyle> style;
    const HRESULT hr = GetStyle(b, style.out(), IID_IMorStyle);
    if (FAILED(hr)) return hr;
    const UINT n = style.p->GetRefCount();
    for (UINT i = 0; i < n; ++i) {
        LONG id = -1;
        style.p->GetRef(i, &id);
        // The result of GetRef is not looked at; an id left at -1 means no reference.
        if (id == -1) continue;
        if (id == a) return 1;
        const HRESULT below = IsStyleUsedBy(a, id);
        // Both a hit and a failure further down end the search at once.
        if (below != 0) return below;
    }
    return 0;
}

LONG CStyleTable::CreateFromRecord(REFCLSID clsid, const void* record)
{
    LONG id = -1;
    IMorStyle* style = nullptr;
    if (FAILED(CreateStyle(clsid, &id, &style))) return -1;
    const HRESULT hr = style->Apply(static_cast<const tagMORTRANSPORTHEADER*>(record));
    style->Release();
    if (FAILED(hr)) {
        // Gives back the use from CreateStyle, which frees the id again.
        ReleaseStyle(id);
        return -1;
    }
    LONG published = -1;
    return SUCCEEDED(EditStyle(id, &published, nullptr, FALSE)) ? published : -1;
}

// The order of the calls fixes the ids: 0 and 1 the pen with pattern 0 and the null fill, then pen
// and fill in black (2, 3), white (4, 5) and grey (6, 7), font 8, paragraph 9, arrows 10 to 23,
// red pen 24. Other code may name them by number, so new ones cannot be put in between.
bool CStyleTable::CreateBuiltins()
{
    alignas(8) BYTE record[kBuiltinRecordSize];
    LONG expected = 0;
    // A record equal to an earlier built-in would be folded into it and return the earlier id; the
    // comparison catches that as well as a plain failure (-1).
    auto make = [&](REFCLSID clsid) { return CreateFromRecord(clsid, record) == expected++; };
    auto pen = [&](DWORD pattern, COLORREF colour) {
        PackPen(record, sizeof record, pattern, pattern, 0, colour, PENJOIN_BEVEL, PENCAP_FLAT, 2, 0, 0.0f, 1.0f, -1,
                -1, 0);
        return make(CLSID_CPenStyle);
    };
    auto solid = [&](COLORREF colour) {
        PackSolidFill(record, sizeof record, colour, STYLEREC_FILL, FALSE);
        return make(CLSID_CFillStyle);
    };
    if (!pen(0, RGB(0, 0, 0))) return false;
    PackNullFill(record, sizeof record, STYLEREC_FILL, FALSE);
    if (!make(CLSID_CFillStyle)) return false;
    // The || runs left to right, so the pen takes the even id and the fill the odd one.
    if (!pen(kSolidPatternWord, RGB(0, 0, 0)) || !solid(RGB(0, 0, 0))) return false;
    if (!pen(kSolidPatternWord, RGB(255, 255, 255)) || !solid(RGB(255, 255, 255))) return false;
    if (!pen(kSolidPatternWord, RGB(128, 128, 128)) || !solid(RGB(128, 128, 128))) return false;
    // The font and the paragraph style of new texts: 24-unit Arial filled
    // with the black fill (3), centred paragraphs spaced 1.2 in that font.
    PackFont(record, sizeof record, "Arial", 0, 24.0f, KmfGetUserDefaultCharSet(), 3, -1, -1);
    if (!make(CLSID_CFontStyle)) return false;
    PackParagraph(record, sizeof record, 3, 1.2f, 8, -1);
    if (!make(CLSID_CParagraphStyle)) return false;
    int heads = -1;
    float width = 0;
    // heads goes in as -1 and comes back as the number of arrow heads. The index is taken by
    // reference too, hence the copy of i in the loop.
    CreateDefaultArrows(heads, &width);
    for (int i = 0; i < heads; ++i) {
        int which = i;
        tagFMEGAPPLINE* outline = CreateDefaultArrows(which, &width);
        // The call with a null buffer just measures; the second one writes and must come to the
        // same size.
        const UINT size = outline ? PackArrow(nullptr, 0, width, outline) : 0;
        std::vector<DWORD> arrow((size + 3) / 4);
        const bool packed = size && PackArrow(arrow.data(), size, width, outline) == size;
        // Freed before the check, so that a failed pack does not leak the outline.
        Delete(outline);
        if (!packed || CreateFromRecord(CLSID_CArrowStyle, arrow.data()) != expected++) return false;
    }
    // Ten styles come before the arrows, so 24 here means exactly 14 arrow heads were made.
    return expected == 24 && pen(kSolidPatternWord, RGB(255, 0, 0));
}

} // namespace

// Returns null when memory is short or a built-in style fails. The table comes back without a
// reference of its own, so the caller has to take the first one.
IUnknown* NewStyleTable()
{
    auto* table = new (std::nothrow) CStyleTable;
    if (table && !table->Built()) {
        delete table;
        return nullptr;
    }
    return static_cast<IMorStyleTable*>(table);
}

} // namespace kmf
