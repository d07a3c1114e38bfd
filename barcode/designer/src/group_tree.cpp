// The group tree: node records, sorted insertion, moves of whole subtrees,
// the tree section of documents, the context menus and keys, and the drag
// of nodes onto groups.
#include "barcode/designer/group_tree.h"

#include "barcode/bc_common.h"
#include "barcode/designer/designer_dlg.h"
#include "barcode/ui/kbarcode_ids.h"
#include "barcode/ui/text_cut.h"

#include "win/gdi.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Timer ids, not delays: the scroll timer ticks every 75 ms, and the 1000 ms wait of the expand
// timer is passed to SetTimer separately, though it is the same number as its id.
constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT_PTR kExpandTimer = 1000;
// Image indexes of the nodes. InsertNode starts a group on the closed image, and the expand
// notification swaps it with the open one.
constexpr int kClosedGroup = 0, kCode = 1, kOpenGroup = 2;

// Carries the control into the sort callback, which gets nothing but the two item parameters and
// one context value.
struct SortContext {
    const CGroupTreeCtrl* tree;
};

// Sorts by the text the control holds, reached through each record's treeItem. A move that gives a
// node a new handle must therefore store it in the record before the next sort, or the label is
// read from the old item. Nodes without a record compare as equal.
int CALLBACK CompareNodesCallback(LPARAM a, LPARAM b, LPARAM context)
{
    const auto* tree = reinterpret_cast<const SortContext*>(context)->tree;
    const auto* ra = reinterpret_cast<const GroupNodeRecord*>(a);
    const auto* rb = reinterpret_cast<const GroupNodeRecord*>(b);
    if (!ra || !rb) return 0;
    return CompareNodes(ra->isGroup != 0, tree->Label(ra->treeItem), rb->isGroup != 0, tree->Label(rb->treeItem));
}

} // namespace

// Groups come before codes whatever their labels. Within a kind the order is by bytes, so case
// counts and digits are not read as numbers: "Zebra" sorts before "apple", and "Item10" before
// "Item2".
int CompareNodes(bool groupA, const std::string& a, bool groupB, const std::string& b)
{
    if (groupA != groupB) return groupA ? -1 : 1;
    const int r = std::strcmp(a.c_str(), b.c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The mouse and timer messages drive the drag and the context menu. Notifications and menu
// commands arrive through the OnChildNotify and OnCommand overrides instead, so they have no
// entries here.
BEGIN_MESSAGE_MAP(CGroupTreeCtrl, CTreeCtrl)
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
END_MESSAGE_MAP()

CGroupTreeCtrl::~CGroupTreeCtrl()
{
    // The node records are not freed here. FreeAllNodes does that, and it needs the window, so it
    // has to run while the window still exists.
    if (m_dragImage) ::ImageList_Destroy(m_dragImage);
}

// Wraps the control's one query for relations between items; how is a TVGN_ code. Without a window
// it answers null, which ends the loops that walk the tree.
HTREEITEM CGroupTreeCtrl::Next(HTREEITEM node, UINT how) const
{
    if (!m_hWnd) return nullptr;
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(node)));
}

// The item parameter holds the pointer to the node's record, which this class allocates and frees
// itself. Null comes back for a null node, a missing window, a failed query, or a node whose
// parameter FreeAllNodes has zeroed, so callers test the result.
GroupNodeRecord* CGroupTreeCtrl::Record(HTREEITEM node) const
{
    if (!node || !m_hWnd) return nullptr;
    TVITEMA it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = node;
    if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
    return reinterpret_cast<GroupNodeRecord*>(it.lParam);
}

BOOL CGroupTreeCtrl::IsGroup(HTREEITEM node) const
{
    const GroupNodeRecord* r = Record(node);
    return r && r->isGroup;
}

// Counts direct children of both kinds, taken from the record and not by walking. A group with two
// codes and one subgroup gives 3, whatever the subgroup holds. Codes and null give 0.
INT CGroupTreeCtrl::GetGroupCount(HTREEITEM node) const
{
    const GroupNodeRecord* r = Record(node);
    return r && r->isGroup ? r->childCount : 0;
}

