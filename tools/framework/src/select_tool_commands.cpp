// The select tool's keys and commands: Escape, Delete and the arrows, the
// single-key shortcuts of the view, the document and view command bars'
// selection commands, shaping mode with the edit tool of the single selected
// object, styles applied from the galleries and the two-step trim.
#include "kmf/document/undo.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/tool_addins.h"
#include "kmf/text/style_transport.h"
#include "ktools/select_tool.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <climits>

namespace {

// Key codes of event 23.
enum : DWORD {
    kKeyEscape = 1,
    kKeyDelete = 10,
    kKeyLeft = 11,
    kKeyRight = 12,
    kKeyUp = 13,
    kKeyDown = 14,
};

// OnChar gives up when KeyState() has any of these bits set. The mask covers bits 0 to 2 and 4 to
// 6, so bit 3 alone does not block a shortcut.
constexpr DWORD kModifierBits = 0x77;
// The layer numbers below are negative. OnChar's toggleLayer passes them to LayerParams to switch
// visibility.
constexpr int kGuidelinesLayer = -2;
constexpr int kMasterGuidelinesLayer = -3;
constexpr int kGridLayer = -1;
constexpr int kPackKind = 54;

// Settings group items.
enum : int {
    // OnKey reads one of these two steps for the arrow keys, the second while Ctrl is held.
    kSettingArrowStep = 34,
    kSettingArrowStepCtrl = 35,
    kSettingDuplicateX = 36,
    kSettingDuplicateY = 37,
    // Shared by weld, intersect and trim. In trim it also decides whether the objects used as
    // cutters are deleted once their outlines are stored.
    kSettingLeaveOriginals = 50,
    // This item is executed rather than read, when the first step of a trim gets no cutters.
    kSettingRefreshOperations = 56,
};

// The shortcut keys in the order they are looked at; the first one down wins.
enum class Shortcut {
    EditTool,
    ShapeTool,
    // The digit in these names is the document bar item that OnChar invokes, not the key: the 3
    // key leads to item 4, the 6 key to item 8 and the 7 key to item 7.
    Toolbox4,
    Toolbox5,
    Toolbox6,
    Toolbox8,
    Toolbox7,
    Guidelines,
    Grid,
    ZoomOut,
    ZoomIn,
    ZoomPage,
    ZoomAll,
    ZoomSelection,
    ZoomPrevious,
    Redraw,
    // Takes the key without acting: OnChar returns 0 for it, where a key outside the table returns
    // 1.
    Nothing,
    Invert,
    NamedItem,
};
struct ShortcutKey {
    int key;
    Shortcut action;
};
// Virtual key codes, not characters. Letters and digits have their upper case ASCII value as code,
// so plain literals work and the case of the typed letter does not matter. Order decides ties:
// with 1 and G both down, EditTool is found first.
constexpr ShortcutKey kShortcuts[] = {
    {'1', Shortcut::EditTool},       {VK_NUMPAD1, Shortcut::EditTool},
    {'2', Shortcut::ShapeTool},      {VK_NUMPAD2, Shortcut::ShapeTool},
    {'3', Shortcut::Toolbox4},       {VK_NUMPAD3, Shortcut::Toolbox4},
    {'4', Shortcut::Toolbox5},       {VK_NUMPAD4, Shortcut::Toolbox5},
    {'5', Shortcut::Toolbox6},       {VK_NUMPAD5, Shortcut::Toolbox6},
    {'6', Shortcut::Toolbox8},       {VK_NUMPAD6, Shortcut::Toolbox8},
    {'7', Shortcut::Toolbox7},       {VK_NUMPAD7, Shortcut::Toolbox7},
    {'L', Shortcut::Guidelines},     {'G', Shortcut::Grid},
    {'Q', Shortcut::ZoomOut},        {VK_SUBTRACT, Shortcut::ZoomOut},
    {'W', Shortcut::ZoomIn},         {VK_ADD, Shortcut::ZoomIn},
    {'E', Shortcut::ZoomPage},       {VK_MULTIPLY, Shortcut::ZoomPage},
    {'A', Shortcut::ZoomAll},        {'S', Shortcut::ZoomSelection},
    {'D', Shortcut::ZoomPrevious},   {VK_NUMPAD0, Shortcut::Redraw},
    {VK_DECIMAL, Shortcut::Nothing}, {'I', Shortcut::Invert},
    {192, Shortcut::NamedItem},
};

// An item's value as its handler answers it: a 32-bit word written into the
// low half of the buffer, or a whole LONG_PTR.
bool ItemValue(IMorUIManager* ui, int row, int item, LONG* value)
{
    // Starting from zero means a handler that writes only 32 bits leaves no stray bits in the rest
    // of the buffer.
    LONG_PTR v = 0;
    // Only S_OK counts as an answer; other success codes are treated as no value. On failure
    // *value is left untouched, so callers can set their default before the call.
    if (!ui || row < 0 || ui->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&v)) != S_OK) return false;
    *value = static_cast<LONG>(v);
    return true;
}

