// What the gallery pages ask of the program: the active drawing view's
// layer, selection and settings commands and the Layer Properties dialog.
#include "exe_app.h"
#include "exe_doc.h"
#include "exe_view.h"
#include "main_frame.h"

#include "dialogs/command_dialogs.h"
#include "dialogs/small_dialogs.h"
#include "galleries/gallery_host.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/records/document.h"
#include "kmf/runtime/library.h"
#include "win/user.h"

#include <string>

namespace {

// Looks the view up afresh on each call instead of keeping a pointer, so a view that closes or
// loses the tracking is not reached through an old one. The result is null without a main frame
// and also when the tracked view is of another class, because the dynamic_cast then fails.
CExeView* hostView()
{
    CMainFrame* frame = TheMainFrame();
    return frame ? dynamic_cast<CExeView*>(frame->TrackedView()) : nullptr;
}

CExeDoc* hostDocument()
{
    CMainFrame* frame = TheMainFrame();
    return frame ? dynamic_cast<CExeDoc*>(frame->TrackedDocument()) : nullptr;
}

// Holds no state of its own: the view and document calls go through hostView and hostDocument each
// time. With no drawing open the queries answer null, 0 or FALSE and the commands do nothing, so a
// gallery page may call them without asking HasActiveView first.
class CDrawGalleryHost final : public CGalleryAppHost {
public:
    BOOL HasActiveView() override { return hostView() != nullptr; }
    IMorView* ActiveCoreView() override
    {
        CExeView* view = hostView();
        return view ? view->CoreView() : nullptr;
    }
    HWND ActiveViewWindow() override
    {
        CExeView* view = hostView();
        return view ? view->m_hWnd : nullptr;
    }
    // Gives the window of the canvas inside the view, where ActiveViewWindow gives the view's own;
    // the two handles are not interchangeable.
    HWND ActiveDrawingWindow() override
    {
        CExeView* view = hostView();
        return view ? view->Canvas().m_hWnd : nullptr;
    }
    IMorUIManager* ActiveViewUIManager() override
    {
        CExeView* view = hostView();
        return view ? view->ViewUIManager() : nullptr;
    }
    BOOL LeaveOriginal() override
    {
        CExeApp* app = TheExeApp();
        return app && app->m_prefs.m_bBoolOperLeaveOrig;
    }
    // The choice lives in the application's preferences, not in a view, so it can be read and set
    // with no drawing open.
    void SetLeaveOriginal(BOOL leave) override
    {
        if (CExeApp* app = TheExeApp()) app->m_prefs.m_bBoolOperLeaveOrig = leave ? TRUE : FALSE;
    }
    void AddLayer() override
    {
        if (CExeView* view = hostView()) view->AddLayer();
    }
    void DeleteActiveLayer() override
    {
        if (CExeView* view = hostView()) view->DeleteActiveLayer();
    }
    void SelectAllOnActiveLayer() override
    {
        if (CExeView* view = hostView()) view->SelectAllOnActiveLayer();
    }
    void AddActiveLayerToSelection() override
    {
        if (CExeView* view = hostView()) view->AddActiveLayerToSelection();
    }
    void RemoveActiveLayerFromSelection() override
    {
        if (CExeView* view = hostView()) view->RemoveActiveLayerFromSelection();
    }
    void MoveSelectionToActiveLayer() override
    {
        if (CExeView* view = hostView()) view->MoveSelectionToActiveLayer();
    }
    void ShowGridSettings() override
    {
        if (CExeView* view = hostView()) view->ShowGridSettings();
    }
    void ShowGuidelineSettings() override
    {
        if (CExeView* view = hostView()) view->ShowGuidelineSettings();
    }
    void ShowDocumentProperties(int page) override
    {
        if (CExeView* view = hostView()) view->BarsShowDocumentProperties(page);
    }
    // The name goes in as the dialog's initial text and is overwritten only on IDOK, so a cancel
    // leaves the caller's string as it was. A null parent falls back to the main window.
    BOOL AskViewName(HWND parent, std::string& name) override
    {
        CNameViewDlg dlg(parent ? CWnd::FromHandle(parent) : AfxGetMainWnd(), name.c_str());
        if (dlg.DoModal() != IDOK) return FALSE;
        name = dlg.m_strName.str();
        return TRUE;
    }
    // The counter belongs to the document, so each drawing numbers its views separately; 0 is also
    // the answer when no document is tracked.
    int NextViewNumber() override
    {
        CExeDoc* doc = hostDocument();
        return doc ? doc->m_nNextViewNumber : 0;
    }
    void SetNextViewNumber(int number) override
    {
        if (CExeDoc* doc = hostDocument()) doc->m_nNextViewNumber = number;
    }
    // All four arguments are read to fill the dialog and written back only on IDOK. The flags
    // return as exactly 0 or 1, whatever nonzero value came in.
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

// Has static lifetime because SetGalleryAppHost is given its address; a local object would leave
// the galleries with a dangling pointer.
CDrawGalleryHost g_host;

} // namespace

void InstallDrawGalleryHost(BOOL install)
{
    SetGalleryAppHost(install ? &g_host : nullptr);
}
