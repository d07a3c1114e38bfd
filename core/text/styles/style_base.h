// CStyleBase: what every style class shares (IMorStyle): the use count, the
// owning table, name and reference slots, the private state, comparison,
// resolution, making from a description, and the reading and writing of the
// common parts of style records. The classes hold their data and override the
// operations their kind needs; CStyleClass gives each its IUnknown over its
// interfaces and its class id.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/styles.h"
#include "win/com_object.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace kmf {

// Data blocks that other threads read: the views' drawing threads read a
// style's block while the document's thread edits the style, so an edit
// never writes a block it has handed out but publishes a new one. A reader
// keeps no reference to what it read, so the blocks an edit replaces stay
// until the style goes.
class CPublishedBlocks {
public:
    CPublishedBlocks() = default;
    CPublishedBlocks(const CPublishedBlocks&) = delete;
    CPublishedBlocks& operator=(const CPublishedBlocks&) = delete;
    ~CPublishedBlocks()
    {
        for (const auto& [block, release] : m_replaced) release(block);
    }

    // The block in slot as a reader on another thread sees it.
    static void* Read(void* const* slot) { return __atomic_load_n(slot, __ATOMIC_ACQUIRE); }
    // Puts a whole block into slot; release frees the one it replaces, once
    // the style goes.
    void Publish(void** slot, void* block, void (*release)(void*))
    {
        if (void* old = __atomic_exchange_n(slot, block, __ATOMIC_ACQ_REL)) m_replaced.emplace_back(old, release);
    }

private:
    std::vector<std::pair<void*, void (*)(void*)>> m_replaced;
};

// Holds an interface for a scope: released when the scope ends.
template <class I>
struct Held {
    I* p = nullptr;
    ~Held()
    {
        if (p) p->Release();
    }
    void** out() { return reinterpret_cast<void**>(&p); }
};

class CStyleBase : public IMorStyle {
public:
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP_(LONG) AddUse() override;
    STDMETHODIMP_(LONG) ReleaseUse() override;
    STDMETHODIMP_(LONG) GetUseCount() override;
    STDMETHODIMP SetStyleTable(IMorStyleTable* table) override;
    STDMETHODIMP GetStyleTable(IMorStyleTable** table) override;
    STDMETHODIMP SetPrivate(BOOL on) override;
    STDMETHODIMP_(BOOL) IsPrivate() override;
    STDMETHODIMP GetDescription(tagMORSTYLEDESC** description) override;
    STDMETHODIMP InitFromDescription(const tagMORSTYLEDESC* description, IMorStyleTable* source) override;
    STDMETHODIMP Compare(IMorStyle* other) override;
    STDMETHODIMP GetName(const char** name) override;
    STDMETHODIMP SetName(const char* name) override;
    STDMETHODIMP GetCategory(GUID* category) override;
    STDMETHODIMP_(UINT) GetRefCount() override;
    STDMETHODIMP SetRefCount(UINT count) override;
    STDMETHODIMP SetRef(UINT index, LONG id) override;
    STDMETHODIMP GetRef(UINT index, LONG* id) override;
    STDMETHODIMP Resolve() override;
    STDMETHODIMP_(BOOL) NeedsResolve() override;
    STDMETHODIMP Reserved(void* argument) override;
    STDMETHODIMP_(BOOL) IsMergeable() override;
    STDMETHODIMP Apply(const tagMORTRANSPORTHEADER* record) override;
    STDMETHODIMP GetPackSize(DWORD kind, UINT* size) override;
    STDMETHODIMP Pack(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) override;
    STDMETHODIMP GetData(void** data) override;

    // The table is going while the style lives on (an outside holder keeps
    // it): the style no longer calls it.
    void DetachTable() { m_table = nullptr; }

protected:
    CStyleBase() = default;
    CStyleBase(const CStyleBase&) = delete;
    CStyleBase& operator=(const CStyleBase&) = delete;
    virtual ~CStyleBase();

    // The class's id, which GetClassID gives.
    virtual const CLSID& ClassId() const = 0;
    // InitFromDescription's part of a class, after the name and the
    // references: the description's data block (never null), whose palette
    // colours come from the table source.
    virtual HRESULT TakeData(const void* data, IMorStyleTable* source) = 0;
    // Whether a style made from a description is resolved at once.
    virtual bool ResolvesWhenMade() const { return false; }

    // GetCategory of a class: the checks, then the category.
    HRESULT WriteCategory(GUID* out, const GUID& category) const;

