// The main tool: the toolbox items of the document command bar start the
// creation tools and keep the option items that those tools read.
#include "ktools/main_tool.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/tool_addins.h"
#include "ktools/auto_scroll_tool.h"
#include "ktools/curve_tool.h"
#include "ktools/eyedropper_tool.h"
#include "ktools/freehand_tool.h"
#include "ktools/guideline_tool.h"
#include "ktools/pan_tool.h"
#include "ktools/import_place_tool.h"
#include "ktools/place_bitmap_tool.h"
#include "ktools/select_tool.h"
#include "ktools/table_create_tool.h"
#include "ktools/text_create_tool.h"

#include <cstring>
#include <new>

namespace {

// Turns item numbers of the document command bar into option changes or newly started tools, and
// shows drag feedback in the status line. The option values live in the UI manager, not in the
// tool: commands write them through SetValue and SetState and read them back through GetValue.
// OnInit has to fetch the manager and the group number before any of these helpers can run.
// Feedback takes two steps through the embedded handler: Execute stores what was sent, then
// OnItemChanged draws it. The destructor takes that handler out of the manager before letting the
// manager go.
float AsFloat(LONG_PTR value)
{
    // Floats travel through the items as their 32-bit pattern in the low half of the value; the
    // copy reinterprets the bits instead of converting the number. 0x3F800000 comes out as 1.0,
    // not as 1065353216.
    const DWORD bits = static_cast<DWORD>(value);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// A group number of -1 means not found yet: UnregisterStatusItems then does nothing, and OnCommand
// skips the bridge group.
CMainTool::CMainTool()
    : m_statusLine(nullptr), m_pUIManager(nullptr), m_nDocumentBar(-1), m_nBridgeGroup(-1),
      m_hBridge(nullptr), m_bridge{}, m_itemHandler(this)
{
    m_bridge.size = sizeof m_bridge;
    BindBridge();
}

// The UI manager may outlive the tool: it must not keep the embedded
// handler.
CMainTool::~CMainTool()
{
    ReleaseBridge();
    // Needs m_pUIManager, so it has to run before the pointer is cleared and released below.
    UnregisterStatusItems();
    if (IMorUIManager* ui = m_pUIManager) {
        m_pUIManager = nullptr;
        ui->Release();
    }
}

HRESULT CMainTool::OnInit(HWND)
{
    HRESULT hr = m_pDocument->GetUIManager(&m_pUIManager);
    if (FAILED(hr)) return hr;
    // Success without a manager counts as failure, since the helpers below use the pointer
    // unchecked.
    if (!m_pUIManager) return E_NOINTERFACE;
    hr = m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &m_nDocumentBar);
    if (FAILED(hr)) return hr;
    void* node = nullptr;
    // Just the result matters: initialisation stops if the host cannot find this tool.
    hr = m_pToolHost->FindTool(this, &node);
    if (FAILED(hr)) return hr;
    hr = StartHelperTools();
    if (FAILED(hr)) return hr;
    RegisterStatusItems();
    AddBridgeGroup();
    return 0;
}

HRESULT CMainTool::StartHelperTool(IMorTool* tool, BOOL atHead)
{
    // A tool that could not be made is still offered: the host refuses it.
    return m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, nullptr, atHead, nullptr);
}

// The helper tools every host carries: the pan tool at the head with the
// auto-scroll tool before it, the select tool and the guideline tool at the
// tail, so that the creation tools that come later sit between.
HRESULT CMainTool::StartHelperTools()
{
    // Each start depends on the one before, so the first failure skips the rest and becomes the
    // result. Both head insertions go to the front, which is why the auto-scroll tool, started
    // second, ends up before the pan tool.
    HRESULT hr = StartHelperTool(new (std::nothrow) CPanTool, TRUE);
    if (SUCCEEDED(hr)) hr = StartHelperTool(new (std::nothrow) CAutoScrollTool, TRUE);
    if (SUCCEEDED(hr)) hr = StartHelperTool(new (std::nothrow) CSelectTool, FALSE);
    if (SUCCEEDED(hr)) hr = StartHelperTool(new (std::nothrow) CGuidelineTool, FALSE);
    return hr;
}

