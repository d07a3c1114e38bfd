// IMorUIManager: the table of command groups and item states through which
// the core, the tools and the application talk about commands. Slot order is
// fixed; row -1 always gives E_FAIL.
#pragma once

#include "win/unknwn.h"

// An item's handler, given to SetItemHandler as its IUnknown (the manager
// takes it as this interface without asking). ExecuteItem and QueryItem end
// in its OnItemExecute and OnItemQuery; a state change, and an execution
// that answers 0 with notification on, in OnItemState.
struct IMorUIItemHandler : IUnknown {
    STDMETHOD(OnItemState)(int row, int item, DWORD value) PURE;
    STDMETHOD(OnItemExecute)(int row, int item, LONG_PTR argument) PURE;
    STDMETHOD(OnItemQuery)(int row, int item, LONG_PTR argument) PURE;
};

struct IMorUIManager : IUnknown {
    STDMETHOD(Init)(IUnknown* document, IUnknown* view, IUnknown* host) PURE;
    STDMETHOD(AddGroup)(REFGUID group, int count, DWORD* states, int clear, int* outRow) PURE;
    STDMETHOD(RemoveGroup)(int row) PURE;
    STDMETHOD(FindGroup)(REFGUID group, int* outRow) PURE;
    STDMETHOD(GetGroupInfo)(int row, DWORD** outStates) PURE;
    STDMETHOD(SetItemHandler)(int row, int item, IUnknown* handler) PURE;
    STDMETHOD(InvokeItem)(int row, int item) PURE;
    STDMETHOD(SetItemState)(int row, int item, DWORD state, int notify) PURE;
    STDMETHOD(SetItemStateBits)(int row, int item, DWORD bits, int notify) PURE;
    STDMETHOD(ClearItemStateBits)(int row, int item, DWORD bits, int notify) PURE;
    STDMETHOD(GetItemState)(int row, int item, DWORD* outState) PURE;
    // Runs the item's handler on the main thread; 1 elsewhere.
    STDMETHOD(ExecuteItem)(int row, int item, LONG_PTR argument, int notify) PURE;
    STDMETHOD(QueryItem)(int row, int item, LONG_PTR argument) PURE;
    STDMETHOD(UpdateGroup)(int row) PURE;
};
