// CFrameEditTool: a placed bitmap's frame reshaped (the picture scaled,
// skewed or distorted with it) or turned by its handles, each change one
// undo step.
#pragma once

#include "kedit/frame_edit_base.h"
#include "kmf/records/objects.h"

class CFrameEditTool : public CFrameRecordEdit<tagMORBITMAPOBJRECORD, OBJREC_BITMAP> {
public:
    CFrameEditTool();
    ~CFrameEditTool() override;

    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;

    void UpdateRotationHandle();

protected:
    void RecordLoaded() override { UpdateRotationHandle(); }
};