void CMainTool::RegisterStatusItems()
{
    // Covers the whole range of numbers, both ends included. Items in it that the handler does not
    // know get E_NOTIMPL from it.
    for (int item = DOCITEM_POSITION; item <= DOCITEM_DRAG_ENDED; ++item)
        m_pUIManager->SetItemHandler(m_nDocumentBar, item, &m_itemHandler);
}

void CMainTool::UnregisterStatusItems()
{
    // The destructor also runs after an OnInit that failed early, when there is no manager or no
    // group yet.
    if (!m_pUIManager || m_nDocumentBar < 0) return;
    for (int item = DOCITEM_POSITION; item <= DOCITEM_DRAG_ENDED; ++item)
        m_pUIManager->SetItemHandler(m_nDocumentBar, item, nullptr);
}

void CMainTool::PreFilterEvent(IMorTool* sender, int event, void* data)
{
    if (event != TOOLEV_END_TOOL) m_statusLine.OnToolEvent(sender, event, data);
}

HRESULT CMainTool::OnCommand(IUnknown*, IMorView*, IMorUIManager* ui, int group, int item)
{
    // The group number alone is not enough: the command must also come from the manager in which
    // that number was looked up.
    if (m_pUIManager && group == m_nDocumentBar && ktools::SameObject(ui, m_pUIManager)) {
        // Read before the command runs, because most creation commands end the running tool first
        // and then start the new one at this position.
        void* position = nullptr;
        m_pToolHost->GetCurrentValue(&position);
        return OnDocumentCommand(item, position);
    }
    if (m_pUIManager && m_nBridgeGroup >= 0 && group == m_nBridgeGroup && ktools::SameObject(ui, m_pUIManager)) {
        if (item == 0)
            AutoEnhanceBitmap();
        else if (item == 1)
            EnhanceBitmapInDialog();
        return 0;
    }
    return OnViewCommand(ui, group, item);
}

void CMainTool::EndRunningTool()
{
    m_pToolHost->SendEvent(static_cast<IMorTool*>(this), TOOLEV_END_TOOL, nullptr);
}

void CMainTool::SendCreationNotice()
{
    m_pToolHost->SendEvent(nullptr, TOOLEV_CREATION_STARTS, nullptr);
}

void CMainTool::SetValue(int item, LONG_PTR value)
{
    m_pUIManager->ExecuteItem(m_nDocumentBar, item, value, 1);
}

LONG_PTR CMainTool::GetValue(int item)
{
    // Stays 0 if the query writes nothing. The item receives the address of this variable as its
    // argument.
    LONG_PTR value = 0;
    m_pUIManager->QueryItem(m_nDocumentBar, item, reinterpret_cast<LONG_PTR>(&value));
    return value;
}

void CMainTool::SetState(int item, DWORD state)
{
    m_pUIManager->SetItemState(m_nDocumentBar, item, state, 0);
}

void CMainTool::Enable(int item, bool enabled)
{
    if (enabled)
        m_pUIManager->SetItemStateBits(m_nDocumentBar, item, ITEMSTATE_ENABLED, 1);
    else
        m_pUIManager->ClearItemStateBits(m_nDocumentBar, item, ITEMSTATE_ENABLED, 1);
}

void CMainTool::Toggle(int item)
{
    // SetState replaces the whole state, unlike Enable, which changes a single bit.
    DWORD state = 0;
    m_pUIManager->GetItemState(m_nDocumentBar, item, &state);
    SetState(item, (state & ITEMSTATE_CHECKED) ? ITEMSTATE_OFF : ITEMSTATE_ON);
}

void CMainTool::Radio(int chosen, int first, int last)
{
    // Radio(30, 29, 31) switches 29 off, 30 on and 31 off. A chosen item outside the range
    // switches the whole range off, as case 135 does with 65 to 68 avoided by passing 65 itself.
    for (int item = first; item <= last; ++item) SetState(item, item == chosen ? ITEMSTATE_ON : ITEMSTATE_OFF);
}

