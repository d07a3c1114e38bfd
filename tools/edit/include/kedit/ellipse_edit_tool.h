// CEllipseEditTool: the ellipse's frame reshaped or turned by its handles,
// the ends of an arc or pie dragged by their angle handles, and the angles
// set, swapped or cleared on the property bar, each change one undo step.
#pragma once

#include "kedit/frame_edit_base.h"
#include "kmf/records/objects.h"

class CEllipseEditTool : public CFrameRecordEdit<tagMORELLIPSERECORD, OBJREC_ELLIPSE> {
public:
    CEllipseEditTool();
    ~CEllipseEditTool() override;

    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;

    void UpdateHandles();

    POINT StartHandle() const { return m_angleHandle[0]; }
    POINT EndHandle() const { return m_angleHandle[1]; }

protected:
    void RecordLoaded() override { UpdateHandles(); }
    void ClearPress() override;
    void PressHandles(IMorView* view, IMorMapper* mapper, POINT pixel) override;
    bool HoverOwnHandle(IMorMapper* mapper, POINT viewPoint) override;
    void DragStepOnce(POINT* point) override;

private:
    bool HasAngles() const { return m_record.fStart != m_record.fEnd; }
    int HitAngle(IMorMapper* mapper, POINT viewPoint) const;
    // The outline of the record's angles on the corners given, and the rest
    // of the ellipse in grey when it is an arc or pie.
    void DrawShape(HDC dc, const POINT pixels[4], bool rest) const;
    void WriteParameters();

    POINT m_angleHandle[2]{};
    bool m_bAnglePending = false;
    bool m_bAngleDrag = false;
    int m_nAngleHandle = 0; // 1 start, 2 end
    float m_fReference = 0;
    LONG m_bOpenAtPress = 0;
    float m_fNewAngle = 0;
    POINT m_ptAngle{};
    HCURSOR m_hAngleCursor;
};