// Reads one application setting from the global UI manager. On failure *value keeps what the
// caller put there, which is how the leave-originals flag falls back to 0 when it cannot be read.
bool AppSetting(int item, LONG* value)
{
    IMorUIManager* global = KmfGetGlobalUIManager(FALSE);
    if (!global) return false;
    int row = -1;
    const bool ok = SUCCEEDED(global->FindGroup(GUID_AppSettingsGroup, &row)) && ItemValue(global, row, item, value);
    // The global manager is a raw reference, so the result is held in ok and the reference is
    // given back on success and failure alike.
    global->Release();
    return ok;
}

// GetCapture reports a window of the calling thread only, so this is true while a window of this
// thread holds the mouse, as during a press. The key handlers use it to stay out of a running
// mouse action.
bool Captured()
{
    return GetCapture() != nullptr;
}

} // namespace

// Most commands here that change the selection or its objects send this first, before they touch
// m_pSelection. Without a tool host it does nothing.
void CSelectTool::SendResume()
{
    if (m_pToolHost) m_pToolHost->SendEvent(static_cast<IMorTool*>(this), TOOLEV_RESUME_TOOL, nullptr);
}

// Invokes an item on the document's command bar. It returns E_UNEXPECTED without a document,
// E_NOINTERFACE when the document hands out no manager and E_FAIL when the bar has no row.
HRESULT CSelectTool::InvokeDocumentItem(int item)
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    HRESULT hr = m_pDocument ? m_pDocument->GetUIManager(&ui.m_p) : E_UNEXPECTED;
    if (FAILED(hr)) return hr;
    if (!ui) return E_NOINTERFACE;
    const int row = DocumentBar(ui);
    return row < 0 ? E_FAIL : ui->InvokeItem(row, item);
}

// Finds the bar as InvokeDocumentItem does and fails with the same codes, but hands the item a
// value. Shaping mode uses it on item 3 with value 0 when no edit tool can be started.
HRESULT CSelectTool::ExecuteDocumentItem(int item, LONG_PTR value)
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    HRESULT hr = m_pDocument ? m_pDocument->GetUIManager(&ui.m_p) : E_UNEXPECTED;
    if (FAILED(hr)) return hr;
    if (!ui) return E_NOINTERFACE;
    const int row = DocumentBar(ui);
    return row < 0 ? E_FAIL : ui->ExecuteItem(row, item, value, 1);
}

// ---- keys --------------------------------------------------------------------------------------

HRESULT CSelectTool::OnKey(DWORD code)
{
    switch (code) {
    case kKeyEscape:
        // Escape ends one state per press, and the order of the tests sets the priority: a drag,
        // then an armed rotate or mirror line, then the envelope, and only when none of these
        // applies the selection itself.
        if (m_bDragging) {
            CancelDrag();
            return 0;
        }
        if (m_bPressTaken) return 1;
        if (m_nGesture == SELGESTURE_ROTATE_LINE_ARMED) {
            // View item 7 shows its check while the rotate line is armed, so check and gesture are
            // cleared together. Item 5 does the same for the mirror line below.
            SetViewItemCheck(7, FALSE);
            m_nGesture = SELGESTURE_IDLE;
            return 0;
        }
        if (m_nGesture == SELGESTURE_MIRROR_LINE_ARMED) {
            SetViewItemCheck(5, FALSE);
            m_nGesture = SELGESTURE_IDLE;
            return 0;
        }
        if (m_nHandleMode == SELMODE_ENVELOPE) {
            LeaveSpecialMode();
            return 0;
        }
        // In shaping mode the key is passed on with 1 and the selection is kept.
        if (m_nHandleMode == SELMODE_SHAPING) return 1;
        SendResume();
        if (m_pSelection) m_pSelection->ClearAll();
        return 0;
    case kKeyDelete: {
        if (Captured()) return 1;
        if (!m_pView) return 0;
        // Delete goes through item 17 of the view command group, the number on which OnViewCommand
        // deletes the selection, instead of calling DeleteObjects here.
        CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
        int row = -1;
        if (SUCCEEDED(m_pView->GetViewUIManager(&ui.m_p, TRUE)) && ui &&
            SUCCEEDED(ui->FindGroup(GUID_ViewCommandGroup, &row)))
            ui->InvokeItem(row, 17);
        return 0;
    }
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown: {
        if (Captured()) return 1;
        LONG step = 0;
        // The arrows move objects only in scale mode. In other modes the key still returns 0 and
        // nothing moves.
        if (m_nHandleMode != SELMODE_SCALE || !m_pSelection) return 0;
        const bool ctrl = (KeyState() & (TOOLKEY_CTRL | TOOLKEY_RCTRL)) != 0;
        if (!AppSetting(ctrl ? kSettingArrowStepCtrl : kSettingArrowStep, &step)) return 0;
        // Up is negative y and left is negative x. With a step of 100, Up gives {0, -100} and
        // Right gives {100, 0}.
        const POINT d = code == kKeyLeft    ? POINT{-step, 0}
                        : code == kKeyRight ? POINT{step, 0}
                        : code == kKeyUp    ? POINT{0, -step}
                                            : POINT{0, step};
        tagTRANSFORMMATRIX2D m{};
        mtMakeOffsetMatrix(&m, nullptr, d.x, d.y);
        // The selection is transformed directly, not through TransformSelection, so copy mode has
        // no effect on the arrows and Ctrl only picks the other step.
        m_pSelection->Transform(&m);
        return 0;
    }
    default: return 1;
    }
}

