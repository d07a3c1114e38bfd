// XMorDocumentViews: the views manager part of the document object. It
// makes views on windows through the model's paint server, walks them, and
// sends one command, state change, redraw or notification to all of them.
// The pause and hands-off commands nest: only the outermost pair reaches the
// views. QueryInterface, AddRef and Release forward to the owner.
#pragma once

#include "kmf/interfaces/document.h"
#include "win/com_parts.h"

class CDocUnknown;
class CPaintServer;

// The draw state of a new document's views: page frame, guidelines, master
// page and the renderer's bits 0x1 and 0x20000.
inline constexpr DWORD kDefaultDrawState = 0x30811;

class XMorDocumentViews final : public KvForwardingPart<XMorDocumentViews, IMorDocumentViews> {
public:
    XMorDocumentViews();
    ~XMorDocumentViews();

    void SetOwner(CDocUnknown* owner) { m_pOwner = owner; }
    // The owner, whose IUnknown the part's is.
    IUnknown* Outer() const;
    DWORD DefaultDrawState() const { return m_dwDrawState; }
    // The paint server, taken from the model on first use; null without.
    CPaintServer* PaintServer();

    STDMETHODIMP GetFirstView(void** position, IMorView** view) override;
    STDMETHODIMP GetNextView(void** position, IMorView** view) override;
    STDMETHODIMP CommandAllViews(IMorView* except, int command, void* data) override;
    STDMETHODIMP AddPaintOnHWND(IMorView** view, HWND window, DWORD flags) override;
    STDMETHODIMP SetDrawStateBits(DWORD bits) override;
    STDMETHODIMP ClearDrawStateBits(DWORD bits) override;
    STDMETHODIMP SetRedrawQuality(int quality) override;
    STDMETHODIMP FindView(HWND window, IMorView** view) override;
    STDMETHODIMP RedrawRect(int page, const RECT* rect, LONG_PTR reserved) override;
    STDMETHODIMP RedrawAll() override;
    STDMETHODIMP Notify(int code, void* record) override;

private:
    XMorDocumentViews(const XMorDocumentViews&) = delete;
    XMorDocumentViews& operator=(const XMorDocumentViews&) = delete;

    // f(view) for every view, each held for the call.
    template <class F>
    HRESULT ForEachView(F&& f);

    CPaintServer* m_pPaintServer; // one reference
    LONG m_nHandsOff;
    LONG m_nPause;
    CDocUnknown* m_pOwner;
    DWORD m_dwDrawState;
};
