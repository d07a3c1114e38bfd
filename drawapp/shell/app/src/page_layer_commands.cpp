// The drawing view's page and layer commands: its page operations (the page
// shown, first, last, master, previous, next), Add Pages, Delete Pages and
// Go to Page through their dialogs, the Document Properties sheet on one of
// its pages, and New Layer and Delete Layer for the active drawing.
#include "exe_view.h"

#include "exe_app.h"
#include "exe_doc.h"
#include "main_frame.h"

#include "dialogs/command_dialogs.h"
#include "dialogs/page_dialogs.h"

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/view.h"
#include "win/user.h"

#include <cstdio>
#include <string>

namespace {

// Routes the view's page and layer commands and carries them out. onPageLayerCommand answers both
// the enabling queries and the commands, then hands each command to a method, several of which ask
// through a modal dialog first. Page moves work on the document's page nodes and meet in ShowPage,
// which gives the view its page number. Layer work takes its position from the main frame's layer
// combo and reaches the layers through the core document's interfaces, whose references are
// released after use.
constexpr UINT kAddPages = 20180, kDeletePages = 20181, kGoToPage = 20182;
constexpr UINT kDocumentProperties = 20185, kGridSettings = 20134, kGuidelineSettings = 20137;
constexpr UINT kNewLayer = 20147, kDeleteLayer = 20146, kActiveLayer = 45251;
constexpr UINT kStrLayer = 2041, kStrDeleteLayer = 1857, kStrProgram = 100;
// Layer parameters of a new layer: name, visible, printable, locked.
constexpr int kLayerCodes[4] = {0, 1, 2, 3};

// Null covers a missing main frame, a missing combo and a combo whose window is not created, so
// callers need a single check.
CLayerCombo* layerCombo()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    CLayerCombo* combo = frame ? frame->LayerCombo() : nullptr;
    return combo && combo->m_hWnd ? combo : nullptr;
}

// The layers of the main frame's active drawing, with a reference.
IMorVirtualLayers* activeLayers()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    auto* doc = frame ? dynamic_cast<CExeDoc*>(frame->TrackedDocument()) : nullptr;
    void* p = nullptr;
    if (!doc || !doc->CoreDocument() || FAILED(doc->CoreDocument()->QueryInterface(IID_IMorDocument, &p)) || !p)
        return nullptr;
    auto* core = static_cast<IMorDocument*>(p);
    IMorVirtualLayers* layers = nullptr;
    core->GetVirtualLayers(&layers);
    // The layers carry their own reference, so the document's can go first; the caller must
    // release what is returned.
    core->Release();
    return layers;
}

// The combo lists the layers top layer first: the layer index of its choice.
int chosenLayerIndex(CLayerCombo& combo)
{
    // With four layers, row 0 gives 4 - 0 - 1 = 3 and row 3 gives 0. A row must be chosen for the
    // result to name a layer.
    return combo.GetCount() - combo.GetCurSel() - 1;
}

} // namespace

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need: the page
// operations below call them unchecked.
BOOL CExeView::onPageLayerCommand(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The default label of the switch below relies on this filter, so a new command must be added
    // in both places.
    if (nID != kAddPages && nID != kDeletePages && nID != kGoToPage && nID != kDocumentProperties &&
        nID != kGridSettings && nID != kGuidelineSettings && nID != kNewLayer && nID != kDeleteLayer &&
        nID != kActiveLayer)
        return FALSE;
    if (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) return FALSE;
    if (nCode == CN_COMMAND && nID == kActiveLayer) return FALSE; // the combo acts by itself
    // A caller passing handler info only asks whether the command is handled here, so nothing may
    // run.
    if (pHandlerInfo) return TRUE;
    if (nCode == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        if (!ui) return FALSE;
        CLayerCombo* combo = layerCombo();
        const int layers = combo ? combo->GetCount() : 0;
        // A single layer keeps Delete Layer grey. Without a combo the count is 0, which greys both
        // it and the layer list, while New Layer and the settings sheets stay enabled even without
        // a core view.
        if (nID == kDeleteLayer)
            ui->Enable(layers > 1);
        else if (nID == kActiveLayer)
            ui->Enable(layers >= 1);
        else
            ui->Enable(m_pView != nullptr || nID == kDocumentProperties || nID == kGridSettings ||
                       nID == kGuidelineSettings || nID == kNewLayer);
        return TRUE;
    }
    switch (nID) {
    case kAddPages: AddPages(); break;
    case kDeletePages: DeletePages(); break;
    case kGoToPage: GoToPageAsked(); break;
    case kDocumentProperties: BarsShowDocumentProperties(0); break;
    case kGridSettings: ShowGridSettings(); break;
    case kGuidelineSettings: ShowGuidelineSettings(); break;
    case kNewLayer: AddLayer(); break;
    // After the filter above only Delete Layer can arrive here.
    default: DeleteActiveLayer(); break;
    }
    return TRUE;
}

