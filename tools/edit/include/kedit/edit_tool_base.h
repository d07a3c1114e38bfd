// CEditToolBase: the root of the object edit tools. It takes the edited
// object (from the selection, or handed over by event 29), runs a press,
// move, release drag with the view's window DC and mapper held, the views
// paused and XOR feedback shown while a hidden count is 0, writes a changed
// object record as one step and redraws the old and new bounds, and blocks
// the selection commands that would take the object away from under it.
#pragma once

#include "kmf/interfaces/object.h"
#include "ktools/tool_base.h"
#include "ktools/xor_feedback.h"

#include <functional>

// Items of the command bars the edit tools share.
enum : int {
    EDITITEM_CONTEXT_PAGE = 3,     // document bar: the page the property bar shows
    EDITITEM_CONSTRAIN = 32,       // document bar: the Ctrl toggle
    EDITITEM_BREAK_NODE = 45,      // document bar
    EDITITEM_CONSTRAIN_FRAME = 91, // document bar: the Shift toggle
    EDITITEM_SELECT_ALL = 15,      // view bar
    EDITITEM_INVERT = 16,          // view bar
    EDITITEM_DELETE = 17,          // view bar
    EDITITEM_DESELECT_ALL = 21,    // view bar
};

// The cursor every edit tool shows where none of its handles is.
#define EDITCURSOR_DEFAULT 1682

// Event 29: the object an edit tool is to edit instead of the selection's.
struct tagEVEDITOBJECTDATA {
    DWORD cbSize;    // sizeof(tagEVEDITOBJECTDATA)
    DWORD dwVersion; // 1
    IUnknown* pDocument;
    tagOBJECTDATA object;
};

class CEditToolBase : public CToolBase {
public:
    CEditToolBase();
    ~CEditToolBase() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnFinalRelease() override;
    HRESULT OnSetCursor(IMorView* view) override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonUp(IMorView* view, const POINT* point) override;
    void OnViewDetach(IMorView* view) override;
    void OnViewAdded(IMorView* view) override;
    void OnViewRemoved(IMorView* view) override;
    void OnShowMarks() override;
    void OnHideMarks() override;
    HRESULT OnKey(DWORD code) override;
    void OnSelectionChanged(int flag) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void OnNotify(IMorTool* sender, int event, void* data) override;
    HRESULT OnOtherEvent(IMorTool* sender, int event, void* data) override;

    // In slot order after the tool base's.
    virtual HRESULT OnBeginDraw(HDC dc);
    virtual void OnEndDraw(HDC dc);
    virtual void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current);
    virtual HRESULT OnPress(const POINT* viewPoint);
    // 1: the drag changed nothing, and the click goes on as event 309.
    virtual HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end);
    virtual void OnDragBegin(POINT* press);
    virtual void OnDragStep(POINT* current);
    virtual void OnDragEnd(POINT* end);
    virtual HRESULT ApplyObjectChange(const tagMORTRANSPORTHEADER* record, BOOL refresh);
    virtual HRESULT OnObjectChanged(BOOL redrawMarks);

    HRESULT EndDrag(IMorView* view, const POINT* viewPoint, BOOL cancelled);
    void CancelDrag();

    // Read by the tests and the tools that host others.
    BOOL IsDragging() const { return m_bDragging; }
    int HiddenCount() const { return m_nHidden; }
    IMorObject* EditedObject() const { return m_pObject; }
    int EditedPage() const { return m_nPage; }
    HCURSOR CurrentCursor() const { return m_hCursor ? m_hCursor : m_hDefaultCursor; }

protected:
    // The view shows the edited object's page.
    bool ShowsEditedPage(IMorView* view) const;
    // The document bar of the tool's UI manager; -1 when it has none.
    int DocumentRow() const;
    // The command names the document bar of the tool's UI manager.
    bool IsDocumentCommand(IMorUIManager* ui, int group) const;
    // The command names the view bar of the attached view.
    bool IsViewCommand(IMorUIManager* ui, int group) const;
    LONG_PTR DocumentItemValue(int item) const;
    bool DocumentItemChecked(int item) const;
    void ExecuteDocumentItem(int item, LONG_PTR value);
    void InvokeDocumentItem(int item);
    // The tool's marks taken away from every view (XOR: drawn once more) and
    // drawn again.
    void HideToolMarks();
    void ShowToolMarks();
    // One undo step named by the resource string around ApplyObjectChange.
    HRESULT ApplyAsStep(UINT nameId, const tagMORTRANSPORTHEADER* record);
    // The document units of a view point by the drag mapper, and back.
    bool ToDocument(const POINT* viewPoint, POINT* out) const;
    POINT ToView(IMorMapper* mapper, POINT docPoint) const;
    // The modifier keys the host tracks.
    DWORD KeyState() const;
    // The framed tools' modifier keys: Ctrl presses item 32 (again at its
    // release, or when the tool ends while it is held), Shift presses item
    // 91 at its press and its release. 1 after pressing an item, else 0.
    HRESULT PressConstraintItems(DWORD bit, bool down);
    // Hides the drag feedback, makes the change, runs the step again with
    // the last point of a running drag and shows the feedback: a toggle
    // changed mid-drag takes effect at once.
    void RerunDragStep(POINT last, const std::function<void()>& change = nullptr);

    BOOL m_bDragging;
    IMorMapper* m_pMapper;
    HDC m_hDragDC;
    POINT m_ptPress;
    POINT m_ptCurrent;
    POINT m_ptLast;
    int m_nHidden;
    BOOL m_bFirstMove;
    HCURSOR m_hDefaultCursor;
    HCURSOR m_hCursor;
    BOOL m_bApplying;
    BOOL m_bOwnRedraw;
    IMorObject* m_pObject;
    IMorUIManager* m_pUIManager;
    int m_nPage;
    BOOL m_bFromSelection;
    BOOL m_bRestoreItem32;
    ktools::CRubberBand m_band; // the drag feedback's pen and mix

    HWND m_hDragWindow;    // the window the drag DC belongs to
    IMorView* m_pDragView; // the view of the running drag, not counted
};