// The character itself is ignored. The keys of the table are polled for one that is down, which
// lets the number pad and the main row share an action. It returns 1 when the key is left to
// others and 0 once a shortcut was found.
HRESULT CSelectTool::OnChar(WCHAR)
{
    if (!m_pView || Captured() || (KeyState() & kModifierBits)) return 1;
    const ShortcutKey* found = nullptr;
    for (const ShortcutKey& k : kShortcuts)
        if (GetKeyState(k.key) < 0) {
            found = &k;
            break;
        }
    if (!found) return 1;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    const HRESULT hr = m_pDocument->GetUIManager(&ui.m_p);
    if (FAILED(hr)) return hr;
    if (!ui) return E_NOINTERFACE;
    const int row = DocumentBar(ui);
    // A toolbox item of several entries: pressed again it moves on.
    auto cycle = [&](int item, LONG entries) {
        // Item 0 of the bar holds the number of the current toolbox item. Only when that is
        // already this item does the entry advance; otherwise the item is invoked with the entry
        // it had.
        LONG current = -1;
        if (ItemValue(ui, row, 0, &current) && current == item) {
            LONG entry = 0;
            ItemValue(ui, row, item, &entry);
            // The entry wraps at the end: with 5 entries, 4 becomes (4 + 1) % 5 = 0. The test for
            // entries above 0 prevents a division by zero when the count comes back as 0.
            entry = entries > 0 ? (entry + 1) % entries : 0;
            ui->ExecuteItem(row, item, entry, 1);
        }
        ui->InvokeItem(row, item);
    };
    auto toggleLayer = [&](int layer) {
        CInterfacePtr<IMorVirtualLayers, IID_IMorVirtualLayers> layers;
        if (FAILED(m_pDocument->GetVirtualLayers(&layers.m_p)) || !layers) return;
        // LayerParams takes arrays of codes and values; here both have one element. The first
        // argument is FALSE to read and TRUE to write, and a failed read leaves the layer as it
        // was.
        const int code = LAYERPARAM_VISIBLE;
        LONG_PTR value = 0;
        if (FAILED(layers->LayerParams(FALSE, layer, &code, &value, 1))) return;
        // Visible is 1, hidden 0: the key shows what is hidden and hides
        // what is shown.
        value = value ? 0 : 1;
        layers->LayerParams(TRUE, layer, &code, &value, 1);
    };
    switch (found->action) {
    case Shortcut::EditTool: ui->InvokeItem(row, 2); break;
    case Shortcut::ShapeTool: ui->InvokeItem(row, 3); break;
    case Shortcut::Toolbox4: cycle(4, 5); break;
    // The number of shape tools is asked for at each press, so the wrap follows the current count
    // instead of a constant.
    case Shortcut::Toolbox5: cycle(5, KmfADNGetStdShapeToolCount()); break;
    case Shortcut::Toolbox6: cycle(6, 2); break;
    case Shortcut::Toolbox8: ui->InvokeItem(row, 8); break;
    case Shortcut::Toolbox7: ui->InvokeItem(row, 7); break;
    // Page 0 switches the master guidelines layer, every other page the ordinary guidelines layer.
    case Shortcut::Guidelines: toggleLayer(ViewPage(m_pView) == 0 ? kMasterGuidelinesLayer : kGuidelinesLayer); break;
    case Shortcut::Grid: toggleLayer(kGridLayer); break;
    case Shortcut::ZoomOut: m_pView->Zoom(7, nullptr); break;
    case Shortcut::ZoomIn: m_pView->Zoom(6, nullptr); break;
    case Shortcut::ZoomPage: m_pView->Zoom(1, nullptr); break;
    case Shortcut::ZoomAll: m_pView->Zoom(3, nullptr); break;
    case Shortcut::ZoomSelection: m_pView->Zoom(5, nullptr); break;
    case Shortcut::ZoomPrevious: m_pView->Zoom(8, nullptr); break;
    case Shortcut::Redraw: m_pView->DrawDocument(nullptr); break;
    case Shortcut::Nothing: break;
    case Shortcut::Invert:
        // The same limit as the view command with item 16: no inverting in shaping mode. The key
        // still counts as taken.
        if (m_nHandleMode != SELMODE_SHAPING && m_pSelection) {
            SendResume();
            m_pSelection->InvertSelection(ViewPage(m_pView));
        }
        break;
    case Shortcut::NamedItem: {
        LONG item = 0;
        // The value of item 1 is itself an item number, and that item is the one invoked. If it
        // cannot be read, nothing happens.
        if (ItemValue(ui, row, 1, &item)) ui->InvokeItem(row, item);
        break;
    }
    }
    return 0;
}

HRESULT CSelectTool::OnLButtonDblClk(IMorView* view, const POINT* point)
{
    // Outside shaping mode a double click invokes document item 3, the one OnCommand answers with
    // EnterShapingMode. Inside it the base class handles the click.
    if (m_nHandleMode == SELMODE_SHAPING) return CToolBase::OnLButtonDblClk(view, point);
    InvokeDocumentItem(3);
    return 0;
}

// ---- commands ----------------------------------------------------------------------------------

