// CRectEditTool: the rectangle's frame reshaped or turned by its handles and
// its corner radius dragged by the rounding handles or set on the
// property bar, each change one undo step.
#pragma once

#include "kedit/edit_tool_base.h"
#include "kmf/records/object_kinds.h"

#include <memory>

namespace kedit {
class CFrameGesture;
class CFeedbackPen;
} // namespace kedit

class CRectEditTool : public CEditToolBase {
public:
    CRectEditTool();
    ~CRectEditTool() override;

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

    const tagMORRECTRECORD& Record() const { return m_record; }
    const POINT* RoundingHandles() const { return m_rounding; }
    POINT RotationPoint() const { return m_rotation; }

private:
    unsigned CornerType() const { return m_record.dwCorner & RECTRECORD_CORNER_TYPE; }
    int HitRounding(IMorMapper* mapper, POINT viewPoint) const;
    void SetRatioFromRadius(LONG radius);
    void DragStepOnce(POINT* point);

    tagMORRECTRECORD m_record{};
    std::unique_ptr<kedit::CFrameGesture> m_gesture;
    std::unique_ptr<kedit::CFeedbackPen> m_pen;
    POINT m_rounding[8]{};
    POINT m_rotation{};
    LONG m_nPressRadius = 0;
    bool m_bRoundingPending = false;
    bool m_bRoundingDrag = false;
    int m_nRoundingIndex = 0;
    float m_fWorkRatio = 0;
    POINT m_ptRounding{};
    POINT m_ptLastDrag{};
    HCURSOR m_hSideCursor, m_hCornerCursor, m_hCentreCursor, m_hRotateCursor, m_hRoundingCursor;
};