std::string CGroupTreeCtrl::Label(HTREEITEM node) const
{
    // Room for 254 bytes and the terminator, the same limit at which InsertNode, SetLabel and the
    // label edit cut their text.
    char buf[255] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = node;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    if (!node || !SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return {};
    return buf;
}

void CGroupTreeCtrl::SetLabel(HTREEITEM node, const std::string& label)
{
    std::string text = label.size() > 254 ? label.substr(0, 254) : label;
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = node;
    it.pszText = text.data();
    SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

void CGroupTreeCtrl::SetImages(HTREEITEM node, int image)
{
    TVITEMA it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    it.hItem = node;
    it.iImage = it.iSelectedImage = image;
    SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

// Keeps two things in step: the count in the parent's record and the control's expand button. A
// null parent has no record, so a top-level insert changes nothing here.
void CGroupTreeCtrl::AddChild(HTREEITEM parent)
{
    if (GroupNodeRecord* r = Record(parent)) {
        ++r->childCount;
        TVITEMA it{};
        it.mask = TVIF_CHILDREN | TVIF_HANDLE;
        it.hItem = parent;
        it.cChildren = 1;
        SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
}

// Every new node is made here, so this is where the record is allocated and tied to its item. A
// group always gets key 0, whatever the caller passes. On failure nothing is left behind and null
// is returned.
HTREEITEM CGroupTreeCtrl::InsertNode(const std::string& label, HTREEITEM parent, HTREEITEM after, bool group,
                                     INT itemKey)
{
    auto* record = new GroupNodeRecord{0, group ? 1 : 0, group ? 0 : itemKey, nullptr};
    std::string text = label.size() > 254 ? label.substr(0, 254) : label;
    TVINSERTSTRUCTA is{};
    is.hParent = parent ? parent : TVI_ROOT;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    is.item.pszText = text.data();
    is.item.lParam = reinterpret_cast<LPARAM>(record);
    is.item.iImage = is.item.iSelectedImage = group ? kClosedGroup : kCode;
    is.item.cChildren = 0;
    HTREEITEM node = reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
    // The control has not taken the record, so it is freed here; the parent's count has not been
    // raised yet either.
    if (!node) {
        delete record;
        return nullptr;
    }
    // The handle exists only after the insert, so the record is completed now. Sorting the
    // siblings reads labels through it.
    record->treeItem = node;
    AddChild(parent);
    return node;
}

HTREEITEM CGroupTreeCtrl::InsertGroup(const std::string& label, HTREEITEM parent)
{
    HTREEITEM node = InsertNode(label, parent, TVI_SORT, true, 0);
    if (node) {
        SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(node));
        Expand(node, TVE_EXPAND);
    }
    return node;
}

HTREEITEM CGroupTreeCtrl::InsertCodeSorted(const std::string& label, INT itemKey, HTREEITEM parent)
{
    // TVI_SORT places the node by label alone, without regard to groups and codes. The sort that
    // follows gives the order of CompareNodes.
    HTREEITEM node = InsertNode(label, parent, TVI_SORT, false, itemKey);
    SortChildren(parent);
    return node;
}

HTREEITEM CGroupTreeCtrl::InsertCodeLast(const std::string& label, INT itemKey, HTREEITEM parent)
{
    return InsertNode(label, parent, TVI_LAST, false, itemKey);
}

// The counterpart of AddChild. It looks the parent up through the node, so it must run before the
// item is deleted. When the last child goes, the count stops at 0 and the expand button is
// removed. A top-level node has no parent record and nothing to update.
void CGroupTreeCtrl::ReleaseFromParent(HTREEITEM node)
{
    HTREEITEM parent = Parent(node);
    GroupNodeRecord* r = Record(parent);
    if (!r) return;
    if (--r->childCount <= 0) {
        r->childCount = 0;
        TVITEMA it{};
        it.mask = TVIF_CHILDREN | TVIF_HANDLE;
        it.hItem = parent;
        it.cChildren = 0;
        SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
}

// Frees the record of this one node, while the control drops the whole branch below it. A group
// must therefore be emptied first, as DeleteGroupWithCodes does, or the records of its children
// are lost.
void CGroupTreeCtrl::DeleteNode(HTREEITEM node)
{
    if (!node) return;
    ReleaseFromParent(node);
    delete Record(node);
    SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node));
}

// Works from the bottom up: subgroups by recursion, codes one by one, then the emptied group
// itself. Each code is also removed from the dialog's items, so this deletes data and not just
// tree nodes.
void CGroupTreeCtrl::DeleteGroupWithCodes(HTREEITEM group)
{
    for (HTREEITEM child = FirstChild(group); child;) {
        // Read before the child goes, because a deleted item can no longer name its sibling.
        HTREEITEM next = NextSibling(child);
        if (IsGroup(child)) {
            DeleteGroupWithCodes(child);
        } else {
            // The key has to be copied out first: DeleteNode frees the record that holds it.
            const INT key = Record(child) ? Record(child)->itemKey : 0;
            DeleteNode(child);
            if (m_owner) m_owner->Code().RemoveItemByKey(key);
        }
        child = next;
    }
    DeleteNode(group);
}

// The control cannot reparent an item, so the node is inserted again under the new parent, its
// children follow, and the old item is deleted. The records are carried over, not copied. The
// handle changes, so callers must go on with the returned one. insertAfter is used at each level
// below as well, so it has to be a constant such as TVI_SORT and not the handle of a sibling.
HTREEITEM CGroupTreeCtrl::MoveNode(HTREEITEM node, HTREEITEM newParent, HTREEITEM insertAfter, BOOL makeVisible)
{
    // Already in place: the same handle comes back and nothing is reordered. This also covers a
    // top-level group moved to the top level, where both parents are null.
    if (Parent(node) == newParent) return node;
    GroupNodeRecord* record = Record(node);
    if (!record) return node;
    std::string label = Label(node);
    TVITEMA it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE | TVIF_HANDLE;
    it.hItem = node;
    it.stateMask = TVIS_EXPANDED;
    SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    // Remembered because the new item starts out collapsed.
    const bool expanded = (it.state & TVIS_EXPANDED) != 0;
    TVINSERTSTRUCTA is{};
    is.hParent = newParent ? newParent : TVI_ROOT;
    is.hInsertAfter = insertAfter;
    is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    is.item.pszText = label.data();
    is.item.lParam = reinterpret_cast<LPARAM>(record);
    is.item.iImage = it.iImage;
    is.item.iSelectedImage = it.iSelectedImage;
    is.item.cChildren = it.cChildren;
    HTREEITEM copy = reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
    // Nothing has been changed up to here, so a failed insert leaves the node where it was.
    if (!copy) return node;
    // From here the old and the new item share one record. It must name the new item, since the
    // old one is deleted at the end.
    record->treeItem = copy;
    if (record->isGroup) {
        for (HTREEITEM child = FirstChild(node); child;) {
            HTREEITEM next = NextSibling(child);
            GroupNodeRecord* cr = Record(child);
            if (cr && cr->isGroup) {
                // The count stays right because both parents share this record: the inner call
                // raises it through copy and lowers it through node. With 2 children it goes to 3
                // and back to 2. Raising comes first, so it cannot touch 0 on the way and lose the
                // expand button.
                MoveNode(child, copy, insertAfter, FALSE);
            } else if (cr) {
                std::string cl = Label(child);
                TVINSERTSTRUCTA cis{};
                cis.hParent = copy;
                cis.hInsertAfter = insertAfter;
                cis.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
                cis.item.pszText = cl.data();
                cis.item.lParam = reinterpret_cast<LPARAM>(cr);
                cis.item.iImage = cis.item.iSelectedImage = kCode;
                HTREEITEM moved =
                    reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&cis)));
                if (moved) {
                    // A moved code leaves the count alone, as the shared record already includes
                    // it. The old item is deleted directly, because DeleteNode would free the
                    // record that the new item now uses.
                    cr->treeItem = moved;
                    SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
                } else {
                    --record->childCount;
                    delete cr;
                    SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
                }
            }
            child = next;
        }
    }
    AddChild(newParent);
    if (makeVisible) SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(copy));
    // Done after the children have moved, since the control does not expand an item without
    // children.
    if (expanded) Expand(copy, TVE_EXPAND);
    // The old parent is found through the old item, so its count is lowered before that item is
    // deleted.
    ReleaseFromParent(node);
    SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node));
    // Puts the children of the moved node in order. Its new siblings are left to the caller, which
    // is why MoveToTopLevel and Drop sort the new parent afterwards.
    SortChildren(copy);
    return copy;
}

