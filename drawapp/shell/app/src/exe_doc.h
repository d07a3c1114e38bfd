// The drawing application's document: one core document created or opened
// through the core's notification service, its command group in the core's
// UI manager, and the native save.
#pragma once

#include "doc_items.h"

#include "mfc/olesvr.h"

#include <string>

struct IMorUIManager;
struct IMorNotificationService;
class CKWDoc;
namespace kdraw {
class FrameBars;
}

// Items of the document command group.
inline constexpr int kDocItemCount = 138;

class CExeDoc : public COleServerDoc {
    DECLARE_DYNCREATE(CExeDoc)
public:
    CExeDoc();
    ~CExeDoc() override;

    BOOL IsModified() override { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) override { m_bModified = bModified; }
    void DeleteContents() override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    void OnCloseDocument() override;
    BOOL SaveModified() override;
    BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE) override;
    void OnDeactivate() override;
    void Serialize(CArchive& ar) override;
    // The drawing's view follows its in-place frame: in place it hides its
    // page bar and split boxes, and on the activation that follows the
    // frame's making it fits the drawing into the container's place.
    COleIPFrameWnd* CreateInPlaceFrame(CWnd* pParentWnd) override;
    void DestroyInPlaceFrame(COleIPFrameWnd* pFrameWnd) override;

    // The commands of the document command table reach the tools through
    // the items of the document's group; their entries follow its states.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    // The toolbox command becomes the help context of the active child frame.
    static void RememberToolCommand(UINT id);
    // The spin edits of a frame's property bar take the ranges and formats
    // of the values they show (the main frame's when the group is bound, an
    // in-place frame's once it has made them).
    static void SetUpPropertyControls(kdraw::FrameBars* bars);

    void AttachCoreDocument();
    // Binds the value items of the document's group to the handler with
    // their first values and the first state words.
    void InitCommandItems();
    // Item 50 of the group: the text style the application picked goes to
    // the text tool. E_FAIL while the document has no group.
    HRESULT InvokeTextStyleItem();
    // Every view of the document shows or hides its rulers and lays itself
    // out again.
    void ShowRulers(int show);
    CDocItemHandler& ItemHandler() { return m_itemHandler; }
    void DetachCommandGroup();
    // The core document's dirty state changed (context: the document's number).
    static void OnCoreModified(int modified, int context);
    // View notifications of the core reach every view of this document.
    void ForwardCoreNotification(void* object, int code, void* data);
    void ActivateCoreDocument();
    void DeactivateCoreDocument();
    int IsInPlacePending() const { return m_bInPlacePending; }
    void SetInPlacePending(int pending) { m_bInPlacePending = pending; }

    IUnknown* CoreDocument() const { return m_pCoreDoc; }
    // The library-wide redraw quality (1-6), the property bar's combo
    // following, and the active view drawn anew.
    void SetRedrawQuality(int quality);
    // The name Save As proposes for this document.
    CString ProposedSaveName(BOOL replace) const;

    CDocItemHandler m_itemHandler{*this};
    // The number the next proposed view name gets (the Views page's).
    int m_nNextViewNumber = 1;
    DWORD m_itemStates[kDocItemCount] = {};
    IMorUIManager* m_pUIManager = nullptr;
    CKWDoc* m_pKWDoc = nullptr;
    IUnknown* m_pCoreDoc = nullptr;
    int m_bInPlacePending = 0;
    BOOL m_bSaveCompressed = TRUE;
    int m_bSizeCloseUp = 0;

protected:
    COleServerItem* OnGetEmbeddedItem() override;
    afx_msg void OnDocumentInfo();
    afx_msg void OnJustForId() {}
    // File > Export (export_command.cpp).
    afx_msg void OnFileExport();
    // The property bar's blend colours in Define Blend Colors.
    afx_msg void OnBlendColours();
    // A user arrow from the one selected object's outline (arrow_command.cpp).
    afx_msg void OnCreateArrow();
    afx_msg void OnUpdateCreateArrow(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()

private:
    // Redraw quality, guidelines and grid, undo and redo, Leave Original
    // Objects (doc_display_commands.cpp); FALSE for other commands.
    BOOL onDisplayEditCommand(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);
    // The property bar's edits and the Arc/Pie box send their values to
    // the document command group; FALSE for other controls.
    BOOL onPropertyControl(UINT nID, int nCode);
    // The Text bar's and the image combos' choices; FALSE for other controls.
    BOOL onTextControl(UINT nID, int nCode);
    // Keeps the charset one the selected font has.
    void keepCharsetOfFont(int row);
    // The menu of the selected font's charsets under the charset button.
    void chooseCharset(int row);
    // The rounding, line-spacing and Arc/Pie controls follow their items'
    // enabled bits; FALSE for other ids.
    BOOL updatePropertyControl(UINT nID, CCmdUI* ui);
    void runTableCommand(UINT id, int item, int action);
    // The core document made or opened; E_ABORT when the open was cancelled.
    HRESULT openCore(LPCSTR path);
    int m_number = 0;
};

// Where a save under a name that is not ".kmf" writes first: a unique ".kmf"
// name in the target's folder that no file has (one is made there and
// removed again, so that a save killed before the core's writer puts its
// file under the name leaves nothing), or empty on failure.
std::string MakeNativeTemporary(const std::string& target);
// Whether the path ends in ".kmf", in any case.
bool HasNativeExtension(const std::string& path);
// The core's notification service (one reference), or null.
IMorNotificationService* CoreNotificationService();
