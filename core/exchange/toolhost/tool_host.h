// CToolHost: the tool host of a document. It keeps the ordered list of the
// document's tools and turns input, view changes, notifications and UI
// commands into tool events for them. Built into the document object as an
// aggregated part, or made alone by CLSID.
#pragma once

#include "kmf/guids.h"
#include "kmf/exchange/toolhost_install.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/runtime/ds_list.h"
#include "win/com_parts.h"

// Its own IUnknown (Inner()) decides its lifetime and answers IMorToolHost.
class CToolHost final : public KvAggregatable<CToolHost, KvIids<IMorToolHost, IID_IMorToolHost>> {
public:
    CToolHost();

    // Both lists were made.
    bool Complete() const { return m_tools && m_deferred; }

    // Not counted. Until an owner is set the host counts its own references.
    void SetOwner(IUnknown* document) { SetOuter(document); }
    // The document closes: every tool leaves every view, is told it is
    // removed and is released.
    void ReleaseTools();

    STDMETHODIMP SendEvent(IUnknown* sender, int event, void* data) override;
    STDMETHODIMP InitTools() override;
    STDMETHODIMP BroadcastEvent(IUnknown* sender, int event, void* data) override;
    STDMETHODIMP StartTool(IMorTool* tool, const GUID* guid, void* data, void* reference, BOOL after,
                           void** node) override;
    STDMETHODIMP FindTool(IMorTool* tool, void** node) override;
    STDMETHODIMP RemoveToolByKey(IMorTool* tool) override;
    STDMETHODIMP RemoveTool(void* node) override;
    STDMETHODIMP GetCurrentValue(void** node) override;
    STDMETHODIMP SetCapture(IMorView* view) override;
    STDMETHODIMP ReleaseCapture(IMorView* view) override;
    STDMETHODIMP SetTimer(IMorView* view, UINT milliseconds, UINT* id) override;
    STDMETHODIMP KillTimer(IMorView* view, UINT id) override;
    STDMETHODIMP GetKeyState(DWORD* bits) override;
    STDMETHODIMP UpdateToolMarks(IMorView* view, IMorTool* tool) override;
    STDMETHODIMP DrawToolMarks(IMorView* view, IMorTool* tool) override;
    STDMETHODIMP LockCounter(BOOL add) override;

private:
    ~CToolHost() override;

    HRESULT StartListed(IMorTool* tool, const GUID* guid, void* data);
    void SendDetachEvents(IMorTool* tool);
    void PurgeDeferred();
    HRESULT PreDispatch(int event, void* data);
    HRESULT PostDispatch(int event, void* data, HRESULT result);
    HRESULT CommandToSelection(const void* record);
    HRESULT Marks(IMorView* view, IMorTool* tool, bool update);
    HRESULT MarksInView(IMorView* view, IMorTool* tool, bool update);

    dsDList* m_tools;
    dsDList* m_deferred;
    IMorView* m_attached;
    LONG m_stopCount;
    IMorView* m_capture;
    LONG m_captureCount;
    UINT m_nextTimer;
    DWORD m_buttons;
    DWORD m_flags;
    LONG m_depth;
    void* m_insertion;
    LONG m_lockCounter;
    // Event 12 through SendEvent: the view whose context the host lent.
    IMorView* m_marksView;
};

namespace kmf {

// Seams to the keyboard tracker and the shortcut table.
DWORD KeyboardModifierBits();
// The shortcut of a character, and of a key code, with the modifiers.
HRESULT shortcutFindChar(DWORD character, DWORD modifiers, IUnknown* document, IMorView* view);
HRESULT shortcutFindKey(DWORD key, DWORD modifiers, IUnknown* document, IMorView* view);

} // namespace kmf