HRESULT CSelectTool::OnCommand(IUnknown*, IMorView* view, IMorUIManager* ui, int group, int item)
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> documentUI;
    const HRESULT hr = m_pDocument ? m_pDocument->GetUIManager(&documentUI.m_p) : E_UNEXPECTED;
    if (FAILED(hr)) return hr;
    // Copying is asked for by a held Ctrl key or by CopyMode(). OnViewCommand uses the flag only
    // for the two mirror commands.
    const BOOL copy = ((KeyState() & (TOOLKEY_CTRL | TOOLKEY_RCTRL)) != 0) || CopyMode();
    // A group number means something only within its own UI manager, so the manager is compared as
    // well as the row. The test for group >= 0 keeps a negative group from matching a bar that was
    // not found.
    if (ui && documentUI && ktools::SameObject(ui, documentUI) && group >= 0 && group == DocumentBar(documentUI)) {
        switch (item) {
        case 2: LeaveSpecialMode(); return 0;
        case 3: EnterShapingMode(); return 0;
        case 114:
        case 115:
        case 116:
        case 117: {
            // Both tables are indexed by item - 114 and must stay in step. Item 116 gives index 2,
            // thus SELUNDO_SHADOW_STYLE and kind 13; item 117 gives kind 11, so the kinds do not
            // rise with the items.
            static constexpr int kNames[4] = {SELUNDO_FILL_STYLE, SELUNDO_PEN_STYLE, SELUNDO_SHADOW_STYLE,
                                              SELUNDO_TRANSPARENCY_STYLE};
            static constexpr int kKinds[4] = {10, 12, 13, 11};
            // The char pointer carries a small SELUNDO_ number, not the address of a text, and
            // must not be read as a string. The other named undo steps in this code do the same.
            KmfUndoStartTracking(m_pDocument, reinterpret_cast<char*>(static_cast<uintptr_t>(kNames[item - 114])));
            const HRESULT result = ApplyStyleFromUI(kKinds[item - 114]);
            KmfUndoStopTracking(m_pDocument);
            return result;
        }
        case 124:
        case 125: {
            SendResume();
            // Stays 0 when the setting cannot be read, so the originals are then not asked to be
            // left.
            LONG leave = 0;
            AppSetting(kSettingLeaveOriginals, &leave);
            KmfUndoStartTracking(m_pDocument, reinterpret_cast<char*>(static_cast<uintptr_t>(
                                                  item == 124 ? SELUNDO_WELD : SELUNDO_INTERSECT)));
            if (m_pSelection)
                m_pSelection->ShapeOperation(item == 124 ? SHAPEOP_WELD : SHAPEOP_INTERSECT, leave, nullptr, 0);
            KmfUndoStopTracking(m_pDocument);
            return 1;
        }
        case 126:
        case 128: OnTrimCommand(item); return 1;
        default: break;
        }
    }
    // View commands are refused during a drag. The document bar's commands above have already
    // returned by this point and are not held back by it.
    if (!m_pView || m_bDragging || !ui) return 1;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> viewUI;
    if (FAILED(m_pView->GetViewUIManager(&viewUI.m_p, TRUE)) || !viewUI || !ktools::SameObject(ui, viewUI)) return 1;
    int row = -1;
    if (FAILED(viewUI->FindGroup(GUID_ViewCommandGroup, &row)) || group != row) return 1;
    (void)view;
    return OnViewCommand(item, copy);
}

