// CUIManager: the table of command groups of a view, a document or the
// library.
#pragma once

#include "kmf/guids.h"
#include "kmf/exchange/toolhost_install.h"
#include "kmf/interfaces/ui_manager.h"
#include "win/com_object.h"

// Keeps command groups in a fixed table where a row and an item index together name one command.
// AddGroup fills a free row, and the state methods change its items and tell their handlers.
// InvokeItem takes the other path and sends the command to the tool host given to Init, so Init
// has to come first for it to have an effect.
struct IMorToolHost;
struct IMorView;

class CUIManager final : public KvComObject<CUIManager, KvIids<IMorUIManager, IID_IMorUIManager>> {
public:
    // AddGroup fails with E_FAIL once this many groups are present.
    static constexpr int kRows = 32;

    CUIManager() = default;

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
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR argument, int notify) override;
    STDMETHODIMP QueryItem(int row, int item, LONG_PTR argument) override;
    STDMETHODIMP UpdateGroup(int row) override;

private:
    struct Row {
        GUID group{};
        int count = 0;
        // True if AddGroup made the states array, which RemoveGroup then deletes.
        bool owned = false;
        DWORD* states = nullptr; // null: the row is free
        // One slot per item, each holding a reference or null.
        IUnknown** handlers = nullptr;
    };

    ~CUIManager() override;
    Row* Used(int row);
    DWORD* State(int row, int item);
    IMorUIItemHandler* Handler(int row, int item);
    HRESULT Notify(int row, int item, DWORD value, int notify);

    IUnknown* m_document = nullptr;
    // Not counted; null if Init got no view or the query failed.
    IMorView* m_view = nullptr;
    IMorToolHost* m_host = nullptr;
    Row m_rows[kRows];
};
