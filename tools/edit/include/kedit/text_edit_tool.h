// CTextEditTool: the edit tool of text objects. It runs the sub-tool of the
// text edit mode on the same host (document bar item 64: 0 the in-place
// editor, 1 the frame and path tool, 2 a hosted curve edit tool on the
// baseline, 3 none) and draws the text's path as a guide while the baseline
// is edited.
#pragma once

#include "kedit/edit_tool_base.h"

#include <vector>

class CTextEditTool : public CEditToolBase {
public:
    CTextEditTool();
    ~CTextEditTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;
    HRESULT OnObjectChanged(BOOL redrawMarks) override;

    HRESULT ChooseSubTool(BOOL redraw);
    void RemoveSubTool();

    int Mode() const { return m_nMode; }
    void* SubToolNode() const { return m_pSubTool; }

private:
    std::vector<DWORD> m_path; // the object's path record (kind 54), empty when none is held
    int m_nRow = 0;
    void* m_pSubTool = nullptr;           // the sub-tool's node on the host
    IMorTool* m_pSubToolObject = nullptr; // and the sub-tool, one reference
    int m_nMode = -1;
};
