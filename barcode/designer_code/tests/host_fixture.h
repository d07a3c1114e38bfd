// A designer window for the tests: the main dialog's template with the code
// logic attached, a group tree and a code list over the template's own
// controls, and a status line kept as text.
#pragma once

#include "window_util.h"

#include "barcode/designer_code/designer_code.h"
#include "barcode/designer_code/designer_host.h"
#include "barcode/ui/dialog_base.h"

#include <map>
#include <string>
#include <vector>

namespace bcdtest {

// Plays both the dialog and the host that CDesignerCode works against, so the logic can be driven
// through real controls and its effects read from public members. Calls with nothing to show in
// the window are merely recorded, such as the status text, the help count and the sort arrow.
// Settings, items and keys are handed out by reference or pointer, so the logic changes the same
// objects a test inspects. Open has to succeed before the tree, list or combo can be used.
class TestDesigner : public CBarCodeDialogBase, public IDesignerHost {
public:
    TestDesigner();
    ~TestDesigner() override;
    // Modeless, shown; the code type is chosen and applied.
    bool Open(INT type = 8);

    CDesignerCode& Code() { return m_code; }

    // IDesignerHost
    CBarCodeDialogBase* Dialog() override { return this; }
    DesignerSettings& Settings() override { return settings; }
    POINT PanelPosition() override;
    // The mask keeps the index within the two strings: panes 0 and 1 map to themselves, and pane 2
    // would land in 0.
    void SetStatusText(int pane, const std::string& text) override { status[pane & 1] = text; }
    void ShowGroupCount(HTREEITEM group) override { lastCounted = group; }
    void ShowHelp(HWND) override { ++helps; }
    // A test clears hasDocument to make the logic see no item list; the items themselves are kept.
    CBarCodeItemList* Items() override { return hasDocument ? &items : nullptr; }
    void SetModified() override { modified = true; }
    // Returned by reference, so the logic can assign the key as well as read it.
    INT& CurrentKey() override { return currentKey; }
    INT& LastIssuedKey() override { return lastIssued; }
    void UpdateItemData(BOOL toItem) override;
    // There is a single slot: a second save overwrites the first. Restoring changes settings only
    // and does not refresh the controls.
    void SaveEditorState() override { saved = settings; }
    void RestoreEditorState() override { settings = saved; }
    void AddItemFromEditor(INT key) override;
    void LoadItemIntoEditor(INT key) override;
    HTREEITEM SelectedNode() override;
    void SelectNode(HTREEITEM node) override;
    HTREEITEM FirstChild(HTREEITEM node) override;
    HTREEITEM NextSibling(HTREEITEM node) override;
    HTREEITEM ParentNode(HTREEITEM node) override;
    std::string NodeText(HTREEITEM node) override;
    void SetNodeText(HTREEITEM node, const std::string& text) override;
    bool IsGroup(HTREEITEM node) override;
    bool NodeItemKey(HTREEITEM node, INT* key) override;
    INT CountNodes(HTREEITEM node) override;
    HTREEITEM AddCodeToGroup(INT key, HTREEITEM group) override;
    void RelabelCodeInGroup(HTREEITEM group, INT key, const std::string& label) override;
    void DeleteCodeInGroup(HTREEITEM group, INT key) override;
    void DeleteNode(HTREEITEM node) override;
    void SortChildren(HTREEITEM node) override;
    HWND CodeList() override { return ::GetDlgItem(m_hWnd, 1072); }
    INT RowKey(int row) override;
    void AddCodeRow(INT key) override;
    void DeleteRow(int row) override;
    void SetSortArrow(int column, int direction) override { sortArrow = {column, direction}; }

    // Test helpers: a group (under parent, or at the top), a stored code
    // with its node, the list filled with a group's codes.
    HTREEITEM AddGroup(const std::string& name, HTREEITEM parent = nullptr);
    HTREEITEM AddStoredCode(const std::string& name, HTREEITEM group, INT type = 17, const std::string& data = "AB12");
    void ShowGroupInList(HTREEITEM group);
    void SelectType(INT type);
    HWND Ctl(int id) const { return ::GetDlgItem(m_hWnd, id); }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnCodeDataChanged() override { m_code.RefreshCodePreview(); }

    DesignerSettings settings;
    DesignerSettings saved;
    CBarCodeItemList items;
    bool hasDocument = true;
    bool modified = false;
    INT currentKey = 0;
    INT lastIssued = 0;
    std::string status[2];
    // The group last passed to ShowGroupCount; no count is worked out here.
    HTREEITEM lastCounted = nullptr;
    int helps = 0;
    // Stays at -1, -1 until SetSortArrow is called.
    std::pair<int, int> sortArrow{-1, -1};
    std::vector<INT> loadedKeys; // LoadItemIntoEditor calls

protected:
    afx_msg void OnTypeChange();
    DECLARE_MESSAGE_MAP()

private:
    // What the fixture knows about a tree node beyond its text. The key links a code's node to its
    // entry in items and is 0 for a group.
    struct Node {
        bool group = false;
        INT key = 0;
        bool readable = true;
    };
    HWND Tree() const { return ::GetDlgItem(m_hWnd, 1119); }
    HTREEITEM Insert(const std::string& text, HTREEITEM parent, Node node);
    // Filled by Insert and erased by DeleteNode; a handle not found here is treated as no group
    // and has no key.
    std::map<HTREEITEM, Node> m_nodes;
    // Declared last, so it is built after the settings, items and node records and destroyed
    // before them. It is given a reference to this object as its host.
    CDesignerCode m_code;
};

} // namespace bcdtest
