// CCurveTool: builds curves of line and Bezier segments node by node. A press
// places a node, a drag from it shapes a smooth node's symmetric handles, a
// node placed on the first one closes the curve. Every committed segment
// goes into the document at once (the first makes a new curve object, each
// later one replaces its geometry), each in its own undo step.
#pragma once

#include "ktools/drag_tool.h"

class CNodeList;

enum : int {
    CURVE_CURSOR = 1118,
    CURVE_UNDO_NAME = 2206, // "Create Curve"
};

class CCurveTool final : public CCreateTool {
public:
    CCurveTool();
    ~CCurveTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnKey(DWORD code) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void OnEndTool() override;
    void OnResumeTool() override;
    void OnNotify(IMorTool* sender, int event, void* data) override;

    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current) override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    void OnStartPoint(POINT* start) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

    // For the tests: the committed paths and whether a curve is being drawn.
    const CNodeList* NodeList() const { return m_pNodeList; }
    BOOL IsIdle() const { return m_bIdle; }
    BOOL IsBezierMode() const { return m_bBezier; }

private:
    // A press on an open end of an existing curve continues that curve.
    void ConnectToExisting(POINT p);
    void SetBezierMode(BOOL bezier);
    void SetSharpNext(BOOL sharp);
    void HideSelectionMarks();
    void ShowSelectionMarks();
    void EraseMarks();
    void DrawMarksAgain();
    void EndCurve();
    HRESULT StoreCurve();
    void RedrawSelection();
    void ReportDrag(POINT a, POINT b);
    POINT SnapDrag(POINT origin, POINT p);
    POINT SnapPlain(POINT p);
    int Page() const;
    int DocumentBar() const;
    void EnableItem(int item, bool enabled);
    void InvokeItem(int item);
    DWORD ItemState(int item);
    bool Near(POINT a, POINT b, int pixels) const;

    BOOL m_bMultiSegment;
    BOOL m_bDragSegment;
    POINT m_ptS;
    POINT m_ptC1;
    POINT m_ptE;
    POINT m_ptC2;
    BOOL m_bBezier;
    BOOL m_bIdle;
    BOOL m_bMarksShown;
    CNodeList* m_pNodeList;
    BOOL m_bAngleSnap;
    BOOL m_bConnect;
    BOOL m_bSharpNext;
    BOOL m_bHandleSet;
    BOOL m_bShift;
    POINT m_ptShiftOffset;
    POINT m_ptCurrentPoint;
    POINT m_ptFirst;
};
