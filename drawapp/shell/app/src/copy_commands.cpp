// The drawing's commands that ask in the small command dialogs first: copies
// in a grid and along a curve, and the blend's colours.
#include "exe_doc.h"

#include "dialogs/command_dialogs.h"
#include "kmf/geometry/transform_path.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/transform.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"

namespace {

// The active document's selection (one reference) when it holds objects;
// its bounds into *bounds.
IMorSelection* activeSelection(RECT* bounds)
{
    IMorDocument* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) || !document)
        return nullptr;
    IMorSelection* selection = nullptr;
    document->GetSelection(&selection);
    document->Release();
    tagMORSELECTIONINFO* info = nullptr;
    if (selection && selection->GetInfo(&info) == S_OK && info && info->nCount > 0) {
        if (bounds) *bounds = info->rcBounds;
        return selection;
    }
    if (selection) selection->Release();
    return nullptr;
}

} // namespace

void CExeDoc::OnUpdateMultipleCopy(CCmdUI* ui)
{
    IMorSelection* selection = activeSelection(nullptr);
    ui->Enable(selection != nullptr);
    if (selection) selection->Release();
}

void CExeDoc::OnMultipleCopy()
{
    RECT r{};
    IMorSelection* selection = activeSelection(&r);
    if (!selection) return;
    // The selection's size is the first offer for the step between copies.
    CMultipleCopyDlg dlg(nullptr, int(r.right - r.left), int(r.bottom - r.top));
    if (dlg.DoModal() == IDOK) {
        IMorTransformPath* path = nullptr;
        if (SUCCEEDED(mtGetArrayCopyTransformPath(&path, dlg.m_nHor, dlg.m_nVert, dlg.m_nXOffset, dlg.m_nYOffset)) &&
            path) {
            selection->MultipleCopy(path);
            path->Release();
        }
    }
    selection->Release();
}

void CExeDoc::OnCopyOnCurve()
{
    CCopyOnCurveDlg dlg(nullptr);
    if (dlg.DoModal() != IDOK) return;
    // The object selected first is the curve the copies follow.
    if (IMorSelection* selection = activeSelection(nullptr)) {
        selection->MultipleCopyOnCurve(dlg.m_nCount, dlg.m_bRotate, dlg.m_bOpposite);
        selection->Release();
    }
}

void CExeDoc::OnBlendColours()
{
    // The blend's colour list of the property bar (item 122, item 123 entries).
    int row = -1;
    if (!m_pUIManager || FAILED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row)) || row < 0) return;
    LONG_PTR stops = 0;
    LONG count = 0;
    m_pUIManager->QueryItem(row, 122, reinterpret_cast<LONG_PTR>(&stops));
    m_pUIManager->QueryItem(row, 123, reinterpret_cast<LONG_PTR>(&count));
    if (!stops) return;
    CDefineBlendColorsDlg dlg(AfxGetMainWnd(), reinterpret_cast<const BlendColorEntry*>(stops), int(count));
    if (dlg.DoModal() != IDOK) return;
    int n = 0;
    const BlendColorEntry* result = dlg.GetResult(&n);
    if (!result) return;
    m_pUIManager->ExecuteItem(row, 123, n, 0);
    m_pUIManager->ExecuteItem(row, 122, reinterpret_cast<LONG_PTR>(result), 1);
    m_pUIManager->InvokeItem(row, 122);
}