void CMainTool::Invoke(int item)
{
    m_pUIManager->InvokeItem(m_nDocumentBar, item);
}

// Item 0 holds the number of the chosen tool entry: cases 2 to 8 write it and case 135 reads it.
// The creation cases keep one order: end the running tool, announce the creation, record the
// choice where there is one, then start the new tool. Bitmap effects, transparency, the eyedropper
// and item 15 return 0 on success, the other cases 1.
HRESULT CMainTool::OnDocumentCommand(int item, void* position)
{
    switch (item) {
    case 2:
        EndRunningTool();
        SetValue(0, 2);
        return 1;
    case 3:
        SetState(137, ITEMSTATE_OFF);
        SetValue(0, 3);
        return 1;
    case 4: {
        // Curve entries 0-3 build curves node by node, entry 4 draws freehand.
        EndRunningTool();
        SendCreationNotice();
        SetValue(0, 4);
        // Item 4 carries the kind of curve as its value. An entry outside 0 to 4 starts nothing,
        // though the previous tool has been ended and item 0 set by then.
        const LONG_PTR entry = GetValue(4);
        CToolBase* tool = nullptr;
        if (entry == 4)
            tool = new (std::nothrow) CFreehandTool;
        else if (entry >= 0 && entry <= 3)
            tool = new (std::nothrow) CCurveTool;
        else
            return 1;
        if (!tool) return E_OUTOFMEMORY;
        // A reference of our own spans StartTool, so the object stays alive during the call; after
        // the Release it is up to the references the host took.
        tool->AddRef();
        m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, position, TRUE, nullptr);
        tool->Release();
        return 1;
    }
    case 5:
        EndRunningTool();
        SendCreationNotice();
        SetValue(0, 5);
        // No tool object is made here: the value of item 5 goes to the library call, which starts
        // the shape tool itself.
        KmfADNStartStdShapeCreateTool(m_pToolHost, static_cast<int>(GetValue(5)), reinterpret_cast<LONG_PTR>(position),
                                      1, nullptr);
        return 1;
    case 8: {
        EndRunningTool();
        SendCreationNotice();
        SetValue(0, item);
        auto* tool = new (std::nothrow) CTableCreateTool;
        if (!tool) return E_OUTOFMEMORY;
        tool->AddRef();
        m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, position, TRUE, nullptr);
        tool->Release();
        return 1;
    }
    case 6: {
        EndRunningTool();
        SendCreationNotice();
        SetValue(0, item);
        auto* tool = new (std::nothrow) CTextCreateTool;
        if (!tool) return E_OUTOFMEMORY;
        tool->AddRef();
        m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, position, TRUE, nullptr);
        tool->Release();
        return 1;
    }
    case 7: {
        EndRunningTool();
        SendCreationNotice();
        SetValue(0, item);
        auto* tool = new (std::nothrow) CImportPlaceTool;
        if (!tool) return E_OUTOFMEMORY;
        tool->AddRef();
        m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, position, TRUE, nullptr);
        tool->Release();
        return 1;
    }
    // Clears the way for a creation without starting a tool or changing item 0.
    case 15:
        EndRunningTool();
        SendCreationNotice();
        return 0;
    case 16:
    case 17: Radio(item, 16, 17); return 1;
    // Items 18 to 21 share one value, kept in item 18: 18 itself writes 1, the other three write
    // 4, 2 and 3. Item 22 is usable for those three alone.
    case 18:
        SetValue(18, 1);
        Enable(22, false);
        return 1;
    case 19:
    case 20:
    case 21: {
        static const LONG_PTR corners[] = {4, 2, 3};
        // Item 20 gives index 1 and so the value 2.
        SetValue(18, corners[item - 19]);
        Enable(22, true);
        return 1;
    }
    case 26:
    case 27: {
        // Compared as floats, not as bits: 0.0 and -0.0 have different patterns but count as
        // equal. The three angle items are enabled just while the two ends differ.
        const bool differ = AsFloat(GetValue(26)) != AsFloat(GetValue(27));
        for (int angleItem : {28, 92, 93}) Enable(angleItem, differ);
        return 1;
    }
    case 29:
    case 30:
    case 31: Radio(item, 29, 31); return 1;
    case 33: {
        DWORD state = 0;
        // Read before the toggle, so the negated old state is the new one: if 33 was checked, it
        // goes off and 34 is disabled with it.
        m_pUIManager->GetItemState(m_nDocumentBar, 33, &state);
        Toggle(33);
        Enable(34, !(state & ITEMSTATE_CHECKED));
        return 1;
    }
    case 35:
    case 36: Radio(item, 35, 36); return 1;
    case 46:
        for (int nodeItem : {47, 48, 49}) SetState(nodeItem, ITEMSTATE_OFF);
        return 1;
    case 47:
    case 48:
    case 49: Radio(item, 47, 49); return 1;
    case 59:
    case 60:
    case 61:
    case 62:
    case 63: {
        static const LONG_PTR alignments[] = {0, 1, 3, 2, 4};
        // The table is not in counting order: item 61 writes 3 and item 62 writes 2.
        SetValue(59, alignments[item - 59]);
        return 1;
    }
    case 65:
    case 66:
    case 67:
    case 68:
        Radio(item, 65, 68);
        SetState(137, ITEMSTATE_OFF);
        // Item 64 keeps the choice counted from 0, so item 67 writes 2. The value is set before
        // item 64 is invoked, so that its command finds the new one.
        SetValue(64, item - 65);
        Invoke(64);
        return 1;
    case 69:
    case 70: Radio(item, 69, 70); return 1;
    case 71: {
        DWORD state = 0;
        m_pUIManager->GetItemState(m_nDocumentBar, 71, &state);
        Toggle(71);
        // The dependency runs the other way from item 33: a checked 71 is switched off, and that
        // enables 76.
        Enable(76, (state & ITEMSTATE_CHECKED) != 0);
        return 1;
    }
    case 82:
    case 83:
    case 84: Radio(item, 82, 84); return 1;
    case 92: {
        // Both ends hold float patterns, so they are swapped as raw values without conversion.
        const LONG_PTR begin = GetValue(26);
        const LONG_PTR end = GetValue(27);
        SetValue(26, end);
        SetValue(27, begin);
        return 1;
    }
    case 93:
        // Both ends become 0 below and are then equal, which by the rule of cases 26 and 27 leaves
        // these items disabled.
        for (int angleItem : {28, 92, 93}) Enable(angleItem, false);
        SetValue(26, 0);
        SetValue(27, 0);
        return 1;
    case 95:
    case 96:
        Radio(item, 95, 96);
        SetValue(94, item - 95);
        Invoke(94);
        return 1;
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107: {
        static const int effects[] = {10, 12, 13, 20, 21, 22, 23, 24, 1, 0, 2};
        // Eleven entries for the eleven items 97 to 107; a new case needs an entry at the same
        // place. Item 105 gives index 8 and so effect 1.
        ApplyBitmapEffect(effects[item - 97]);
        return 0;
    }
    case 129: EditBitmapTransparency(); return 0;
    case 130: {
        // A running eyedropper leaves first; the running creation tool stays.
        m_pToolHost->SendEvent(nullptr, 305, nullptr);
        auto* tool = new (std::nothrow) CEyedropperTool(static_cast<int>(GetValue(131)));
        if (!tool) return E_OUTOFMEMORY;
        tool->AddRef();
        m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, position, TRUE, nullptr);
        tool->Release();
        return 0;
    }
    case 134: {
        EndRunningTool();
        SendCreationNotice();
        // Keeps the low 16 bits of the value: 0x10005 becomes 5.
        auto* tool = new (std::nothrow) CPlaceBitmapTool(static_cast<short>(GetValue(134) & 0xFFFF));
        if (!tool) return E_OUTOFMEMORY;
        tool->AddRef();
        m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, position, TRUE, nullptr);
        tool->Release();
        return 1;
    }
    case 135:
        // Works as a switch. Unless entry 3 is active with value 0 in item 64, it selects exactly
        // that; if it is already so, it goes to entry 2. Item 64 is set before entry 3 is invoked.
        if (GetValue(0) != 3 || GetValue(64) != 0) {
            Radio(65, 65, 68);
            SetState(137, ITEMSTATE_OFF);
            SetValue(64, 0);
            Invoke(64);
            Invoke(3);
        } else {
            Invoke(2);
        }
        return 1;
    case 32:
    case 34:
    case 39:
    case 54:
    case 55:
    case 56:
    case 57:
    case 72:
    case 73:
    case 75:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 108:
    case 137: Toggle(item); return 1;
    default: return 1;
    }
}

