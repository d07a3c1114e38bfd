// CGuidelineTool: creates, moves and deletes the page's guidelines and moves
// the rulers' zero point. A press on a guideline (with the pick tool current)
// drags it, and dropping it outside the visible area deletes it; the rulers'
// view items 27 and 26 drag out a new horizontal or vertical guideline, item
// 28 the zero point.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/page_guidelines.h"
#include "kmf/runtime/interface_ptr.h"
#include "ktools/drag_tool.h"

class CStdNode;

enum GuidelineMode : int {
    GUIDEMODE_IDLE = 0,
    GUIDEMODE_NEW_HORIZONTAL = 1,
    GUIDEMODE_NEW_VERTICAL = 2,
    GUIDEMODE_MOVE = 3,
    GUIDEMODE_ZERO_POINT = 4,
};

class CGuidelineTool final : public CDragTool {
public:
    CGuidelineTool();
    ~CGuidelineTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;

    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current) override;
    HRESULT CanStartDrag(const POINT* viewPoint, IMorMapper* mapper) override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;
    HRESULT OnCancelDrag() override;
    void OnStartPoint(POINT* start) override;
    void OnMovePoint(POINT* current) override;
    void OnEndPoint(POINT* end) override;

private:
    // The guideline layer of a page: -2, or -3 on the master page (0).
    static int GuidelineLayer(int page);
    // Its guidelines are visible and not locked.
    bool Accessible(int page);
    int CurrentPage(IMorView* view) const;
    // The guideline within 2 pixels of a view point, or null; the list is
    // open.
    CStdNode* FindAt(tagMORGUIDECURSOR* list, IMorMapper* mapper, const POINT* viewPoint);
    void StartRulerDrag(IMorView* view, int mode);
    void CloseList();
    void SaveAndStopSnapping();
    void RestoreSnapping();
    // A line across the client rectangle at the guideline's position, or the
    // cross of the zero point, with the mark pen.
    void DrawMark(HDC dc, IMorMapper* mapper);
    void Snap(POINT* point);

    int m_nMode;
    HPEN m_hMarkPen;
    HCURSOR m_hSizeWE;
    HCURSOR m_hSizeNS;
    HCURSOR m_hSizeAll;
    tagMORGUIDECURSOR* m_pList; // the edited page's guidelines, while open
    CStdNode* m_pGuideline;     // the guideline being moved
    BOOL m_bHorizontal;
    LONG m_nPosition;          // its y (horizontal) or x (vertical), document units
    LONG_PTR m_nSavedSnap[2];  // snapping of layers -2 and -3 during a guideline drag
    const POINT* m_pZeroPoint; // the layers' zero point, during its drag
    RECT m_rcClient;           // the drag view's client rectangle, pixels
    CInterfacePtr<IMorPageGuidelines, IID_IMorPageGuidelines> m_guidelines;
    CInterfacePtr<IMorVirtualLayers, IID_IMorVirtualLayers> m_layers;
};
