// CTextCreateTool: the toolbox's text item. A dragged rectangle places
// paragraph text in that frame, a dragged line artistic text on that
// baseline, a click a frame of the application's default size or, for
// artistic text with fit-to-path on, text on the outline of the object under
// the click; each one "Create Text" step.
#pragma once

#include "ktools/drag_tool.h"

class CTextCreateTool : public CBandCreateTool {
public:
    CTextCreateTool();
    ~CTextCreateTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current) override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    HRESULT OnCancelDrag() override;
    void OnStartPoint(POINT* start) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

    int TextKind() const { return m_nKind; }
    BOOL Constrained() const { return m_bConstrain; }

private:
    int DocumentRow() const;
    int Page() const;
    HRESULT SwitchItem(DWORD bit);

    int m_nKind; // 0 paragraph, 1 artistic
    POINT m_ptRaw;
    BOOL m_bConstrain;
};