// ---- the status items -----------------------------------------------------------

CMainToolItemHandler::CMainToolItemHandler(CMainTool* owner)
    : m_pOwner(owner), m_bPosition(false), m_ptPosition{}, m_bSize(false), m_ptSize{}, m_nValueMode(kDragEnded),
      m_dwAngle(0), m_nRadius(0)
{}

// Takes the address of a POINT, or 0 for nothing to show. Returns 0 when the stored state changed
// and 1 when it did not: sending (10, 20) twice gives 0, then 1. The point is copied, so it need
// be valid just during the call.
HRESULT CMainToolItemHandler::StorePair(bool* stored, POINT* pair, LONG_PTR data)
{
    if (!data) {
        // The old coordinates stay in the pair; the flag alone says whether they count.
        if (!*stored) return 1;
        *stored = false;
        return 0;
    }
    const POINT* sent = reinterpret_cast<const POINT*>(data);
    if (*stored && sent->x == pair->x && sent->y == pair->y) return 1;
    *pair = *sent;
    *stored = true;
    return 0;
}

HRESULT CMainToolItemHandler::Execute(int, int item, LONG_PTR data)
{
    // Stores without drawing. Angle, radius and the end of a drag share m_nValueMode, so the
    // latest one sent replaces the others.
    switch (item) {
    case DOCITEM_POSITION: return StorePair(&m_bPosition, &m_ptPosition, data);
    case DOCITEM_SIZE: return StorePair(&m_bSize, &m_ptSize, data);
    case DOCITEM_VALUE:
        m_nValueMode = kAngle;
        // Kept as the float's bit pattern; OnItemChanged turns it back through AsFloat.
        m_dwAngle = static_cast<DWORD>(data);
        return 0;
    case DOCITEM_INT_VALUE:
        m_nValueMode = kRadius;
        m_nRadius = static_cast<LONG>(data);
        return 0;
    case DOCITEM_DRAG_ENDED: m_nValueMode = kDragEnded; return 0;
    default: return E_NOTIMPL;
    }
}

