/*
 * Models the UI manager as rows of items, one row per added group, addressed by row and item
 * number. Tests put values or blocks of records in directly, while the code under test goes
 * through the interface methods; both work on the same items. Executed commands are also noted in
 * a list for the test to inspect. Handlers, invoking and removing groups answer E_NOTIMPL.
 */
#include "fake_ui_manager.h"

#include <cstring>
#include <new>

#include "kmf/guids.h"

KmfItemUIManager* KmfItemUIManager::last = nullptr;

IUnknown* KmfItemUIManager::Make()
{
    return static_cast<IMorUIManager*>(new (std::nothrow) KmfItemUIManager);
}

KmfItemUIManager::KmfItemUIManager()
{
    last = this;
}

KmfItemUIManager::~KmfItemUIManager()
{
    if (last == this) last = nullptr;
}

// The one range check for all item access; null for any row or item outside the table, including
// row -1.
KmfItemUIManager::Item* KmfItemUIManager::At(int row, int item)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || item < 0 || item >= m_rows[row].count) return nullptr;
    return &m_rows[row].items[item];
}

const KmfItemUIManager::Item* KmfItemUIManager::At(int row, int item) const
{
    return const_cast<KmfItemUIManager*>(this)->At(row, item);
}

// The given flag lets QueryItem tell a stored 0 from a value that was never set. An unknown item
// is ignored.
void KmfItemUIManager::Put(int row, int item, LONG value)
{
    if (Item* i = At(row, item)) {
        i->value = value;
        i->given = true;
    }
}

// Stores the bit pattern, not a converted number: 1.0f is kept as 0x3F800000, and FloatValue turns
// it back.
void KmfItemUIManager::PutFloat(int row, int item, float value)
{
    LONG bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Put(row, item, bits);
}

// Must run before PutBlock or ExecuteItem delivers records, since an item not marked as a block is
// not treated as one. countItem is an item of the same row.
void KmfItemUIManager::MakeBlockItem(int row, int item, size_t entrySize, int countItem)
{
    if (Item* i = At(row, item)) {
        i->block = true;
        i->entrySize = entrySize;
        i->countItem = countItem;
    }
}

void KmfItemUIManager::PutBlock(int row, int item, const void* records, int count)
{
    Item* i = At(row, item);
    if (!i || !i->block) return;
    i->records.clear();
    if (records && count > 0) {
        const auto* bytes = static_cast<const unsigned char*>(records);
        // Copies the bytes, so the caller's records may go away afterwards. Three records of 8
        // bytes make 24 bytes.
        i->records.assign(bytes, bytes + i->entrySize * static_cast<size_t>(count));
    }
    // The count goes to its own item, even when the buffer was left empty.
    Put(row, i->countItem, count);
}

LONG KmfItemUIManager::Value(int row, int item) const
{
    const Item* i = At(row, item);
    // A missing item reads as 0, just like a stored 0.
    return i ? i->value : 0;
}

float KmfItemUIManager::FloatValue(int row, int item) const
{
    const LONG bits = Value(row, item);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const std::vector<unsigned char>& KmfItemUIManager::Block(int row, int item) const
{
    // Static because a reference is returned and must outlive the call.
    static const std::vector<unsigned char> kNone;
    const Item* i = At(row, item);
    return i ? i->records : kNone;
}

STDMETHODIMP KmfItemUIManager::Init(IUnknown*, IUnknown*, IUnknown*)
{
    return S_OK;
}

STDMETHODIMP KmfItemUIManager::AddGroup(REFGUID group, int count, DWORD*, int, int* outRow)
{
    // A count of 0 is accepted and makes a row without items. The first group gets row 0.
    if (count < 0) return E_INVALIDARG;
    m_rows.push_back(Row{group, count, std::vector<Item>(static_cast<size_t>(count))});
    if (outRow) *outRow = static_cast<int>(m_rows.size()) - 1;
    return S_OK;
}

STDMETHODIMP KmfItemUIManager::RemoveGroup(int)
{
    return E_NOTIMPL;
}

// A group that is not found leaves -1 in outRow, the row the item methods answer with E_FAIL. If a
// GUID was added twice, the first row wins.
STDMETHODIMP KmfItemUIManager::FindGroup(REFGUID group, int* outRow)
{
    if (!outRow) return E_INVALIDARG;
    *outRow = -1;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (std::memcmp(&m_rows[row].group, &group, sizeof(GUID)) == 0) {
            *outRow = static_cast<int>(row);
            return S_OK;
        }
    }
    return E_FAIL;
}

