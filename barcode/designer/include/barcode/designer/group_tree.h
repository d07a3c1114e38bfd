// The designer's tree of groups: groups nest to any depth and hold bar-code
// nodes that refer to items of the document by key. The tree owns one record
// per node; its children stay sorted, groups first, then by label.
#pragma once

#include "mfc/archive.h"
#include "mfc/controls.h"

#include "barcode/ui/kbd_document.h"

#include <string>
#include <vector>

class CDesignerDlg;

struct GroupNodeRecord {
    INT childCount = 0;
    INT isGroup = 0;
    INT itemKey = 0;
    HTREEITEM treeItem = nullptr;
};

class CGroupTreeCtrl : public CTreeCtrl {
public:
    CGroupTreeCtrl() = default;
    ~CGroupTreeCtrl() override;

    void SetOwner(CDesignerDlg* owner) { m_owner = owner; }

    GroupNodeRecord* Record(HTREEITEM node) const;
    BOOL IsGroup(HTREEITEM node) const;
    INT GetGroupCount(HTREEITEM node) const;
    std::string Label(HTREEITEM node) const;
    void SetLabel(HTREEITEM node, const std::string& label);
    HTREEITEM Parent(HTREEITEM node) const { return Next(node, TVGN_PARENT); }
    HTREEITEM FirstChild(HTREEITEM node) const { return Next(node, TVGN_CHILD); }
    HTREEITEM NextSibling(HTREEITEM node) const { return Next(node, TVGN_NEXT); }
    HTREEITEM Next(HTREEITEM node, UINT how) const;
    // The group a node stands for as a drop or insert place: itself, or a
    // bar code's parent (0 at the top level).
    HTREEITEM GroupOf(HTREEITEM node) const { return IsGroup(node) ? node : Parent(node); }

    HTREEITEM InsertGroup(const std::string& label, HTREEITEM parent);
    HTREEITEM InsertCodeSorted(const std::string& label, INT itemKey, HTREEITEM parent);
    HTREEITEM InsertCodeLast(const std::string& label, INT itemKey, HTREEITEM parent);
    void ReleaseFromParent(HTREEITEM node);
    void DeleteNode(HTREEITEM node);
    void DeleteGroupWithCodes(HTREEITEM group);
    HTREEITEM MoveNode(HTREEITEM node, HTREEITEM newParent, HTREEITEM insertAfter, BOOL makeVisible);
    void FreeAllNodes(HTREEITEM node);
    INT CountNodes(HTREEITEM node) const;
    HTREEITEM FindCodeInGroup(INT itemKey, HTREEITEM group) const;
    INT RelabelCodeInGroup(HTREEITEM group, INT itemKey, const std::string& label, INT newKey);
    INT DeleteCodeInGroup(HTREEITEM group, INT itemKey);
    void SortChildren(HTREEITEM node);
    // Whether node lies in the subtree of ancestor (ancestor itself included).
    bool IsInSubtree(HTREEITEM node, HTREEITEM ancestor) const;

    // The tree section of a document, depth first; and a tree built from one
    // (groups at their sorted place, bar codes in file order).
    std::vector<KbdTreeEntry> Entries() const;
    void LoadTree(const std::vector<KbdTreeEntry>& entries);
    // Storing: writes the tree section to the archive (refused, with nothing
    // written, when a label is too long or groups nest too deep). Loading:
    // nothing; the document's reader hands the section to LoadTree.
    KbdResult Serialize(CArchive& ar);

    // Commands of the context menus and keys.
    void NewSubgroup();
    void MoveToTopLevel();
    void Rename();
    void DeleteSelectedGroup();
    void NewTopGroup();
    void InsertGroupAtSelection();

    // Drag and drop of tree nodes; the mouse handlers call these.
    void BeginNodeDrag(HTREEITEM node, POINT screen);
    void DragTo(POINT screen);
    void Drop(POINT screen);
    BOOL IsDragging() const { return m_dragging; }
    HTREEITEM DropTarget() const { return m_dropTarget; }
    HTREEITEM AutoScrollTick();

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM InsertNode(const std::string& label, HTREEITEM parent, HTREEITEM after, bool group, INT itemKey);
    void AddChild(HTREEITEM parent);
    void SetImages(HTREEITEM node, int image);
    void ShowMenu(HTREEITEM node, POINT screen);
    void OnSelChanged(HTREEITEM node);
    void MarkModified();
    void EndDrag();

    CDesignerDlg* m_owner = nullptr;
    HIMAGELIST m_dragImage = nullptr;
    HTREEITEM m_dragged = nullptr;
    HTREEITEM m_dropTarget = nullptr;
    BOOL m_dragging = 0;
    UINT_PTR m_scrollTimer = 0;
    UINT_PTR m_expandTimer = 0;
    UINT m_scrollTicks = 0;
    HTREEITEM m_hoveredGroup = nullptr;
    BOOL m_selectAfterDrop = 1;
};

// Groups before bar codes, then labels byte by byte.
int CompareNodes(bool groupA, const std::string& a, bool groupB, const std::string& b);
