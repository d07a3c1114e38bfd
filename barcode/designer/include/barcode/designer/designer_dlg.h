// The stand-alone bar-code designer's main dialog: the editor of the current
// code, the document's groups and codes in a tree and a list, the document
// commands, the status bar and the splitter between tree and list. The code
// logic (generation, info line, code commands, export, sheets) works on it
// through its host interface.
#pragma once

#include "barcode/designer/code_list.h"
#include "barcode/designer/group_tree.h"
#include "barcode/designer_code/designer_code.h"
#include "barcode/designer_code/designer_host.h"
#include "barcode/designer_code/image_button.h"
#include "barcode/ui/code_data_panel.h"
#include "barcode/ui/designer_document.h"
#include "barcode/ui/designer_settings.h"
#include "barcode/ui/dialog_base.h"

#include "mfc/bars.h"

#include <filesystem>
#include <memory>
#include <string>

// The editor's values saved around a long operation.
struct EditorStateRecord {
    CBarCodeItem item;
    INT editedKey = 0;
    std::string name;
    std::string codeTypeName;
    std::string shownData;
    std::string addon;
    std::string priceCode;
    INT codeFamily = 0;
};

class CDesignerDlg : public CBarCodeDialogBase, public IDesignerHost {
public:
    explicit CDesignerDlg(CWnd* parent = nullptr);
    ~CDesignerDlg() override;

    BOOL DestroyWindow() override;
    // The name edit and the editor's name.
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnCodeDataChanged() override;

    // The status bar.
    BOOL SetStatusPane(int pane, const std::string& text);
    BOOL SetStatusPane(int pane, UINT stringId);
    // count < 0: the children of the selected node's group.
    INT ShowGroupCount(INT count);
    CStatusBar& StatusBar() { return m_statusBar; }
    void PumpMessages();
    BOOL ShowDesignerHelp(LPARAM helpInfo);

    // Document commands.
    void SetDocumentPath(const std::string& path) { m_startPath = path; }
    // Reads a document; on failure the open one stays as it was and the
    // reason is shown. True when it was read.
    bool OpenDocument(const std::filesystem::path& path);
    void OnFileNew();
    void OnFileOpen();
    // True when the document was written.
    bool OnFileSave();
    bool OnFileSaveAs();
    void OnRecentFile(UINT id);
    void OpenDroppedFile(const std::string& path);
    void UpdateTitle();
    // The document through an archive: storing writes it (the tree's section
    // by the tree), loading reads a whole file and, only when all of it was
    // read, replaces the items, the list and the tree with it. The busy flag
    // is raised while it works.
    KbdResult Serialize(CArchive& ar);

    // Editor transfer.
    void UpdateCodeFields(BOOL bSave);
    void ShowCodeFields();
    std::unique_ptr<EditorStateRecord> SaveEditorStateRecord() const;
    void RestoreEditorStateRecord(const EditorStateRecord* record);
    KbdEditorState HeaderState() const;

    // Item store and load.
    BOOL ResetItems();
    void ShowCodeDetails(INT itemKey);
    void OnListColumnClick(int column);
    void OnListClick();
    void OnListDblClick(bool rowHit);

    // Layout and splitter.
    void LayoutControls(int cx, int cy);
    void LayoutOnShow();
    bool InSplitter(POINT client) const;
    RECT ChildRect(HWND h) const;

    // ---- IDesignerHost
    CBarCodeDialogBase* Dialog() override { return this; }
    DesignerSettings& Settings() override { return m_settings; }
    POINT PanelPosition() override { return m_panelPos; }
    void SetStatusText(int pane, const std::string& text) override { SetStatusPane(pane, text); }
    void ShowGroupCount(HTREEITEM group) override;
    void ShowHelp(HWND) override { ShowDesignerHelp(0); }
    CBarCodeItemList* Items() override { return &m_document.Items(); }
    void SetModified() override { m_document.SetModified(true); }
    INT& CurrentKey() override { return m_editedKey; }
    INT& LastIssuedKey() override { return m_lastIssuedKey; }
    void UpdateItemData(BOOL toItem) override;
    void SaveEditorState() override { m_savedState = SaveEditorStateRecord(); }
    void RestoreEditorState() override { RestoreEditorStateRecord(m_savedState.get()); }
    void AddItemFromEditor(INT key) override;
    void LoadItemIntoEditor(INT key) override;
    HTREEITEM SelectedNode() override { return m_tree.GetSelectedItem(); }
    void SelectNode(HTREEITEM node) override { m_tree.SelectItem(node); }
    HTREEITEM FirstChild(HTREEITEM node) override { return m_tree.FirstChild(node); }
    HTREEITEM NextSibling(HTREEITEM node) override { return m_tree.NextSibling(node); }
    HTREEITEM ParentNode(HTREEITEM node) override { return m_tree.Parent(node); }
    std::string NodeText(HTREEITEM node) override { return m_tree.Label(node); }
    void SetNodeText(HTREEITEM node, const std::string& text) override { m_tree.SetLabel(node, text); }
    bool IsGroup(HTREEITEM node) override { return m_tree.IsGroup(node) != 0; }
    bool NodeItemKey(HTREEITEM node, INT* key) override;
    INT CountNodes(HTREEITEM node) override { return m_tree.CountNodes(node); }
    HTREEITEM AddCodeToGroup(INT key, HTREEITEM group) override;
    void RelabelCodeInGroup(HTREEITEM group, INT key, const std::string& label) override
    {
        m_tree.RelabelCodeInGroup(group, key, label, key);
    }
    void DeleteCodeInGroup(HTREEITEM group, INT key) override { m_tree.DeleteCodeInGroup(group, key); }
    void DeleteNode(HTREEITEM node) override { m_tree.DeleteNode(node); }
    void SortChildren(HTREEITEM node) override { m_tree.SortChildren(node); }
    HWND CodeList() override { return m_list.m_hWnd; }
    INT RowKey(int row) override;
    void AddCodeRow(INT key) override { m_list.AddCodeRow(m_document.Items(), key); }
    void DeleteRow(int row) override;
    void SetSortArrow(int column, int direction) override { m_list.SetSortArrow(column, direction); }

