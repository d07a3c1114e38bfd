// CDragTool: the press, move with XOR feedback, release gesture of most tools,
// once. CCreateTool: the base of the creation sub-tools the main tool starts,
// which snap their points, refuse a locked or hidden layer, show position and
// size on the command bars and leave the host when they end. CBandCreateTool:
// a creation tool whose drag shows the rubber band's frame.
#pragma once

#include "ktools/tool_base.h"
#include "ktools/xor_feedback.h"

class CDragTool : public CToolBase {
public:
    CDragTool();
    ~CDragTool() override;

    void OnFinalRelease() override; // ReleaseToolboxItem
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonUp(IMorView* view, const POINT* point) override;
    void OnViewDetach(IMorView* view) override;
    void OnShowMarks() override;
    void OnHideMarks() override;
    HRESULT OnKey(DWORD code) override;
    void OnEndTool() override;

    // In slot order after the tool base's.
    virtual HRESULT OnBeginDraw(HDC dc);
    virtual void OnEndDraw(HDC dc);
    virtual void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current);
    virtual HRESULT CanStartDrag(const POINT* viewPoint, IMorMapper* mapper);
    virtual HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end);
    virtual HRESULT OnCancelDrag();
    virtual void OnStartPoint(POINT* start);
    virtual void OnMovePoint(POINT* current);
    virtual void OnEndPoint(POINT* end);

    HRESULT EndDrag(IMorView* view, const POINT* viewPoint, BOOL cancel);
    void CancelDrag();

protected:
    void ReleaseToolboxItem();
    bool ToDocument(const POINT* viewPoint, POINT* out) const;

    BOOL m_bSkipQuery;
    BOOL m_bDragging;
    BOOL m_bClickTaken;
    IMorMapper* m_pMapper;
    HDC m_hDragDC;
    POINT m_ptStart;
    POINT m_ptCurrent;
    POINT m_ptLast;
    int m_nHidden;
    BOOL m_bFirstMove;
    BOOL m_bOneShot;
    BOOL m_bKeepOnce;
    BOOL m_bToolboxItem;
    int m_nToolboxItem;
    BOOL m_bCommand3;
    IMorView* m_pDragView;      // the view of the running drag, not counted
    HWND m_hDragWindow;         // the window the drag DC belongs to
    ktools::CRubberBand m_band; // the feedback's pen and mix during a drag
};

class CCreateTool : public CDragTool {
public:
    CCreateTool();
    ~CCreateTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnSetCursor(IMorView* view) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT CanStartDrag(const POINT* viewPoint, IMorMapper* mapper) override;
    void OnStartPoint(POINT* start) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

protected:
    bool Snap(IMorMapper* mapper, POINT* point);

    IMorUIManager* m_pUIManager;
    HCURSOR m_hCursor;
};

class CBandCreateTool : public CCreateTool {
public:
    // The blue pen of the band, and the frame of the drag's two points.
    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current) override;
};
