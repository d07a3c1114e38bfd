// CCurveEditTool: the nodes and segments of a curve edited in place by the
// node list, every change written back as one undo step. The first
// constructor edits a curve object; the hosted one edits a path that
// another edit tool hands it (a blend's path, a text's baseline).
#pragma once

#include "kedit/edit_tool_base.h"

#include <memory>

class CNodeList;

namespace kedit {
class CNodeEditing;
struct NodeEditHooks;
} // namespace kedit

class CCurveEditTool : public CEditToolBase {
public:
    CCurveEditTool();
    // hosted 0 is the first constructor's tool; other tools pass 1.
    explicit CCurveEditTool(int hosted);
    ~CCurveEditTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDblClk(IMorView* view, const POINT* point) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    void DrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnKey(DWORD code) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;
    void OnDragBegin(POINT* press) override;
    void OnDragStep(POINT* current) override;
    void OnDragEnd(POINT* end) override;
    HRESULT OnObjectChanged(BOOL redrawMarks) override;

    void ApplyPathEdit();

    CNodeList* NodeList() const { return m_pNodeList.get(); }
    BOOL IsHosted() const { return !m_bFirstMode; }
    int ChosenNodeType() const;

private:
    void Construct();
    void DragNodes(POINT point);
    // Item 42 and view item 17: the selected nodes deleted, and with the
    // last path the whole object.
    void DeleteNodes();
    kedit::NodeEditHooks Hooks();

    BOOL m_bFirstMode;
    std::unique_ptr<CNodeList> m_pNodeList;
    std::unique_ptr<kedit::CNodeEditing> m_pNodes;
    BOOL m_bConstrain = FALSE;
    POINT m_ptLastDrag{};
};