// The nodes below node (every node without one), each once, in no set order.
// A list of the nodes still to visit instead of recursion: the walk's depth
// costs no stack.
template <class Visit>
static void ForEachBelow(const CGroupTreeCtrl& tree, HTREEITEM node, Visit visit)
{
    std::vector<HTREEITEM> pending;
    for (HTREEITEM n = node ? tree.FirstChild(node) : tree.Next(nullptr, TVGN_ROOT); n; n = tree.NextSibling(n))
        pending.push_back(n);
    while (!pending.empty()) {
        const HTREEITEM n = pending.back();
        pending.pop_back();
        // The children are queued before the visit, so visit may change the data of n. It must not
        // delete items, because pending still holds handles that are to be used.
        for (HTREEITEM child = tree.FirstChild(n); child; child = tree.NextSibling(child)) pending.push_back(child);
        visit(n);
    }
}

// With a node, the records below it are freed while its own record and the items stay. Without
// one, every record is freed and the items are deleted too.
void CGroupTreeCtrl::FreeAllNodes(HTREEITEM node)
{
    if (!m_hWnd) return;
    ForEachBelow(*this, node, [this](HTREEITEM n) {
        delete Record(n);
        TVITEMA it{};
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.hItem = n;
        // A zeroed parameter makes Record return null. Anything that asks about the node before
        // its item is gone then finds no record instead of a freed one.
        it.lParam = 0;
        SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    });
    if (!node) DeleteAllItems();
}

