// The main frame's handler of its command group in the core's UI manager:
// the core and the tools write the status panes and drive the progress
// display through its seven items.
#pragma once

#include "kmf/interfaces/ui_manager.h"
#include "win/kernel.h"

class CMainFrame;

// The cancel code a progress step reports.
inline constexpr HRESULT kProgressCancelled = 0x20000100;
inline constexpr int kFrameGroupItems = 7;

class CFrameUICallback final : public IMorUIItemHandler {
public:
    explicit CFrameUICallback(CMainFrame* frame) : m_pFrame(frame) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    // The object lives inside its frame: the count never deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }
    // Item 4: state bit 8 shows the progress display, its absence hides it.
    STDMETHODIMP OnItemState(int row, int item, DWORD value) override;
    // Items 1-3 pane texts, 4 progress step, 5 progress text, 6 cancel event.
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override;
    // Items 1-3: *reinterpret_cast<const char**>(argument) gets the pane's
    // text, a copy that the next read replaces.
    STDMETHODIMP OnItemQuery(int row, int item, LONG_PTR argument) override;

    int RefCount() const { return m_cRef; }
    HANDLE CancelEvent() const { return m_hCancel; }

private:
    int m_cRef = 0;
    HANDLE m_hCancel = nullptr;
    CMainFrame* m_pFrame;
};
