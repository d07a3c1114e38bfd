// CFreehandTool: records the pointer's path while the button is held, draws
// the stroke as it grows with the rubber band's pen (its own marks, not the
// band's frame), and on release fits Bezier curves through it with the
// application's freehand precision and inserts one curve object.
#pragma once

#include "ktools/drag_tool.h"

struct tagMEGAPLINE;

enum : int {
    FREEHAND_MAX_POINTS = 2500,
    // The precision in view pixels when the application offers no
    // library-wide UI manager: the application group's default.
    FREEHAND_DEFAULT_PRECISION = 10,
    FREEHAND_CURSOR = 1118,
    FREEHAND_UNDO_NAME = 2208, // "Create Freehand"
};

namespace ktools {
// The new-curve record (kind 54) of a line fitted in view pixels, its points
// mapped to document units: frame of their box, the mega pack at offset 68,
// the four style references after it (the last two -1 in slots 4 and 3).
// Free it with std::free; null when memory runs out.
void* FreehandCurveRecord(const tagMEGAPLINE& fitted, IMorMapper* mapper);
} // namespace ktools

class CFreehandTool final : public CBandCreateTool {
public:
    CFreehandTool();
    ~CFreehandTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    void OnShowMarks() override;
    void OnHideMarks() override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    HRESULT OnCancelDrag() override;
    void OnStartPoint(POINT* start) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

    int PointCount() const { return m_nPoints; }

private:
    void ResumeAutoScroll();
    int Precision() const;

    POINT* m_pPoints;
    int m_nPoints;
    BOOL m_bInMove;
    BOOL m_bScrollSuspended;
};