INT CGroupTreeCtrl::CountNodes(HTREEITEM node) const
{
    INT n = 0;
    ForEachBelow(*this, node, [&n](HTREEITEM) { ++n; });
    return n;
}

// Looks at direct children only and skips subgroups, whose records hold key 0.
HTREEITEM CGroupTreeCtrl::FindCodeInGroup(INT itemKey, HTREEITEM group) const
{
    for (HTREEITEM child = FirstChild(group); child; child = NextSibling(child)) {
        const GroupNodeRecord* r = Record(child);
        if (r && !r->isGroup && r->itemKey == itemKey) return child;
    }
    return nullptr;
}

// Changes the first child with this key and returns 1, or 0 if there is none. The label is set
// before the sort, because the comparison reads it back from the control.
INT CGroupTreeCtrl::RelabelCodeInGroup(HTREEITEM group, INT itemKey, const std::string& label, INT newKey)
{
    for (HTREEITEM child = FirstChild(group); child; child = NextSibling(child)) {
        GroupNodeRecord* r = Record(child);
        if (!r || r->itemKey != itemKey) continue;
        r->itemKey = newKey;
        SetLabel(child, label);
        SortChildren(group);
        MarkModified();
        return 1;
    }
    return 0;
}

INT CGroupTreeCtrl::DeleteCodeInGroup(HTREEITEM group, INT itemKey)
{
    for (HTREEITEM child = FirstChild(group); child; child = NextSibling(child)) {
        const GroupNodeRecord* r = Record(child);
        if (r && r->itemKey == itemKey) {
            // The loop must end here: child is gone, and its next sibling could no longer be asked
            // for.
            DeleteNode(child);
            return 1;
        }
    }
    return 0;
}

// Sorts one level, not the branches below; null means the top level. The context can live on the
// stack because SendMessage returns only when the sort is finished.
void CGroupTreeCtrl::SortChildren(HTREEITEM node)
{
    SortContext ctx{this};
    TVSORTCB cb{};
    cb.hParent = node ? node : TVI_ROOT;
    cb.lpfnCompare = &CompareNodesCallback;
    cb.lParam = reinterpret_cast<LPARAM>(&ctx);
    SendMessage(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&cb));
}

// A node counts as part of its own subtree, as the climb starts at the node itself. Null is in no
// subtree.
bool CGroupTreeCtrl::IsInSubtree(HTREEITEM node, HTREEITEM ancestor) const
{
    for (HTREEITEM n = node; n; n = Parent(n))
        if (n == ancestor) return true;
    return false;
}

// ---- the document's tree section ------------------------------------------------------------------

std::vector<KbdTreeEntry> CGroupTreeCtrl::Entries() const
{
    // Depth first in tree order; each open group keeps the sibling to go on
    // with after it, so the walk's depth costs no stack.
    std::vector<KbdTreeEntry> out;
    // Its size is also the depth of the current node, so a null is pushed too when a group has no
    // next sibling. For group G holding code A, followed by top-level code B: G gets depth 0 and B
    // is pushed, A gets depth 1, then B is popped and gets depth 0.
    std::vector<HTREEITEM> resume;
    for (HTREEITEM n = Next(nullptr, TVGN_ROOT); n || !resume.empty();) {
        if (!n) {
            n = resume.back();
            resume.pop_back();
            continue;
        }
        const HTREEITEM next = NextSibling(n);
        const GroupNodeRecord* r = Record(n);
        // A node without a record is left out, and so is whatever lies below it.
        if (!r) {
            n = next;
            continue;
        }
        KbdTreeEntry e;
        e.group = r->isGroup != 0;
        e.itemKey = r->isGroup ? 0 : r->itemKey;
        e.label = Label(n);
        e.depth = INT(resume.size());
        e.expanded =
            (SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(n), TVIS_EXPANDED) & TVIS_EXPANDED) ? 1 : 0;
        out.push_back(e);
        if (e.group) {
            resume.push_back(next);
            n = FirstChild(n);
        } else {
            n = next;
        }
    }
    return out;
}

// Rebuilds the tree from the flat list that Entries produces, in which a group comes right before
// its contents. It adds to what is there, so the dialog empties the tree before calling it.
void CGroupTreeCtrl::LoadTree(const std::vector<KbdTreeEntry>& entries)
{
    std::vector<HTREEITEM> open; // open groups by depth
    std::vector<HTREEITEM> expand;
    for (const KbdTreeEntry& e : entries) {
        // Depths come from the document and are held within the groups now open: with one group
        // open, a depth of 3 becomes 1 and a depth of -2 becomes 0. If a group could not be
        // inserted, its contents land in the group around it by the same rule.
        const size_t depth = std::min<size_t>(size_t(std::max(e.depth, 0)), open.size());
        // Closes the groups that ended before this entry, so that the last one left is the parent.
        open.resize(depth);
        HTREEITEM parent = depth ? open.back() : nullptr;
        if (e.group) {
            HTREEITEM g = InsertNode(e.label, parent, TVI_SORT, true, 0);
            if (!g) continue;
            open.push_back(g);
            // Expanding waits until the end, because the group has no children yet and the control
            // would ignore it.
            if (e.expanded) expand.push_back(g);
        } else {
            InsertCodeLast(e.label, e.itemKey, parent);
        }
    }
    for (HTREEITEM g : expand) Expand(g, TVE_EXPAND);
}

