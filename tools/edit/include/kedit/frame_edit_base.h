// CFrameEditBase: what the framed edit tools (rectangle, ellipse, bitmap
// frame, and the star in its shape mode) share over the edit tool base: the
// frame and rotation gestures of a press with their cursors and marks, the
// rubber band of the drag, the Ctrl and Shift constraints the document bar
// toggles (a running drag steps again at once), the reload of the object's
// record and the property bar page the tool opens. CFrameRecordEdit binds it
// to the fixed-size record of one object kind.
#pragma once

#include "kedit/edit_tool_base.h"
#include "kmf/records/object_kinds.h"

#include <memory>

namespace kedit {
class CFrameGesture;
} // namespace kedit

class CFrameEditBase : public CEditToolBase {
public:
    ~CFrameEditBase() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void OnDragBegin(POINT* press) override;
    void OnDragStep(POINT* current) override;
    void OnDragEnd(POINT* end) override;
    HRESULT OnObjectChanged(BOOL redrawMarks) override;

    POINT RotationPoint() const { return m_rotation; }

protected:
    // contextPage: the property bar page the tool opens (document bar item 3).
    explicit CFrameEditBase(int contextPage);

    // The corners of the frame in the tool's record.
    virtual POINT* Corners() = 0;
    // The record read again from the object; kept when it cannot be read.
    virtual void LoadRecord() = 0;
    // The handles computed again from the record.
    virtual void RecordLoaded() = 0;
    // A press: the tool's own gestures cleared before the base's press, and
    // the press on its handles after it (by default the frame's).
    virtual void ClearPress() {}
    virtual void PressHandles(IMorView* view, IMorMapper* mapper, POINT pixel);
    // The hover cursor of a handle of the tool's own; false for none.
    virtual bool HoverOwnHandle(IMorMapper*, POINT) { return false; }
    // One step of the running drag, the last point kept for a replay; by
    // default the frame or rotation gesture's.
    virtual void DragStepOnce(POINT* point);

    // The frame or rotation gesture's step.
    void StepFrameGesture(POINT* point);
    // The record's frame handles, its outline in grey (polygon) and the
    // rotation arm; the caller has set the mix mode.
    void DrawFrameMarks(HDC dc, IMorMapper* mapper, bool polygon);
    // Over the drag's outline: the dragged frame handle, or the rotation arm.
    void DrawGestureMark(HDC dc, IMorMapper* mapper, const POINT pixels[4]) const;

    std::unique_ptr<kedit::CFrameGesture> m_gesture;
    POINT m_rotation{};
    POINT m_ptLastDrag{};
    HCURSOR m_hSideCursor, m_hCornerCursor, m_hCentreCursor, m_hRotateCursor;

private:
    int m_nContextPage;
};

template <class TRecord, DWORD kKind>
class CFrameRecordEdit : public CFrameEditBase {
public:
    const TRecord& Record() const { return m_record; }

protected:
    using CFrameEditBase::CFrameEditBase;

    POINT* Corners() override { return m_record.frame.pt; }
    void LoadRecord() override
    {
        TRecord record{};
        if (m_pObject && m_pObject->GetData(kKind, sizeof record, &record.head, TRUE) == S_OK) m_record = record;
    }

    TRecord m_record{};
};
