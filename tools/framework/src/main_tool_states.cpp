// The main tool keeps the selection commands of both command bars enabled as
// the selection allows, and shows the selection on the status line.
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/tool_addins.h"
#include "ktools/main_tool.h"

namespace {

// The document command bar's items among the view command bar's.
constexpr int kOnDocumentBar = 0x10000;

// The selection commands asked for at once, each with the item (or items)
// it enables; items of the document bar are marked.
struct CommandItems {
    int command;
    int items[4];
};
const CommandItems kSelectionCommands[] = {
    {2, {15}},
    {3, {21}},
    {6, {16}},
    {12, {17}},
    {17, {20}},
    {18, {22}},
    {19, {8}},
    {20, {9}},
    {21, {11}},
    {22, {10}},
    {23, {12}},
    {24, {13}},
    {36, {6}},
    {37, {3, 4, 5, 7}},
    {33, {18}},
    {35, {19}},
    {25, {29}},
    {26, {30}},
    {30, {kOnDocumentBar | 126}},
    {32, {kOnDocumentBar | 124}},
    {32, {kOnDocumentBar | 128}},
    {32, {kOnDocumentBar | 125}},
    {14, {14}},
    {27, {33}},
    {28, {34}},
    {38, {38}},
    {29, {35}},
};
constexpr int kCommandCount = sizeof kSelectionCommands / sizeof kSelectionCommands[0];
static_assert(kCommandCount == 27);

constexpr int kMoveToLayerCommand = 17;
constexpr int kMoveToLayerItem = 20;
constexpr int kInvertItem = 16;
constexpr int kShapeToolItem = 3;

bool Available(int answer)
{
    return (answer & 0xF) == 1;
}

void EnableItem(IMorUIManager* ui, int row, int item, bool enabled)
{
    if (enabled)
        ui->SetItemStateBits(row, item, ITEMSTATE_ENABLED, 1);
    else
        ui->ClearItemStateBits(row, item, ITEMSTATE_ENABLED, 1);
}

bool ItemEnabled(IMorUIManager* ui, int row, int item)
{
    DWORD state = 0;
    return SUCCEEDED(ui->GetItemState(row, item, &state)) && (state & ITEMSTATE_ENABLED);
}

// The view command bar of the attached view.
struct ViewBar {
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    int row = -1;
    explicit ViewBar(IMorView* view)
    {
        if (!view || FAILED(view->GetViewUIManager(&ui.m_p, TRUE)) || !ui) return;
        if (FAILED(ui->FindGroup(GUID_ViewCommandGroup, &row))) row = -1;
    }
    bool Found() const { return ui && row >= 0; }
};

} // namespace

bool CMainTool::IsTextOnCurveSelection(const tagMORSELECTIONINFO* summary)
{
    return summary && summary->nCount == 2 && summary->nTypeCounts[OBJTYPE_TEXT] >= 1;
}

bool CMainTool::IsSingleTextSelection(const tagMORSELECTIONINFO* summary)
{
    return summary && summary->nCount == 1 && summary->nTypeCounts[OBJTYPE_TEXT] == 1;
}

void CMainTool::UpdateCommandStates()
{
    if (!m_pView || !m_pDocument || !m_pUIManager) return;
    ViewBar view(m_pView);
    if (!view.Found()) return;
    const LONG_PTR currentTool = GetValue(0);
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return;
    tagMORSELECTIONINFO* summary = nullptr;
    if (FAILED(selection->GetInfo(&summary)) || !summary) return;
    int page = -1;
    m_pView->GetCurrentPage(&page);

    int commands[kCommandCount];
    LONG_PTR parameters[kCommandCount] = {};
    int answers[kCommandCount] = {};
    for (int i = 0; i < kCommandCount; ++i) commands[i] = kSelectionCommands[i].command;
    selection->GetCommandStates(commands, parameters, kCommandCount, page, -1, answers);

    const bool cutterBase = ItemEnabled(m_pUIManager, m_nDocumentBar, 127);
    for (int i = 0; i < kCommandCount; ++i) {
        bool available = Available(answers[i]);
        for (int item : kSelectionCommands[i].items) {
            if (!item) break;
            if (item & kOnDocumentBar) {
                const int documentItem = item & ~kOnDocumentBar;
                if (documentItem == 126 && !available) available = cutterBase;
                if (documentItem == 128) available = available && cutterBase;
                EnableItem(m_pUIManager, m_nDocumentBar, documentItem, available);
            } else {
                if (item == kInvertItem && currentTool == kShapeToolItem) available = false;
                EnableItem(view.ui, view.row, item, available);
            }
        }
    }

    m_statusLine.ShowSelectionInfo(summary);
    EnableItem(view.ui, view.row, 36, IsTextOnCurveSelection(summary));
    const bool singleText = IsSingleTextSelection(summary);
    EnableItem(view.ui, view.row, 37, singleText);
    Enable(135, singleText);

    int shape = -1;
    if (summary->nCount == 1) {
        CInterfacePtr<IUnknown, IID_IUnknown> item;
        CInterfacePtr<IMorObject, IID_IMorObject> object;
        CLSID clsid{};
        if (void* first = selection->GetFirst(); first && SUCCEEDED(selection->GetItemObject(first, &item.m_p)) &&
                                                 item && SUCCEEDED(object = item.m_p) && object &&
                                                 SUCCEEDED(object->GetClassID(&clsid)))
            KmfADNGetStdShapeIndex(&shape, clsid);
    }
    const bool oneBitmap = summary->nCount == 1 && summary->nTypeCounts[OBJTYPE_BITMAP] == 1;
    for (int effect = 97; effect <= 107; ++effect) Enable(effect, oneBitmap);
    Enable(129, oneBitmap);
    SetValue(2, shape);
}

void CMainTool::UpdateMoveToLayerState()
{
    if (!m_pView || !m_pDocument) return;
    ViewBar view(m_pView);
    if (!view.Found()) return;
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return;
    int page = -1;
    m_pView->GetCurrentPage(&page);
    const int command = kMoveToLayerCommand;
    const LONG_PTR parameter = 0;
    int answer = 0;
    selection->GetCommandStates(&command, &parameter, 1, page, -1, &answer);
    EnableItem(view.ui, view.row, kMoveToLayerItem, Available(answer));
}

void CMainTool::UpdateAllCommandStates()
{
    UpdateCommandStates();
    UpdateMoveToLayerState();
}

void CMainTool::OnViewAttach(IMorView*)
{
    UpdateAllCommandStates();
    ViewBar view(m_pView);
    if (view.Found()) view.ui->UpdateGroup(view.row);
}

void CMainTool::OnDocumentActivated()
{
    if (m_pUIManager) m_pUIManager->UpdateGroup(m_nDocumentBar);
}

void CMainTool::OnSelectionChanged(int)
{
    UpdateCommandStates();
}

void CMainTool::OnNotify(IMorTool*, int event, void*)
{
    constexpr int kLayersChanged = 402;
    constexpr int kActiveLayerChanged = 403;
    constexpr int kKeyboardLanguageChanged = 415;
    constexpr int kFollowKeyboardSetting = 48;
    constexpr int kCharSetItem = 52;
    if (event == kLayersChanged || event == kActiveLayerChanged) {
        UpdateMoveToLayerState();
    } else if (event == kKeyboardLanguageChanged && m_pUIManager && KmfGetDialogData(kFollowKeyboardSetting)) {
        SetValue(kCharSetItem, KmfGetKeyboardCharSet() & 0xFF);
        Invoke(kCharSetItem);
    }
}