// Writes the tree section only. When loading there is nothing to read here: the dialog takes in
// the whole file and passes the entries to LoadTree. Bytes go to the archive only if all entries
// could be encoded, and a failed write shows up in the dialog's check of the archive.
KbdResult CGroupTreeCtrl::Serialize(CArchive& ar)
{
    if (!ar.IsStoring()) return {};
    std::vector<BYTE> bytes;
    KbdResult result = WriteKbdTree(Entries(), &bytes);
    if (result) ar.Write(bytes.data(), UINT(bytes.size()));
    return result;
}

// ---- commands, keys and notifications -------------------------------------------------------------

void CGroupTreeCtrl::MarkModified()
{
    if (m_owner) m_owner->SetModified();
}

void CGroupTreeCtrl::NewSubgroup()
{
    HTREEITEM sel = GetSelectedItem();
    if (!IsGroup(sel)) return;
    HTREEITEM g = InsertGroup(ResString(IDS_D_NEW_GROUP), sel);
    // InsertGroup places by label alone, so the siblings are sorted before the label edit opens.
    SortChildren(sel);
    SelectItem(g);
    SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(g));
}

void CGroupTreeCtrl::MoveToTopLevel()
{
    HTREEITEM sel = GetSelectedItem();
    if (!IsGroup(sel)) return;
    HTREEITEM moved = MoveNode(sel, nullptr, TVI_SORT, TRUE);
    SortChildren(nullptr);
    // MoveNode may have replaced the item, so sel can be a dead handle by now.
    SelectItem(moved);
}

void CGroupTreeCtrl::Rename()
{
    if (HTREEITEM sel = GetSelectedItem()) SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(sel));
}

void CGroupTreeCtrl::DeleteSelectedGroup()
{
    MarkModified();
    HTREEITEM sel = GetSelectedItem();
    if (!IsGroup(sel)) return;
    if (GetGroupCount(sel) > 0) {
        const std::string text = ResString(IDS_D_DELETE_GROUP), caption = ResString(IDS_D_TITLE);
        if (::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNO) != IDYES) return;
    }
    DeleteGroupWithCodes(sel);
    // With no node left to select, OnSelChanged does nothing for the null node, so the rows of the
    // deleted group are cleared here.
    if (!GetSelectedItem() && m_owner) m_owner->m_list.ClearRows();
    if (m_owner) m_owner->Code().UpdateItemButtons();
}

void CGroupTreeCtrl::NewTopGroup()
{
    HTREEITEM g = InsertGroup(ResString(IDS_D_NEW_GROUP), nullptr);
    SortChildren(nullptr);
    SelectItem(g);
    SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(g));
}

void CGroupTreeCtrl::InsertGroupAtSelection()
{
    MarkModified();
    HTREEITEM sel = GetSelectedItem();
    // Without a selection the parent is null and the group goes to the top level.
    HTREEITEM parent = sel ? GroupOf(sel) : nullptr;
    HTREEITEM g = InsertGroup(ResString(IDS_D_NEW_GROUP), parent);
    SortChildren(parent);
    SelectItem(g);
    SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(g));
    if (m_owner) m_owner->ShowGroupCount(-1);
}

BOOL CGroupTreeCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Loading a document pumps messages, so a command can arrive while the dialog is busy. It is
    // then passed on without acting on a half-built tree.
    if (!m_owner || m_owner->IsBusy()) return CTreeCtrl::OnCommand(wParam, lParam);
    // Marks the document before the command runs. Editing a code and the batch export are left
    // out, so opening either does not by itself count as a change here.
    if (id != ID_D_EDIT_CODE && id != ID_T_BATCH_EXPORT &&
        (id == ID_T_NEW_SUBGROUP || id == ID_T_TO_TOP_LEVEL || id == ID_D_DELETE_CODES || id == ID_D_STORE_CODE ||
         id == ID_T_RENAME || id == ID_T_DELETE_GROUP || id == ID_T_NEW_GROUP || id == ID_T_NEW_CODE))
        MarkModified();
    switch (id) {
    case ID_T_NEW_SUBGROUP: NewSubgroup(); return TRUE;
    case ID_T_TO_TOP_LEVEL: MoveToTopLevel(); return TRUE;
    case ID_D_DELETE_CODES: m_owner->OnDeleteCodes(); return TRUE;
    case ID_D_EDIT_CODE: m_owner->OnEditCode(); return TRUE;
    case ID_D_STORE_CODE: m_owner->OnUpdateCode(); return TRUE;
    case ID_T_RENAME: Rename(); return TRUE;
    case ID_T_DELETE_GROUP: DeleteSelectedGroup(); return TRUE;
    case ID_T_BATCH_EXPORT: m_owner->OnBatchExport(); return TRUE;
    case ID_T_NEW_GROUP: NewTopGroup(); return TRUE;
    case ID_T_NEW_CODE: m_owner->OnAddCode(); return TRUE;
    default: return CTreeCtrl::OnCommand(wParam, lParam);
    }
}

