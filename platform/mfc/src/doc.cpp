// Documents, views, single-document templates and frame windows.
#include "doc_fill.h"
#include "mfc/doc.h"
#include "mfc/testing.h"
#include "spawn.h"
#include "win/debug.h"
#include "win/xdg.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Takes everything after the last '/'. Without a slash ReverseFind gives -1, so Mid(0) returns the
// whole text; a path ending in a slash gives an empty name. Backslashes are not separators here:
// SetPathName has turned them into slashes before it calls this.
CString fileNameOf(const CString& path)
{
    int slash = path.ReverseFind('/');
    return path.Mid(slash + 1);
}

} // namespace

BOOL kvfx::spawnProgram(const std::vector<std::string>& argv)
{
    return kvRunProgram(argv);
}

void kvSetSpawnHook(KvSpawnHook hook)
{
    kvShellSetSpawnHook(std::move(hook));
}

// ---- documents ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SEND_MAIL, OnFileSendMail)
ON_UPDATE_COMMAND_UI(ID_FILE_SEND_MAIL, OnUpdateFileSendMail)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

// Cuts the links in both directions. Views that outlive the document lose their pointer, so ~CView
// does not call RemoveView on freed memory, and the template forgets the document, so a
// single-document template does not hand it out again.
CDocument::~CDocument()
{
    for (CView* v : m_views) v->m_pDocument = nullptr;
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

// The title also appears in the captions, so the frame of each view is told to rebuild its own. A
// frame that holds two views is simply refreshed twice.
void CDocument::SetTitle(LPCSTR lpszTitle)
{
    m_strTitle = lpszTitle;
    for (CView* v : m_views)
        if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
}

// Stores an absolute path with forward slashes and makes its last part the title. With /work as
// the current folder, "sub\..\a.txt" becomes "/work/a.txt" and the title "a.txt". The ".." is
// resolved in the text alone, without following symbolic links.
void CDocument::SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU)
{
    std::string s(lpszPathName ? lpszPathName : "");
    std::replace(s.begin(), s.end(), '\\', '/');
    std::error_code ec;
    auto abs = std::filesystem::absolute(s, ec);
    // If no absolute path can be formed, the text is kept as given apart from its slashes.
    m_strPathName = ec ? CString(s) : CString(abs.lexically_normal().string());
    SetTitle(fileNameOf(m_strPathName));
    if (bAddToMRU)
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView)
{
    // A view is listed once at most, so a repeated call cannot make it receive each update twice.
    if (std::find(m_views.begin(), m_views.end(), pView) != m_views.end()) return;
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), pView), m_views.end());
    pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // Runs over a copy of the list, because an OnUpdate that adds or removes a view would
    // invalidate iterators into m_views. A null sender excludes no view.
    for (CView* v : std::vector<CView*>(m_views))
        if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
}

// Resets the object for reuse as well as for first use: contents, path and modified flag go before
// the title is set. OpenDocumentFile also falls back on this when a load into an existing document
// fails.
BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    CString title;
    // GetDocString succeeds with an empty string when the part exists but is blank, hence the
    // separate IsEmpty test.
    if (!m_pDocTemplate || !m_pDocTemplate->GetDocString(title, CDocTemplate::docName) || title.IsEmpty())
        title = "Untitled";
    SetTitle(title);
    return TRUE;
}

