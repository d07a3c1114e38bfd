// CTextEditorTool: the characters of a text edited in place through the
// core's text engine. The text is shown on a white field over a snapshot of
// the view, composed with the caret and the selection on a work bitmap that
// is copied to the window once per change; the edited text is stored as a
// new text style when the document asks the tools to finish or the view
// goes.
#pragma once

#include "kedit/text_frame_tool.h"

struct IMorDrawContext;
struct IMorTextEngine;
struct IMorTextEdit;

class CTextEditorTool : public CTextFrameTool {
public:
    // Object mode.
    CTextEditorTool();
    // Cell mode (the table edit tool's cell text).
    CTextEditorTool(int* creatorFlag, const tagTEXTPLACEMENT& placement, LONG* creatorStyle, BOOL caretAtEnd);
    ~CTextEditorTool() override;

    HRESULT OnSetCursor(IMorView* view) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonUp(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDblClk(IMorView* view, const POINT* point) override;
    void OnViewAttach(IMorView* view) override;
    void OnViewDetach(IMorView* view) override;
    void OnViewAdded(IMorView* view) override;
    void OnViewRemoved(IMorView* view) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnKey(DWORD code) override;
    HRESULT OnChar(WCHAR ch) override;
    HRESULT OnDeadChar(WCHAR ch) override;
    void PreFilterEvent(IMorTool* sender, int event, void* data) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void OnCommitEdit() override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;
    void OnNotify(IMorTool* sender, int event, void* data) override;
    HRESULT PrepareLayout(BOOL redraw) override;
    void FreeOutlines() override;
    HRESULT UpdateCommandBar() override;

    HRESULT CreateSurface();
    void FreeSurface();
    void Refresh(BOOL redrawText);
    void UpdateCopyCutItems();
    void UpdatePasteItem();

    IMorTextEdit* Editor() const { return m_pEditor; }
    IMorTextEngine* Engine() const { return m_pEngine; }
    HDC WorkDC() const { return m_hWorkDC; }
    BOOL DrawingSuspended() const { return m_bSuspended; }
    int SurfacesMade() const { return m_nSurfaces; }
    int CopiesToWindow() const { return m_nCopies; }
    int MarkCopies() const { return m_nMarkCopies; }

private:
    void Construct();
    int TrackPointer(POINT position, IMorView* view, BOOL press);
    void SetClipboardRouting(BOOL on);
    int ViewBarRow(IMorUIManager** ui) const;
    bool ShowsTextPage(IMorView* view) const { return ShowsEditedPage(view); }
    void StoreText();
    // The text as editing began or was last stored, held as a style, so that
    // ending an edit that changed nothing stores nothing and leaves the
    // drawing as saved.
    void TakeBaseText();
    void ReleaseBaseText();
    bool SameAsBaseText(LONG textStyle);

    RECT m_rcText{};
    POINT m_textCorners[4]{};
    IMorDrawContext* m_pContext = nullptr;
    IMorMapper* m_pSurfaceMapper = nullptr;
    IMorTextEngine* m_pEngine = nullptr;
    IMorTextEdit* m_pEditor = nullptr;
    LONG m_nBaseText = -1;
    HBITMAP m_hBackground = nullptr;
    HDC m_hBackgroundDC = nullptr;
    HBITMAP m_hWork = nullptr;
    HDC m_hWorkDC = nullptr;
    HGDIOBJ m_hOldBackground = nullptr;
    HGDIOBJ m_hOldWork = nullptr;
    SIZE m_size{};
    BOOL m_bSuspended = FALSE;
    BOOL m_bSelecting = FALSE;
    BOOL m_bExtending = FALSE;
    BOOL m_bCaretAtEnd = FALSE;
    BOOL m_bCreatingSurface = FALSE;
    WCHAR m_chHighSurrogate = 0;
    DWORD m_nCodePoint = 0; // the character of the event being dispatched
    int m_nSurfaces = 0;
    int m_nCopies = 0;
    int m_nMarkCopies = 0;
};
