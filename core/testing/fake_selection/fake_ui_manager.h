// A UI manager whose items hold their values as a property bar's controls
// would: ExecuteItem stores the value an object publishes, QueryItem hands
// back what the bar holds, and the state words keep their bits. Every
// ExecuteItem is logged. A block item (a list of records whose length is the
// value of another item, such as a blend's colour list) keeps a copy of the
// records it is given and hands out a pointer to that copy.
#pragma once

#include <map>
#include <vector>

#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "win/com_object.h"

class KmfItemUIManager final : public KvComObject<KmfItemUIManager, KvIids<IMorUIManager, IID_IMorUIManager>> {
public:
    // The class-table constructor (reference count 0); last as for the
    // selection fake.
    static IUnknown* Make();
    // Installs Make under CLSID_CUIManager once per process.
    static bool Install();
    static KmfItemUIManager* last;

    struct Executed {
        int row, item;
        LONG_PTR value;
        int notify;
    };
    std::vector<Executed> executed;

    // What the user typed into an item: the value QueryItem answers.
    void Put(int row, int item, LONG value);
    void PutFloat(int row, int item, float value);
    // A block item of records of entrySize bytes, counted by countItem.
    void MakeBlockItem(int row, int item, size_t entrySize, int countItem);
    void PutBlock(int row, int item, const void* records, int count);
    LONG Value(int row, int item) const;
    float FloatValue(int row, int item) const;
    const std::vector<unsigned char>& Block(int row, int item) const;

    STDMETHODIMP Init(IUnknown* document, IUnknown* view, IUnknown* host) override;
    STDMETHODIMP AddGroup(REFGUID group, int count, DWORD* states, int clear, int* outRow) override;
    STDMETHODIMP RemoveGroup(int row) override;
    STDMETHODIMP FindGroup(REFGUID group, int* outRow) override;
    STDMETHODIMP GetGroupInfo(int row, DWORD** outStates) override;
    STDMETHODIMP SetItemHandler(int row, int item, IUnknown* handler) override;
    STDMETHODIMP InvokeItem(int row, int item) override;
    STDMETHODIMP SetItemState(int row, int item, DWORD state, int notify) override;
    STDMETHODIMP SetItemStateBits(int row, int item, DWORD bits, int notify) override;
    STDMETHODIMP ClearItemStateBits(int row, int item, DWORD bits, int notify) override;
    STDMETHODIMP GetItemState(int row, int item, DWORD* outState) override;
    // Stores the value; a block item copies the records it points to.
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR argument, int notify) override;
    // Writes a 32-bit value to the LONG the argument points to, or a block
    // item's pointer to the pointer it points to. An item nothing has given
    // a value answers E_FAIL, as an item without a handler does.
    STDMETHODIMP QueryItem(int row, int item, LONG_PTR argument) override;
    STDMETHODIMP UpdateGroup(int row) override;

private:
    struct Item {
        DWORD state = 0;
        LONG value = 0;
        bool given = false;
        bool block = false;
        size_t entrySize = 0;
        int countItem = -1;
        std::vector<unsigned char> records;
    };
    struct Row {
        GUID group;
        int count;
        std::vector<Item> items;
    };

    KmfItemUIManager();
    ~KmfItemUIManager() override;
    Item* At(int row, int item);
    const Item* At(int row, int item) const;

    std::vector<Row> m_rows;
};
