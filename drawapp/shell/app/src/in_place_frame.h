// The frame of a drawing edited in place in another program's window: the
// main frame's seven toolbars and property controls made again in the
// container's frame (the Text bar in this frame), the resize bar around the
// drawing's view and a drop target that keeps drops from the container.
#pragma once

#include "frame_bars.h"

#include "mfc/oledata.h"
#include "mfc/olesvr.h"

class CInPlaceFrame : public COleIPFrameWnd, public kdraw::FrameBars {
    DECLARE_DYNCREATE(CInPlaceFrame)
public:
    CInPlaceFrame();
    ~CInPlaceFrame() override;

    // The bars, in the container's frame pWndFrame: FALSE at the first bar or
    // control that cannot be made, the ones made so far kept.
    BOOL OnCreateControlBars(CFrameWnd* pWndFrame, CFrameWnd* pWndDoc) override;

    COleResizeBar& ResizeBar() { return m_wndResizeBar; }
    COleDropTarget& DropTarget() { return m_dropTarget; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    // The merged menu's popups are the container's to update: nothing here.
    afx_msg void OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu);
    // The named views and Add View do nothing in place; Add View is greyed.
    afx_msg void OnNamedView(UINT id);
    afx_msg void OnUpdateAddView(CCmdUI* ui);
    // Help Topics and the index: the help's contents; Help: the page of
    // the tool last chosen in the drawing, else the drawing's own.
    afx_msg void OnHelpFinder();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()

private:
    COleResizeBar m_wndResizeBar;
    COleDropTarget m_dropTarget;
};

namespace kdraw {

// The frame that hosts the bars: the in-place frame while the document the
// main frame follows is edited in place, else the main frame (null without).
CFrameWnd* HostFrame();
// That frame's bars.
FrameBars* HostBars();

} // namespace kdraw
