// CImportPlaceTool: imports a file the user picks into the active layer as
// one "Import" step, keeps the objects locked out of sight, then scales them
// into a dragged frame on their proportions or moves them to a click.
#pragma once

#include "ktools/drag_tool.h"

class CImportPlaceTool : public CBandCreateTool {
public:
    CImportPlaceTool();
    ~CImportPlaceTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnNotify(IMorTool* sender, int event, void* data) override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    HRESULT OnCancelDrag() override;
    void OnStartPoint(POINT* start) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

    float AspectRatio() const { return m_fAspect; }
    bool Waiting() const { return m_pSaved != nullptr; }

private:
    HRESULT Import(HWND owner);
    int Page() const;
    // Restores the waiting objects as the selection and unlocks them.
    void ReleaseWaiting(IMorSelection* selection);

    float m_fAspect;
    void* m_pSaved;
};