// The page moves end here, so they can pass on whatever node the document gives: null, or the page
// already shown, changes nothing. The view takes a number and not a node, hence the lookup through
// the document.
__attribute__((no_sanitize("vptr"))) void CExeView::ShowPage(CStdNode* page)
{
    if (!m_pView || !page || page == GetCurrentPageNode()) return;
    CExeDoc* doc = GetDocument();
    if (doc && doc->m_pKWDoc) m_pView->SetCurrentPage(doc->m_pKWDoc->GetPageNum(page));
}

__attribute__((no_sanitize("vptr"))) void CExeView::GoToFirstPage()
{
    CExeDoc* doc = GetDocument();
    if (doc && doc->m_pKWDoc) ShowPage(doc->m_pKWDoc->GetFirstPage());
}

__attribute__((no_sanitize("vptr"))) void CExeView::GoToLastPage()
{
    CExeDoc* doc = GetDocument();
    if (doc && doc->m_pKWDoc) ShowPage(doc->m_pKWDoc->GetLastPage());
}

__attribute__((no_sanitize("vptr"))) void CExeView::GoToMasterPage()
{
    CExeDoc* doc = GetDocument();
    if (doc && doc->m_pKWDoc) ShowPage(doc->m_pKWDoc->GetMasterPage());
}

__attribute__((no_sanitize("vptr"))) void CExeView::GoToPrevPage()
{
    CExeDoc* doc = GetDocument();
    // The neighbour is found from the node of the page shown; if the document has none to give,
    // ShowPage ignores the null and the page stays.
    if (CStdNode* current = GetCurrentPageNode(); current && doc && doc->m_pKWDoc)
        ShowPage(doc->m_pKWDoc->GetPrevPage(current));
}

__attribute__((no_sanitize("vptr"))) void CExeView::GoToNextPage()
{
    CExeDoc* doc = GetDocument();
    if (CStdNode* current = GetCurrentPageNode(); current && doc && doc->m_pKWDoc)
        ShowPage(doc->m_pKWDoc->GetNextPage(current));
}

__attribute__((no_sanitize("vptr"))) void CExeView::AddPages()
{
    CExeDoc* doc = GetDocument();
    CKWDoc* kw = doc ? doc->m_pKWDoc : nullptr;
    // Taken before the dialog, since two of the positions are relative to this page and without it
    // there is nothing to ask.
    CStdNode* current = GetCurrentPageNode();
    if (!kw || !current) return;
    CAddPagesDlg dialog(this);
    if (dialog.DoModal() != IDOK || dialog.m_nCount <= 0) return;
    const int n = dialog.m_nCount;
    switch (dialog.m_nPosition) {
    case CAddPagesDlg::ADD_AFTER_ACTIVE:
        // Each page goes directly after the active one and pushes the earlier additions back, so
        // the page next to the active one is a new page whatever the count.
        for (int i = 0; i < n; ++i) kw->AddPage(current, TRUE);
        GoToNextPage();
        break;
    case CAddPagesDlg::ADD_BEFORE_ACTIVE: {
        // The node moves to each added page, so the next goes before it. Adding 3 before page 5
        // puts the new pages at 5, 6 and 7 and shows the one at 5. A failed addition leaves the
        // node where it was.
        CStdNode* node = current;
        for (int i = 0; i < n; ++i)
            if (CStdNode* added = kw->AddPage(node, FALSE)) node = added;
        ShowPage(node);
        break;
    }
    case CAddPagesDlg::ADD_TO_BEGINNING:
        for (int i = 0; i < n; ++i) kw->AddPage(kw->GetFirstPage(), FALSE);
        GoToFirstPage();
        break;
    case CAddPagesDlg::ADD_TO_END: {
        // The old last page is remembered because GetLastPage changes with each addition; the page
        // after it is the first new one.
        CStdNode* last = kw->GetLastPage();
        for (int i = 0; i < n; ++i) kw->AddPage(kw->GetLastPage(), TRUE);
        ShowPage(kw->GetNextPage(last));
        break;
    }
    default: break;
    }
}

