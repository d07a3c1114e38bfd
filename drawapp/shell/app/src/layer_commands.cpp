// New Layer: the layer's properties asked first, the layer put above the
// one the property bar's layer combo shows and made the active one.
#include "exe_doc.h"
#include "exe_view.h"
#include "main_frame.h"

#include "controls/layer_combo.h"
#include "dialogs/command_dialogs.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"

namespace {

constexpr UINT kLayerText = 2041; // "Layer"

} // namespace

void CExeView::AddLayer()
{
    CLayerPropertiesDlg dlg(AfxGetMainWnd());
    CString name;
    name.LoadString(kLayerText);
    CString number;
    // The leading space parts the word from the counter, so a counter of 3 proposes the word
    // followed by " 3".
    number.Format(" %i", m_nNextLayer);
    dlg.m_strName = name + number;
    dlg.m_bVisible = TRUE;
    dlg.m_bPrintable = TRUE;
    dlg.m_bLocked = FALSE;
    if (dlg.DoModal() != IDOK) return;
    CMainFrame* frame = TheMainFrame();
    auto* doc = frame ? dynamic_cast<CExeDoc*>(frame->TrackedDocument()) : nullptr;
    IUnknown* core = doc ? doc->CoreDocument() : nullptr;
    IMorDocument* document = nullptr;
    if (!core || FAILED(core->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return;
    IMorVirtualLayers* layers = nullptr;
    if (SUCCEEDED(document->GetVirtualLayers(&layers)) && layers) {
        // The combo lists the top layer first.
        int index = -1;
        // The index counts from the bottom: 5 rows with row 1 selected give 5 - 1 - 1 = 3. With
        // nothing selected GetCurSel is -1 and the index equals the count; without a combo window
        // it stays -1.
        if (CLayerCombo* combo = frame->LayerCombo(); combo && combo->m_hWnd)
            index = int(combo->GetCount()) - int(combo->GetCurSel()) - 1;
        // values[0] points into this string, so it has to live until AddLayer returns.
        const std::string text = dlg.m_strName.str();
        const int codes[] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, LAYERPARAM_PRINTABLE, LAYERPARAM_LOCKED};
        LONG_PTR values[] = {reinterpret_cast<LONG_PTR>(text.c_str()), dlg.m_bVisible, dlg.m_bPrintable, dlg.m_bLocked};
        int added = -1;
        if (SUCCEEDED(layers->AddLayer(index, &added, codes, values, 4))) {
            layers->SetActiveLayer(added);
            // The counter moves on only after a layer was added: a cancelled dialog or a failed
            // call proposes the same number next time.
            ++m_nNextLayer;
        }
        layers->Release();
    }
    document->Release();
}
