// CPanTool: moves the view's contents with the middle button, or the left
// button while Alt is held; scrolls with the wheel (Shift: horizontally);
// and while Alt is held during another tool's left-button drag suspends
// snapping to the guidelines, the master-page guidelines and the grid,
// restoring the user's settings when Alt comes up.
#pragma once

#include "ktools/tool_base.h"

struct IMorVirtualLayers;

// Bits of CPanTool's state word.
enum : DWORD {
    PANF_LBUTTON = 0x1,
    PANF_SNAP_SUSPENDED = 0x2,
    PANF_SNAP_GUIDES = 0x4,        // saved snap of layer -2
    PANF_SNAP_MASTER_GUIDES = 0x8, // of layer -3
    PANF_SNAP_GRID = 0x10,         // of layer -1
    PANF_PANNING = 0x20,
    PANF_ALT_PANNED = 0x40,
    PANF_ALT = 0x80,
    PANF_MBUTTON = 0x100,
};

class CPanTool final : public CToolBase {
public:
    CPanTool();
    ~CPanTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnSetCursor(IMorView* view) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnMButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonUp(IMorView* view, const POINT* point) override;
    HRESULT OnMButtonUp(IMorView* view, const POINT* point) override;
    HRESULT OnMouseWheel(IMorView* view, const POINT* point, LONG delta) override;
    void OnViewDetach(IMorView* view) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    void OnNotify(IMorTool* sender, int event, void* data) override;

private:
    void StartPan(IMorView* view, const POINT* point);
    void EndPan();
    void SuspendSnapping();
    void RestoreSnapping();
    // Notice 401: the snap settings being set on a guideline or grid layer
    // are kept for the restore and held off meanwhile.
    void GuardSettings(void* data);

    DWORD m_dwState;
    POINT m_ptLast; // view pixels
    HCURSOR m_hPanCursor;
    IMorVirtualLayers* m_pLayers; // counted
    IMorView* m_pPanView;         // the running pan's, not counted
};