void CExeView::DeletePages()
{
    CDeletePagesDlg dialog(GetPageCount(), GetCurrentPage(), this);
    if (dialog.DoModal() != IDOK) return;
    CExeDoc* doc = GetDocument();
    void* p = nullptr;
    if (!doc || !doc->CoreDocument() || FAILED(doc->CoreDocument()->QueryInterface(IID_IMorDocument, &p)) || !p) return;
    auto* core = static_cast<IMorDocument*>(p);
    // The following pages move down: the first index is deleted each time.
    // The core refuses the master page and the only page left.
    for (int i = dialog.m_nFirst; i <= dialog.m_nLast; ++i) core->DeletePage(dialog.m_nFirst);
    core->Release();
}

__attribute__((no_sanitize("vptr"))) void CExeView::GoToPageAsked()
{
    CGoToPageDlg dialog(GetPageCount(), this);
    if (dialog.DoModal() != IDOK) return;
    // The master page is a separate choice in the dialog, so the page number is read only when it
    // is not set.
    if (dialog.m_nMaster)
        GoToMasterPage();
    else
        ShowPage(GetDocument() && GetDocument()->m_pKWDoc ? GetDocument()->m_pKWDoc->GetPage(dialog.m_nPage) : nullptr);
}

void CExeView::ShowGridSettings()
{
    BarsShowDocumentProperties(2);
}

void CExeView::ShowGuidelineSettings()
{
    BarsShowDocumentProperties(3);
}

void CExeView::AddLayer()
{
    CLayerPropertiesDlg dialog(AfxGetMainWnd());
    CString layer;
    layer.LoadString(kStrLayer);
    char number[16];
    std::snprintf(number, sizeof number, " %i", m_nextLayerNumber);
    dialog.m_strName = (layer.str() + number).c_str();
    dialog.m_bVisible = TRUE;
    dialog.m_bPrintable = TRUE;
    dialog.m_bLocked = FALSE;
    if (dialog.DoModal() != IDOK) return;
    // Fetched only after OK, so a cancelled dialog has no reference to release.
    IMorVirtualLayers* layers = activeLayers();
    if (!layers) return;
    CLayerCombo* combo = layerCombo();
    // The new layer's index comes from the row chosen in the combo, or is 0 when there is no
    // combo.
    const int index = combo ? chosenLayerIndex(*combo) : 0;
    // This copy owns the characters whose address goes into the values, so it must live until
    // AddLayer returns. The values stand in the order of kLayerCodes.
    const std::string name = dialog.m_strName.str();
    LONG_PTR values[4] = {reinterpret_cast<LONG_PTR>(name.c_str()), dialog.m_bVisible ? 1 : 0,
                          dialog.m_bPrintable ? 1 : 0, dialog.m_bLocked ? 1 : 0};
    int added = -1;
    // The new layer becomes active only if the core both succeeds and reports an index; -1 means
    // it gave none.
    if (SUCCEEDED(layers->AddLayer(index, &added, kLayerCodes, values, 4)) && added >= 0) layers->SetActiveLayer(added);
    // The number moves on even if the core refuses the layer, but a cancelled dialog keeps it for
    // the next proposal.
    ++m_nextLayerNumber;
    layers->Release();
}

void CExeView::DeleteActiveLayer()
{
    CLayerCombo* combo = layerCombo();
    if (!combo) return;
    CString name;
    combo->GetWindowText(name);
    // The combo's own text may be empty, and then the chosen row supplies the name for the
    // question.
    if (name.IsEmpty())
        if (const CLayerCombo::Item* item = combo->ItemAt(combo->GetCurSel())) name = item->name.c_str();
    CString format, caption;
    format.LoadString(kStrDeleteLayer);
    caption.LoadString(kStrProgram);
    std::string text = format.str();
    // The name is put in by replacement and not by a format call, so a percent sign in a layer's
    // name stays plain text.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name.str());
    CWnd* main = AfxGetMainWnd();
    if (::MessageBoxA(main ? main->m_hWnd : nullptr, text.c_str(), caption.str().c_str(), MB_ICONQUESTION | MB_YESNO) !=
        IDYES)
        return;
    if (IMorVirtualLayers* layers = activeLayers()) {
        // The row is turned into an index only after the question is answered Yes.
        layers->DeleteLayer(chosenLayerIndex(*combo));
        layers->Release();
    }
}
