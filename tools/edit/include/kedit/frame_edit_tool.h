// CFrameEditTool: a placed bitmap's frame reshaped (the picture scaled,
// skewed or distorted with it) or turned by its handles, each change one
// undo step.
#pragma once

#include "kedit/edit_tool_base.h"
#include "kmf/records/object_kinds.h"

#include <memory>

namespace kedit {
class CFrameGesture;
class CFeedbackPen;
} // namespace kedit

class CFrameEditTool : public CEditToolBase {
public:
    CFrameEditTool();
    ~CFrameEditTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;
    void OnDragBegin(POINT* press) override;
    void OnDragStep(POINT* current) override;
    void OnDragEnd(POINT* end) override;
    HRESULT OnObjectChanged(BOOL redrawMarks) override;

    void UpdateRotationHandle();

    const tagMORBITMAPOBJRECORD& Record() const { return m_record; }
    POINT RotationPoint() const { return m_rotation; }

private:
    void DragStepOnce(POINT* point);

    tagMORBITMAPOBJRECORD m_record{};
    std::unique_ptr<kedit::CFrameGesture> m_gesture;
    std::unique_ptr<kedit::CFeedbackPen> m_pen;
    POINT m_rotation{};
    POINT m_ptLastDrag{};
    HCURSOR m_hSideCursor, m_hCornerCursor, m_hCentreCursor, m_hRotateCursor;
};