    // Everything a record of the class's own kind must pass before the style
    // changes: its layout within its size word, its ids stored in the table
    // and not leading back to this style, its palette ids known to the
    // table's document. E_INVALIDARG (E_UNEXPECTED without a table for a
    // record with references) otherwise.
    HRESULT CheckOwnRecord(const tagMORTRANSPORTHEADER* record);
    // The record's (id, slot) pairs into the slots, then trailing empty slots
    // dropped; S_FALSE when done.
    HRESULT ApplyReferences(const tagMORTRANSPORTHEADER* record);
    // The record's name, when it has one.
    HRESULT ApplyName(const tagMORTRANSPORTHEADER* record);

    // Reference slots that hold an id, and what a pack adds for references
    // and name behind the body.
    UINT FilledSlots() const;
    UINT PackTail() const;
    // The common part of a pack into a zeroed record: header (size
    // bodySize + 8 per filled slot), the filled slots in ascending order and
    // the name behind them.
    void WritePackHeader(tagMORTRANSPORTHEADER* record, DWORD kind, DWORD version, UINT bodySize) const;
    // The record size for Pack's buffer check: E_INVALIDARG for a null
    // record or a buffer below it.
    HRESULT CheckPackBuffer(tagMORTRANSPORTHEADER* record, UINT bufferSize, DWORD kind);
    // Whether a pack kind asks for this style's own record (0: the default).
    static bool OwnKind(DWORD kind, DWORD own) { return kind == 0 || kind == own; }
    // GetPackSize and Pack of a style whose record is the header, one fixed
    // body of bodyBytes (recordSize in all, without the tail) and the tail.
    HRESULT FixedPackSize(DWORD kind, DWORD own, const void* body, UINT recordSize, UINT* size) const;
    HRESULT PackFixed(tagMORTRANSPORTHEADER* record, UINT bufferSize, DWORD kind, DWORD own, UINT recordSize,
                      const void* body, size_t bodyBytes);

    // Palette colours of a body: known to this table's document, or (for a
    // body copied from a style of another table) renumbered from that
    // table's palette ids to this one's. E_INVALIDARG for a palette that the
    // document does not have.
    HRESULT CheckPalettes(DWORD kind, const void* body) const;
    HRESULT AdoptPalettes(DWORD kind, void* body, IMorStyleTable* source) const;
    CKWPalette* FindPalette(DWORD id) const;

    // One more use of every id a record names, for as long as the style
    // takes the record: a style that drops its references before it takes
    // the record's must not lose a style that the record names again.
    class CRecordIdHold {
    public:
        CRecordIdHold(IMorStyleTable* table, const tagMORTRANSPORTHEADER* record);
        ~CRecordIdHold();
        CRecordIdHold(const CRecordIdHold&) = delete;
        CRecordIdHold& operator=(const CRecordIdHold&) = delete;

    private:
        IMorStyleTable* m_table;
        const tagMORTRANSPORTHEADER* m_record;
    };

    // The record body of another style (its description's data), null when
    // it has none.
    static const void* DataOf(IMorStyle* other);

    // The data block (m_desc.lpData) for readers on other threads, and a new
    // whole one in its place (release: how the class frees its blocks).
    void* PublishedData() const { return CPublishedBlocks::Read(&m_desc.lpData); }
    void PublishData(void* block, void (*release)(void*)) { m_blocks.Publish(&m_desc.lpData, block, release); }

    // A class whose block is one T: the block as readers see it, and an edit
    // made on a copy of it (or on a new T), published in its place when it
    // differs. The class deletes the last block when it goes.
    template <class T>
    const T* Published() const
    {
        return static_cast<const T*>(PublishedData());
    }
    template <class T, class F>
    HRESULT EditPublished(F change)
    {
        const T* now = Published<T>();
        T* block = now ? new (std::nothrow) T(*now) : new (std::nothrow) T{};
        if (!block) return E_OUTOFMEMORY;
        change(*block);
        if (now && std::memcmp(now, block, sizeof(T)) == 0) {
            delete block;
            return S_OK;
        }
        PublishData(block, [](void* p) { delete static_cast<T*>(p); });
        return S_OK;
    }

    IMorStyleTable* m_table = nullptr;
    CPublishedBlocks m_blocks;
    tagMORSTYLEDESC m_desc{};
    DWORD m_flags = STYLEFLAG_RESOLVE | STYLEFLAG_PRIVATE;

private:
    // Whether style id leads to this style through the references (a slot
    // that holds it would close a cycle).
    bool Reaches(LONG id, int depth);
    // The description's references into the slots (copied from source's
    // table into this one when they differ).
    HRESULT InitReferences(const tagMORSTYLEDESC* description, IMorStyleTable* source);
    HRESULT CheckKnownIds(const tagMORTRANSPORTHEADER* record);

    LONG m_cUse = 0;
};

// A style class: its IUnknown answers IMorStyle, then the entries Extra
// (KvIids of the class's further interfaces).
template <class Derived, class... Extra>
using CStyleClass = KvComObject<Derived, KvIids<CStyleBase, IID_IMorStyle>, Extra...>;

} // namespace kmf
