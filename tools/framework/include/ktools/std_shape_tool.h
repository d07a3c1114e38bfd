// CStdShapeTool: draws the toolbox's standard shapes (rectangles, ellipses,
// the polygon and the stars) by a dragged frame, or at a click by the size
// the application's shape dialog answers, and inserts each as one undo step.
// Modes and parameters come from the document command bar.
#pragma once

#include "ktools/drag_tool.h"

struct tagFMEGAPLINE;

// Undo step names of the resource library.
enum : int {
    SHAPEUNDO_ELLIPSE = 2207,
    SHAPEUNDO_POLYGON = 2211,
    SHAPEUNDO_RECTANGLE = 2212,
    SHAPEUNDO_STAR = 2213,
};

class CStdShapeTool final : public CCreateTool {
public:
    CStdShapeTool();
    ~CStdShapeTool() override;

    HRESULT OnMouseWheel(IMorView* view, const POINT* point, LONG delta) override;
    void OnStartData(void* record) override;
    HRESULT OnModifierDown(DWORD bit) override;
    HRESULT OnModifierUp(DWORD bit) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;

    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current) override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    void OnStartPoint(POINT* start) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

private:
    bool IsStar() const { return m_bStar != 0; }
    bool IsRectangle() const { return m_nKind == 1 || m_nKind == 2; }
    bool IsEllipse() const { return m_nKind == 3 || m_nKind == 4; }
    int DocumentBar();
    LONG_PTR ItemValue(int item);
    BOOL ItemChecked(int item);
    HRESULT InvokeDocumentItem(int item);
    HRESULT ToggleModifier(DWORD bit);
    void RefreshParameters();
    void FreeProfile();
    void HideFeedback();
    void ShowFeedback();
    // A click: the parameters and the frame from the shape's dialog; false
    // when nothing is to be made.
    bool AskParameters();
    // The kind's object record (free with std::free), null for no kind.
    void* BuildRecord(IMorDataTransfer* transfer, void* context);

    POINT m_pt[4]; // the frame: P0-P1 its top edge, P0-P3 its side
    POINT m_ptShapeStart;
    POINT m_ptShapeCurrent;
    HPEN m_hDotPen; // the other part of an ellipse's arc
    int m_nKind;    // shape index + 1; 0 until the start record names one
    BOOL m_bStar;
    BOOL m_bSquare;
    LONG m_nRoundness;
    int m_nCornerType;
    BOOL m_bCentreMode;
    BOOL m_bCornerMode;
    BOOL m_bRadiusMode;
    BOOL m_bAngleSnap;
    float m_fStartAngle;
    float m_fEndAngle;
    LONG m_bArc;
    tagFMEGAPLINE* m_pProfile;
    int m_nArms;
};