// A document class must override this to read its format. newOrOpen takes the path only after
// TRUE, so this version leaves the path as it was.
BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName)
{
    // The document kind defines its file format; without one nothing is read.
    CString text = CString("Cannot open ") + (lpszPathName ? lpszPathName : "") + ": this document has no file format.";
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName)
{
    CString text = CString("Cannot save ") + (lpszPathName ? lpszPathName : "") + ": this document has no file format.";
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

// Closes without asking; callers that want the user's consent call SaveModified first. With
// m_bAutoDelete set the object is gone on return, so a caller must not touch it afterwards.
// Otherwise it survives with its contents deleted.
void CDocument::OnCloseDocument()
{
    // Frames go first (their views leave the document), then the contents.
    std::vector<CFrameWnd*> frames;
    // The frames are collected before any is destroyed, since a dying view removes itself from
    // m_views. Each frame is listed once, so two views in one frame do not lead to a second
    // DestroyWindow on it.
    for (CView* v : m_views)
        if (CFrameWnd* f = v->GetParentFrame(); f && std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE; // not while the frames go
    for (CFrameWnd* f : frames) f->DestroyWindow();
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
}

void CDocument::DeleteContents() {}

// TRUE means the caller may go on and discard the contents. After "yes" that depends on the save
// itself, so a cancelled file prompt or a failed write also stops the close.
BOOL CDocument::SaveModified()
{
    if (!IsModified()) return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : fileNameOf(m_strPathName);
    CString prompt = CString("Save changes to ") + name + "?";
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    case IDNO: return TRUE;
    // Any other answer, such as 0 from a message box that could not be shown, counts as cancel, so
    // that no changes are lost.
    default: return FALSE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*)
{
    return SaveModified();
}

BOOL CDocument::DoFileSave()
{
    // A file that exists but cannot be written is saved under another name.
    if (m_strPathName.IsEmpty() || (::access(m_strPathName, F_OK) == 0 && ::access(m_strPathName, W_OK) != 0))
        return DoSave(nullptr);
    // A path whose file no longer exists also comes here and is written again under the same name.
    return DoSave(m_strPathName);
}

// A null or empty path means the user is asked for a name. With bReplace FALSE a copy is written
// and the document keeps its own path and title. The modified flag is not touched here, so
// clearing it is up to OnSaveDocument.
BOOL CDocument::DoSave(LPCSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        newName = m_strPathName;
        // Only a document without a path needs a proposed name. With the title "Untitled" and the
        // extension ".txt" the prompt starts with "Untitled.txt"; a title such as "notes.v2"
        // already has a dot and gets nothing added.
        if (bReplace && newName.IsEmpty()) {
            newName = m_strTitle;
            CString ext;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() &&
                newName.Find('.') < 0)
                newName += ext;
        }
        CWinApp* app = AfxGetApp();
        if (!app || !app->DoPromptFileName(newName, 0, 0, FALSE, m_pDocTemplate)) return FALSE;
    }
    // The new path is taken only after the write succeeded, so a failed save leaves path and title
    // as they were.
    if (!OnSaveDocument(newName)) return FALSE;
    if (bReplace) SetPathName(newName);
    return TRUE;
}

// Commands the document does not handle go on to its template. CView::OnCmdMsg passes its own
// unhandled ones here, which gives the order view, document, template.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    DoSave(nullptr);
}

void CDocument::OnFileClose()
{
    if (SaveModified()) OnCloseDocument();
}

