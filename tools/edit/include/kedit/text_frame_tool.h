// CTextFrameTool: the base of the text sub-tools. It holds the edited text
// as a text record (a text object's, or one built for a table cell from its
// creator's placement), lays it out to find its baseline, the parallel line
// at the frame's height and whether the text overflows, draws those lines as
// marks (red for a line that does not fit) and writes a changed record back
// as one undo step.
#pragma once

#include "kedit/edit_tool_base.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/text_placement.h"

#include <vector>

class CTextFrameTool : public CEditToolBase {
public:
    // Object mode.
    CTextFrameTool();
    // Cell mode: the creator's flag (set to 0 at the removal), its placement
    // of the text and its variable with the cell's text style id.
    CTextFrameTool(int* creatorFlag, const tagTEXTPLACEMENT& placement, LONG* creatorStyle);
    ~CTextFrameTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;
    HRESULT OnObjectChanged(BOOL redrawMarks) override;

    // In slot order after the edit tool base's.
    virtual HRESULT PrepareLayout(BOOL redraw);
    virtual void FreeOutlines();
    virtual HRESULT UpdateCommandBar();

    HRESULT ApplyTextData(BOOL keepStyles);
    void FreeTextData();

    BOOL IsCellMode() const { return m_nMode == 1; }
    // The creator that is going away: its variables are written no more.
    void ForgetCreator()
    {
        m_pCreatorFlag = nullptr;
        m_pCreatorStyle = nullptr;
    }
    const tagMORTRANSPORTHEADER* TextRecord() const;
    LONG TextStyle() const { return m_nTextStyle; }
    BOOL Overflows(int which) const { return which == 1 ? m_bOverflow1 : m_bOverflow2; }
    const tagMEGAPACK* Baseline() const { return m_pBaseline; }
    const tagMEGAPACK* TopLine() const { return m_pTopLine; }

protected:
    // The two outlines (and in cell mode the frame's sides) into a DC in the
    // view pixels of the mapper, in the mix mode the caller set.
    void DrawFrameLines(HDC dc, IMorMapper* mapper);
    tagMORTRANSPORTHEADER* Text();

    int m_nMode;
    std::vector<DWORD> m_text; // the text record, empty when none is held
    tagTEXTPLACEMENT m_placement{};
    tagMEGAPACK* m_pBaseline = nullptr;
    tagMEGAPACK* m_pTopLine = nullptr;
    BOOL m_bOverflow1 = FALSE;
    BOOL m_bOverflow2 = FALSE;
    LONG m_nTextStyle = -1;
    LONG* m_pCreatorStyle = nullptr;
    tagTEXTPLACEMENT m_creatorPlacement{};
    int* m_pCreatorFlag = nullptr;
    BOOL m_bHoldsStyleRefs = FALSE; // object mode: the record's styles are referenced
};
