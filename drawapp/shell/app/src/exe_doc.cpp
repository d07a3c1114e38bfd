// The drawing application's document (see exe_doc.h).
#include "exe_doc.h"

#include "exe_app.h"
#include "shell/preferences.h"
#include "exe_view.h"
#include "main_frame.h"

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/file_dialogs.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {

// {D0A0A0F3-9672-11D2-ACE1-004F4E01A52F}
const GUID kDocGroup = {0xD0A0A0F3, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
constexpr UINT kMsgLoadFailed = 2038;
constexpr UINT kMsgSaveFailed = 2136;
constexpr UINT kSaveTitle = 2135;
constexpr UINT kSaveFilter = 2030;
constexpr int kOptionCompressed = 104;

// The core document's modified callback carries a number, not a pointer.
std::map<int, CExeDoc*>& documentsByNumber()
{
    static std::map<int, CExeDoc*> docs;
    return docs;
}
int g_nextNumber = 1;

template <class T>
T* queryCore(IUnknown* core, REFIID iid)
{
    void* p = nullptr;
    if (!core || FAILED(core->QueryInterface(iid, &p))) return nullptr;
    return static_cast<T*>(p);
}

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need.
__attribute__((no_sanitize("vptr"))) void setUpDrawing(CKWDoc* drawing, int gridType)
{
    drawing->SetGridType(unsigned(gridType));
}

__attribute__((no_sanitize("vptr"))) void markDrawingClean(CKWDoc* drawing)
{
    drawing->SetDirty(FALSE);
}

int gridTypeOf(int preference)
{
    switch (preference) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

} // namespace

IMorNotificationService* CoreNotificationService()
{
    void* p = nullptr;
    if (FAILED(KmfGetStockClassObjectQuery(CLSID_CNotificationService, IID_IMorNotificationService, &p)))
        return nullptr;
    return static_cast<IMorNotificationService*>(p);
}

bool HasNativeExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".kmf";
}

std::string MakeNativeTemporary(const std::string& target)
{
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    std::string name = folder + "/.kdraw-save-XXXXXX.kmf";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return std::string();
    ::close(fd);
    return name;
}

IMPLEMENT_DYNCREATE(CExeDoc, COleServerDoc)

BEGIN_MESSAGE_MAP(CExeDoc, COleServerDoc)
ON_COMMAND(20220, OnFileSendMail)
ON_UPDATE_COMMAND_UI(20220, OnUpdateFileSendMail)
ON_UPDATE_COMMAND_UI(20053, OnUpdateDocumentInfo)
ON_COMMAND(20023, OnJustForId)
END_MESSAGE_MAP()

CExeDoc::CExeDoc()
{
    EnableCompoundFile();
    m_bSaveCompressed = LoadRegInt("OpenSaveDlgs\\FileOpenSave", "SaveCompressed", 1, 0, 0, 0) == 1;
    m_number = g_nextNumber++;
    documentsByNumber()[m_number] = this;
    EnableAutomation();
    AfxOleLockApp();
}

CExeDoc::~CExeDoc()
{
    DeleteContents();
    documentsByNumber().erase(m_number);
    AfxOleUnlockApp();
}

COleServerItem* CExeDoc::OnGetEmbeddedItem()
{
    // No container reaches this program: embedded starts are refused.
    return nullptr;
}

void CExeDoc::Serialize(CArchive& ar)
{
    // The drawing itself is stored by the core; the archive carries only the
    // embedded items.
    COleServerDoc::Serialize(ar);
}

HRESULT CExeDoc::openCore(LPCSTR path)
{
    BeginWaitCursor();
    IMorNotificationService* service = CoreNotificationService();
    if (!service) {
        EndWaitCursor();
        return E_FAIL;
    }
    BYTE unit[16] = {}, size[8] = {};
    const BOOL params = TheExeApp() && UserDataLoadNewDocParams(TheExeApp()->m_prefs, unit, size);
    const LONG_PTR u = params ? reinterpret_cast<LONG_PTR>(unit) : 0;
    const LONG_PTR s = params ? reinterpret_cast<LONG_PTR>(size) : 0;
    const HRESULT hr =
        path ? service->OpenDocument(0, path, &m_pCoreDoc, u, s, 0, 0, 0) : service->CreateDocument(&m_pCoreDoc, u, s);
    service->Release();
    if (FAILED(hr) || !m_pCoreDoc) {
        if (m_pCoreDoc) m_pCoreDoc->Release();
        m_pCoreDoc = nullptr;
        EndWaitCursor();
        return FAILED(hr) ? hr : E_FAIL;
    }
    AttachCoreDocument();
    if (m_pKWDoc) markDrawingClean(m_pKWDoc);
    SetModifiedFlag(FALSE);
    EndWaitCursor();
    return S_OK;
}

BOOL CExeDoc::OnNewDocument()
{
    if (!COleServerDoc::OnNewDocument()) return FALSE;
    return SUCCEEDED(openCore(nullptr));
}

BOOL CExeDoc::OnOpenDocument(LPCSTR lpszPathName)
{
    DeleteContents();
    const HRESULT hr = openCore(lpszPathName ? lpszPathName : "");
    if (FAILED(hr)) {
        // An open the person cancelled at its progress display needs no message.
        if (hr != E_ABORT) AfxMessageBox(kMsgLoadFailed, MB_OK);
        return FALSE;
    }
    return TRUE;
}

void CExeDoc::AttachCoreDocument()
{
    m_pKWDoc = KmfGetKWDocFromIUnknownNR(m_pCoreDoc);
    if (m_pKWDoc && TheExeApp()) setUpDrawing(m_pKWDoc, gridTypeOf(TheExeApp()->m_prefs.m_nGridType));
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        if (SUCCEEDED(doc->GetUIManager(&m_pUIManager)) && m_pUIManager) {
            int row = 0;
            m_pUIManager->AddGroup(kDocGroup, kDocItemCount, m_itemStates, 0, &row);
        }
        doc->SetModifiedCallback(&CExeDoc::OnCoreModified, m_number);
        if (auto* host = queryCore<IMorToolHost>(m_pCoreDoc, IID_IMorToolHost)) {
            host->InitTools();
            host->Release();
        }
        doc->Release();
    }
}