    // Access for the tree, the list and the tests.
    CDesignerCode& Code() { return *m_code; }
    CCodeDataPanel* Panel() const { return m_code->Panel(); }
    CGroupTreeCtrl& Tree() { return m_tree; }
    CCodeListCtrl& List() { return m_list; }
    DesignerDocument& Document() { return m_document; }
    CBarCodeItem& CurrentItem() { return m_settings.currentItem; }
    const std::string& CodeTypeName() const { return m_codeTypeName; }
    const std::string& ShownData() const { return m_shownData; }
    BOOL IsModified() const { return m_document.IsModified(); }
    void SetModifiedFlag(BOOL modified) { m_document.SetModified(modified != 0); }
    BOOL IsBusy() const { return m_busy; }
    HWND Ctl(int id) const { return m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr; }
    INT SortColumn() const { return m_sortColumn; }
    BOOL SortAscending() const { return m_sortAscending; }

    // The file name for open or save; false when cancelled. Tests replace it.
    virtual bool PromptFileName(bool open, std::string* path);
    // "Save the changes?" before unsaved changes would be dropped: Yes saves
    // first, No drops them, Cancel keeps them; true to go on.
    bool ConfirmDiscard();

    afx_msg void OnAddCode();
    afx_msg void OnUpdateCode();
    afx_msg void OnEditCode();
    afx_msg void OnDeleteCodes();
    afx_msg void OnBatchExport();

protected:
    void OnOK() override {}
    void OnCancel() override;
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM);
    afx_msg BOOL OnSetCursor(HWND hWnd, UINT nHitTest, UINT message);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnGetMinMaxInfo(WPARAM, LPARAM);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnDropFiles(HDROP drop);
    afx_msg LRESULT OnMenuSelect(WPARAM, LPARAM);
    afx_msg void OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu);
    afx_msg LRESULT OnHelpInfo(WPARAM, LPARAM);
    afx_msg void OnCodeTypeSelChange();
    afx_msg void OnNameUpdate();
    afx_msg void OnFileNewCmd() { OnFileNew(); }
    afx_msg void OnFileOpenCmd() { OnFileOpen(); }
    afx_msg void OnFileSaveCmd() { OnFileSave(); }
    afx_msg void OnFileSaveAsCmd() { OnFileSaveAs(); }
    afx_msg void OnRecentFileCmd(UINT id) { OnRecentFile(id); }
    afx_msg void OnCodeSettings();
    afx_msg void OnCopy();
    afx_msg void OnExport();
    afx_msg void OnPrint();
    afx_msg void OnPreferences();
    afx_msg void OnHelpCmd() { ShowDesignerHelp(0); }
    afx_msg void OnAbout();
    afx_msg void OnWebPage();
    afx_msg void OnExit();
    afx_msg void OnListColumnClickNotify(NMHDR* hdr, LRESULT* result);
    afx_msg void OnListClickNotify(NMHDR* hdr, LRESULT* result);
    afx_msg void OnListDblClickNotify(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    // The save question; true when the document may be dropped.
    bool AskSaveBeforeClose();
    bool WriteDocument(const std::filesystem::path& path);
    KbdResult LoadDocument(const std::filesystem::path& path);
    KbdResult StoreDocument(const std::filesystem::path& path);
    void ShowDocumentError(const KbdResult& result, const std::filesystem::path& path);
    void AfterDocumentChange();
    bool Refuse() const { return m_busy != 0; } // a read or write is running
    void MoveControl(int id, int x, int y, int cx, int cy);
    void AddRecentMenuEntries(HMENU menu);
    void CreateStatusBar();

    HICON m_icon = nullptr;
    HACCEL m_accelerators = nullptr;
    std::unique_ptr<CDesignerCode> m_code;
    POINT m_panelPos{2, 30};
    CImageButton m_buttons[11];
    CStatusBar m_statusBar;
    DesignerSettings m_settings;
    DesignerDocument m_document;
    INT m_editedKey = 0;
    INT m_lastIssuedKey = 1;
    std::string m_codeTypeName, m_shownData;
    std::unique_ptr<EditorStateRecord> m_savedState;
    std::string m_startPath;
    DWORD_PTR m_helpCookie = 0;
    CImageList m_treeImages;
    INT m_sortColumn = 0;
    BOOL m_sortAscending = 0;
    CCodeListCtrl m_list;
    CGroupTreeCtrl m_tree;
    POINT m_minTrack{640, 480};
    BOOL m_busy = 0;
    BOOL m_layout = 0;
    BOOL m_splitter = 0;
    bool m_settingName = false;
    friend class CGroupTreeCtrl;
    friend class CCodeListCtrl;
};

// Runs the designer modally; file, when not null, is opened at start.
void RunDesigner(const char* file);
