// What the gallery pages ask of the program: the active drawing view's
// layer, selection and settings commands and the Layer Properties dialog.
#include "exe_app.h"
#include "exe_doc.h"
#include "exe_view.h"
#include "main_frame.h"

#include "controls/layer_combo.h"
#include "dialogs/command_dialogs.h"
#include "dialogs/small_dialogs.h"
#include "galleries/gallery_host.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/records/document.h"
#include "kmf/runtime/library.h"
#include "win/user.h"

#include <cstdio>
#include <string>

namespace {

CExeView* activeView()
{
    CMainFrame* frame = TheMainFrame();
    return frame ? dynamic_cast<CExeView*>(frame->TrackedView()) : nullptr;
}

CExeDoc* activeDoc()
{
    CMainFrame* frame = TheMainFrame();
    return frame ? dynamic_cast<CExeDoc*>(frame->TrackedDocument()) : nullptr;
}

// The layers of the main frame's active document (referenced), or null.
IMorVirtualLayers* activeLayers()
{
    IUnknown* active = nullptr;
    if (GetActiveDocument(&active) != S_OK || !active) return nullptr;
    IMorDocument* document = nullptr;
    IMorVirtualLayers* layers = nullptr;
    if (SUCCEEDED(active->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) && document) {
        if (FAILED(document->GetVirtualLayers(&layers))) layers = nullptr;
        document->Release();
    }
    active->Release();
    return layers;
}

// The layer the layer combo has chosen: it lists the top layer first.
int comboLayer()
{
    CMainFrame* frame = TheMainFrame();
    CLayerCombo* combo = frame ? frame->LayerCombo() : nullptr;
    if (!combo || !combo->m_hWnd) return -1;
    const int count = int(combo->SendMessage(CB_GETCOUNT));
    const int selection = int(combo->SendMessage(CB_GETCURSEL));
    return count - selection - 1;
}

std::string loaded(UINT id)
{
    CString s;
    s.LoadString(id);
    return s.str();
}

class CDrawGalleryHost final : public CGalleryAppHost {
public:
    BOOL HasActiveView() override { return activeView() != nullptr; }
    IMorView* ActiveCoreView() override
    {
        CExeView* view = activeView();
        return view ? view->CoreView() : nullptr;
    }
    HWND ActiveViewWindow() override
    {
        CExeView* view = activeView();
        return view ? view->m_hWnd : nullptr;
    }
    HWND ActiveDrawingWindow() override
    {
        CExeView* view = activeView();
        return view ? view->Canvas().m_hWnd : nullptr;
    }
    IMorUIManager* ActiveViewUIManager() override
    {
        CExeView* view = activeView();
        return view ? view->ViewUIManager() : nullptr;
    }
    BOOL LeaveOriginal() override
    {
        CExeApp* app = TheExeApp();
        return app && app->m_prefs.m_bBoolOperLeaveOrig;
    }
    void SetLeaveOriginal(BOOL leave) override
    {
        if (CExeApp* app = TheExeApp()) app->m_prefs.m_bBoolOperLeaveOrig = leave ? TRUE : FALSE;
    }
    void AddLayer() override
    {
        if (CExeView* view = activeView()) view->AddLayer();
    }
    void DeleteActiveLayer() override
    {
        if (CExeView* view = activeView()) view->DeleteActiveLayer();
    }
    void SelectAllOnActiveLayer() override
    {
        if (CExeView* view = activeView()) view->SelectAllOnActiveLayer();
    }
    void AddActiveLayerToSelection() override
    {
        if (CExeView* view = activeView()) view->AddActiveLayerToSelection();
    }
    void RemoveActiveLayerFromSelection() override
    {
        if (CExeView* view = activeView()) view->RemoveActiveLayerFromSelection();
    }
    void MoveSelectionToActiveLayer() override
    {
        if (CExeView* view = activeView()) view->MoveSelectionToActiveLayer();
    }
    void ShowGridSettings() override { ShowDocumentProperties(2); }
    void ShowGuidelineSettings() override { ShowDocumentProperties(3); }
    void ShowDocumentProperties(int page) override
    {
        if (CExeView* view = activeView()) view->BarsShowDocumentProperties(page);
    }
    BOOL AskViewName(HWND parent, std::string& name) override
    {
        CNameViewDlg dlg(parent ? CWnd::FromHandle(parent) : AfxGetMainWnd(), name.c_str());
        if (dlg.DoModal() != IDOK) return FALSE;
        name = dlg.m_strName.str();
        return TRUE;
    }
    int NextViewNumber() override
    {
        CExeDoc* doc = activeDoc();
        return doc ? doc->m_nNextViewNumber : 0;
    }
    void SetNextViewNumber(int number) override
    {
        if (CExeDoc* doc = activeDoc()) doc->m_nNextViewNumber = number;
    }
    BOOL EditLayerProperties(std::string& name, int& visible, int& locked, int& printable) override
    {
        CLayerPropertiesDlg dlg(AfxGetMainWnd());
        dlg.m_strName = CString(name.c_str());
        dlg.m_bVisible = visible;
        dlg.m_bLocked = locked;
        dlg.m_bPrintable = printable;
        if (dlg.DoModal() != IDOK) return FALSE;
        name = dlg.m_strName.str();
        visible = dlg.m_bVisible ? 1 : 0;
        locked = dlg.m_bLocked ? 1 : 0;
        printable = dlg.m_bPrintable ? 1 : 0;
        return TRUE;
    }
};

CDrawGalleryHost g_host;

} // namespace

