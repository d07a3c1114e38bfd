// The document's own display and edit commands: the redraw quality (menu and
// the property bar's combo), the guideline and grid switches, undo and redo
// and the Leave Original Objects preference. The other commands of the
// document reach the tools through its command table (exe_doc.cpp).
#include "exe_doc.h"

#include "exe_app.h"
#include "exe_view.h"
#include "frame_ids.h"
#include "main_frame.h"

#include "dialogs/command_dialogs.h"
#include "galleries/arrange_pages.h"

#include "kmf/geometry/transform_path.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/transform.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/library.h"
#include "win/sync.h"
#include "win/user.h"

#include <vector>

namespace {

constexpr UINT kRedrawWireframe = 20194, kRedrawAntiAliasing = 20199;
constexpr UINT kGuidelines = 20133, kLockGuidelines = 20132, kGrid = 20135;
constexpr UINT kUndo = 20066, kRedo = 20064;
constexpr UINT kLeaveOriginal = 20017;
constexpr UINT kCopiesLinear = 20056, kCopiesOnCurve = 20057;
constexpr UINT kPhotoEnhance = 26005;
constexpr int kBrightnessItem = 97;
// {D0A0A0F5-9672-11D2-ACE1-004F4E01A52F}: the photo-enhancement bridge's group.
const GUID kPhotoGroup = {0xD0A0A0F5, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
// The virtual layers the switches read and write, and their parameters.
constexpr int kLayerGrid = -1, kLayerPageGuides = -2, kLayerMasterGuides = -3;
constexpr int kParamVisible = 1, kParamLocked = 3;

template <class T>
T* displayQuery(IUnknown* unknown, REFIID iid)
{
    void* p = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(iid, &p))) return nullptr;
    return static_cast<T*>(p);
}

CMainFrame* displayFrame()
{
    // A missing main window or one of another class gives null. activeDocument and activeView pass
    // that on, so commands that arrive while there is no drawing frame find no target instead of
    // failing.
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

CExeDoc* activeDocument()
{
    CMainFrame* frame = displayFrame();
    return frame ? dynamic_cast<CExeDoc*>(frame->TrackedDocument()) : nullptr;
}

CExeView* activeView()
{
    CMainFrame* frame = displayFrame();
    return frame ? dynamic_cast<CExeView*>(frame->TrackedView()) : nullptr;
}

// The layer and parameter a switch works on; false when it cannot apply
// now (Guidelines also needs the active view, which tells the page shown).
bool switchTarget(UINT id, int& layer, int& param)
{
    // Lock Guidelines works on the locked parameter; Guidelines and Grid both work on visibility
    // and differ only in the layer.
    param = id == kLockGuidelines ? kParamLocked : kParamVisible;
    if (id == kGrid) {
        layer = kLayerGrid;
        return true;
    }
    if (id == kLockGuidelines) {
        layer = kLayerPageGuides;
        return true;
    }
    CExeView* view = activeView();
    if (!view || !view->CoreView()) return false;
    // Page 0 selects the master guides, layer -3. Every other value selects the page guides, layer
    // -2, including the initial -1 if the view does not fill it in.
    int page = -1;
    view->CoreView()->GetCurrentPage(&page);
    layer = page == 0 ? kLayerMasterGuides : kLayerPageGuides;
    return true;
}

// The switch's current value on the active document; false without one.
bool readSwitch(UINT id, IMorVirtualLayers** layersOut, int& layer, int& param, LONG_PTR& value)
{
    *layersOut = nullptr;
    CExeDoc* doc = activeDocument();
    // layersOut is already null at this point, so each failure leaves the caller nothing to
    // release. On success the caller owns one reference and can write the switch back with the
    // same layer and param.
    if (!doc || !switchTarget(id, layer, param)) return false;
    IMorDocument* core = displayQuery<IMorDocument>(doc->CoreDocument(), IID_IMorDocument);
    if (!core) return false;
    IMorVirtualLayers* layers = nullptr;
    core->GetVirtualLayers(&layers);
    core->Release();
    if (!layers) return false;
    value = 0;
    // FALSE reads and TRUE writes. The parameter id and its value are passed as arrays of one
    // entry each.
    layers->LayerParams(FALSE, layer, &param, &value, 1);
    *layersOut = layers;
    return true;
}

// The caller owns the returned manager and must release it.
IMorUndoManager* undoManagerOf(CExeDoc& doc)
{
    IMorDocument* core = displayQuery<IMorDocument>(doc.CoreDocument(), IID_IMorDocument);
    if (!core) return nullptr;
    IMorUndoManager* undo = nullptr;
    core->GetUndoManager(&undo);
    core->Release();
    return undo;
}

// The active document's selection when it has selected objects, else null.
IMorSelection* activeSelection(tagMORSELECTIONINFO** infoOut = nullptr)
{
    IMorDocument* core = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&core), IID_IMorDocument)) || !core) return nullptr;
    IMorSelection* selection = nullptr;
    core->GetSelection(&selection);
    core->Release();
    tagMORSELECTIONINFO* info = nullptr;
    // A selection without objects does not answer S_OK and is released here. Otherwise its
    // reference goes to the caller, which can use a non-null result as the test for selected
    // objects.
    if (selection && selection->GetInfo(&info) != S_OK) {
        selection->Release();
        return nullptr;
    }
    if (infoOut) *infoOut = info;
    return selection;
}

