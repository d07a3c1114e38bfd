// CItemHandlerBase: the root of the tools' UI item handlers. A handler lives
// inside its owner, so its count only follows the UI manager's references
// and never deletes it; a derived handler answers the three item calls.
#pragma once

#include "kmf/interfaces/ui_manager.h"

class CItemHandlerBase : public IMorUIItemHandler {
public:
    CItemHandlerBase();
    virtual ~CItemHandlerBase();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP OnItemState(int group, int item, DWORD state) final;
    STDMETHODIMP OnItemExecute(int group, int item, LONG_PTR data) final;
    STDMETHODIMP OnItemQuery(int group, int item, LONG_PTR value) final;

    virtual HRESULT OnItemChanged(int group, int item, DWORD state) = 0;
    virtual HRESULT Execute(int group, int item, LONG_PTR data) = 0;
    virtual HRESULT GetValue(int group, int item, LONG_PTR value) = 0;

protected:
    LONG m_cRef;

private:
    CItemHandlerBase(const CItemHandlerBase&) = delete;
    CItemHandlerBase& operator=(const CItemHandlerBase&) = delete;
};
