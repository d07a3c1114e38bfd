// The main-thread side of a view: draw state and its filter, current page,
// client rectangle, device type, drawing commands and the document
// notifications a view reacts to, with its zoom and scrolling. The drawing
// thread's synchronous calls, the document's pages and layers, the XOR
// overlays and the tool host are reached through the host.
#pragma once

#include "kmf/records/device.h"
#include "kmf/render/grid.h"
#include "view_zoom.h"

#include <memory>

class CMapper;
class CDestDevice;

namespace kmf::render::view {

// Draw-state bits of a view beyond those of the grid and guidelines
// (kmf/render/grid.h); the page renderer's drawing flags share them.
enum : DWORD {
    DRAWSTATE_TOOL_MARKS = 0x20000,
    DRAWSTATE_INITIAL = 0x30811,
    // Bits whose change repaints the buffer: page frame, printer marks,
    // grid lines.
    DRAWSTATE_FULL_REDRAW = 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x400 | 0x2000,
    // Bits drawn by XOR straight into the window.
    DRAWSTATE_XOR = 0x200 | 0x800 | 0x1000,
};

// Device-type bit toggled by commands 13 and 14: text drawn as curves.
inline constexpr DWORD kDeviceTextAsCurves = 0x200;

// Tool events of a view beyond the zoom's.
inline constexpr int kToolEventPageChanged = 436;

class IViewCoreHost {
public:
    virtual CMapper* Mapper() = 0;
    virtual CDestDevice* Device() = 0;

    // The drawing thread's synchronous calls.
    virtual void ThreadPause() = 0;
    virtual void ThreadResume() = 0;
    virtual void ThreadHandsOff() = 0;
    virtual void ThreadRestore() = 0;
    // 1 unless the walk had to restart (the master layers were switched).
    virtual int ThreadSetDrawState(DWORD bits) = 0;
    virtual void ThreadSetPage() = 0;
    // Mapper client and buffer size; E_OUTOFMEMORY without a buffer.
    virtual HRESULT ThreadSetClient(const RECT& rect) = 0;
    // 1 when the rectangle lies outside the view and nothing was drawn.
    virtual int ThreadDrawAll(const RECT* rect, HRGN region) = 0;
    virtual void ThreadScrollEnded(int dx, int dy) = 0;

    // XOR-draws in the window the overlays of the given draw-state bits.
    virtual void DrawOverlays(DWORD bits, DWORD drawState, int pageIndex) = 0;
    // The page node for an absolute index (0: the master page), or null.
    virtual void* PageNode(int index) = 0;
    // Pages besides the master page.
    virtual int PageCount() = 0;
    // The page's stored zoom; false when it holds none.
    virtual bool PageZoom(int index, tagMORZOOMSTATE* state) = 0;
    // Whether the layer holds objects on the page.
    virtual bool LayerHoldsObjects(int layer, int pageIndex) = 0;
    virtual bool ObjectsBounds(RECT* bounds) = 0;
    virtual bool SelectionBounds(RECT* bounds) = 0;
    virtual void MarkZoomCommands() = 0;
    virtual void ToolEvent(int code, int pageIndex) = 0;

protected:
    ~IViewCoreHost() = default;
};

class CViewCore : private IViewZoomHost {
public:
    explicit CViewCore(IViewCoreHost* host);
    ~CViewCore();
    CViewCore(const CViewCore&) = delete;
    CViewCore& operator=(const CViewCore&) = delete;

    HRESULT Command(int code, void* data);
    HRESULT SetDrawState(DWORD bits);
    DWORD GetDrawState() const { return m_dwDrawState; }
    void SetDrawStateFilter(DWORD filter) { m_dwFilter = filter; }
    DWORD GetDrawStateFilter() const { return m_dwFilter; }
    HRESULT SetRedrawQuality(int quality);
    HRESULT SetDeviceType(const tagDEVICETYPE* type);
    HRESULT GetDeviceType(tagDEVICETYPE* type);
    HRESULT SetCurrentPage(int index);
    int GetCurrentPage() const { return m_nPage; }
    void* GetCurrentPageNode() const { return m_pPageNode; }
    HRESULT SetClient(const RECT* rect);
    HRESULT GetClient(RECT* rect);
    // Null redraws everything; S_FALSE for a rectangle outside the view.
    HRESULT DrawDocument(const RECT* rect);
    HRESULT OnCoreNotify(int code, const void* record);
    // WM_HSCROLL, WM_VSCROLL, WM_SYSKEYDOWN/UP; false for the rest, which
    // belong to the tool machinery. *result: 0 handled, 1 not.
    bool ProcessMessage(UINT message, WPARAM wParam, LRESULT* result);

    CViewZoom& ZoomPart() { return m_zoom; }

private:
    CMapper* ZoomMapper() override { return m_host->Mapper(); }
    CDestDevice* ZoomDevice() override { return m_host->Device(); }
    void ZoomCommand(int code) override { Command(code, nullptr); }
    void ZoomToolEvent(int code) override { m_host->ToolEvent(code, m_nPage); }
    void ZoomDrawAll(const RECT* rect, HRGN region) override { m_host->ThreadDrawAll(rect, region); }
    void ZoomScrollEnded(int dx, int dy) override { m_host->ThreadScrollEnded(dx, dy); }
    bool ZoomObjectsBounds(RECT* b) override { return m_host->ObjectsBounds(b); }
    bool ZoomSelectionBounds(RECT* b) override { return m_host->SelectionBounds(b); }
    void ZoomMarkCommands() override { m_host->MarkZoomCommands(); }

    bool LayerShown(int layer);

    IViewCoreHost* m_host;
    CViewZoom m_zoom;
    DWORD m_dwFilter = 0xFFFFFFFFu;
    DWORD m_dwDrawState = DRAWSTATE_INITIAL;
    int m_bLayerDelete = 0;
    void* m_pPageNode = nullptr;
    int m_nPage = -1;
};

} // namespace kmf::render::view