// The selection is fetched before the dialog because its size fills the offsets, and its reference
// is held until the dialog has closed. Bounds from 100 to 400 offer a horizontal offset of 300.
void copiesInGrid()
{
    tagMORSELECTIONINFO* info = nullptr;
    IMorSelection* selection = activeSelection(&info);
    if (!selection || !info) {
        if (selection) selection->Release();
        return;
    }
    // The selection's own size as offsets: the default copies touch.
    CMultipleCopyDlg dialog(nullptr, info->rcBounds.right - info->rcBounds.left,
                            info->rcBounds.bottom - info->rcBounds.top);
    if (dialog.DoModal() == IDOK) {
        IMorTransformPath* path = nullptr;
        // Success alone is not enough: the path is used only if one was really returned. It is
        // released once the copies are made.
        if (SUCCEEDED(mtGetArrayCopyTransformPath(&path, dialog.m_nHor, dialog.m_nVert, dialog.m_nXOffset,
                                                  dialog.m_nYOffset)) &&
            path) {
            selection->MultipleCopy(path);
            path->Release();
        }
    }
    selection->Release();
}

void copiesOnCurve()
{
    CCopyOnCurveDlg dialog(nullptr);
    if (dialog.DoModal() != IDOK) return;
    // The selection is fetched only after OK. If nothing is selected by then, the command ends
    // without making copies.
    if (IMorSelection* selection = activeSelection()) {
        selection->MultipleCopyOnCurve(dialog.m_nCount, dialog.m_bRotate, dialog.m_bOpposite);
        selection->Release();
    }
}

// Focus is TRUE only for the toolbar's combo box, which would otherwise keep the keyboard after a
// choice. Without an active view there is no redraw to wait for and the pause is left out.
void afterQualityChange(BOOL focus)
{
    if (CExeView* view = activeView()) {
        if (focus) view->SetFocus();
        // The pause lets the drawing thread start on the new quality.
        view->UpdateWindow();
        ::Sleep(100);
    }
}

} // namespace

void CExeDoc::SetRedrawQuality(int quality)
{
    // Qualities count from 1 and combo entries from 0, so quality 3 selects entry 2. SetCurSel
    // sends no notification to the parent, so updating the combo does not come back as a new
    // command.
    KmfSetRedrawQuality(quality);
    if (CMainFrame* frame = displayFrame())
        if (CComboBox* combo = frame->RedrawQualityCombo(); combo && combo->m_hWnd) combo->SetCurSel(quality - 1);
    afterQualityChange(FALSE);
}

