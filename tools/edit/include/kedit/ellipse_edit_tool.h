// CEllipseEditTool: the ellipse's frame reshaped or turned by its handles,
// the ends of an arc or pie dragged by their angle handles, and the angles
// set, swapped or cleared on the property bar, each change one undo step.
#pragma once

#include "kedit/edit_tool_base.h"
#include "kmf/records/object_kinds.h"

#include <memory>

namespace kedit {
class CFrameGesture;
class CFeedbackPen;
} // namespace kedit

class CEllipseEditTool : public CEditToolBase {
public:
    CEllipseEditTool();
    ~CEllipseEditTool() override;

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

    void UpdateHandles();

    const tagMORELLIPSERECORD& Record() const { return m_record; }
    POINT StartHandle() const { return m_angleHandle[0]; }
    POINT EndHandle() const { return m_angleHandle[1]; }
    POINT RotationPoint() const { return m_rotation; }

private:
    bool HasAngles() const { return m_record.fStart != m_record.fEnd; }
    int HitAngle(IMorMapper* mapper, POINT viewPoint) const;
    void DragStepOnce(POINT* point);
    // The outline of the record's angles on the corners given, and the rest
    // of the ellipse in grey when it is an arc or pie.
    void DrawShape(HDC dc, const POINT pixels[4], bool rest) const;
    void WriteParameters();

    tagMORELLIPSERECORD m_record{};
    std::unique_ptr<kedit::CFrameGesture> m_gesture;
    std::unique_ptr<kedit::CFeedbackPen> m_pen;
    POINT m_angleHandle[2]{};
    POINT m_rotation{};
    bool m_bAnglePending = false;
    bool m_bAngleDrag = false;
    int m_nAngleHandle = 0; // 1 start, 2 end
    float m_fReference = 0;
    LONG m_bOpenAtPress = 0;
    float m_fNewAngle = 0;
    POINT m_ptAngle{};
    POINT m_ptLastDrag{};
    HCURSOR m_hSideCursor, m_hCornerCursor, m_hAngleCursor, m_hCentreCursor, m_hRotateCursor;
};
