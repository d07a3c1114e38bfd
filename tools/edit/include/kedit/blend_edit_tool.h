// CBlendEditTool: a blend edited through its three parts (start shape,
// path, end shape). One part is active and edited by its own edit tool,
// started as a sub-tool on the same host (the path by a hosted curve edit
// tool); a click that the sub-tool passes on activates the part under it;
// after every change of a part the path's ends are kept on the shapes'
// centres; the application's current styles and colours go to the active
// shapes.
#pragma once

#include "kedit/edit_tool_base.h"

class CBlendEditTool : public CEditToolBase {
public:
    enum : int {
        PART_NONE = -1,
        PART_START = 0,
        PART_PATH = 1,
        PART_END = 2,
    };

    CBlendEditTool();
    ~CBlendEditTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void OnNotify(IMorTool* sender, int event, void* data) override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;
    HRESULT OnObjectChanged(BOOL redrawMarks) override;

    HRESULT ActivatePart(int part, BOOL redraw);
    // kind: 10 fill, 11 transparency, 12 pen, 13 shadow.
    HRESULT ApplyStyle(int kind, int part, BOOL redraw);
    // kind: 10 fill, 12 pen.
    HRESULT ApplyColor(int kind, int part, BOOL redraw);
    void KeepPartsAttached();

    int ActivePart() const { return m_nActivePart; }
    void* SubToolKey() const { return m_pSubTool; }
    const tagOBJECTDATA& PartData(int part) const { return m_parts[part]; }

private:
    bool ReadParts();
    IMorObject* PartObject(int part) const; // one reference, or null
    // The paths of a part's outline record (kind 54), opened; false without.
    template <class F>
    bool WithOutline(IMorObject* object, F&& use) const;
    void SendObjectsChanged(const tagOBJECTDATA* objects, int count);
    HRESULT ApplyRecord(int part, const tagMORTRANSPORTHEADER* record);
    HRESULT ApplyToShapes(int kind, int part, BOOL redraw, bool colour);
    void RemoveSubTool();

    void* m_pSubTool;           // the sub-tool's node on the host
    IMorTool* m_pSubToolObject; // and the sub-tool, one reference: it may leave the host on its own
    int m_nActivePart;
    tagOBJECTDATA m_parts[3];
};
