// Zoom and scrolling of one view: the zoom modes, the previous-zoom store,
// scroll moves with their update cache, the scroll record and scroll bars.
// All of it runs on the main thread; the view reaches its drawing thread,
// tools, document and UI manager through the host.
#pragma once

#include "kmf/render/view_zoom.h"
#include "win/gdi.h"
#include "win/types.h"

class CMapper;
class CDestDevice;

namespace kmf::render::view {

// Tool event sent after every zoom or scroll that changed the view.
inline constexpr int kToolEventViewChanged = 420;

class IViewZoomHost {
public:
    virtual CMapper* ZoomMapper() = 0;
    // Null: scrolling moves the mapper only.
    virtual CDestDevice* ZoomDevice() = 0;
    // IMorView::Command 1 (pause) and 2 (resume).
    virtual void ZoomCommand(int code) = 0;
    virtual void ZoomToolEvent(int code) = 0;
    // The full redraw; a rectangle (database units) and region limit it.
    virtual void ZoomDrawAll(const RECT* rect, HRGN region) = 0;
    // The drawing thread's scroll-end call: the buffer moved by (dx, dy)
    // pixels.
    virtual void ZoomScrollEnded(int dx, int dy) = 0;
    // The bounds of the current page's objects; false when there are none.
    virtual bool ZoomObjectsBounds(RECT* bounds) = 0;
    // The selection's outer bounds when it is non-empty and on the current
    // page.
    virtual bool ZoomSelectionBounds(RECT* bounds) = 0;
    // Marks the zoom command group of the view's UI manager for update.
    virtual void ZoomMarkCommands() = 0;

protected:
    ~IViewZoomHost() = default;
};

class CViewZoom {
public:
    explicit CViewZoom(IViewZoomHost* host) : m_host(host) {}
    ~CViewZoom();
    CViewZoom(const CViewZoom&) = delete;
    CViewZoom& operator=(const CViewZoom&) = delete;

    HRESULT Zoom(int mode, const tagMORZOOMDATA* data);
    HRESULT GetZoomState(tagMORZOOMSTATE* state);
    HRESULT EnableScroll(HWND horizontal, int horizontalKind, HWND vertical, int verticalKind);
    HRESULT ScrollBy(const SIZE* size, int units);
    HRESULT ScrollEnd();
    HRESULT GetScrollData(tagSCROLLDATA* data);
    void Zoom_StoreZoomPrev();
    void UpdateScroller();
    // The inner move, database units.
    void ScrollByDB(int dx, int dy);
    void AddToUpdateCache(HRGN region);
    // A copy the drawing thread asked for: while scrolling it goes into the
    // update cache (null: the whole client) and true is returned.
    bool DeferCopy(HRGN region);
    // WM_HSCROLL / WM_VSCROLL; true when the message belongs here (the view
    // answers 0 then).
    bool OnScrollMessage(UINT message, WPARAM wParam);

    bool IsScrolling() const { return m_bScrolling != 0; }
    const tagSCROLLDATA& ScrollRecord() const { return m_scroll; }
    const tagMORZOOMSTATE& PreviousZoom() const { return m_prevZoom; }
    HRGN UpdateCache() const { return m_hUpdateCache; }

private:
    tagSCROLLDATA m_scroll{};
    HWND m_hVScroll = nullptr;
    HWND m_hHScroll = nullptr;
    int m_nVKind = 0;
    int m_nHKind = 0;
    int m_bScrolling = 0;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    HRGN m_hUpdateCache = nullptr;
    tagMORZOOMSTATE m_prevZoom{};
    IViewZoomHost* m_host;
};

} // namespace kmf::render::view