void InstallDrawGalleryHost(BOOL install)
{
    SetGalleryAppHost(install ? &g_host : nullptr);
}

void CExeView::AddLayer()
{
    CLayerPropertiesDlg dlg(AfxGetMainWnd());
    char name[300];
    std::snprintf(name, sizeof name, "%s %i", loaded(2041).c_str(), m_nNextLayer);
    dlg.m_strName = CString(name);
    dlg.m_bVisible = TRUE;
    dlg.m_bPrintable = TRUE;
    dlg.m_bLocked = FALSE;
    if (dlg.DoModal() != IDOK) return;
    IMorVirtualLayers* layers = activeLayers();
    if (!layers) return;
    const std::string entered = dlg.m_strName.str();
    const int codes[4] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, LAYERPARAM_PRINTABLE, LAYERPARAM_LOCKED};
    LONG_PTR values[4] = {reinterpret_cast<LONG_PTR>(entered.c_str()), dlg.m_bVisible ? 1 : 0, dlg.m_bPrintable ? 1 : 0,
                          dlg.m_bLocked ? 1 : 0};
    int added = -1;
    if (SUCCEEDED(layers->AddLayer(comboLayer(), &added, codes, values, 4)) && added >= 0)
        layers->SetActiveLayer(added);
    layers->Release();
    ++m_nNextLayer;
}

void CExeView::DeleteActiveLayer()
{
    CMainFrame* frame = TheMainFrame();
    CLayerCombo* combo = frame ? frame->LayerCombo() : nullptr;
    char current[256] = {};
    if (combo && combo->m_hWnd) ::GetWindowTextA(combo->m_hWnd, current, sizeof current);
    const std::string format = loaded(1857);
    // The question's one %s takes the layer's name as it stands.
    const size_t at = format.find("%s");
    const std::string text = at == std::string::npos ? format : format.substr(0, at) + current + format.substr(at + 2);
    if (::MessageBoxA(frame ? frame->m_hWnd : nullptr, text.c_str(), loaded(100).c_str(), MB_ICONQUESTION | MB_YESNO) !=
        IDYES)
        return;
    IMorVirtualLayers* layers = activeLayers();
    if (!layers) return;
    layers->DeleteLayer(comboLayer());
    layers->Release();
}
