// What the designer's main window offers the code logic (generation, info
// line, code commands, export): its dialog, settings and editor, status bar,
// document, group tree and code list. The main window implements it; tests
// implement it over plain controls.
#pragma once

#include <string>
#include <vector>

#include "win/commctrl.h"
#include "win/types.h"

#include "barcode/ui/barcode_item.h"
#include "barcode/ui/designer_settings.h"

class CBarCodeDialogBase;

class IDesignerHost {
public:
    virtual ~IDesignerHost() = default;

    // The main dialog (template 1010): parent of the data panel and owner of
    // every dialog and message box; its data exchange moves the editor's
    // controls to and from Settings().
    virtual CBarCodeDialogBase* Dialog() = 0;
    // The designer's settings; currentItem is the editor's item, the editor
    // texts (Name, Text, Addon, ISSN, ISBN, TextAbove, CodeFamily) sit beside it.
    virtual DesignerSettings& Settings() = 0;
    // Top-left corner of the data panel in the dialog's client coordinates.
    virtual POINT PanelPosition() = 0;

    // Status bar (pane 0: operation, pane 1: group count).
    virtual void SetStatusText(int pane, const std::string& text) = 0;
    virtual void ShowGroupCount(HTREEITEM group) = 0;
    // The help of the designer, shown over parent.
    virtual void ShowHelp(HWND parent) = 0;

    // The document: its stored items (null when there is no document), the
    // modified flag, the key the editor was loaded from and the last key
    // handed out.
    virtual CBarCodeItemList* Items() = 0;
    virtual void SetModified() = 0;
    virtual INT& CurrentKey() = 0;
    virtual INT& LastIssuedKey() = 0;

    // Editor transfer: controls into the current item (toItem) or back;
    // one saved copy of the editor state; the editor as a new stored item;
    // a stored item into the editor (controls, info line and preview).
    virtual void UpdateItemData(BOOL toItem) = 0;
    virtual void SaveEditorState() = 0;
    virtual void RestoreEditorState() = 0;
    virtual void AddItemFromEditor(INT key) = 0;
    virtual void LoadItemIntoEditor(INT key) = 0;

    // Group tree (control 1119). Null nodes stand for none.
    virtual HTREEITEM SelectedNode() = 0;
    virtual void SelectNode(HTREEITEM node) = 0;
    virtual HTREEITEM FirstChild(HTREEITEM node) = 0;
    virtual HTREEITEM NextSibling(HTREEITEM node) = 0;
    virtual HTREEITEM ParentNode(HTREEITEM node) = 0;
    virtual std::string NodeText(HTREEITEM node) = 0;
    virtual void SetNodeText(HTREEITEM node, const std::string& text) = 0;
    virtual bool IsGroup(HTREEITEM node) = 0;
    // The item key of a node's record (0 for a group); false when the node
    // has no readable record.
    virtual bool NodeItemKey(HTREEITEM node, INT* key) = 0;
    // The nodes below a node, all levels.
    virtual INT CountNodes(HTREEITEM node) = 0;
    // A code node for key under group; null when group is null.
    virtual HTREEITEM AddCodeToGroup(INT key, HTREEITEM group) = 0;
    virtual void RelabelCodeInGroup(HTREEITEM group, INT key, const std::string& label) = 0;
    virtual void DeleteCodeInGroup(HTREEITEM group, INT key) = 0;
    virtual void DeleteNode(HTREEITEM node) = 0;
    virtual void SortChildren(HTREEITEM node) = 0;

    // Code list (control 1072, a report list). Rows, selection, focus,
    // columns and scrolling are reached by list messages on CodeList().
    virtual HWND CodeList() = 0;
    // The item key of a row's data; 0 when the row has none.
    virtual INT RowKey(int row) = 0;
    // A row for the stored item of key, at its sorted place.
    virtual void AddCodeRow(INT key) = 0;
    // Frees the row's data and deletes the row.
    virtual void DeleteRow(int row) = 0;
    virtual void SetSortArrow(int column, int direction) = 0;
};
