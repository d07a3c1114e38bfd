// The zoom tools. CZoomTool stays on every tool host beside the main tool:
// it answers the zoom commands, zooms with Control and the wheel or the right
// button, and while Control and Space are held shows the zoom cursors and
// starts a CZoomRectTool on a left press. CZoomRectTool zooms into a dragged
// rectangle, or by one step at a click (out with Shift), and then leaves.
#pragma once

#include "ktools/drag_tool.h"

struct IMorUIManager;

// Events 21 and 22 as the host's key state reports them.
enum : DWORD {
    ZOOMKEY_SHIFT = 0x1 | 0x10,
    ZOOMKEY_CTRL = 0x2 | 0x20,
    ZOOMKEY_ALT = 0x4 | 0x40,
    ZOOMKEY_SPACE = 0x80000000u,
    ZOOMKEY_BUTTONS = 0x8 | 0x80 | 0x100,
};

// Cursors of the resource library.
enum : int {
    ZOOMCUR_OUT = 1756,
    ZOOMCUR_IN = 1757,
};

// Bits of CZoomTool's state.
enum : DWORD {
    ZOOMF_MODE = 0x1, // Control and Space held
    ZOOMF_OUT = 0x2,  // Shift held with them
};

class CZoomTool : public CToolBase {
public:
    CZoomTool();
    ~CZoomTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnSetCursor(IMorView* view) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnRButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnMouseWheel(IMorView* view, const POINT* point, LONG delta) override;
    void OnViewAttach(IMorView* view) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    void OnSelectionChanged(int flag) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void OnNotify(IMorTool* sender, int event, void* data) override;

protected:
    DWORD KeyState() const;
    void ReadZoomKeys(DWORD keys);
    HRESULT StartZoomRect();
    HRESULT ZoomAt(IMorView* view, int mode, const POINT* viewPoint);
    void EndZoomRect();
    void UpdateZoomToSelection();

    IMorUIManager* m_pUIManager;
    DWORD m_dwZoomFlags;
    HCURSOR m_hZoomIn;
    HCURSOR m_hZoomOut;
};

class CZoomRectTool : public CDragTool {
public:
    CZoomRectTool();
    ~CZoomRectTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnFinalRelease() override;
    HRESULT OnSetCursor(IMorView* view) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;
    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current) override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;

protected:
    void SetGroupBits(bool running);

    HCURSOR m_hZoomIn;
    HCURSOR m_hZoomOut;
    int m_bZoomIn;
};
