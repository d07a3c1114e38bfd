// The template of a multiple-document program: each File New or Open makes a
// document with its own child frame; untitled documents are numbered.
#include "doc_fill.h"

#include "mfc/mdi.h"

#include <algorithm>

// Makes, tracks and closes the open documents of one document type. OpenDocumentFile builds the
// document and its frame, then fills the document from the path or as a new one, and runs the
// frame's initial update last. AddDocument and RemoveDocument keep m_docList, and the loops that
// close or save run over a copy because the calls they make can change it. The template owns its
// menus and accelerator tables and destroys them at its end.
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // A document can outlive its template; with the back pointer cleared it does not reach into a
    // destroyed one.
    for (CDocument* d : m_docList) d->m_pDocTemplate = nullptr;
    for (HMENU m : {m_hMenuShared, m_hMenuInPlace, m_hMenuEmbedding, m_hMenuInPlaceServer})
        if (m) ::DestroyMenu(m);
    for (HACCEL a : {m_hAccelTable, m_hAccelInPlace, m_hAccelEmbedding, m_hAccelInPlaceServer})
        if (a) ::DestroyAcceleratorTable(a);
}

namespace {
// An id of 0 loads nothing, and a handle already held is kept, so a repeated call neither leaks
// nor reloads it.
void loadMenuAndAccel(UINT id, HMENU& menu, HACCEL& accel)
{
    if (!id) return;
    HINSTANCE res = AfxGetResourceHandle();
    if (!menu) menu = ::LoadMenuA(res, MAKEINTRESOURCEA(id));
    if (!accel) accel = ::LoadAcceleratorsA(res, MAKEINTRESOURCEA(id));
}
} // namespace

void CMultiDocTemplate::LoadTemplate()
{
    CDocTemplate::LoadTemplate();
    loadMenuAndAccel(m_nIDResource, m_hMenuShared, m_hAccelTable);
}

void CMultiDocTemplate::SetContainerInfo(UINT nIDOleInPlaceContainer)
{
    m_nIDContainerResource = nIDOleInPlaceContainer;
    loadMenuAndAccel(nIDOleInPlaceContainer, m_hMenuInPlace, m_hAccelInPlace);
}

void CMultiDocTemplate::SetServerInfo(UINT nIDOleEmbedding, UINT nIDOleInPlaceServer, CRuntimeClass* pOleFrameClass,
                                      CRuntimeClass* pOleViewClass)
{
    m_nIDEmbeddingResource = nIDOleEmbedding;
    m_nIDServerResource = nIDOleInPlaceServer;
    m_pOleFrameClass = pOleFrameClass;
    m_pOleViewClass = pOleViewClass;
    loadMenuAndAccel(nIDOleEmbedding, m_hMenuEmbedding, m_hAccelEmbedding);
    loadMenuAndAccel(nIDOleInPlaceServer, m_hMenuInPlaceServer, m_hAccelInPlaceServer);
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    // A document added twice is listed once, so the closing loop does not meet it again.
    if (std::find(m_docList.begin(), m_docList.end(), pDoc) == m_docList.end()) m_docList.push_back(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), pDoc), m_docList.end());
}

void CMultiDocTemplate::CloseAllDocuments(BOOL)
{
    // Closing one document may remove others as well, so a pointer from the copy is looked up in
    // the live list before it is used.
    for (CDocument* d : std::vector<CDocument*>(m_docList))
        if (std::find(m_docList.begin(), m_docList.end(), d) != m_docList.end()) d->OnCloseDocument();
}

BOOL CMultiDocTemplate::SaveAllModified()
{
    // The first refusal stops the loop; documents asked before it may already have been saved.
    for (CDocument* d : std::vector<CDocument*>(m_docList))
        if (!d->SaveModified()) return FALSE;
    return TRUE;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty()) name.LoadString(AFX_IDS_UNTITLED);
    if (name.IsEmpty()) name = "Untitled";
    CString title;
    // With the count at 0 and a docName of "Draw", the first title is "Draw1".
    title.Format("%s%u", static_cast<LPCSTR>(name), m_nUntitledCount + 1);
    pDocument->SetTitle(title);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox("Failed to create an empty document.", MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE; // a failed frame must not take the document with it
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        delete doc;
        return nullptr;
    }
    // The document's own deletion is switched off again here, so that destroying the frame leaves
    // it for the one delete below.
    auto fail = [&]() -> CDocument* {
        doc->m_bAutoDelete = FALSE;
        frame->DestroyWindow();
        delete doc;
        return nullptr;
    };
    if (!kvfx::newOrOpen(doc, lpszPathName)) return fail();
    if (!lpszPathName) {
        SetDefaultTitle(doc);
        // The number advances after a successful New; an opened file or a failed attempt uses none
        // up.
        ++m_nUntitledCount;
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}
