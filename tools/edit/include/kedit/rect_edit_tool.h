// CRectEditTool: the rectangle's frame reshaped or turned by its handles and
// its corner radius dragged by the rounding handles or set on the
// property bar, each change one undo step.
#pragma once

#include "kedit/frame_edit_base.h"
#include "kmf/records/objects.h"

class CRectEditTool : public CFrameRecordEdit<tagMORRECTRECORD, OBJREC_RECTANGLE> {
public:
    CRectEditTool();
    ~CRectEditTool() override;

    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;

    void UpdateHandles();

    const POINT* RoundingHandles() const { return m_rounding; }

protected:
    void RecordLoaded() override { UpdateHandles(); }
    void ClearPress() override;
    void PressHandles(IMorView* view, IMorMapper* mapper, POINT pixel) override;
    bool HoverOwnHandle(IMorMapper* mapper, POINT viewPoint) override;
    void DragStepOnce(POINT* point) override;

private:
    unsigned CornerType() const { return m_record.dwCorner & RECTRECORD_CORNER_TYPE; }
    int HitRounding(IMorMapper* mapper, POINT viewPoint) const;
    void SetRatioFromRadius(LONG radius);

    POINT m_rounding[8]{};
    LONG m_nPressRadius = 0;
    bool m_bRoundingPending = false;
    bool m_bRoundingDrag = false;
    int m_nRoundingIndex = 0;
    float m_fWorkRatio = 0;
    POINT m_ptRounding{};
    HCURSOR m_hRoundingCursor;
};
