// The bitmap frame edit tool.
#include "kedit/frame_edit_tool.h"

#include "edit_cursors.h"
#include "frame_gesture.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"

#include <cstring>

using kedit::CFrameGesture;

CFrameEditTool::CFrameEditTool() : CFrameRecordEdit(7) {}

CFrameEditTool::~CFrameEditTool() = default;

void CFrameEditTool::UpdateRotationHandle()
{
    m_rotation = kedit::RotationHandle(m_record.frame.pt);
}

void CFrameEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    ktools::CXorScope mix(dc);
    DrawFrameMarks(dc, mapper, false);
}

HRESULT CFrameEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    const CFrameGesture& g = *m_gesture;
    if (!g.Dragged()) return 1;
    HideToolMarks();
    std::memcpy(m_record.frame.pt, g.work, sizeof g.work);
    UpdateRotationHandle();
    ApplyAsStep(EDITSTEP_SHAPE_BITMAP, &m_record.head);
    return 0;
}

void CFrameEditTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT*)
{
    const CFrameGesture& g = *m_gesture;
    if (!g.Dragged()) return;
    POINT p[4];
    kedit::MapCorners(mapper, g.work, p);
    if (tagMEGAPPLINE* outline = CreateMegaPPLineAsRectangle(&p[0], &p[1], &p[2], &p[3], RECTCORNER_SHARP, 0)) {
        MegaPPLineToHDC(dc, outline, 0, 0);
        DestroyMegaPPLine(outline);
    }
    DrawGestureMark(dc, mapper, p);
}