// Carries out one command of the view bar. Page, active layer and bounds are read once at the
// start, so they describe the state before the command changes anything.
HRESULT CSelectTool::OnViewCommand(int item, BOOL copy)
{
    if (!m_pSelection) return 1;
    const int page = ViewPage(m_pView);
    int layer = -1;
    CInterfacePtr<IMorVirtualLayers, IID_IMorVirtualLayers> layers;
    if (SUCCEEDED(m_pDocument->GetVirtualLayers(&layers.m_p)) && layers) layers->GetActiveLayer(&layer);
    tagMORSELECTIONINFO* info = Summary();
    // A copy of the bounds, all zero without a summary. The mirror commands compute their axis
    // from it after SendResume() and leave() have run, so the axis does not depend on what those
    // calls do to the summary.
    const RECT b = info ? info->rcBounds : RECT{};
    auto leave = [&] {
        if (m_nHandleMode == SELMODE_SHAPING || m_nHandleMode == SELMODE_ENVELOPE) LeaveSpecialMode();
    };
    IMorSelection* s = m_pSelection;
    switch (item) {
    case 3:
    case 4: {
        SendResume();
        leave();
        // Item 3 mirrors about the horizontal middle line and swaps top and bottom, item 4 about
        // the vertical one. For bounds 100, 0, 300, 80 the axes run from (100, 40) to (300, 40)
        // and from (200, 0) to (200, 80).
        const LONG mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
        tagTRANSFORMMATRIX2D m{};
        if (item == 3)
            mtMakeMirrorMatrix(&m, nullptr, b.left, my, b.right, my);
        else
            mtMakeMirrorMatrix(&m, nullptr, mx, b.top, mx, b.bottom);
        TransformSelection(m, copy, SELUNDO_MIRROR);
        return 0;
    }
    case 5:
        // Items 5, 6 and 7 are toggles: the same command arms its mode and, given again, leaves
        // it.
        if (m_nGesture == SELGESTURE_MIRROR_LINE_ARMED)
            LeaveSpecialMode();
        else
            EnterMirrorByLineMode();
        return 0;
    case 6:
        if (m_nHandleMode == SELMODE_ENVELOPE)
            LeaveSpecialMode();
        else
            EnterEnvelopeMode();
        return 0;
    case 7:
        if (m_nGesture == SELGESTURE_ROTATE_LINE_ARMED)
            LeaveSpecialMode();
        else
            EnterRotateByLineMode();
        return 0;
    case 8: s->ToFront(); return 0;
    case 9: s->ForwardOne(); return 0;
    case 10: s->BackwardOne(); return 0;
    case 11: s->ToBack(); return 0;
    case 12:
        SendResume();
        s->Group();
        return 1;
    case 13:
        SendResume();
        s->Ungroup();
        return 1;
    case 14: {
        // Duplicating is allowed only with the scale or rotate handles showing.
        if (m_nHandleMode != SELMODE_SCALE && m_nHandleMode != SELMODE_ROTATE) return 1;
        SendResume();
        LONG dx = 0, dy = 0;
        // Both offsets must be readable. There is no default, so if either is missing the command
        // returns 1 and no duplicate is made.
        if (!AppSetting(kSettingDuplicateX, &dx) || !AppSetting(kSettingDuplicateY, &dy)) return 1;
        tagTRANSFORMMATRIX2D m{};
        mtMakeOffsetMatrix(&m, nullptr, dx, dy);
        return SUCCEEDED(s->Duplicate(&m)) ? 0 : 1;
    }
    case 15:
    case 16:
    case 21:
        // Selecting all, inverting and clearing are blocked in shaping mode, where the selection
        // belongs to the object being edited.
        if (m_nHandleMode == SELMODE_SHAPING) return 1;
        SendResume();
        if (item == 15)
            s->SelectAll(page);
        else if (item == 16)
            s->InvertSelection(page);
        else
            s->ClearAll();
        return 1;
    case 17:
        SendResume();
        s->DeleteObjects();
        return 1;
    case 18:
        SendResume();
        s->LockObjects();
        return 1;
    case 19: s->UnlockAllOnPage(page); return 1;
    case 20:
        SendResume();
        s->MoveToLayer(layer);
        return 1;
    case 22:
        // In shaping mode an edit tool may be running on the single selected object, so it is
        // ended before the conversion changes that object. Afterwards the result is asked for its
        // own edit tool; if it has none, document item 2 is invoked, which leaves the special
        // mode.
        if (m_nHandleMode == SELMODE_SHAPING) {
            if (info && info->nTop == 1 && m_pToolHost)
                m_pToolHost->SendEvent(static_cast<IMorTool*>(this), TOOLEV_END_TOOL, nullptr);
            s->ConvertToCurves();
            if (CanStartEditTool())
                StartEditTool();
            else
                InvokeDocumentItem(2);
        } else {
            SendResume();
            s->ConvertToCurves();
        }
        return 1;
    case 23:
        SendResume();
        s->SelectLayer(page, layer, FALSE);
        return 1;
    case 24:
        SendResume();
        s->DeselectLayer(page, layer);
        return 1;
    case 25:
        SendResume();
        s->SelectLayer(page, layer, TRUE);
        return 1;
    case 29:
        SendResume();
        s->Combine();
        return 1;
    case 30:
        SendResume();
        s->Uncombine();
        return 1;
    case 33: {
        CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
        // A blend gets 10 steps and parameter 0 unless items 120 and 121 of the document bar
        // supply values. The two fall back separately.
        LONG steps = 10, parameter = 0;
        if (SUCCEEDED(m_pDocument->GetUIManager(&ui.m_p)) && ui) {
            const int row = DocumentBar(ui);
            if (!ItemValue(ui, row, 120, &steps)) steps = 10;
            if (!ItemValue(ui, row, 121, &parameter)) parameter = 0;
        }
        SendResume();
        s->CreateBlend(steps, parameter);
        return 1;
    }
    case 34:
        SendResume();
        s->Unblend();
        return 1;
    case 35:
        SendResume();
        s->SwapBlend();
        return 1;
    case 38:
        SendResume();
        leave();
        s->ClearTransformations();
        return 0;
    default: return 1;
    }
}

// ---- shaping mode ------------------------------------------------------------------------------

void CSelectTool::EnterShapingMode()
{
    // Entering twice would end the edit tool that is running, so a second call does nothing.
    if (m_nHandleMode == SELMODE_SHAPING) return;
    if (m_pToolHost) m_pToolHost->SendEvent(static_cast<IMorTool*>(this), TOOLEV_END_TOOL, nullptr);
    tagMORSELECTIONINFO* info = Summary();
    // Shaping works on one object. A selection of several top-level objects is dropped rather than
    // reduced to one of them.
    if (info && info->nTop > 1 && m_pSelection) m_pSelection->ClearAll();
    // These three lines look at the old mode and gesture to clear the matching check, so they must
    // run before both members are overwritten below.
    if (m_nHandleMode == SELMODE_ENVELOPE) SetViewItemCheck(6, FALSE);
    if (m_nGesture == SELGESTURE_ROTATE_LINE_ARMED) SetViewItemCheck(7, FALSE);
    if (m_nGesture == SELGESTURE_MIRROR_LINE_ARMED) SetViewItemCheck(5, FALSE);
    // The marks are taken away while the old mode is still set and shown again under the new one.
    // Changing m_nHandleMode between those two calls keeps each call in step with the marks it
    // deals with.
    HideSelectionMarks();
    m_nHandleMode = SELMODE_SHAPING;
    m_nGesture = SELGESTURE_SHAPING;
    ShowSelectionMarks();
    if (CanStartEditTool())
        StartEditTool();
    else
        ExecuteDocumentItem(3, 0);
}