HRESULT CMainToolItemHandler::OnItemChanged(int, int item, DWORD)
{
    CStatusLine& line = m_pOwner->m_statusLine;
    switch (item) {
    case DOCITEM_POSITION:
        // Position and size have flags of their own, so one can be cleared while the other stays
        // shown.
        if (m_bPosition)
            line.ShowPosition(m_ptPosition.x, m_ptPosition.y);
        else
            line.ShowNoPosition();
        return 0;
    case DOCITEM_SIZE:
        if (m_bSize)
            line.ShowSize(m_ptSize.x, m_ptSize.y);
        else
            line.ShowNoSize();
        return 0;
    case DOCITEM_VALUE:
        // The mode is checked so that a notice for a value since replaced draws nothing; the two
        // cases below do the same.
        if (m_nValueMode == kAngle) line.ShowAngle(AsFloat(static_cast<LONG_PTR>(m_dwAngle)));
        return 0;
    case DOCITEM_INT_VALUE:
        if (m_nValueMode == kRadius) line.ShowRadius(m_nRadius);
        return 0;
    case DOCITEM_DRAG_ENDED:
        if (m_nValueMode == kDragEnded) line.UpdateSelectionInfo();
        return 0;
    default: return E_NOTIMPL;
    }
}

HRESULT CMainToolItemHandler::GetValue(int, int, LONG_PTR)
{
    // These items just receive; a query gets no value from the handler.
    return E_NOTIMPL;
}
