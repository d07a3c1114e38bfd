// CAutoScrollTool: scrolls a view while a left-button drag holds the pointer
// near the view's edge, so that any gesture can reach past the visible area.
// It heads every host's list and never claims an input event; tools switch
// it off for their gestures with the notices 301 and 300, which nest.
#pragma once

#include "ktools/tool_base.h"

class CAutoScrollTool final : public CToolBase {
public:
    CAutoScrollTool();
    ~CAutoScrollTool() override;

    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonUp(IMorView* view, const POINT* point) override;
    void OnViewDetach(IMorView* view) override;
    HRESULT OnTimer(IMorView* view, UINT id) override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;

private:
    void StartTimer(IMorView* view);
    void StopTimer(IMorView* view);

    int m_nSuspended; // outstanding 301 notices
    BOOL m_bTimer;
    BOOL m_bScrolled; // since the timer started
    BOOL m_bButton;   // the left button is down
    UINT m_nTimerId;  // the host's timer ids start at 100: 0 is none
    int m_nTicks;     // consecutive ticks with the pointer in the edge zone
};