// Returns 1 only when exactly one top-level object is selected and it names an edit tool. Callers
// here test this before StartEditTool, which itself takes the first entry without counting.
int CSelectTool::CanStartEditTool()
{
    if (!m_pSelection) return 0;
    tagMORSELECTIONINFO* info = Summary();
    if (!info || info->nTop != 1) return 0;
    void* entry = m_pSelection->GetFirst();
    if (!entry) return 0;
    CInterfacePtr<IUnknown, IID_IUnknown> item;
    if (FAILED(m_pSelection->GetItemObject(entry, &item.m_p)) || !item) return 0;
    CInterfacePtr<IMorObject, IID_IMorObject> object;
    if (FAILED(object = item.m_p) || !object) return 0;
    // The class id is not needed yet, so a null pointer is passed and only the result counts. Any
    // code but S_OK, success codes included, means there is no edit tool.
    return object->GetEditToolCLSID(nullptr) == S_OK ? 1 : 0;
}

// Creates the edit tool named by the first selected object and starts it on the tool host. An
// object without one makes it return that object's own code, which need not be a failure, so a
// caller cannot take SUCCEEDED as proof that a tool runs.
HRESULT CSelectTool::StartEditTool()
{
    if (!m_pSelection || !m_pToolHost) return E_UNEXPECTED;
    void* entry = m_pSelection->GetFirst();
    if (!entry) return E_UNEXPECTED;
    CInterfacePtr<IUnknown, IID_IUnknown> item;
    HRESULT hr = m_pSelection->GetItemObject(entry, &item.m_p);
    if (FAILED(hr)) return hr;
    CInterfacePtr<IMorObject, IID_IMorObject> object;
    if (!item || FAILED(object = item.m_p) || !object) return E_FAIL;
    CLSID clsid{};
    hr = object->GetEditToolCLSID(&clsid);
    if (hr != S_OK) return hr;
    void* node = nullptr;
    m_pToolHost->GetCurrentValue(&node);
    IMorTool* tool = nullptr;
    hr = KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorTool, reinterpret_cast<void**>(&tool));
    if (FAILED(hr)) return hr;
    if (!tool) return E_FAIL;
    hr = m_pToolHost->StartTool(tool, nullptr, nullptr, node, TRUE, nullptr);
    // Gives up the creating reference whether or not the start succeeded. By the COM rules a host
    // that keeps the tool holds a reference of its own.
    tool->Release();
    return hr;
}

// Moves shaping to the object under a click. It returns 1 when nothing is hit, and 0 without any
// change when the hit object is already selected, so its edit tool keeps running.
HRESULT CSelectTool::ShapingModeClick(int page, POINT point, LONG tolerance)
{
    tagOBJECTDATA hit{};
    if (m_pDocument->HitTest(&point, tolerance, page, 120, &hit, nullptr) != S_OK || !hit.pObject) return 1;
    if (m_pSelection->IsSelected(&hit) == S_OK) return 0;
    // Taken before the selection changes: the end event is sent only if something was selected,
    // and it has to come before SelectAtPoint replaces the object.
    bool notEmpty = false;
    Summary(&notEmpty);
    if (notEmpty && m_pToolHost) m_pToolHost->SendEvent(static_cast<IMorTool*>(this), TOOLEV_END_TOOL, nullptr);
    m_pSelection->SelectAtPoint(page, point.x, point.y, FALSE);
    if (CanStartEditTool()) return StartEditTool();
    return ExecuteDocumentItem(3, 0);
}

void CSelectTool::OnNotify(IMorTool* sender, int event, void* data)
{
    // The two events work as a pair in shaping mode: 413 ends the edit tool of a single selected
    // object, and 414 starts the one that fits the selection found then. The base class gets each
    // event afterwards in any case.
    if (event == 413) {
        tagMORSELECTIONINFO* info = Summary();
        if (m_nHandleMode == SELMODE_SHAPING && info && info->nTop == 1 && m_pToolHost)
            m_pToolHost->SendEvent(static_cast<IMorTool*>(this), TOOLEV_END_TOOL, nullptr);
    } else if (event == 414) {
        bool notEmpty = false;
        Summary(&notEmpty);
        if (m_nHandleMode == SELMODE_SHAPING) {
            if (CanStartEditTool()) {
                StartEditTool();
            } else {
                // With no edit tool to start, document item 3 is executed instead and whatever is
                // selected gets cleared, so shaping goes on with an empty selection.
                ExecuteDocumentItem(3, 0);
                if (notEmpty && m_pSelection) m_pSelection->ClearAll();
            }
        } else if (m_nHandleMode == SELMODE_ENVELOPE) {
            // An envelope is tied to the selected objects, so it is reset between hiding and
            // showing the marks. With nothing selected there is nothing to bend and the mode ends.
            if (notEmpty) {
                HideSelectionMarks();
                ResetEnvelope();
                ShowSelectionMarks();
            } else {
                LeaveSpecialMode();
            }
        } else if ((m_nGesture == SELGESTURE_ROTATE_LINE_ARMED || m_nGesture == SELGESTURE_MIRROR_LINE_ARMED) &&
                   !notEmpty) {
            // An armed rotate or mirror line needs objects to act on, so an empty selection
            // disarms it.
            LeaveSpecialMode();
        }
    }
    CToolBase::OnNotify(sender, event, data);
}