void CExeDoc::OnCoreModified(int modified, int context)
{
    auto it = documentsByNumber().find(context);
    if (it == documentsByNumber().end()) return;
    it->second->SetModifiedFlag(modified != 0);
    it->second->UpdateAllItems(nullptr, 0, nullptr, DVASPECT_CONTENT);
}

void CExeDoc::DetachCommandGroup()
{
    if (!m_pCoreDoc || !m_pUIManager) return;
    int row = -1;
    if (SUCCEEDED(m_pUIManager->FindGroup(kDocGroup, &row)) && row >= 0) m_pUIManager->RemoveGroup(row);
    m_pUIManager->Release();
    m_pUIManager = nullptr;
}

void CExeDoc::DeleteContents()
{
    if (m_pCoreDoc) {
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()); frame && frame->TrackedDocument() == this)
            frame->SetActiveDocView(nullptr, nullptr);
        if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
            doc->SetModifiedCallback(nullptr, 0);
            doc->Release();
        }
        DetachCommandGroup();
        m_pCoreDoc->Release();
        m_pCoreDoc = nullptr;
        m_pKWDoc = nullptr;
    }
    COleServerDoc::DeleteContents();
}

BOOL CExeDoc::OnSaveDocument(LPCSTR lpszPathName)
{
    const std::string target = lpszPathName ? lpszPathName : "";
    auto* transfer = queryCore<IMorDataTransfer>(m_pCoreDoc, IID_IMorDataTransfer);
    if (!transfer || target.empty()) {
        if (transfer) transfer->Release();
        AfxMessageBox(kMsgSaveFailed, MB_ICONWARNING);
        return FALSE;
    }
    BeginWaitCursor();
    // The native writer goes by the ".kmf" extension: another name is written
    // to a fresh ".kmf" beside it and renamed over it, so a failure anywhere
    // leaves the user's file as it was.
    const bool native = HasNativeExtension(target);
    const std::string written = native ? target : MakeNativeTemporary(target);
    bool ok = !written.empty();
    if (ok) {
        const int codes[1] = {kOptionCompressed};
        const LONG_PTR values[1] = {m_bSaveCompressed ? 1 : 0};
        ok = SUCCEEDED(transfer->Save(written.c_str(), native ? TRUE : FALSE, codes, values, 1));
        if (ok && !native) ok = std::rename(written.c_str(), target.c_str()) == 0;
        if (!ok && !native) ::unlink(written.c_str());
    }
    transfer->Release();
    EndWaitCursor();
    if (!ok) {
        AfxMessageBox(kMsgSaveFailed, MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

CString CExeDoc::ProposedSaveName(BOOL replace) const
{
    CString name = GetPathName();
    if (!name.IsEmpty() || !replace) return name;
    std::string title = GetTitle().str();
    const size_t cut = title.find_first_of(" #%;/\\");
    if (cut != std::string::npos) title.resize(cut);
    CString ext;
    if (CDocTemplate* t = GetDocTemplate(); t && t->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty())
        title += ext.str();
    return CString(title.c_str());
}

BOOL CExeDoc::DoSave(LPCSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        char buffer[260] = {};
        const std::string proposed = ProposedSaveName(bReplace).str();
        std::snprintf(buffer, sizeof buffer, "%s", proposed.c_str());
        CString filter, title;
        filter.LoadString(kSaveFilter);
        title.LoadString(kSaveTitle);
        filter += "|";
        CWnd* main = AfxGetMainWnd();
        DWORD options = 0;
        if (FileDlgDoSaveDialog(0x44, "OpenSaveDlgs\\FileOpenSave", main ? main->m_hWnd : nullptr, title, filter,
                                nullptr, buffer, &options) != 1)
            return FALSE;
        m_bSaveCompressed = (options & 2) != 0;
        newName = buffer;
    }
    BeginWaitCursor();
    // A failed save removes only what it made itself (the temporary of a
    // renamed save); the chosen name may be the user's existing file.
    const BOOL ok = OnSaveDocument(newName);
    EndWaitCursor();
    if (!ok) return FALSE;
    if (bReplace) SetPathName(newName);
    return TRUE;
}

BOOL CExeDoc::SaveModified()
{
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        doc->CommitToolEdits();
        doc->Release();
    }
    return COleServerDoc::SaveModified();
}

void CExeDoc::OnCloseDocument()
{
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        IMorSelection* selection = nullptr;
        if (SUCCEEDED(doc->GetSelection(&selection)) && selection) {
            selection->ClearAll();
            selection->Release();
        }
        doc->Release();
    }
    COleServerDoc::OnCloseDocument();
}

void CExeDoc::OnDeactivate()
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()); frame && frame->TrackedDocument() == this)
        frame->SetActiveDocView(nullptr, nullptr);
    COleServerDoc::OnDeactivate();
}

void CExeDoc::ForwardCoreNotification(void* object, int code, void* data)
{
    switch (code) {
    case 400:
    case 420:
    case 433:
    case 435:
    case 436:
    case 441: break;
    default: return;
    }
    for (CView* v : std::vector<CView*>(GetViews()))
        if (auto* view = dynamic_cast<CExeView*>(v)) view->OnCoreNotification(object, code, data);
}

void CExeDoc::ActivateCoreDocument()
{
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        doc->Activate();
        doc->Release();
    }
}

void CExeDoc::DeactivateCoreDocument()
{
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        doc->Deactivate();
        doc->Release();
    }
}

void CExeDoc::OnUpdateDocumentInfo(CCmdUI* ui)
{
    // The Document Info dialog is not built yet.
    ui->Enable(FALSE);
}
