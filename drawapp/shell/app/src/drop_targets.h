// Files and data dropped on the program: drawings dropped on the main frame
// open as documents; files and data dropped on a drawing's canvas are
// imported at the drop point.
#pragma once

#include "mfc/oledata.h"

#include <string>
#include <vector>

struct IMorDataTransfer;
class CMainFrame;
class CViewCanvasWnd;

// The dropped file names that are local paths of regular files, in drop
// order. Names of other schemes, relative names, folders, devices and
// missing files are left out: only regular files are opened or imported.
std::vector<std::string> DroppedLocalFiles(COleDataObject* data);
// The name ends in ".kmf", in any case.
bool IsDrawingFileName(const std::string& name);

// Drawings dropped on the main frame open through the application.
class CFrameDropTarget : public COleDropTarget {
public:
    DWORD OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DWORD OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropEffect, CPoint point) override;

private:
    BOOL m_bDrawingFile = FALSE;
};

// Drops on a drawing's canvas: dropped files are inserted through the core
// (each at the drop point), other data is pasted when a filter reads it;
// either as one undo step.
class CCanvasDropTarget : public COleDropTarget {
public:
    explicit CCanvasDropTarget(CViewCanvasWnd& owner) : m_owner(owner) {}
    ~CCanvasDropTarget() override;

    DWORD OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DWORD OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropEffect, CPoint point) override;

    // Edge scrolling: the band along the canvas's edges, the step and the
    // intervals a pointer rests in the band before the drawing scrolls.
    static constexpr int kEdgeBand = 25, kEdgeStep = 20;
    static constexpr DWORD kEdgeInterval = 100;
    static constexpr unsigned kEdgeIntervalsBeforeScroll = 4;

private:
    void releaseTransfer();
    void leaveEdge();
    DWORD edgeScroll(CPoint point);
    CViewCanvasWnd& m_owner;
    IMorDataTransfer* m_pTransfer = nullptr;
    BOOL m_bAcceptable = FALSE;
    BOOL m_bInEdge = FALSE;
    DWORD m_lastTick = 0;
    unsigned m_intervals = 0;
};
