// The Select by type dialog (template 1830).
#include "dialogs/select_dlg.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"

#include <utility>

namespace {

// Changes the document's selection by object type, using the kinds ticked in a list. The rows are
// built from one table, and their ticks become an array of flags indexed by object type. The four
// buttons pass that array to the document's selection, each with its own mode. Document and page
// come from a callback that has to be installed beforehand; without it the buttons do nothing.
// After the selection call the descriptive text is read again from the UI manager.
constexpr int kKindList = 1632, kSelectionText = 1636;
constexpr int kSelectButton = 1635, kAddButton = 1631, kRemoveButton = 1634, kRefineButton = 1633;
constexpr int kSelectionItem = 3;
// The list's kinds in order: their string and object type.
struct KindEntry {
    UINT text;
    int type;
};
// Row i of the list stands for entry i here, so the rows must stay in this order. A tick in row 0
// sets flags[3], and a tick in the last row sets flags[0].
constexpr KindEntry kKindTable[CSelectDlg::kKinds] = {{2141, 3}, {2145, 1}, {2140, 2},  {2146, 4}, {2144, 6},
                                                      {2147, 7}, {2139, 5}, {2138, 10}, {2142, 8}, {2143, 0}};

SelectDlgTarget& targetSlot()
{
    static SelectDlgTarget target;
    return target;
}

} // namespace

void SetSelectDlgTarget(SelectDlgTarget target)
{
    targetSlot() = std::move(target);
}

BEGIN_MESSAGE_MAP(CSelectDlg, CDialog)
ON_BN_CLICKED(kSelectButton, OnSelect)
ON_BN_CLICKED(kAddButton, OnAdd)
ON_BN_CLICKED(kRemoveButton, OnRemove)
ON_BN_CLICKED(kRefineButton, OnRefine)
END_MESSAGE_MAP()

CSelectDlg::CSelectDlg(int mode, CWnd* parent) : CDialog(IDD, parent), m_nMode(mode) {}

void CSelectDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kKindList, m_List);
    DDX_Text(pDX, kSelectionText, m_strSelection);
}

BOOL CSelectDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_List; adding rows before it would have
    // no window to go to.
    CDialog::OnInitDialog();
    for (const auto& kind : kKindTable) {
        CString text;
        text.LoadString(kind.text);
        m_List.SetCheck(m_List.AddString(text), 0);
    }
    describe();
    return TRUE;
}

void CSelectDlg::TypeFlags(int flags[11]) const
{
    for (int i = 0; i < 11; ++i) flags[i] = 0;
    // The group end (9) is never flagged: Groups stands for the group start.
    for (int i = 0; i < kKinds; ++i) flags[kKindTable[i].type] = m_List.m_hWnd && m_List.GetCheck(i) == 1 ? 1 : 0;
}

void CSelectDlg::apply(int mode)
{
    IUnknown* document = nullptr;
    int page = 0;
    // The callback hands over a document reference, which this method has to release when it is
    // done.
    if (!targetSlot() || !targetSlot()(&document, &page) || !document) return;
    int flags[11];
    TypeFlags(flags);
    IMorDocument* core = nullptr;
    if (SUCCEEDED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&core))) && core) {
        IMorSelection* selection = nullptr;
        if (SUCCEEDED(core->GetSelection(&selection)) && selection) {
            selection->SelectByType(page, mode, 11, flags);
            selection->Release();
        }
        core->Release();
    }
    document->Release();
    describe();
}

void CSelectDlg::describe()
{
    IMorUIManager* ui = KmfGetGlobalUIManager(FALSE);
    if (!ui) return;
    int row = -1;
    const char* text = nullptr;
    // QueryItem fills the text pointer through its address, passed as an integer. The text is
    // copied and shown before the manager is released.
    if (SUCCEEDED(ui->FindGroup(GUID_AppCommandGroup, &row)) && row >= 0 &&
        SUCCEEDED(ui->QueryItem(row, kSelectionItem, reinterpret_cast<LONG_PTR>(&text))) && text) {
        m_strSelection = text;
        if (m_hWnd) ::SetDlgItemTextA(m_hWnd, kSelectionText, text);
    }
    ui->Release();
}

void CSelectDlg::OnSelect()
{
    apply(SELECT_SET);
}

void CSelectDlg::OnAdd()
{
    apply(SELECT_ADD);
}

void CSelectDlg::OnRemove()
{
    apply(SELECT_REMOVE);
}

void CSelectDlg::OnRefine()
{
    apply(SELECT_REFINE);
}
