// CTextOnPathTool: a text's frame and path reshaped by handles on its
// baseline, its top line, their sides and its centre, and the placement of
// the text on its path (artistic or paragraph text, sides, mirroring,
// baseline and character placement, vertical alignment) set on the property
// bar; every change is one "Shape Text" step.
#pragma once

#include "kedit/text_frame_tool.h"

class CTextOnPathTool : public CTextFrameTool {
public:
    CTextOnPathTool();
    ~CTextOnPathTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;
    void OnDragBegin(POINT* press) override;
    void OnDragStep(POINT* current) override;
    void OnDragEnd(POINT* end) override;
    HRESULT PrepareLayout(BOOL redraw) override;
    HRESULT UpdateCommandBar() override;

    // Returns 1 when the kind changed.
    int ConvertTextKind(BOOL toArtistic, BOOL* stylesChanged);

    POINT HandlePoint(int index) const { return m_handles[index]; }
    BOOL IsBlocked() const { return m_bBlocked; }
    BOOL SkewMode() const { return m_bSkew; }
    HCURSOR BlockedCursor() const { return m_hBlockedCursor; }
    DWORD PlacementFlags() const;

private:
    int HitHandle(IMorMapper* mapper, POINT viewPoint) const;
    DWORD& Flags();
    POINT* Corners();
    void SetBarState(int item, DWORD state, int notify);
    void EnableItem(int item, bool enabled);
    void EnableByAlignment(DWORD flags);

    POINT m_handles[10]{};
    int m_nHandle = 0;
    HCURSOR m_hSideCursor, m_hCentreCursor, m_hBlockedCursor;
    BOOL m_bPending = FALSE;
    BOOL m_bMoving = FALSE;
    POINT m_ptPressPixel{};
    POINT m_ptLastDrag{};
    BOOL m_bBlocked = FALSE;
    BOOL m_bSkew = FALSE;
};
