// CToolBase: the root of every interactive tool. OnEvent turns each tool
// event into one virtual operation with the event's fields as arguments; the
// base keeps the document, host and attached view, the pause and double-click
// bits, and the helpers that talk to the command bars.
#pragma once

#include "kmf/interfaces/tool_host.h"
#include "ktools/tool_events.h"
#include "win/unknwn.h"

#include <functional>

struct IMorDocument;
struct IMorView;
struct IMorMapper;
struct IMorUIManager;
struct IMorDataTransfer;

// Bits of CToolBase::m_dwFlags.
enum : DWORD {
    TOOLF_PAUSED = 0x1,
    TOOLF_SELF_REMOVING = 0x2,
    TOOLF_DOUBLE_CLICKS = 0x4,
    TOOLF_LDBLCLK_PENDING = 0x8,
    TOOLF_RDBLCLK_PENDING = 0x10,
    TOOLF_MDBLCLK_PENDING = 0x20,
};

namespace ktools {
// The two pointers name the same COM object (both null: no).
bool SameObject(IUnknown* a, IUnknown* b);

// Keeps a tool alive across a call that may take it off its host.
class CToolHold {
public:
    explicit CToolHold(IUnknown* tool) : m_tool(tool) { m_tool->AddRef(); }
    ~CToolHold() { m_tool->Release(); }
    CToolHold(const CToolHold&) = delete;
    CToolHold& operator=(const CToolHold&) = delete;

private:
    IUnknown* m_tool;
};

// The window DC of a drag's view, handed to begin (the tool's OnBeginDraw)
// and given back when that fails. Null without a DC (*result E_OUTOFMEMORY)
// or when begin fails (*result its failure).
HDC OpenDragDC(IMorView* view, HWND* window, const std::function<HRESULT(HDC)>& begin, HRESULT* result);
} // namespace ktools

class CToolBase : public IMorTool {
public:
    CToolBase();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP OnEvent(IMorTool* sender, int event, void* data) override;

    // In the order of the tool's operation slots.
    virtual ~CToolBase();
    virtual HRESULT OnInit(HWND mainWindow);
    virtual void OnFinalRelease();
    virtual HRESULT OnSetCursor(IMorView* view);
    virtual HRESULT OnMouseMove(IMorView* view, const POINT* point);
    virtual HRESULT OnLButtonDown(IMorView* view, const POINT* point);
    virtual HRESULT OnRButtonDown(IMorView* view, const POINT* point);
    virtual HRESULT OnMButtonDown(IMorView* view, const POINT* point);
    virtual HRESULT OnLButtonUp(IMorView* view, const POINT* point);
    virtual HRESULT OnRButtonUp(IMorView* view, const POINT* point);
    virtual HRESULT OnMButtonUp(IMorView* view, const POINT* point);
    virtual HRESULT OnLButtonDblClk(IMorView* view, const POINT* point);
    virtual HRESULT OnRButtonDblClk(IMorView* view, const POINT* point);
    virtual HRESULT OnMButtonDblClk(IMorView* view, const POINT* point);
    virtual HRESULT OnMouseWheel(IMorView* view, const POINT* point, LONG delta);
    virtual void OnViewAttach(IMorView* view);
    virtual void OnViewDetach(IMorView* view);
    virtual void OnViewAdded(IMorView* view);
    virtual void OnViewRemoved(IMorView* view);
    virtual void OnViewCreated(IMorView* view);
    virtual void OnViewDestroyed(IMorView* view);
    virtual void OnStartData(void* record);
    virtual void OnShowMarks();
    virtual void OnHideMarks();
    virtual void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc);
    virtual void DrawMarks(IMorView* view, IMorMapper* mapper, HDC dc);
    virtual HRESULT OnTimer(IMorView* view, UINT id);
    virtual HRESULT OnModifierDown(DWORD bit);
    virtual HRESULT OnModifierUp(DWORD bit);
    virtual HRESULT OnKey(DWORD code);
    virtual HRESULT OnChar(WCHAR ch);
    virtual HRESULT OnDeadChar(WCHAR ch);
    virtual void OnSelectionChanging(int flag);
    virtual void OnSelectionChanged(int flag);
    virtual HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item);
    virtual void OnPause();
    virtual void OnResume();
    virtual void OnDocumentActivated();
    virtual void OnDocumentDeactivated();
    virtual void OnEndTool();
    virtual void OnResumeTool();
    virtual void OnCommitEdit();
    virtual void OnNotify(IMorTool* sender, int event, void* data);
    virtual HRESULT OnOtherEvent(IMorTool* sender, int event, void* data);
    virtual void PreFilterEvent(IMorTool* sender, int event, void* data);
    virtual void RedrawMarks();

    // The document command bar: the UI manager given (queried) or, for null,
    // the document's.
    HRESULT NotifyPosition(IUnknown* ui, LONG x, LONG y);
    HRESULT NotifySize(IUnknown* ui, LONG dx, LONG dy);
    HRESULT NotifyValue(IUnknown* ui, float value);
    HRESULT NotifyIntValue(IUnknown* ui, int value);
    HRESULT ClearPosition(IUnknown* ui);
    void ClearSize(IUnknown* ui);
    void NotifyDragEnded(IUnknown* ui);
    // The view command bar of the attached view; nothing without one.
    void NotifyDragStart(LONG x, LONG y);
    void NotifyDragPoint(LONG x, LONG y);
    void ClearDragStart();
    void ClearDragPoint();
    // The application's current style of a kind (event 432), held by the
    // document's style table; -1 when it has none.
    LONG QueryCurrentStyle(int kind);
    // What the style of that index gives as its data; null for index -1 or
    // when the style cannot be had.
    void* GetStyleValue(LONG index);
    // Asks the application (event 432) for its current style of each kind
    // and writes the answers and values into the object record's
    // style-reference and style-slot arrays.
    void QueryCurrentStyles(IMorDataTransfer* transfer, void* context, void* objectRecord, const int* kinds,
                            const int* values, int count);
    // The slot of an object record's style references (STYLEKIND_*) that a
    // style record of the kind (STYLEREC_FILL to STYLEREC_SHADOW) fills; 0
    // for another kind.
    static DWORD StyleSlotOfKind(int kind);
    // The document's active layer, where a new object goes; 0 without one.
    int DocumentActiveLayer() const;
    // A new object is the selection: the views redraw its outer bounds on
    // the page (nothing without a view to place it in).
    void RedrawPlacedSelection(IMorView* view, int page);
    // An empty text style made from the application's current text style,
    // held once by the document's style table; -1 when none can be made.
    LONG NewEmptyTextStyle();

protected:
    HRESULT SendDocumentItem(IUnknown* ui, int item, LONG_PTR data);
    void SendViewItem(int item, LONG_PTR data);
    // Every view of the document paused or resumed (VIEWCMD_PAUSE,
    // VIEWCMD_RESUME) for the length of a drag.
    void PauseViews(int command);

    LONG m_cRef;
    IMorDocument* m_pDocument; // not counted: the document outlives its tools
    IMorToolHost* m_pToolHost; // not counted
    IMorView* m_pView;         // counted while attached
    GUID m_guidStart;
    DWORD m_dwFlags;
    HRESULT m_hrDblClk;

private:
    HRESULT Initialise(const tagEVINITTOOLDATA* record);
    HRESULT DispatchInput(int event, void* data, bool* handled);

    CToolBase(const CToolBase&) = delete;
    CToolBase& operator=(const CToolBase&) = delete;
};
