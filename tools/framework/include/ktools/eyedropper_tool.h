// CEyedropperTool: one click picks a colour for the application's pages:
// the screen's colour where the button is released (target 0), or the fill,
// pen, shadow or transparency colour of the object pressed on (1 to 4); it is
// sent as document item 133 and the tool leaves.
#pragma once

#include "ktools/drag_tool.h"

class CEyedropperTool : public CDragTool {
public:
    explicit CEyedropperTool(int target);
    ~CEyedropperTool() override;

    void OnFinalRelease() override;
    HRESULT OnSetCursor(IMorView* view) override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;
    HRESULT OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end) override;

    int Target() const { return m_nTarget; }

private:
    void SendColour(DWORD colour);

    HCURSOR m_hCursor;
    int m_nTarget;
};