void CDocument::OnFileSendMail()
{
    // A copy in a private folder of the user's cache: the mail program may
    // read it after we return, and the document's own file stays as it is.
    // Without a cache folder there is no private place for it.
    const std::string base = kvXdgCacheHome();
    std::error_code ec;
    if (!base.empty()) std::filesystem::create_directories(base + "/kavren", ec);
    std::string tmpl = base + "/kavren/mail-XXXXXX";
    // mkdtemp replaces the X's in tmpl itself, so from here on tmpl names the new folder, which
    // only the user can enter. A failed create_directories shows up here too, as mkdtemp then has
    // no parent folder.
    if (base.empty() || !::mkdtemp(tmpl.data())) {
        AfxMessageBox("The document could not be prepared for mailing.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CString name = m_strPathName.IsEmpty() ? m_strTitle : fileNameOf(m_strPathName);
    // These names would denote a folder instead of a file inside the new one.
    if (name.IsEmpty() || name == "." || name == "..") name = "document";
    std::string copy = tmpl + "/" + name.str();
    BOOL ok;
    // The file on disk is copied only when it matches what is in memory. With unsaved changes or
    // no file yet, the document writes itself to the copy.
    if (!IsModified() && !m_strPathName.IsEmpty()) {
        ok = std::filesystem::copy_file(m_strPathName.str(), copy, ec) && !ec;
    } else {
        // OnSaveDocument may clear the flag, but the document's own file has not been written, so
        // the old state is put back.
        BOOL modified = m_bModified;
        ok = OnSaveDocument(copy.c_str());
        m_bModified = modified;
    }
    if (!ok || !kvfx::spawnProgram({"xdg-email", "--attach", copy}))
        AfxMessageBox("The document could not be handed to the mail program.", MB_OK | MB_ICONEXCLAMATION);
}

void CDocument::OnUpdateFileSendMail(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

// ---- views ----------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_COMMAND_EX(ID_WINDOW_SPLIT, OnSplitCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_SPLIT, OnUpdateSplitCmd)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.style |= WS_CLIPSIBLINGS;
    if (!cs.lpszClass) cs.lpszClass = AfxFrameOrViewClassName();
    return CWnd::PreCreateWindow(cs);
}

// The creation parameter must be null or a CCreateContext, because it is cast unchecked.
// CreateNewFrame fills such a context, and its document is the one the view joins here.
int CView::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    auto* ctx = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (ctx && ctx->m_pCurrentDoc) ctx->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame must not keep a pointer to a view that is about to delete itself. The document is
    // left later, in the destructor.
    if (CFrameWnd* f = GetParentFrame(); f && f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

// The window is gone, so the object goes with it. Views must therefore be created on the heap and
// not be deleted again by their owner.
void CView::PostNcDestroy()
{
    delete this;
}

void CView::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    OnDraw(dc);
    ::EndPaint(m_hWnd, &ps);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    if (bActivate && pActivateView == this && ::IsWindowVisible(m_hWnd)) SetFocus();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- templates ----------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{}

void CDocTemplate::LoadTemplate()
{
    if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
}

// Picks one part out of a newline-separated string. In "Main\nDoc\nText", index 1 starts at 5,
// finds the next newline at 8 and takes 3 characters, "Doc". Too few parts give FALSE and an empty
// rString.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    rString.Empty();
    int start = 0;
    for (int i = 0; i < int(index); ++i) {
        int nl = m_strDocStrings.Find('\n', start);
        if (nl < 0) return FALSE;
        start = nl + 1;
    }
    int end = m_strDocStrings.Find('\n', start);
    // The last part has no newline after it, so -1 is passed in place of a length.
    rString = m_strDocStrings.Mid(start, end < 0 ? -1 : end - start);
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    if (CDocument* d = GetFirstDocument()) d->OnCloseDocument();
}

BOOL CDocTemplate::SaveAllModified()
{
    CDocument* d = GetFirstDocument();
    return !d || d->SaveModified();
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CObject* o = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
    // The cast gives null for an object of another class as well as for none; the object is then
    // deleted, which does nothing for null.
    auto* doc = DYNAMIC_DOWNCAST(CDocument, o);
    if (!doc) {
        delete o;
        return nullptr;
    }
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    // This context lives on the stack, so windows created during LoadFrame may read it but must
    // not keep its address.
    CCreateContext ctx;
    ctx.m_pCurrentFrame = pOther;
    ctx.m_pCurrentDoc = pDoc;
    ctx.m_pNewViewClass = m_pViewClass;
    ctx.m_pNewDocTemplate = this;
    CObject* o = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, o);
    if (!frame) {
        delete o;
        return nullptr;
    }
    // A frame that fails to load has deleted itself.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &ctx)) return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = nullptr;
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{}

// The document may outlive its template; without this its destructor would call RemoveDocument on
// a freed object.
CSingleDocTemplate::~CSingleDocTemplate()
{
    if (m_pOnlyDoc) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

// Reuses the one document and its frame where they exist and creates what is missing. The order
// is: offer to save, get document and frame, load, then show. Null means that the user cancelled
// or a step failed.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc) {
        if (!doc->SaveModified()) return nullptr;
        if (!doc->GetViews().empty()) frame = doc->GetViews().front()->GetParentFrame();
    } else {
        doc = CreateNewDocument();
        created = true;
        if (!doc) {
            AfxMessageBox("Failed to create an empty document.", MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
    }
    bool frameCreated = false;
    if (!frame) {
        frame = CreateNewFrame(doc, nullptr);
        if (!frame) {
            if (created) delete doc;
            return nullptr;
        }
        frameCreated = true;
        CWinApp* app = AfxGetApp();
        // Only the first frame becomes the main window; one already set is kept.
        if (app && !app->m_pMainWnd) app->m_pMainWnd = frame;
    }
    auto fail = [&]() -> CDocument* {
        if (frameCreated) {
            // Destroying the frame must not delete the document, because the lines below still
            // delete or empty it.
            doc->m_bAutoDelete = FALSE;
            frame->DestroyWindow();
        }
        if (created) {
            // The destructor also clears m_pOnlyDoc through RemoveDocument, so the next open
            // starts afresh.
            delete doc;
        } else {
            // The document the open was to replace is gone: it stays empty.
            doc->OnNewDocument();
        }
        return nullptr;
    };
    if (!kvfx::newOrOpen(doc, lpszPathName)) return fail();
    // Comes after the load, so that the views' first update finds the finished contents.
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

// Null asks for a new document, while an empty string is still passed on as a path. The modified
// flag is cleared last, since reading may have set it.
bool kvfx::newOrOpen(CDocument* doc, LPCSTR lpszPathName)
{
    if (!lpszPathName) return doc->OnNewDocument() != FALSE;
    CWaitCursor wait;
    if (!doc->OnOpenDocument(lpszPathName)) return false;
    doc->SetPathName(lpszPathName);
    doc->SetModifiedFlag(FALSE);
    return true;
}