void CGroupTreeCtrl::ShowMenu(HTREEITEM node, POINT screen)
{
    // The menu sends its choice to this window, so it comes back through OnCommand and acts on the
    // selection.
    const UINT id = !node ? IDR_MENU_TREE_EMPTY : IsGroup(node) ? IDR_MENU_TREE_GROUP : IDR_MENU_TREE_CODE;
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    if (!menu) return;
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_LEFTALIGN, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

// Empty on purpose of the button-up: the control's own handling waits for the release itself, and
// OnRButtonUp would then not get it.
void CGroupTreeCtrl::OnRButtonDown(UINT, CPoint) {}

void CGroupTreeCtrl::OnRButtonUp(UINT, CPoint point)
{
    TVHITTESTINFO hit{};
    hit.pt = point;
    HTREEITEM node = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // The menu commands work on the selected node, so the node under the cursor is selected before
    // the menu opens. A click on empty space keeps the selection and gets the menu for no node.
    if (node) SelectItem(node);
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    ShowMenu(node, screen);
}

// Fills the list to match the selection: a group shows its codes, a code shows its details. A null
// node leaves the list as it is.
void CGroupTreeCtrl::OnSelChanged(HTREEITEM node)
{
    if (!node || !m_owner) return;
    CDesignerDlg& dlg = *m_owner;
    dlg.m_list.ClearRows();
    if (IsGroup(node)) {
        dlg.Code().SetListColumnMode(1);
        std::vector<INT> keys;
        // Rows are made for direct codes only, while the count shown below includes subgroups. Two
        // codes and one subgroup give 2 rows and a count of 3.
        for (HTREEITEM child = FirstChild(node); child; child = NextSibling(child))
            if (const GroupNodeRecord* r = Record(child); r && !r->isGroup) keys.push_back(r->itemKey);
        dlg.m_list.FillCodeRows(*dlg.Items(), keys);
        dlg.Code().UpdateItemButtons();
        dlg.ShowGroupCount(GetGroupCount(node));
    } else {
        dlg.Code().SetListColumnMode(2);
        dlg.Code().UpdateItemButtons();
        if (const GroupNodeRecord* r = Record(node)) dlg.ShowCodeDetails(r->itemKey);
        dlg.ShowGroupCount(GetGroupCount(Parent(node)));
        dlg.Code().TakeSelectedCode();
    }
}

// Handles the notifications the control sends to its parent, once they are reflected back to it.
// TRUE means handled, with the answer in pResult; other codes return FALSE for the usual handling.
BOOL CGroupTreeCtrl::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_NOTIFY) return FALSE;
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    LRESULT result = 0;
    switch (hdr->code) {
    case TVN_SELCHANGEDA: {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(lParam);
        if (nm->itemNew.hItem != nm->itemOld.hItem) OnSelChanged(nm->itemNew.hItem);
        break;
    }
    case TVN_BEGINLABELEDITA: result = FALSE; break;
    case TVN_ENDLABELEDITA: {
        // A null text means the edit was cancelled.
        auto* nm = reinterpret_cast<NMTVDISPINFOA*>(lParam);
        // A name emptied in the edit is not taken: a node always has one.
        if (nm->item.pszText && std::string_view(nm->item.pszText).find_first_not_of(' ') != std::string_view::npos) {
            std::string text = nm->item.pszText;
            // The text is cut and set here, and FALSE is returned below so that the control does
            // not apply its own uncut text over it.
            CutToBytes(&text, 254);
            TVITEMA it{};
            it.mask = TVIF_TEXT | TVIF_HANDLE;
            it.hItem = nm->item.hItem;
            it.pszText = text.data();
            SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
            // Comes after the new text is set, since the sort reads the labels from the control.
            SortChildren(Parent(nm->item.hItem));
            MarkModified();
        }
        result = FALSE;
        break;
    }
    case TVN_ITEMEXPANDEDA: {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(lParam);
        if (IsGroup(nm->itemNew.hItem))
            SetImages(nm->itemNew.hItem, nm->action == TVE_EXPAND ? kOpenGroup : kClosedGroup);
        break;
    }
    case TVN_KEYDOWN: {
        if (!m_owner || m_owner->IsBusy()) break;
        const WORD key = reinterpret_cast<NMTVKEYDOWN*>(lParam)->wVKey;
        HTREEITEM sel = GetSelectedItem();
        if (key == VK_INSERT) {
            InsertGroupAtSelection();
        } else if (key == VK_DELETE && sel) {
            MarkModified();
            if (IsGroup(sel)) {
                DeleteSelectedGroup();
                m_owner->ShowGroupCount(-1);
                m_owner->Code().UpdateItemButtons();
            } else {
                m_owner->OnDeleteCodes();
            }
        } else if (key == VK_APPS) {
            RECT r{};
            // Without a selection, or with the selected node scrolled out of view, the menu opens
            // at the control's top left corner.
            POINT p{0, 0};
            if (sel) {
                std::memcpy(&r, &sel, sizeof sel); // the node goes in, its rectangle comes back
                if (SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) p = {r.left, r.top};
            }
            ::ClientToScreen(m_hWnd, &p);
            ShowMenu(sel, p);
        } else if (key == VK_F2) {
            Rename();
        }
        break;
    }
    case NM_DBLCLK:
        if (HTREEITEM sel = GetSelectedItem(); sel && !IsGroup(sel) && m_owner) m_owner->OnEditCode();
        break;
    case TVN_BEGINDRAGA: {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(lParam);
        // The notification gives client coordinates, while the drag methods work in screen
        // coordinates because the cursor may leave the tree.
        POINT p = nm->ptDrag;
        ::ClientToScreen(m_hWnd, &p);
        BeginNodeDrag(nm->itemNew.hItem, p);
        break;
    }
    default: return FALSE;
    }
    if (pResult) *pResult = result;
    return TRUE;
}

