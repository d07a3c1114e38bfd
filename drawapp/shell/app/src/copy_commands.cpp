// The multiple copy commands of the drawing: copies in a grid and along a
// curve, each asking for its counts first.
#include "exe_doc.h"

#include "dialogs/command_dialogs.h"
#include "kmf/geometry/transform_path.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/transform.h"
#include "kmf/runtime/library.h"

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
