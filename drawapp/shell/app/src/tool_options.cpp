// The application's settings group (see tool_options.h).
#include "tool_options.h"

#include "dialogs/command_dialogs.h"
#include "dialogs/edit_bitmap_transparency_dlg.h"
#include "dialogs/image_enhance_dlg.h"
#include "dialogs/object_dialogs.h"
#include "dialogs/small_dialogs.h"
#include "galleries/arrange_pages.h"
#include "main_frame.h"
#include "mfc/app.h"
#include "shell/preferences.h"

#include "kmf/guids.h"

#include <cstring>

namespace {

// Copies the bits instead of converting the number, as an item's value is a LONG: 1.0f becomes
// 0x3F800000, and a plain cast would turn 0.5f into 0.
LONG floatBits(float f)
{
    LONG bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The reverse of floatBits. The cast first drops the upper half of a 64-bit argument, so just the
// low 32 bits form the float.
float bitsFloat(LONG_PTR value)
{
    const LONG bits = LONG(value);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// What DoModal gives for a dialog that could not be shown: the dialogs the
// program does not have yet answer it, and the tool that asked stops as for
// a failed dialog.
constexpr int kNoDialog = -1;

// The rectangle's corner types 1..4 against the dialog's radio buttons.
int cornerRadio(int corner)
{
    // The buttons do not follow the order of the types: type 4 belongs to the second button.
    // cornerType holds the reverse mapping, and the two must be changed together.
    switch (corner) {
    case 2: return 2;
    case 3: return 3;
    case 4: return 1;
    default: return 0; // 1, and a type outside 1..4: the first button
    }
}

int cornerType(int radio)
{
    // The index is the button: button 1 gives type 4, which cornerRadio turns back into 1. A
    // button outside 0..3, such as -1, gives type 1.
    constexpr int types[] = {1, 4, 2, 3};
    return radio >= 0 && radio < 4 ? types[radio] : 1;
}

} // namespace

HRESULT CToolOptionsCallback::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMorUIItemHandler) {
        *ppv = static_cast<IMorUIItemHandler*>(this);
        // The caller gets a counted reference and has to release it, though the count does not
        // control the object's lifetime.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CToolOptionsCallback::OnItemState(int, int, DWORD)
{
    // State changes are accepted and ignored; values come in through OnItemExecute.
    return S_OK;
}

// Runs the modal dialog that belongs to the item. Its result is stored however it ends, but the
// edited values just on IDOK, so a cancelled dialog leaves the earlier ones in place. True means
// the item was a dialog's, even if cancelled; false sends OnItemExecute on to its other items.
bool CToolOptionsCallback::runObjectDialog(int item, LONG_PTR argument)
{
    Values& v = m_values;
    CWnd* parent = AfxGetMainWnd();
    switch (item) {
    case 0: {
        CRectangleDlg dlg(parent, v.rectangleRounding, cornerRadio(v.rectangleCorner));
        v.rectangleResult = int(dlg.DoModal());
        if (v.rectangleResult == IDOK) {
            v.rectangleWidth = dlg.m_nWidth;
            v.rectangleHeight = dlg.m_nHeight;
            v.rectangleRounding = dlg.m_nRounding;
            // Turned back into a type here, since item 4 and the stored value use types and not
            // button numbers.
            v.rectangleCorner = cornerType(dlg.m_nCorner);
        }
        return true;
    }
    case 5: {
        CEllipseDlg dlg(parent, v.ellipseStart, v.ellipseEnd, v.ellipseArc);
        v.ellipseResult = int(dlg.DoModal());
        if (v.ellipseResult == IDOK) {
            v.ellipseWidth = dlg.m_nWidth;
            v.ellipseHeight = dlg.m_nHeight;
            v.ellipseStart = dlg.m_fStartAngle;
            v.ellipseEnd = dlg.m_fEndAngle;
            v.ellipseArc = dlg.m_bArc;
        }
        return true;
    }
    case 11: {
        // The sharpness is stored as a fraction and shown as a percentage: 0.5 opens as 50, and 50
        // comes back as 0.5.
        CStarSizeDlg dlg(parent, v.starSizePeaks, v.starSizeSharpness * 100.0f);
        v.starSizeResult = int(dlg.DoModal());
        if (v.starSizeResult == IDOK) {
            v.starWidth = dlg.m_nWidth;
            v.starHeight = dlg.m_nHeight;
            v.starSizePeaks = dlg.m_nPeaks;
            v.starSizeSharpness = dlg.m_fSharpness / 100.0f;
        }
        return true;
    }
    case 16: {
        // This dialog has its own peaks and sharpness, apart from those of item 11, so an edit in
        // one star dialog does not show up in the other.
        CStarRadiusDlg dlg(parent, v.starRadiusPeaks, v.starRadiusSharpness * 100.0f);
        v.starRadiusResult = int(dlg.DoModal());
        if (v.starRadiusResult == IDOK) {
            v.starRadius = dlg.m_nRadius;
            v.starAngle = dlg.m_fAngle;
            v.starRadiusPeaks = dlg.m_nPeaks;
            v.starRadiusSharpness = dlg.m_fSharpness / 100.0f;
        }
        return true;
    }
    case 21: {
        // The value says whether the tool has no size of its own to give.
        CTableDlg dlg(parent, argument ? FALSE : TRUE, v.tableWidth, v.tableHeight);
        v.tableResult = int(dlg.DoModal());
        if (v.tableResult == IDOK) {
            v.tableWidth = dlg.m_nWidth;
            v.tableHeight = dlg.m_nHeight;
            // The rows and columns are stored for the tool to read; the dialog above is given just
            // the stored width and height.
            v.tableRows = dlg.m_nRows;
            v.tableColumns = dlg.m_nColumns;
        }
        return true;
    }
    case 26: {
        // The constructor takes the column width first, while the items run the other way: 27 is
        // the row height and 28 the column width.
        CCellSizeDlg dlg(v.columnWidth, v.rowHeight, parent);
        v.cellSizeResult = int(dlg.DoModal());
        if (v.cellSizeResult == IDOK) {
            v.rowHeight = dlg.m_nRowHeight;
            v.columnWidth = dlg.m_nColumnWidth;
        }
        return true;
    }
    case 29: {
        CAddCellsDlg dlg(parent);
        v.addCellsResult = int(dlg.DoModal());
        if (v.addCellsResult == IDOK) {
            v.rowPosition = dlg.m_nRowPos;
            v.columnPosition = dlg.m_nColumnPos;
            v.rowsToAdd = dlg.m_nRows;
            v.columnsToAdd = dlg.m_nColumns;
        }
        return true;
    }
    case 52: {
        CTextDlg dlg(parent);
        v.textResult = int(dlg.DoModal());
        if (v.textResult == IDOK) {
            v.textWidth = dlg.m_nWidth;
            v.textHeight = dlg.m_nHeight;
        }
        return true;
    }
    default: return false;
    }
}

// Handles the items with a dialog or an action first and returns from each; what is left falls
// through to the switch, which stores the argument. S_OK means the item was taken, not that the
// user accepted: a tool learns that by querying the dialog's result item afterwards.
HRESULT CToolOptionsCallback::OnItemExecute(int, int item, LONG_PTR argument)
{
    // Valid items are 0 to 66. One in this range that has no handling below still answers S_OK and
    // changes nothing.
    if (item < 0 || item >= kToolOptionItems) return E_INVALIDARG;
    Values& v = m_values;
    if (item == 60) {
        // The value says whether the placeable format does not apply.
        CExportOptionsDlg dlg(AfxGetMainWnd(), argument ? FALSE : TRUE);
        v.exportOptionsResult = int(dlg.DoModal());
        // The three options keep their last accepted values when the dialog is cancelled.
        if (v.exportOptionsResult == IDOK) {
            v.placeable = dlg.m_bPlaceable;
            v.textAsCurves = dlg.m_bTextAsCurves;
            v.alternativePen = dlg.m_bAltPen;
        }
        return S_OK;
    }
    if (item == 57) {
        // The transparency editor over the image item 58 gave.
        if (!RegisterImageWindowClass()) {
            // Differs from IDOK, so a tool reading item 57 sees that nothing was accepted,
            // although this call itself succeeds.
            v.transparencyResult = kNoDialog;
            return S_OK;
        }
        CEditBitmapTransparencyDlg dlg(AfxGetMainWnd(), v.transparencySource);
        v.transparencyResult = int(dlg.DoModal());
        // A cancelled edit leaves the handle of an earlier one in item 59, so item 57 has to be
        // read first to know whether the image belongs to this run.
        if (v.transparencyResult == IDOK) v.transparencyResultImage = dlg.GetResultImage();
        return S_OK;
    }
    // Without an operations page in that gallery window the cast gives null, and the notice is
    // dropped without an error.
    if (item == 56) {
        // A tool changed what Mark Cutter applies to.
        if (auto* page = dynamic_cast<COperationsPage*>(GetGalleryWindow(9))) page->UpdateButtonState();
        return S_OK;
    }
    if (item == 55) {
        // The core's report of substituted fonts, as text.
        CFontSubstitutionDlg dlg(AfxGetMainWnd(), reinterpret_cast<const char*>(argument));
        v.fontSubstitutionResult = int(dlg.DoModal());
        return S_OK;
    }
    if (runObjectDialog(item, argument)) {
        // The dialog was a window of the program's own over the drawing: the
        // keys typed next are for the active view, where the tool that asked
        // goes on (a new text is typed into at once).
        auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
        // Focus goes back after a cancelled dialog as well. Nothing happens if the main window is
        // another kind of frame or the tracked view has no window.
        if (CView* view = frame ? frame->TrackedView() : nullptr; view && view->m_hWnd) view->SetFocus();
        return S_OK;
    }
    if (item == 64) {
        // The photo enhancement of the image item 65 gave.
        CImageEnhanceDlg dlg(AfxGetMainWnd(), v.enhanceSource);
        v.enhanceResult = int(dlg.DoModal());
        // Unlike item 57, anything but IDOK clears the image, so item 66 cannot give the handle of
        // an earlier run.
        v.enhanceResultImage = v.enhanceResult == IDOK ? dlg.GetResultImage() : short(0);
        return S_OK;
    }
    // Whole-number items use this narrowed value; the float items below take the argument itself
    // and read its bits.
    const int value = int(argument);
    switch (item) {
    case 3: v.rectangleRounding = value; break;
    // Stored unchecked; a type outside 1..4 shows as the first button when the dialog opens.
    case 4: v.rectangleCorner = value; break;
    // The tool passes the float's bit pattern, not a rounded number: 0x3F000000 arrives as 0.5.
    case 8: v.ellipseStart = bitsFloat(argument); break;
    case 9: v.ellipseEnd = bitsFloat(argument); break;
    case 10: v.ellipseArc = value; break;
    case 14: v.starSizePeaks = value; break;
    case 15: v.starSizeSharpness = bitsFloat(argument); break;
    case 19: v.starRadiusPeaks = value; break;
    case 20: v.starRadiusSharpness = bitsFloat(argument); break;
    case 22: v.tableWidth = value; break;
    case 23: v.tableHeight = value; break;
    case 24: v.tableRows = value; break;
    case 25: v.tableColumns = value; break;
    case 27: v.rowHeight = value; break;
    case 28: v.columnWidth = value; break;
    case 30: v.rowPosition = value; break;
    case 31: v.columnPosition = value; break;
    case 32: v.rowsToAdd = value; break;
    case 33: v.columnsToAdd = value; break;
    // Image handles of the bitmap library are 16 bits wide.
    case 58: v.transparencySource = short(argument & 0xFFFF); break;
    // The mask keeps the low 16 bits, and the short may turn negative: 0x18001 becomes 0x8001,
    // stored as -32767.
    case 65: v.enhanceSource = short(argument & 0xFFFF); break;
    // Item 56 refreshes the Object Operations gallery page, which does not
    // exist yet; value-only items take nothing.
    default: break;
    }
    return S_OK;
}

// Looks up the item's present value without changing anything. *out is written just when the
// result is true; item 56 and numbers outside the table leave it alone.
bool CToolOptionsCallback::Value(int item, LONG* out) const
{
    const Values& v = m_values;
    const CAppPreferences& p = m_prefs;
    LONG value = 0;
    switch (item) {
    // The dialog results start as 2, which is IDCANCEL, so a result read before its dialog has run
    // counts as cancelled.
    case 0: value = v.rectangleResult; break;
    case 1: value = v.rectangleWidth; break;
    case 2: value = v.rectangleHeight; break;
    case 3: value = v.rectangleRounding; break;
    case 4: value = v.rectangleCorner; break;
    case 5: value = v.ellipseResult; break;
    case 6: value = v.ellipseWidth; break;
    case 7: value = v.ellipseHeight; break;
    // The float items are answered as bit patterns, the same form in which OnItemExecute takes
    // them.
    case 8: value = floatBits(v.ellipseStart); break;
    case 9: value = floatBits(v.ellipseEnd); break;
    case 10: value = v.ellipseArc; break;
    case 11: value = v.starSizeResult; break;
    case 12: value = v.starWidth; break;
    case 13: value = v.starHeight; break;
    case 14: value = v.starSizePeaks; break;
    case 15: value = floatBits(v.starSizeSharpness); break;
    case 16: value = v.starRadiusResult; break;
    // 17 is the angle, 18 the radius.
    case 17: value = floatBits(v.starAngle); break;
    case 18: value = v.starRadius; break;
    case 19: value = v.starRadiusPeaks; break;
    case 20: value = floatBits(v.starRadiusSharpness); break;
    case 21: value = v.tableResult; break;
    case 22: value = v.tableWidth; break;
    case 23: value = v.tableHeight; break;
    case 24: value = v.tableRows; break;
    case 25: value = v.tableColumns; break;
    case 26: value = v.cellSizeResult; break;
    case 27: value = v.rowHeight; break;
    case 28: value = v.columnWidth; break;
    case 29: value = v.addCellsResult; break;
    case 30: value = v.rowPosition; break;
    case 31: value = v.columnPosition; break;
    case 32: value = v.rowsToAdd; break;
    case 33: value = v.columnsToAdd; break;
    // From here to item 51 the answers come straight from the preferences object, so a changed
    // preference shows at the next query. OnItemExecute has no case for these items: they cannot
    // be set through the group.
    case 34: value = p.m_nCurMove; break;
    case 35: value = p.m_nCurMoveCtrl; break;
    case 36: value = p.m_nDupOffsetX; break;
    case 37: value = p.m_nDupOffsetY; break;
    case 38: value = p.m_nFreeHandSmoothness; break;
    case 39: value = p.m_nRightMouseButton; break;
    case 40: value = p.m_bPreserveLayers; break;
    case 41: value = p.m_bClipTextAsCurves; break;
    case 42: value = p.m_bClipAltPen; break;
    case 43: value = p.m_bClipWMF; break;
    case 44: value = p.m_bClipBMP; break;
    case 45: value = p.m_bClipEMF; break;
    case 46: value = p.m_nClipDPI == 0 ? 75 : p.m_nClipDPI == 1 ? 150 : p.m_nClipUserDPI; break;
    // The preference is a choice and not a resolution: 0 gives 75, 1 gives 150, and any other
    // choice gives the user's own number, so choice 2 with 300 entered answers 300.
    case 47: value = p.m_bTextScreenCurves; break;
    case 48: value = p.m_bTextAutoCharset; break;
    case 49: value = p.m_nTextUnicodeMapping; break;
    case 50: value = p.m_bBoolOperLeaveOrig; break;
    case 51: value = p.m_bIgnoreOldGroups; break;
    case 52: value = v.textResult; break;
    case 53: value = v.textWidth; break;
    case 54: value = v.textHeight; break;
    case 55: value = v.fontSubstitutionResult; break;
    // A notice without a value, so querying it fails with E_INVALIDARG in OnItemQuery.
    case 56: return false;
    case 57: value = v.transparencyResult; break;
    // The source images of items 58 and 65 can be stored but not read back; both answer 0.
    case 58: value = 0; break;
    case 59: value = v.transparencyResultImage; break; // sign-extended from 16 bits
    case 60: value = v.exportOptionsResult; break;
    case 61: value = v.placeable; break;
    case 62: value = v.textAsCurves; break;
    case 63: value = v.alternativePen; break;
    case 64: value = v.enhanceResult; break;
    case 65: value = 0; break;
    // Widened from a short with its sign, like item 59: handle 0x8001 reads as -32767, and the
    // caller must take the low 16 bits.
    case 66: value = v.enhanceResultImage; break;
    default: return false;
    }
    *out = value;
    return true;
}

HRESULT CToolOptionsCallback::OnItemQuery(int, int item, LONG_PTR argument)
{
    LONG value = 0;
    // An item without a value fails before the argument is used, so the caller's variable keeps
    // what it held.
    if (!Value(item, &value)) return E_INVALIDARG;
    // The argument is the address of the caller's LONG. With 0 the call just tells whether the
    // item has a value.
    if (argument) *reinterpret_cast<LONG*>(argument) = value;
    return S_OK;
}