// ---- drag and drop of nodes -----------------------------------------------------------------------

void CGroupTreeCtrl::BeginNodeDrag(HTREEITEM node, POINT screen)
{
    if (!node) return;
    m_dragged = node;
    m_dropTarget = nullptr;
    if (m_dragImage) ::ImageList_Destroy(m_dragImage);
    m_dragImage = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(node)));
    if (!m_dragImage) return;
    m_dragging = 1;
    ::ImageList_BeginDrag(m_dragImage, 0, -15, -15);
    ::ImageList_DragEnter(nullptr, screen.x, screen.y);
    ::SetCapture(m_hWnd);
    m_scrollTimer = SetTimer(kScrollTimer, 75);
}

// Moves the image and picks the drop target. Over the tree that is the group GroupOf gives for the
// node under the cursor; over a list view it is the selected group. Elsewhere the cursor shows
// that no drop is possible.
void CGroupTreeCtrl::DragTo(POINT screen)
{
    if (!m_dragging) return;
    ::ImageList_DragMove(screen.x, screen.y);
    POINT client = screen;
    ::ScreenToClient(m_hWnd, &client);
    TVHITTESTINFO hit{};
    hit.pt = client;
    HTREEITEM node = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // The mouse is captured, so moves arrive from outside the window too, and the window under the
    // cursor has to be asked for.
    HWND under = ::WindowFromPoint(screen);
    if (node && under == m_hWnd) {
        ::ImageList_DragShowNolock(FALSE);
        HTREEITEM group = GroupOf(node);
        if (group) {
            // The wait restarts only when the group changes. Restarting it on each move would keep
            // a group from opening while the mouse trembles over it.
            if (group != m_hoveredGroup) {
                if (m_expandTimer) KillTimer(m_expandTimer);
                m_expandTimer = SetTimer(kExpandTimer, 1000);
                m_hoveredGroup = group;
            }
            SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(group));
            m_dropTarget = group;
        }
        UpdateWindow();
        ::ImageList_DragShowNolock(TRUE);
    }
    char cls[64] = {};
    if (under == m_hWnd) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    } else if (under && ::GetClassNameA(under, cls, sizeof cls) && std::strcmp(cls, WC_LISTVIEWA) == 0 &&
               IsGroup(GetSelectedItem())) {
        SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(GetSelectedItem()));
        m_dropTarget = GetSelectedItem();
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    } else {
        ::SetCursor(::LoadCursorA(nullptr, IDC_NO));
    }
}

// Releases the image, timers, capture and highlight, but leaves m_dropTarget and m_dragged alone,
// since Drop still needs them after this call.
void CGroupTreeCtrl::EndDrag()
{
    m_dragging = 0;
    if (m_scrollTimer) KillTimer(m_scrollTimer);
    if (m_expandTimer) KillTimer(m_expandTimer);
    m_scrollTimer = m_expandTimer = 0;
    ::ImageList_DragLeave(nullptr);
    ::ImageList_EndDrag();
    if (m_dragImage) ::ImageList_Destroy(m_dragImage);
    m_dragImage = nullptr;
    ::ReleaseCapture();
    SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, 0);
}