STDMETHODIMP KmfItemUIManager::GetGroupInfo(int, DWORD**)
{
    return E_NOTIMPL;
}

STDMETHODIMP KmfItemUIManager::SetItemHandler(int, int, IUnknown*)
{
    return E_NOTIMPL;
}

STDMETHODIMP KmfItemUIManager::InvokeItem(int, int)
{
    return E_NOTIMPL;
}

STDMETHODIMP KmfItemUIManager::SetItemState(int row, int item, DWORD state, int)
{
    if (row == -1) return E_FAIL;
    Item* i = At(row, item);
    if (!i) return E_INVALIDARG;
    // S_FALSE tells the caller that nothing changed; the bit methods below do the same.
    if (i->state == state) return S_FALSE;
    i->state = state;
    return S_OK;
}

STDMETHODIMP KmfItemUIManager::SetItemStateBits(int row, int item, DWORD bits, int)
{
    if (row == -1) return E_FAIL;
    Item* i = At(row, item);
    if (!i) return E_INVALIDARG;
    // Unchanged only if all the bits were set already: adding 6 to state 2 gives 6 and S_OK,
    // repeating it gives S_FALSE.
    if ((i->state & bits) == bits) return S_FALSE;
    i->state |= bits;
    return S_OK;
}

STDMETHODIMP KmfItemUIManager::ClearItemStateBits(int row, int item, DWORD bits, int)
{
    if (row == -1) return E_FAIL;
    Item* i = At(row, item);
    if (!i) return E_INVALIDARG;
    // Unchanged only if none of the bits was set: clearing 6 from state 2 gives 0 and S_OK.
    if (!(i->state & bits)) return S_FALSE;
    i->state &= ~bits;
    return S_OK;
}

STDMETHODIMP KmfItemUIManager::GetItemState(int row, int item, DWORD* outState)
{
    if (row == -1) return E_FAIL;
    const Item* i = At(row, item);
    if (!i || !outState) return E_INVALIDARG;
    *outState = i->state;
    return S_OK;
}

STDMETHODIMP KmfItemUIManager::ExecuteItem(int row, int item, LONG_PTR argument, int notify)
{
    if (row == -1) return E_FAIL;
    Item* i = At(row, item);
    if (!i) return E_FAIL;
    // Noted before the value is stored, and only for items that exist.
    executed.push_back(Executed{row, item, argument, notify});
    if (i->block) {
        // For a block the argument is the address of the records, and their number is read from
        // the count item. The caller therefore has to execute the count item first.
        PutBlock(row, item, reinterpret_cast<const void*>(argument), Value(row, i->countItem));
    } else {
        // Only the low 32 bits of the argument are kept where LONG_PTR is wider.
        i->value = static_cast<LONG>(argument);
        i->given = true;
    }
    return S_OK;
}

STDMETHODIMP KmfItemUIManager::QueryItem(int row, int item, LONG_PTR argument)
{
    if (row == -1) return E_FAIL;
    Item* i = At(row, item);
    // A plain item that was never given a value fails, while a block item answers even when empty.
    if (!i || !argument || (!i->block && !i->given)) return E_FAIL;
    if (i->block) {
        // The caller receives a pointer to the item's own buffer, or null when it is empty. The
        // next PutBlock on the item makes that pointer stale.
        const void* records = i->records.empty() ? nullptr : i->records.data();
        std::memcpy(reinterpret_cast<void*>(argument), &records, sizeof records);
    } else {
        std::memcpy(reinterpret_cast<void*>(argument), &i->value, sizeof i->value);
    }
    return S_OK;
}

STDMETHODIMP KmfItemUIManager::UpdateGroup(int)
{
    return S_OK;
}
