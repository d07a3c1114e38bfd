// The drawing's value items (see doc_items.h).
#include "doc_items.h"

#include "galleries/style_pages.h"

#include "exe_doc.h"
#include "exe_view.h"
#include "in_place_frame.h"
#include "main_frame.h"
#include "property_bar.h"

#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/text/fonts.h"
#include "win/user.h"

#include <cstring>

namespace {

// Holds the drawing's tool, sub-tool and property values in one handler and moves them between the
// item calls and the bar controls. A value enters through OnItemExecute, which stores it and tells
// by its result whether it changed; OnItemQuery hands it back in the caller's units; OnItemState
// pushes it into the control that shows it or rebuilds the property bar. All three switch on the
// item number and share the member fields. Order matters for two groups: item 123 sets the count
// that item 122 copies by, and items 131 and 132 choose where the pick of item 133 goes.
constexpr double kToRadians = 0.017453292519943295;
constexpr double kToDegrees = 57.29577951308232;
// What the eyedropper's pick sends to a control that asked for it.
constexpr UINT kMsgPickedColour = WM_USER + 123;

// Float items travel as the bit pattern of a float in the low 32 bits of the value, not as a
// converted number: 1.0f arrives as 0x3F800000. A plain cast would yield 1065353216.0 instead.
float floatOf(LONG_PTR value)
{
    const LONG bits = LONG(value);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The inverse of floatOf, used when a query hands a float back through a LONG.
LONG bitsOf(float f)
{
    LONG bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Stores a value; 0 when it changed, 1 when not (or always 0).
template <class T>
HRESULT store(T& field, T value, bool always = false)
{
    // The comparison must come before the assignment, since afterwards the two are always equal.
    // With always set the caller gets S_OK even for a repeated value.
    const bool changed = !(field == value);
    field = value;
    return changed || always ? S_OK : HRESULT(1);
}

} // namespace

const std::vector<int>& CDocItemHandler::Items()
{
    // An id added here also needs a case in OnItemExecute and OnItemQuery, whose default is
    // E_NOTIMPL. OnItemState falls back on this list, so an item without a control of its own
    // still answers S_OK there.
    static const std::vector<int> items = {0,  1,  3,  64, 94, 2,  5,  4,   6,  131, 132, 133, 134, 22,  18,  26,
                                           27, 28, 24, 25, 51, 53, 52, 136, 59, 76,  77,  78,  120, 121, 122, 123};
    return items;
}

HRESULT CDocItemHandler::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMorUIItemHandler) {
        *ppv = static_cast<IMorUIItemHandler*>(this);
        // The caller gets a counted reference as COM requires, though the count does not control
        // this object's lifetime.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CDocItemHandler::OnItemExecute(int, int item, LONG_PTR value)
{
    // Integer items use this narrowed copy. Items that carry a pointer, a window or float bits
    // read the full value instead.
    const int v = int(value);
    switch (item) {
    case 0: {
        // Choosing the current tool again must leave the previous one alone. From tool 2, a 4
        // gives previous 2 and current 4; a second 4 returns 1 here, so the previous tool stays 2
        // rather than becoming 4.
        if (v == m_currentTool) return 1;
        m_previousTool = m_currentTool;
        m_currentTool = v;
        return S_OK;
    }
    case 1: return store(m_previousTool, v);
    case 2: return store(m_editMode, v);
    case 3: return store(m_shapeMode, v);
    case 4: return store(m_curveTool, v);
    case 5: return store(m_stdShape, v);
    case 6: return store(m_textTool, v);
    case 64: return store(m_item64, v);
    case 94: return store(m_item94, v);
    case 18: return store(m_cornerType, v);
    // From here on the shape, arc, star and blend values pass true, so setting the same value
    // again still reports S_OK.
    case 22: return store(m_rounding, v, true);
    // Angles come as radians and are kept in degrees.
    case 26: return store(m_arcStart, float(floatOf(value) * kToDegrees), true);
    case 27: return store(m_arcEnd, float(floatOf(value) * kToDegrees), true);
    case 28: return store(m_arcPie, v, true);
    case 24: return store(m_starPoints, v, true);
    case 25: return store(m_starSharpness, floatOf(value), true);
    case 120: return store(m_blendSteps, v, true);
    case 121: return store(m_blendAngle, float(floatOf(value) * kToDegrees), true);
    case 123: return store(m_blendColourCount, v, true);
    // Item 123 must be set first, because its count gives the length of the array behind the
    // pointer: a count of 3 copies 12 words. A null pointer or a count of zero or less leaves the
    // list empty. The result is S_OK in each case, without comparing old and new stops.
    case 122: {
        // The stops are copied: count (item 123) records of four words.
        m_blendStops.clear();
        if (value && m_blendColourCount > 0) {
            const auto* words = reinterpret_cast<const DWORD*>(value);
            m_blendStops.assign(words, words + size_t(m_blendColourCount) * 4);
        }
        return S_OK;
    }
    case 51: return store(m_font, v);
    case 53: return store(m_fontSize, floatOf(value));
    case 52: return store(m_charset, v);
    case 136: return store(m_lineSpacing, floatOf(value));
    case 59: return store(m_alignment, v);
    case 76: return store(m_baseline, v);
    case 77: return store(m_placement, v);
    case 78: return store(m_verticalAlignment, v);
    // The target items store their value but return 1 whether or not it changed.
    case 131: m_styleTargetKind = v; return 1;
    case 132: m_styleTargetWindow = reinterpret_cast<HWND>(value); return 1;
    case 133:
        // The eyedropper's pick: a colour for a control's window that still
        // exists, or a style of the drawing for the style page of its kind.
        if (m_styleTargetKind == 0 && m_styleTargetWindow && ::IsWindow(m_styleTargetWindow))
            ::SendMessageA(m_styleTargetWindow, kMsgPickedColour, WPARAM(value), 0);
        else if (m_styleTargetKind >= 1 && m_styleTargetKind <= 4)
            SetPageStyleFromPick(m_styleTargetKind, int(value), m_doc.CoreDocument());
        // The pick is passed on and not kept, so a query of item 133 yields 0. If kind 0 has no
        // living window, or the kind is outside 0-4, the pick is dropped.
        return 1;
    // Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
    case 134: m_item134 = WORD(value & 0xFFFF); return S_OK;
    default: return E_NOTIMPL;
    }
}

HRESULT CDocItemHandler::OnItemQuery(int, int item, LONG_PTR argument)
{
    // Most cases fill this 32-bit value, which is written once at the end. Items 122 and 132 write
    // a pointer-sized LONG_PTR themselves and return early, so their callers must supply room for
    // that.
    LONG value = 0;
    switch (item) {
    case 0: value = m_currentTool; break;
    case 1: value = m_previousTool; break;
    case 2: value = m_editMode; break;
    case 3: value = m_shapeMode; break;
    case 4: value = m_curveTool; break;
    case 5: value = m_stdShape; break;
    case 6: value = m_textTool; break;
    case 64: value = m_item64; break;
    case 94: value = m_item94; break;
    case 18: value = m_cornerType; break;
    case 22: value = m_rounding; break;
    // Degrees go back to radians before their bits are packed: a stored 90 leaves as about
    // 1.5708f, the form in which OnItemExecute takes it.
    case 26: value = bitsOf(float(m_arcStart * kToRadians)); break;
    case 27: value = bitsOf(float(m_arcEnd * kToRadians)); break;
    case 28: value = m_arcPie; break;
    case 24: value = m_starPoints; break;
    case 25: value = bitsOf(m_starSharpness); break;
    case 120: value = m_blendSteps; break;
    case 121: value = bitsOf(float(m_blendAngle * kToRadians)); break;
    case 123: value = m_blendColourCount; break;
    // The pointer refers to the handler's own vector, so it holds only until item 122 is executed
    // again. An empty list gives 0.
    case 122:
        // The stops whole, as a pointer.
        if (argument)
            *reinterpret_cast<LONG_PTR*>(argument) =
                m_blendStops.empty() ? 0 : reinterpret_cast<LONG_PTR>(m_blendStops.data());
        return S_OK;
    case 51: value = m_font; break;
    case 53: value = bitsOf(m_fontSize); break;
    case 52: value = m_charset; break;
    case 136: value = bitsOf(m_lineSpacing); break;
    case 59: value = m_alignment; break;
    case 76: value = m_baseline; break;
    case 77: value = m_placement; break;
    case 78: value = m_verticalAlignment; break;
    case 131: value = m_styleTargetKind; break;
    case 132:
        if (argument) *reinterpret_cast<LONG_PTR*>(argument) = reinterpret_cast<LONG_PTR>(m_styleTargetWindow);
        return S_OK;
    case 133: value = 0; break;
    case 134: value = m_item134; break;
    default: return E_NOTIMPL;
    }
    // A null argument is accepted: nothing is written and the answer is still S_OK.
    if (argument) *reinterpret_cast<LONG*>(argument) = value;
    return S_OK;
}

void CDocItemHandler::setupPropertyBar()
{
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // The bars of the frame that holds them: the in-place frame's in place.
    kdraw::FrameBars* bars = kdraw::HostBars();
    // Without a main frame or bars nothing is built, which lets OnItemState call this at any time.
    if (!main || !bars) return;
    kdraw::PropertyBarValues v;
    v.tool = m_currentTool;
    v.stdShape = m_stdShape;
    v.editMode = m_editMode;
    v.curveTool = m_curveTool;
    v.textTool = m_textTool;
    v.shapeMode = m_shapeMode;
    v.item64 = m_item64;
    v.item94 = m_item94;
    // The photo-enhancement group exists only with its bridge installed.
    static const GUID kPhotoGroup = {0xD0A0A0F5, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
    // The row starts at -1 and is tested as well as the result, so the group counts as present
    // only when the lookup also gave a valid row.
    int photoRow = -1;
    const bool photo =
        m_doc.m_pUIManager && SUCCEEDED(m_doc.m_pUIManager->FindGroup(kPhotoGroup, &photoRow)) && photoRow >= 0;
    kdraw::SetupPropertyBar(bars, v, dynamic_cast<CExeView*>(main->TrackedView()), photo);
}

HRESULT CDocItemHandler::OnItemState(int row, int item, DWORD)
{
    IMorUIManager* ui = m_doc.m_pUIManager;
    kdraw::FrameBars* frame = kdraw::HostBars();
    // Shows a number in one of the property bar's spin controls. A bar, control or window that
    // does not exist is passed over with S_OK, since the value itself stays in the handler. The
    // other control cases follow the same rule.
    auto spin = [&](int control, float shown) {
        if (CSpinEdit* edit = frame ? frame->PropertySpin(control) : nullptr; edit && edit->m_hWnd) edit->SetPos(shown);
        return S_OK;
    };
    switch (item) {
    case 0:
        // The toolbox shows the current tool checked.
        if (ui)
            for (int k = 2; k <= 8; ++k) ui->SetItemState(row, k, k == m_currentTool ? 13 : 12, 0);
        setupPropertyBar();
        return S_OK;
    case 2:
    case 3:
        // Items 2 and 3 are the modes of the tools with the same numbers, so the bar needs
        // rebuilding only while that tool is current.
        if (m_currentTool == item) setupPropertyBar();
        return S_OK;
    case 4:
    case 5:
    case 6:
        // Again the item number equals its tool's number: a sub-tool changes the toolbox flyout
        // image and the bar only while its tool is current.
        if (m_currentTool == item) {
            if (CMainToolBar* toolbox = frame ? frame->Toolbox() : nullptr; toolbox && toolbox->m_hWnd) {
                if (item == 4) toolbox->SetFlyoutImage2(m_curveTool);
                if (item == 5) toolbox->SetFlyoutImage1(m_stdShape);
                if (item == 6) toolbox->SetFlyoutImage3(m_textTool);
            }
            setupPropertyBar();
        }
        return S_OK;
    case 64:
    case 94: setupPropertyBar(); return S_OK;
    case 22:
        if (CUnitEdit* edit = frame ? frame->RoundingEdit() : nullptr; edit && edit->m_hWnd) edit->SetValue(m_rounding);
        return S_OK;
    case 24: return spin(CMainFrame::kPcStarPoints, float(m_starPoints));
    // Sharpness is kept as a fraction and shown as a percentage: 0.5 appears as 50. Line spacing
    // is treated likewise, 1.2 appearing as 120.
    case 25: return spin(CMainFrame::kPcStarSharpness, m_starSharpness * 100);
    case 26: return spin(CMainFrame::kPcArcBegin, m_arcStart);
    case 27: return spin(CMainFrame::kPcArcEnd, m_arcEnd);
    case 122:
    case 123:
        // The blend's colour list, four words a stop, as the preview shows it.
        if (CGradientPreviewButton* preview = frame ? frame->BlendColoursButton() : nullptr;
            preview && preview->m_hWnd) {
            // The number of stops comes from the words stored, not from item 123: 12 words make 3
            // stops.
            std::vector<tagCOLORSTOP> stops(m_blendStops.size() / 4);
            if (!stops.empty()) std::memcpy(stops.data(), m_blendStops.data(), stops.size() * sizeof(tagCOLORSTOP));
            preview->SetStops(stops.data(), int(stops.size()));
        }
        return S_OK;
    case 120: return spin(CMainFrame::kPcBlendSteps, float(m_blendSteps));
    case 121: return spin(CMainFrame::kPcBlendAngle, m_blendAngle);
    case 136:
        if (CSpinEdit* edit = frame ? frame->LineSpacingEdit() : nullptr; edit && edit->m_hWnd)
            edit->SetPos(m_lineSpacing * 100);
        return S_OK;
    case 28:
        if (CButton* box = frame ? frame->ArcPieBox() : nullptr; box && box->m_hWnd)
            box->SendMessage(BM_SETCHECK, WPARAM(m_arcPie));
        return S_OK;
    case 51:
        if (CFontCombo* combo = frame ? frame->FontCombo() : nullptr; combo && combo->m_hWnd) {
            const LRESULT count = combo->SendMessage(CB_GETCOUNT);
            // The combo is searched by item data, because the font value is not a list position.
            // If no entry matches, the old selection stays.
            for (LRESULT i = 0; count != CB_ERR && i < count; ++i)
                if (combo->SendMessage(CB_GETITEMDATA, WPARAM(i)) == LRESULT(m_font)) {
                    combo->SendMessage(CB_SETCURSEL, WPARAM(i));
                    break;
                }
        }
        return S_OK;
    case 52:
        // The charset's short name, or its number.
        if (CButton* button = frame ? frame->CharsetButton() : nullptr; button && button->m_hWnd) {
            CString caption;
            // LoadString runs only for a nonzero id; if either step fails, the caption becomes the
            // number itself.
            if (const int id = KmfTranslateCharSetToShortcut(m_charset); !id || !caption.LoadString(UINT(id)))
                caption.Format("%i", m_charset);
            button->SetWindowText(caption);
        }
        return S_OK;
    case 53:
        if (CBarComboBox* size = frame ? frame->FontSizeCombo() : nullptr; size && size->m_hWnd) {
            CString text;
            text.Format("%.1f", double(m_fontSize));
            size->SetWindowText(text);
        }
        return S_OK;
    case 76:
    case 77:
    case 78: {
        // The combos are numbered in another order than the items: 77 is combo 0, 76 is combo 1
        // and 78 is combo 2.
        CImageCombo* combo = frame ? frame->ImageCombo(item == 77 ? 0 : item == 76 ? 1 : 2) : nullptr;
        if (!combo || !combo->m_hWnd) return S_OK;
        int entry = -1;
        if (item == 76 && m_baseline >= 0 && m_baseline <= 3) entry = m_baseline;
        // The list order is not numeric: 768 is entry 2 and 512 is entry 3. A value outside the
        // known ones leaves entry at -1, and the selection is not touched.
        if (item == 77)
            entry = m_placement == 0     ? 0
                    : m_placement == 256 ? 1
                    : m_placement == 768 ? 2
                    : m_placement == 512 ? 3
                                         : -1;
        if (item == 78)
            entry = m_verticalAlignment == 0 ? 0 : m_verticalAlignment == 16 ? 1 : m_verticalAlignment == 32 ? 2 : -1;
        if (entry >= 0) combo->SendMessage(CB_SETCURSEL, WPARAM(entry));
        // Bit value 4 of the document's stored state decides: 12 enables the combo, 8 disables it.
        // The state passed to this method is not used.
        if (item == 76) combo->EnableWindow((m_doc.m_itemStates[76] & 4) != 0);
        return S_OK;
    }
    case 18:
        if (ui) {
            // The corner types do not follow the item order: item 19 stands for type 4, 20 for
            // type 2 and 21 for type 3.
            ui->SetItemState(row, 18, m_cornerType == 1 ? 13 : 12, 0);
            ui->SetItemState(row, 19, m_cornerType == 4 ? 13 : 12, 0);
            ui->SetItemState(row, 20, m_cornerType == 2 ? 13 : 12, 0);
            ui->SetItemState(row, 21, m_cornerType == 3 ? 13 : 12, 0);
        }
        return S_OK;
    case 59:
        if (ui) {
            // Indexed by the alignment value, so the swap of 62 and 61 is deliberate: alignment 2
            // checks item 62 and 3 checks item 61.
            const int checked[5] = {59, 60, 62, 61, 63}; // left, right, justify, centre, forced
            for (int i = 0; i < 5; ++i) ui->SetItemState(row, checked[i], m_alignment == i ? 13 : 12, 0);
        }
        return S_OK;
    default:
        // The property-bar controls that show the other values join with
        // their classes; items 1, 123 and 131-134 show nothing.
        for (int served : Items())
            if (served == item) return S_OK;
        return E_NOTIMPL;
    }
}

HRESULT CExeDoc::InvokeTextStyleItem()
{
    int row = -1;
    // Item 50 belongs to another group than this handler's values, so its row is looked up on each
    // call. A missing manager, a failed lookup or a negative row gives E_FAIL.
    if (!m_pUIManager || FAILED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row)) || row < 0) return E_FAIL;
    return m_pUIManager->InvokeItem(row, 50);
}