void CGroupTreeCtrl::Drop(POINT screen)
{
    if (!m_dragging) return;
    EndDrag();
    HWND under = ::WindowFromPoint(screen);
    char cls[64] = {};
    const bool overList = under && ::GetClassNameA(under, cls, sizeof cls) && std::strcmp(cls, WC_LISTVIEWA) == 0;
    // The target may date from an earlier move, so the window under the cursor is checked again at
    // the release.
    if (under != m_hWnd && !(overList && IsGroup(GetSelectedItem()))) return;
    HTREEITEM target = m_dropTarget;
    m_dropTarget = nullptr;
    // A group cannot go into its own branch: the copy would lie inside the very subtree that
    // MoveNode deletes at the end.
    if (!target || !IsGroup(target) || target == m_dragged || IsInSubtree(target, m_dragged)) return;
    MarkModified();
    Expand(target, TVE_EXPAND);
    HTREEITEM moved = MoveNode(m_dragged, target, TVI_SORT, TRUE);
    if (m_selectAfterDrop) SelectItem(moved);
    // Repeated because a group that was empty before the move could not be expanded until now.
    Expand(target, TVE_EXPAND);
    SortChildren(target);
    m_dragged = nullptr;
}

// Scrolls one line when the cursor is near or beyond the top or bottom edge. It returns the group
// at that edge as the new target, or null to leave the target as it is.
HTREEITEM CGroupTreeCtrl::AutoScrollTick()
{
    ++m_scrollTicks;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    RECT r{};
    GetClientRect(&r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ::ClientToScreen(m_hWnd, &tl);
    ::ClientToScreen(m_hWnd, &br);
    if (cursor.x < tl.x || cursor.x >= br.x) return nullptr;
    int step = 0;
    bool up = false;
    if (cursor.y < tl.y + 10) {
        // The farther out the cursor, the fewer ticks between lines. At 5 pixels above the edge,
        // 15 / 20 is 0 and step is 6, a line every 450 ms; at 50 above, 60 / 20 is 3 and step is
        // 3, every 225 ms. From 90 above, step is 1, a line on each 75 ms tick.
        step = std::max(1, 6 - (tl.y + 10 - cursor.y) / 20);
        up = true;
    } else if (cursor.y > br.y - 10) {
        step = std::max(1, 6 - (cursor.y - br.y + 10) / 20);
    } else {
        return nullptr;
    }
    if (m_scrollTicks % UINT(step) != 0) return nullptr;
    HTREEITEM first = Next(nullptr, TVGN_FIRSTVISIBLE);
    HTREEITEM edge = first;
    if (!up) {
        const int visible = int(SendMessage(TVM_GETVISIBLECOUNT));
        // Finds the last node in view by going visible - 1 steps from the first. A short tree runs
        // out of nodes sooner, and the last one found is kept.
        for (int i = 0; edge && i < visible - 1; ++i) {
            HTREEITEM n = Next(edge, TVGN_NEXTVISIBLE);
            if (!n) break;
            edge = n;
        }
    }
    ::ImageList_DragShowNolock(FALSE);
    SendMessage(WM_VSCROLL, up ? SB_LINEUP : SB_LINEDOWN, 0);
    HTREEITEM result = nullptr;
    if (IsGroup(edge)) {
        SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(edge));
        result = edge;
    }
    ::ImageList_DragShowNolock(TRUE);
    return result;
}

void CGroupTreeCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_dragging) {
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        DragTo(screen);
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CGroupTreeCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The base class sees the release first, because Drop gives up the capture and may delete and
    // rebuild nodes.
    CWnd::OnLButtonUp(nFlags, point);
    if (m_dragging) {
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        Drop(screen);
    }
}

void CGroupTreeCtrl::OnTimer(UINT_PTR id)
{
    if (id == kExpandTimer && m_dragging) {
        // Works on the current target, and only if it has children to show. The image is hidden
        // meanwhile so that the repaint does not leave traces of it.
        if (m_dropTarget && FirstChild(m_dropTarget)) {
            ::ImageList_DragShowNolock(FALSE);
            Expand(m_dropTarget, TVE_EXPAND);
            UpdateWindow();
            ::ImageList_DragShowNolock(TRUE);
        }
        return;
    }
    if (id == kScrollTimer && m_dragging) {
        // A null result keeps the target that DragTo chose.
        if (HTREEITEM t = AutoScrollTick()) m_dropTarget = t;
        return;
    }
    CWnd::OnTimer(id);
}
