// CMainTool: the permanent tool of every tool host, the toolbox's engine. It
// answers the toolbox items of the document command bar by ending the running
// creation tool and starting the chosen one, keeps the check states and
// values of the option items that the creation tools read, and hands every
// tool event to the status line first.
#pragma once

#include "ktools/item_handler.h"
#include "ktools/status_line.h"
#include "ktools/tool_base.h"

#include <vector>

struct IMorUIManager;
class CMainTool;

// The photo-enhancement bridge's command group: item 0 enhances the selected
// bitmap at once, item 1 through the application's enhancement dialog.
KV_GUID(GUID_BridgeCommandGroup, 0xD0A0A0F5, 0x9672, 0x11D2, 0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F);

// The picture the bridge enhances in place: a 24-bit image's width, height
// and pixels.
struct tagBRIDGEIMAGE {
    INT width;
    INT height;
    BYTE* bits;
};

// The bridge's interface record: the size word (this record's size on the
// platform), a word the caller clears, and what the bridge fills in; the
// fourth word is the automatic enhancement, non-zero when it changed the
// picture.
struct tagBRIDGEINTERFACE {
    DWORD size;
    DWORD reserved;
    void* word2;
    BOOL(WINAPI* autoEnhance)(tagBRIDGEIMAGE* image);
    void* word4;
};

// Takes the position, size and value items (109-113) that the tools send
// while dragging, and shows them on the owner's status line; a position or
// size sent again unchanged is not shown again.
class CMainToolItemHandler final : public CItemHandlerBase {
public:
    explicit CMainToolItemHandler(CMainTool* owner);

    HRESULT OnItemChanged(int group, int item, DWORD state) override;
    HRESULT Execute(int group, int item, LONG_PTR data) override;
    HRESULT GetValue(int group, int item, LONG_PTR value) override;

private:
    enum ValueMode { kAngle = 0, kRadius = 1, kDragEnded = 2 };
    // 1 when the pair is the one stored already (or none was and none is).
    static HRESULT StorePair(bool* stored, POINT* pair, LONG_PTR data);

    CMainTool* m_pOwner;
    bool m_bPosition;
    POINT m_ptPosition;
    bool m_bSize;
    POINT m_ptSize;
    int m_nValueMode;
    DWORD m_dwAngle; // a float's bit pattern
    LONG m_nRadius;
};

// Item states of the command bars.
enum : DWORD {
    ITEMSTATE_CHECKED = 0x1,
    ITEMSTATE_ENABLED = 0x4,
    ITEMSTATE_OFF = 12,
    ITEMSTATE_ON = 13,
};

class CMainTool : public CToolBase {
public:
    CMainTool();
    ~CMainTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnViewAttach(IMorView* view) override;
    void OnSelectionChanged(int flag) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void OnDocumentActivated() override;
    void OnNotify(IMorTool* sender, int event, void* data) override;
    void PreFilterEvent(IMorTool* sender, int event, void* data) override;

    // Two selected objects, one of them a text; one selected object, a text.
    static bool IsTextOnCurveSelection(const tagMORSELECTIONINFO* summary);
    static bool IsSingleTextSelection(const tagMORSELECTIONINFO* summary);

    // The image of the one selected bitmap changed: by an effect of the
    // bitmap library (its effect code), the application's transparency
    // editor, the bridge's enhancement or the application's enhancement
    // dialog; each one undo step, nothing when the selection is no single
    // bitmap or the change is refused.
    void ApplyBitmapEffect(int code);
    void EditBitmapTransparency();
    void AutoEnhanceBitmap();
    void EnhanceBitmapInDialog();
    BOOL IsBridgeLoaded() const { return m_hBridge != nullptr; }

protected:
    friend class CMainToolItemHandler;

    // The selection commands of both bars enabled as the selection allows,
    // the selection on the status line, the selected object's standard shape
    // in document item 2.
    void UpdateCommandStates();
    void UpdateMoveToLayerState();
    void UpdateAllCommandStates();
    // The view bar's text items 36 and 37, each one named undo step.
    HRESULT OnViewCommand(IMorUIManager* ui, int group, int item);
    HRESULT PlaceTextOnCurve();
    HRESULT ClearTextTransformations();
    void RedrawSelectionArea(const RECT& area, int page);
    HRESULT StartHelperTool(IMorTool* tool, BOOL atHead);
    HRESULT StartHelperTools();
    void RegisterStatusItems();
    void UnregisterStatusItems();
    // Toolbox commands: the item acted on and the result for the next tools.
    HRESULT OnDocumentCommand(int item, void* position);
    void EndRunningTool();
    void SendCreationNotice();
    void SetValue(int item, LONG_PTR value);
    LONG_PTR GetValue(int item);
    void SetState(int item, DWORD state);
    void Enable(int item, bool enabled);
    void Toggle(int item);
    void Radio(int chosen, int first, int last);
    void Invoke(int item);

    // The bridge from the module folder, kept only when it answers for this
    // record's size with its enhancement.
    void BindBridge();
    void ReleaseBridge();
    void AddBridgeGroup();
    // The selected bitmap's record and the image of its bitmap style.
    struct SelectedBitmap {
        std::vector<BYTE> record;
        size_t idOffset = 0; // where the bitmap style's id lies in the record
        short image = 0;
    };
    bool FindSelectedBitmap(SelectedBitmap* found);
    // The new image (deleted here) as the bitmap's style, one undo step.
    void PutBitmapBack(SelectedBitmap& bitmap, short image, UINT undoString);
    // A 24-bit copy of the selected bitmap's image, or 0.
    short BridgeCopy(SelectedBitmap* bitmap);

    CStatusLine m_statusLine;
    IMorUIManager* m_pUIManager; // counted from OnInit on
    int m_nDocumentBar;
    int m_nBridgeGroup;
    HMODULE m_hBridge;
    tagBRIDGEINTERFACE m_bridge;
    CMainToolItemHandler m_itemHandler;
};