HRESULT CSelectTool::OnOtherEvent(IMorTool*, int event, void* data)
{
    switch (event) {
    case TOOLEV_CREATION_STARTS: LeaveSpecialMode(); return 0;
    case TOOLEV_HIDE_SELECTION: HideSelectionMarks(); return 0;
    case TOOLEV_SHOW_SELECTION: ShowSelectionMarks(); return 0;
    case TOOLEV_RELEASE_NOT_TAKEN: {
        const auto* press = static_cast<const tagEVMOUSEDATA*>(data);
        // A release that was not taken matters only in shaping mode, where it is treated as a
        // click that may pick another object.
        if (m_nHandleMode != SELMODE_SHAPING || !press || !press->pView) return 0;
        CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
        if (FAILED(press->pView->GetDefaultMapper(&mapper.m_p)) || !mapper) return 0;
        const POINT pixel{press->x, press->y};
        POINT point = pixel;
        // The inverse mapping turns window pixels into document coordinates, which HitTest and
        // SelectAtPoint work in.
        mapper->MapPoints(&pixel, &point, 1, nullptr, nullptr, MAPF_INVERSE);
        // The tolerance is 4 pixels converted to a document length, so the reach on screen stays
        // the same at different zooms.
        ShapingModeClick(ViewPage(press->pView), point, PixelsToLength(mapper, 4));
        return 0;
    }
    default: return 1;
    }
}

// ---- styles ------------------------------------------------------------------------------------

HRESULT CSelectTool::ApplyStyleFromUI(int kind)
{
    bool notEmpty = false;
    tagMORSELECTIONINFO* info = Summary(&notEmpty);
    if (!notEmpty) return 1;
    // The outer bounds are copied before the change, since a new style can alter them and the old
    // area has to be repainted too.
    RECT r = info->rcOuterBounds;
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    HRESULT hr = (transfer = m_pDocument);
    if (FAILED(hr)) return hr;
    if (!transfer) return E_NOINTERFACE;
    void* context = nullptr;
    hr = transfer->CreateContextToDocument(&context);
    if (FAILED(hr)) return hr;
    // The query goes to the tools by pointer and the answer is read back from the same structure
    // after the event. Without a tool host it keeps its initial value.
    tagEVSTYLEQUERYDATA query{sizeof(tagEVSTYLEQUERYDATA), 1, transfer, context, kind, -1};
    if (m_pToolHost) m_pToolHost->SendEvent(nullptr, TOOLEV_STYLE_QUERY, &query);
    const LONG answer = query.nAnswer;
    const DWORD slot = StyleSlotOfKind(kind);
    if (slot == 0) {
        // Once the context exists, each way out has to free it, this early one included.
        transfer->FreeTransferContext(context);
        return E_FAIL;
    }
    CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
    views = m_pDocument;
    // The views are told to keep off while the styles change and are restored after undo tracking
    // has stopped. The two commands must stay paired, also when applying the styles fails.
    if (views) views->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);
    // When called from OnCommand this pair runs inside the named one opened there, so it passes no
    // name. Each start needs its own stop.
    KmfUndoStartTracking(m_pDocument, nullptr);
    hr = styleTransportApplyStyles(nullptr, transfer, context, 1, &answer, &slot, 1);
    KmfUndoStopTracking(m_pDocument);
    if (views) views->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
    transfer->FreeTransferContext(context);
    info = Summary();
    if (info && views) {
        const RECT after = info->rcOuterBounds;
        // Redraws the union of the old and new bounds. An all-zero old rectangle counts as no
        // bounds: joined with 500, 500, 600, 600 it would give 0, 0, 600, 600 and repaint far too
        // much, so the new bounds are used alone.
        if (r.left || r.top || r.right || r.bottom) {
            r.left = std::min(r.left, after.left);
            r.top = std::min(r.top, after.top);
            r.right = std::max(r.right, after.right);
            r.bottom = std::max(r.bottom, after.bottom);
        } else {
            r = after;
        }
        views->RedrawRect(info->nPage, &r, 0);
    }
    return hr;
}

// ---- trim --------------------------------------------------------------------------------------

void CSelectTool::ReleaseTrimCutters()
{
    // Makes repeated calls harmless: the pointer is cleared after the packs are freed, and
    // OnTrimCommand takes a null m_ppCutters as no cutters stored.
    if (!m_ppCutters) return;
    // The packs came from the selection's GetDataPacks, so they go back to the selection together
    // with their count.
    if (m_pSelection) m_pSelection->FreeDataPacks(m_ppCutters, m_nCutters);
    m_ppCutters = nullptr;
    m_nCutters = 0;
}

