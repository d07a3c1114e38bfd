// CStarEditTool: a star or polygon edited in two modes (document bar item
// 94): its frame reshaped or turned by the frame handles, its arm count and
// sharpness set on the bar; or one arm edited by the node list, every arm
// following it. Each change is one undo step.
#pragma once

#include "kedit/frame_edit_base.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/object_kinds.h"

#include <memory>
#include <vector>

class CNodeList;

namespace kedit {
class CNodeEditing;
struct NodeEditHooks;
} // namespace kedit

class CStarEditTool : public CFrameEditBase {
public:
    CStarEditTool();
    ~CStarEditTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDblClk(IMorView* view, const POINT* point) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    void DrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnKey(DWORD code) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;
    void OnDragBegin(POINT* press) override;
    HRESULT OnObjectChanged(BOOL redrawMarks) override;

    void UpdateRotationHandle();
    void LoadArm(BOOL redraw);
    void ApplyArmEdit();

    // The record as the tool holds it (its profile follows the header).
    const tagMORSTARRECORD* Record() const;
    const tagFMEGAPLINE& Profile() const { return m_profile; }
    CNodeList* NodeList() const { return m_pNodeList.get(); }
    BOOL InNodeMode() const { return m_bNodeMode; }
    int ChosenNodeType() const;
    HCURSOR NodeCursor() const;
    HCURSOR ControlCursor() const;

protected:
    POINT* Corners() override { return Rec()->frame.pt; }
    void LoadRecord() override;
    void RecordLoaded() override;
    void PressHandles(IMorView* view, IMorMapper* mapper, POINT pixel) override;
    void DragStepOnce(POINT* point) override;

private:
    tagMORSTARRECORD* Rec();
    // The held record replaced by one of the given profile, with the old
    // header words, frame and arm count.
    void RebuildRecord(const tagFMEGAPLINE& profile);
    // The profile viewed over the held record's arrays.
    void BindProfile();
    void WriteStep(unsigned nameId);
    void NodeDrag(POINT point);
    kedit::NodeEditHooks Hooks();

    std::vector<DWORD> m_record;
    tagFMEGAPLINE m_profile{};
    std::unique_ptr<CNodeList> m_pNodeList;
    std::unique_ptr<kedit::CNodeEditing> m_pNodes;
    BOOL m_bNodeMode = FALSE;
};