BOOL CExeDoc::onDisplayEditCommand(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The property bar's combo: its entry i is quality i + 1.
    if (nID == kdraw::kIdRedrawQuality && nCode == CBN_SELENDOK) {
        if (pHandlerInfo) return TRUE;
        CMainFrame* frame = displayFrame();
        CComboBox* combo = frame ? frame->RedrawQualityCombo() : nullptr;
        // -1 covers a missing frame, a combo without a window and an empty selection. The range
        // test then leaves the quality as it is, though focus still returns to the drawing.
        const int entry = combo && combo->m_hWnd ? combo->GetCurSel() : -1;
        if (entry >= 0 && entry <= 5) KmfSetRedrawQuality(entry + 1);
        afterQualityChange(TRUE);
        return TRUE;
    }
    if (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) return FALSE;
    const bool update = nCode == CN_UPDATE_COMMAND_UI;
    auto* ui = static_cast<CCmdUI*>(pExtra);
    if (update && !ui) return FALSE;

    if (nID >= kRedrawWireframe && nID <= kRedrawAntiAliasing) {
        if (pHandlerInfo) return TRUE;
        // The six menu ids are consecutive and in order of quality: 20194 gives 1, 20196 gives 3
        // and 20199 gives 6. A new id placed between them would shift the qualities after it.
        const int quality = int(nID - kRedrawWireframe) + 1;
        if (!update) {
            SetRedrawQuality(quality);
        } else {
            ui->Enable(m_pKWDoc != nullptr);
            ui->SetRadio(m_pKWDoc && KmfGetRedrawQuality() == quality);
        }
        return TRUE;
    }
    if (nID == kGuidelines || nID == kLockGuidelines || nID == kGrid) {
        if (pHandlerInfo) return TRUE;
        IMorVirtualLayers* layers = nullptr;
        int layer = 0, param = 0;
        LONG_PTR value = 0;
        // The switch is read from the document the main frame tracks, whereas Undo and Redo below
        // work on this object. Reading comes first in both cases: an update shows the value, a
        // command writes its opposite.
        const bool ok = readSwitch(nID, &layers, layer, param, value);
        if (update) {
            ui->Enable(ok);
            if (ok) ui->SetCheck(value != 0 ? 1 : 0);
        } else if (ok) {
            // Any non-zero value counts as on and becomes 0, so the stored value is only ever set
            // to 0 or 1 here.
            LONG_PTR flipped = value == 0 ? 1 : 0;
            layers->LayerParams(TRUE, layer, &param, &flipped, 1);
        }
        if (layers) layers->Release();
        return TRUE;
    }
    if (nID == kUndo || nID == kRedo) {
        if (pHandlerInfo) return TRUE;
        // Without a core document the manager stays null: the update then disables the item and
        // the command does nothing. With a null argument, the name calls below serve only to ask
        // whether a step exists.
        IMorUndoManager* undo = m_pKWDoc ? undoManagerOf(*this) : nullptr;
        if (update)
            ui->Enable(undo && (nID == kUndo ? undo->GetUndoName(nullptr) : undo->GetRedoName(nullptr)) == S_OK);
        else if (undo)
            nID == kUndo ? undo->Undo() : undo->Redo();
        if (undo) undo->Release();
        return TRUE;
    }
    if (nID == kCopiesLinear || nID == kCopiesOnCurve) {
        if (pHandlerInfo) return TRUE;
        if (update) {
            // The reference is taken only to learn whether objects are selected, so it is given
            // back at once.
            IMorSelection* selection = activeSelection();
            ui->Enable(selection != nullptr);
            if (selection) selection->Release();
        } else if (nID == kCopiesLinear) {
            copiesInGrid();
        } else {
            copiesOnCurve();
        }
        return TRUE;
    }
    if (nID == kPhotoEnhance) {
        if (pHandlerInfo) return TRUE;
        // Enabled as Brightness and Contrast is: a bitmap is selected.
        if (update) {
            ui->Enable(m_pUIManager && (m_itemStates[kBrightnessItem] & 4) != 0);
        } else if (m_pUIManager) {
            // The group exists only while the outside bridge could be loaded.
            int row = -1;
            // The row has to be looked up on each use, and a group that is not found makes the
            // command do nothing.
            if (SUCCEEDED(m_pUIManager->FindGroup(kPhotoGroup, &row)) && row >= 0) m_pUIManager->InvokeItem(row, 1);
        }
        return TRUE;
    }
    if (nID == kLeaveOriginal) {
        if (pHandlerInfo) return TRUE;
        auto* app = dynamic_cast<CExeApp*>(AfxGetApp());
        // FALSE lets the command travel on to other targets, unlike the branches above, which end
        // the routing even when they could not act.
        if (!app) return FALSE;
        // The shaping tools read the preference when they run.
        if (update)
            ui->SetCheck(app->m_prefs.m_bBoolOperLeaveOrig ? 1 : 0);
        else {
            app->m_prefs.m_bBoolOperLeaveOrig = !app->m_prefs.m_bBoolOperLeaveOrig;
            // The Object Operations page shows the preference too.
            if (auto* page = dynamic_cast<COperationsPage*>(GetGalleryWindow(9))) page->SyncLeaveOriginal();
        }
        return TRUE;
    }
    return FALSE;
}

void CExeDoc::ShowRulers(int show)
{
    // The loop runs over its own copy of the view list, so a change to the document's list while a
    // view lays out its rulers cannot upset it. Views of other classes are skipped.
    for (CView* v : std::vector<CView*>(GetViews()))
        if (auto* view = dynamic_cast<CExeView*>(v)) view->ShowRulers(show, TRUE);
}