void CSelectTool::DrawTrimCutters(HDC dc, IMorMapper* mapper)
{
    ktools::CXorScope mix(dc, PS_SOLID, 0, ktools::kRubberBandBlue);
    for (int i = 0; i < m_nCutters; ++i) {
        // The record type is in the low 16 bits of dwKind, so the high bits are masked off before
        // comparing. The size must exceed the outline record, or no geometry would follow it.
        // Other entries are skipped.
        tagMORTRANSPORTHEADER* cutter = m_ppCutters[i];
        // The cutters are the selection's own curve records: the geometry's
        // pack follows the header and the frame.
        if (!cutter || (cutter->dwKind & 0xFFFF) != OBJREC_OUTLINE || cutter->cbSize <= sizeof(tagMOROUTLINERECORD))
            continue;
        CMegaPackView pack(
            reinterpret_cast<tagMEGAPACK*>(reinterpret_cast<BYTE*>(cutter) + sizeof(tagMOROUTLINERECORD)));
        // The mapper allocates the pixel version of the line and must also free it. A cutter that
        // cannot be mapped is left out and the rest are still drawn.
        tagMEGAPPLINE* pixels = nullptr;
        if (!pack.ok() || FAILED(mapper->MapMegaline(pack.get(), &pixels, nullptr, nullptr, 0)) || !pixels) continue;
        MegaPPLineToHDC(dc, pixels, 0, 0);
        mapper->FreeMegaline(pixels);
    }
}

// Trimming takes two commands. Item 126 stores the outlines of the selected objects as cutters;
// item 128 then trims whatever is selected by that time with them.
void CSelectTool::OnTrimCommand(int item)
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    m_pDocument->GetUIManager(&ui.m_p);
    const int row = DocumentBar(ui);
    bool notEmpty = false;
    tagMORSELECTIONINFO* info = Summary(&notEmpty);
    if (item == 126) {
        HideSelectionMarks();
        // A second 126 before the trim replaces the stored cutters, so the old packs are freed
        // before m_ppCutters is overwritten.
        ReleaseTrimCutters();
        // Starting as a failure sends an empty selection into the same branch as a failed
        // GetDataPacks, where the cutters and the item states are reset.
        HRESULT hr = E_FAIL;
        if (notEmpty && m_pSelection) hr = m_pSelection->GetDataPacks(&m_ppCutters, &m_nCutters, kPackKind, TRUE);
        if (SUCCEEDED(hr) && m_ppCutters) {
            m_nCutterPage = info->nPage;
            if (ui && row >= 0) ui->SetItemStateBits(row, 127, 4, 1);
            LONG leave = 0;
            AppSetting(kSettingLeaveOriginals, &leave);
            if (leave) {
                // If the originals stay, they are still selected now, and item 128 gets its state
                // bits here. Otherwise the originals are deleted below.
                if (ui && row >= 0) ui->SetItemStateBits(row, 128, 4, 1);
            } else {
                SendResume();
                KmfUndoStartTracking(m_pDocument,
                                     reinterpret_cast<char*>(static_cast<uintptr_t>(SELUNDO_DELETE_TRIM_CUTTERS)));
                // The cutter objects can go because their outlines are already in m_ppCutters, so
                // GetDataPacks has to come first. The deletion has its own undo step, apart from
                // the trim.
                m_pSelection->DeleteObjects();
                KmfUndoStopTracking(m_pDocument);
            }
        } else {
            m_ppCutters = nullptr;
            m_nCutters = 0;
            if (ui && row >= 0) {
                ui->ClearItemStateBits(row, 127, 4, 1);
                ui->ClearItemStateBits(row, 126, 4, 1);
            }
            if (IMorUIManager* global = KmfGetGlobalUIManager(FALSE)) {
                int settings = -1;
                if (SUCCEEDED(global->FindGroup(GUID_AppSettingsGroup, &settings)))
                    global->ExecuteItem(settings, kSettingRefreshOperations, 0, 0);
                global->Release();
            }
        }
        ShowSelectionMarks();
        return;
    }
    // The second step needs both stored cutters and a selection to trim. If nothing is selected
    // the cutters are kept, and the command can be given again.
    if (!m_ppCutters || !notEmpty) return;
    HideSelectionMarks();
    SendResume();
    LONG leave = 0;
    AppSetting(kSettingLeaveOriginals, &leave);
    KmfUndoStartTracking(m_pDocument, reinterpret_cast<char*>(static_cast<uintptr_t>(SELUNDO_TRIM)));
    m_pSelection->ShapeOperation(SHAPEOP_TRIM, leave, m_ppCutters, m_nCutters);
    KmfUndoStopTracking(m_pDocument);
    // The cutters serve one trim and are freed only after ShapeOperation has used them. The next
    // trim has to begin with item 126 again, and both item states are cleared to match.
    ReleaseTrimCutters();
    if (ui && row >= 0) {
        ui->ClearItemStateBits(row, 127, 4, 1);
        ui->ClearItemStateBits(row, 126, 4, 1);
    }
    ShowSelectionMarks();
}
