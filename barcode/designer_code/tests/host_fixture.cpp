// The test designer window.
#include "host_fixture.h"

#include "barcode/bc_common.h"
#include "barcode/ui/code_data_panel.h"
#include "barcode/ui/kbarcode_ids.h"

#include <algorithm>

namespace bcdtest {

// Backs the code logic in m_code with real dialog controls: tree and list work goes out as window
// messages, while stored codes live in the items vector. A tree node is tied to its code through
// the key kept in m_nodes, and a list row through the key in its lParam, so an item has to be in
// items before a row can be made for it. Text moves between the controls, settings and the current
// item through UpdateItemData, and LoadItemIntoEditor brings a stored item back. The control
// helpers need the window that Open creates.
BEGIN_MESSAGE_MAP(TestDesigner, CBarCodeDialogBase)
ON_CBN_SELCHANGE(IDC_D_CODE_TYPE, OnTypeChange)
END_MESSAGE_MAP()

TestDesigner::TestDesigner() : CBarCodeDialogBase(IDD_DESIGNER, nullptr), m_code(*this)
{
    bcuiwin::Setup();
}

// The panel goes first, while the dialog window and the members behind the host calls still exist.
// The window is destroyed here because this class's overrides no longer apply once the base
// destructor runs.
TestDesigner::~TestDesigner()
{
    m_code.DestroyPanel();
    if (m_hWnd) DestroyWindow();
}

bool TestDesigner::Open(INT type)
{
    if (!Create(IDD_DESIGNER, nullptr)) return false;
    ::ShowWindow(m_hWnd, SW_SHOW);
    // Has to follow Create, because the combo gets its entries in OnInitDialog.
    SelectType(type);
    bcuiwin::Drain();
    return true;
}

BOOL TestDesigner::OnInitDialog()
{
    SetTemplateId(IDD_DESIGNER);
    HWND combo = Ctl(IDC_D_CODE_TYPE);
    // The names come from consecutive string resources, 57694 to 57713, so an entry's position
    // equals its code type. SelectType and LoadItemIntoEditor pass the type straight in as an
    // index, which holds as long as the combo does not sort.
    for (INT t = 0; t < 20; ++t) {
        std::string name;
        LoadResString(&name, 57694 + t);
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    return CBarCodeDialogBase::OnInitDialog();
}

void TestDesigner::DoDataExchange(CDataExchange* pDX)
{
    // The exchange works on a CString, so the name is copied in beforehand and copied back only
    // when saving; loading leaves settings as they were.
    CString name = settings.Name.c_str();
    DDX_Text(pDX, IDC_D_NAME, name);
    if (pDX->m_bSaveAndValidate) settings.Name = static_cast<const char*>(name);
}

void TestDesigner::SelectType(INT type)
{
    ::SendMessageA(Ctl(IDC_D_CODE_TYPE), CB_SETCURSEL, WPARAM(type), 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so OnTypeChange does not run and the type is applied by
    // hand.
    m_code.ApplyCodeType();
}

void TestDesigner::OnTypeChange()
{
    m_code.OnCodeTypeSelChange();
}

POINT TestDesigner::PanelPosition()
{
    // Dialog units, turned into pixels by the dialog's font. Only the top left corner is used.
    RECT r{10, 52, 11, 53};
    ::MapDialogRect(m_hWnd, &r);
    return {r.left, r.top};
}

void TestDesigner::UpdateItemData(BOOL toItem)
{
    if (toItem) {
        // Reads the name from its control into settings before it is copied to the item below.
        // Without a panel the last settings.Text is kept.
        UpdateData(TRUE);
        if (CCodeDataPanel* p = m_code.Panel()) settings.Text = p->GetCodeData();
        settings.currentItem.szName = settings.Name;
        settings.currentItem.szCodeData = settings.Text;
        settings.currentItem.iCode = settings.CodeFamily;
    } else {
        UpdateData(FALSE);
        if (CCodeDataPanel* p = m_code.Panel()) p->SetCodeData(settings.Text, FALSE);
    }
}

void TestDesigner::AddItemFromEditor(INT key)
{
    // Starting from the current item carries over the fields not set here. The controls are not
    // read, so UpdateItemData(TRUE) has to come first if they have changed.
    CBarCodeItem item = settings.currentItem;
    item.iKey = key;
    item.szName = settings.Name;
    item.szCodeData = settings.Text;
    item.iCode = settings.CodeFamily;
    StampCreationTime(&item);
    items.push_back(item);
}

void TestDesigner::LoadItemIntoEditor(INT key)
{
    // Recorded before the search, so a key without an item is logged too, although the editor then
    // stays as it was.
    loadedKeys.push_back(key);
    for (const CBarCodeItem& it : items)
        if (it.iKey == key) {
            settings.currentItem = it;
            settings.Name = it.szName;
            settings.Text = it.szCodeData;
            settings.CodeFamily = it.iCode;
            ::SendMessageA(Ctl(IDC_D_CODE_TYPE), CB_SETCURSEL, WPARAM(it.iCode), 0);
            // Needs settings.Name filled already, since DoDataExchange takes the name from there.
            UpdateData(FALSE);
            if (CCodeDataPanel* p = m_code.Panel()) p->SetCodeData(it.szCodeData, FALSE);
            m_code.UpdateInfoLine(it.iCode);
            return;
        }
}

HTREEITEM TestDesigner::Insert(const std::string& text, HTREEITEM parent, Node node)
{
    TVINSERTSTRUCTA is{};
    is.hParent = parent ? parent : TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    // The cast only suits the structure's type; the tree copies the text on insertion.
    is.item.pszText = const_cast<char*>(text.c_str());
    auto h = reinterpret_cast<HTREEITEM>(::SendMessageA(Tree(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
    // A refused insertion leaves no record and returns null.
    if (h) m_nodes[h] = node;
    return h;
}

HTREEITEM TestDesigner::AddGroup(const std::string& name, HTREEITEM parent)
{
    return Insert(name, parent, Node{true, 0, true});
}

HTREEITEM TestDesigner::AddStoredCode(const std::string& name, HTREEITEM group, INT type, const std::string& data)
{
    CBarCodeItem item = settings.currentItem;
    item.szName = name;
    item.szCodeData = data;
    item.iCode = type;
    item.iKey = m_code.NextFreeItemKey();
    items.push_back(item);
    return Insert(name, group, Node{false, item.iKey, true});
}

void TestDesigner::ShowGroupInList(HTREEITEM group)
{
    HWND list = CodeList();
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    // Subgroups are skipped and not entered. Rows end up in name order whatever the tree order, as
    // AddCodeRow picks the place.
    for (HTREEITEM c = FirstChild(group); c; c = NextSibling(c))
        if (!IsGroup(c)) AddCodeRow(m_nodes[c].key);
}

HTREEITEM TestDesigner::SelectedNode()
{
    return reinterpret_cast<HTREEITEM>(::SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

void TestDesigner::SelectNode(HTREEITEM node)
{
    ::SendMessageA(Tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
}

HTREEITEM TestDesigner::FirstChild(HTREEITEM node)
{
    // A null node stands for the root, so a walk from null starts at the first top-level node.
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(Tree(), TVM_GETNEXTITEM, node ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(node)));
}

HTREEITEM TestDesigner::NextSibling(HTREEITEM node)
{
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(node)));
}

HTREEITEM TestDesigner::ParentNode(HTREEITEM node)
{
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(node)));
}

std::string TestDesigner::NodeText(HTREEITEM node)
{
    char buf[512] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = node;
    it.pszText = buf;
    // Longer texts are cut to 511 characters and the terminator.
    it.cchTextMax = sizeof buf;
    ::SendMessageA(Tree(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
}

void TestDesigner::SetNodeText(HTREEITEM node, const std::string& text)
{
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = node;
    it.pszText = const_cast<char*>(text.c_str());
    ::SendMessageA(Tree(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

bool TestDesigner::IsGroup(HTREEITEM node)
{
    auto it = m_nodes.find(node);
    return it != m_nodes.end() && it->second.group;
}

bool TestDesigner::NodeItemKey(HTREEITEM node, INT* key)
{
    auto it = m_nodes.find(node);
    // The key is left untouched on failure. A group passes and yields the 0 it was inserted with.
    if (it == m_nodes.end() || !it->second.readable) return false;
    *key = it->second.key;
    return true;
}

INT TestDesigner::CountNodes(HTREEITEM node)
{
    INT n = 0;
    // Counts all descendants but not the node itself: a group with one code and a subgroup of two
    // codes gives 1 + (1 + 2) = 4.
    for (HTREEITEM c = FirstChild(node); c; c = NextSibling(c)) n += 1 + CountNodes(c);
    return n;
}

HTREEITEM TestDesigner::AddCodeToGroup(INT key, HTREEITEM group)
{
    if (!group) return nullptr;
    HTREEITEM h = Insert(settings.Name, group, Node{false, key, true});
    // The list shows the selected group, so other groups get only the node. The item must be
    // stored already, or AddCodeRow finds nothing to show.
    if (group == SelectedNode()) AddCodeRow(key);
    return h;
}

void TestDesigner::RelabelCodeInGroup(HTREEITEM group, INT key, const std::string& label)
{
    // Every direct child with the key is relabelled; subgroups, the list and the stored item are
    // not touched.
    for (HTREEITEM c = FirstChild(group); c; c = NextSibling(c))
        if (!IsGroup(c) && m_nodes[c].key == key) SetNodeText(c, label);
}

void TestDesigner::DeleteCodeInGroup(HTREEITEM group, INT key)
{
    for (HTREEITEM c = FirstChild(group); c; c = NextSibling(c))
        if (!IsGroup(c) && m_nodes[c].key == key) {
            DeleteNode(c);
            // Stops here because the deleted handle can no longer lead to its next sibling. The
            // item itself stays in items.
            return;
        }
}

void TestDesigner::DeleteNode(HTREEITEM node)
{
    m_nodes.erase(node);
    ::SendMessageA(Tree(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node));
}

void TestDesigner::SortChildren(HTREEITEM node)
{
    ::SendMessageA(Tree(), TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(node));
}

INT TestDesigner::RowKey(int row)
{
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    // A row that does not exist gives key 0.
    if (!::SendMessageA(CodeList(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return 0;
    return INT(it.lParam);
}

void TestDesigner::AddCodeRow(INT key)
{
    auto found = std::find_if(items.begin(), items.end(), [&](const CBarCodeItem& i) { return i.iKey == key; });
    if (found == items.end()) return;
    HWND list = CodeList();
    // Sorted by name.
    const int rows = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    int at = rows;
    // The new row goes before the first one whose text is greater: B goes to index 1 between A and
    // C. Equal names go after those already there, and with no greater text the row goes to the
    // end. The comparison is by bytes, so Z comes before a.
    for (int r = 0; r < rows; ++r) {
        char buf[256] = {};
        LVITEMA g{};
        g.iSubItem = 0;
        g.pszText = buf;
        g.cchTextMax = sizeof buf;
        ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(r), reinterpret_cast<LPARAM>(&g));
        if (found->szName < std::string(buf)) {
            at = r;
            break;
        }
    }
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = at;
    it.pszText = const_cast<char*>(found->szName.c_str());
    // RowKey reads the key back from here.
    it.lParam = key;
    ::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

void TestDesigner::DeleteRow(int row)
{
    ::SendMessageA(CodeList(), LVM_DELETEITEM, WPARAM(row), 0);
}

} // namespace bcdtest
