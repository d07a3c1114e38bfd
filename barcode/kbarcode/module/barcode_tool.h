// CBarCodeTool: the creation tool that places a bar code where the user
// clicks (or releases a drag), after the bar-code dialog asked what code.
#pragma once

#include "barcode/bc_result.h"

#include "ktools/drag_tool.h"

// Runs the bar-code dialog modally without a parent; the code of its
// settings after Insert (the caller frees it with FreeBarCodeResult), else
// null.
BarCodeResult* RunBarCodeDialog();

class CBarCodeTool : public CCreateTool {
public:
    CBarCodeTool();
    ~CBarCodeTool() override;

    // While the dialog runs the tool takes no input: a click on a view then
    // neither starts a second placement nor reaches the tools behind.
    STDMETHODIMP OnEvent(IMorTool* sender, int event, void* data) override;

    // The framework's creation and tracking steps, each the tool's own step.
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

    // Asks for the code and builds it in at end, one undo step.
    HRESULT CreateObject(IMorMapper* mapper, const POINT* start, const POINT* end);
    // Snaps the point on the view's page and shows it; no rubber band.
    void TrackPoint(POINT* point);
    void TrackEndPoint(POINT* point);

private:
    IMorView* ToolView() const { return m_pDragView ? m_pDragView : m_pView; }

    bool m_dialogRunning = false;
};
