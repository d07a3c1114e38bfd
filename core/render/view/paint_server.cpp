// CPaintServer, the list of a document's views, and the entries through
// which the document model reaches it.
#include "kmf/render/view.h"

#include "kmf/document/kw_doc.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/render/mapper.h"
#include "kmf/render/page.h"
#include "kmf/runtime/kdbe.h"
#include "paint_view.h"

#include <new>

namespace {

CPaint* PaintOf(CStdNode* node)
{
    return node ? static_cast<CPaint*>(node->m_pData) : nullptr;
}

// Calls f(paint) for every listed view; the next node is taken first, so a
// view may leave the list during its call.
template <class F>
void ForEachPaint(CStdServer* views, F&& f)
{
    if (!views) return;
    CStdNode* node = views->GetFirst();
    while (node) {
        CStdNode* next = views->GetNext(node);
        if (CPaint* paint = PaintOf(node)) f(paint);
        node = next;
    }
}

} // namespace

CPaintServer::CPaintServer() : CObjBase() {}

CPaintServer::~CPaintServer()
{
    if (CStdServer* views = m_pViews) {
        m_pViews = nullptr;
        // The list never held the views: its nodes let them go unreleased.
        for (CStdNode* node = views->GetFirst(); node; node = views->GetNext(node)) node->m_pData = nullptr;
        KDBEUnlock(views);
        KDBEDestroyServer(views);
    }
}

int CPaintServer::OInit(CKWDoc* document)
{
    if (m_pViews) return 1;
    m_pViews = KDBECreateServer(0);
    if (!m_pViews) return 0;
    KDBELockForWrite(m_pViews);
    m_pDocument = document;
    m_dwReserved = 1;
    return 1;
}

CPaint* CPaintServer::AddPaint(CPaint* paint)
{
    if (!paint || !m_pViews) return paint;
    // The node takes no reference of its own: the list keeps no view alive.
    if (CStdNode* node = KDBECreateNode(paint, 0)) KDBEAddToEnd(m_pViews, node);
    return paint;
}

CPaint* CPaintServer::AddPaintOnHWND(HWND window, DWORD, const RECT* client)
{
    if (!m_pViews) return nullptr;
    auto* paint = new (std::nothrow) CPaint(window);
    if (!paint) return nullptr;
    HandsOffDB(nullptr);
    const int ready = paint->InitNew(client, m_pDocument);
    RestoreDB(nullptr);
    if (!ready) {
        // A view that cannot draw is not handed out.
        paint->Release();
        return nullptr;
    }
    return AddPaint(paint);
}

int CPaintServer::DeletePaint(CPaint* paint)
{
    if (!m_pViews || !paint) return 0;
    CStdNode* node = m_pViews->FindNode(paint);
    if (!node) return 0;
    m_pViews->Detach(node);
    node->m_pData = nullptr;
    node->Release();
    return 1;
}

CPaint* CPaintServer::FindPaint(IMorView* view)
{
    CPaint* found = nullptr;
    ForEachPaint(m_pViews, [&](CPaint* paint) {
        if (!found && static_cast<IMorView*>(paint->View()) == view) found = paint;
    });
    return found;
}

void CPaintServer::PauseViews()
{
    ForEachPaint(m_pViews, [](CPaint* paint) {
        IMorView* view = paint->GetIMorView();
        view->Command(1, nullptr);
        view->Release();
    });
}

void CPaintServer::ResumeViews()
{
    ForEachPaint(m_pViews, [](CPaint* paint) {
        IMorView* view = paint->GetIMorView();
        view->Command(2, nullptr);
        view->Release();
    });
}

void CPaintServer::HandsOffDB(CPaint* except, int)
{
    ForEachPaint(m_pViews, [except](CPaint* paint) {
        if (paint != except) paint->HandsOffDB();
    });
}

void CPaintServer::RestoreDB(CPaint* except)
{
    ForEachPaint(m_pViews, [except](CPaint* paint) {
        if (paint != except) paint->RestoreDB(nullptr, nullptr);
    });
}

void CPaintServer::SetOrigin(const POINT* point)
{
    if (!point) return;
    ForEachPaint(m_pViews, [point](CPaint* paint) {
        CMapper* mapper = paint->GetMapper();
        if (!mapper) return;
        // The drawing thread reads the mapper while it draws: it stands
        // still for the change.
        IMorView* view = paint->GetIMorView();
        view->Command(1, nullptr);
        mapper->SetOrigin(point);
        view->Command(2, nullptr);
        view->Release();
    });
}

CMapper* KmfGetCMapperFromView(IUnknown* document, IMorView* view)
{
    if (!document || !view) return nullptr;
    CKWDoc* model = KmfGetKWDocFromIUnknownNR(document);
    CPaintServer* server = model ? model->GetPaintServer() : nullptr;
    if (!server) return nullptr;
    CPaint* paint = server->FindPaint(view);
    CMapper* mapper = paint ? paint->GetMapper() : nullptr;
    server->Release();
    return mapper;
}

// ---- the document model's entries -------------------------------------------------------------------------------------

namespace {

CPaintServer* ServerCreate(CKWDoc* document)
{
    auto* server = new (std::nothrow) CPaintServer();
    if (server && !server->OInit(document)) {
        server->Release();
        server = nullptr;
    }
    return server;
}

void ServerAddRef(CPaintServer* server)
{
    if (server) server->AddRef();
}

void ServerRelease(CPaintServer* server)
{
    if (server) server->Release();
}

IMorView* ServerAddView(CPaintServer* server, HWND window, DWORD flags, const RECT* client)
{
    CPaint* paint = server ? server->AddPaintOnHWND(window, flags, client) : nullptr;
    if (!paint) return nullptr;
    // The view's one reference goes out as its interface.
    IMorView* view = paint->GetIMorView();
    paint->Release();
    return view;
}

void ServerHandsOff(CPaintServer* server, CPaint* except)
{
    if (server) server->HandsOffDB(except);
}

void ServerRestore(CPaintServer* server, CPaint* except)
{
    if (server) server->RestoreDB(except);
}

void ServerSetOrigin(CPaintServer* server, const POINT* origin)
{
    if (server) server->SetOrigin(origin);
}

// A position is a node of the list; one that has left it (its view went
// during a walk) ends the walk rather than being followed.
CStdNode* ListedNode(CPaintServer* server, void* position)
{
    CStdServer* views = server ? server->GetServerDB() : nullptr;
    if (!views) return nullptr;
    for (CStdNode* node = views->GetFirst(); node; node = views->GetNext(node))
        if (node == position) return node;
    return nullptr;
}

void* ServerFirstView(CPaintServer* server)
{
    CStdServer* views = server ? server->GetServerDB() : nullptr;
    return views ? views->GetFirst() : nullptr;
}

void* ServerNextView(CPaintServer* server, void* position)
{
    CStdNode* node = ListedNode(server, position);
    return node ? server->GetServerDB()->GetNext(node) : nullptr;
}

IMorView* ServerViewAt(CPaintServer* server, void* position)
{
    CPaint* paint = PaintOf(ListedNode(server, position));
    return paint ? paint->GetIMorView() : nullptr;
}

} // namespace

namespace kmf {

void InstallViewServices()
{
    KMFDOCNEIGHBOURS views{};
    views.cbSize = sizeof views;
    views.PaintServerCreate = &ServerCreate;
    views.PaintServerAddRef = &ServerAddRef;
    views.PaintServerRelease = &ServerRelease;
    views.PaintServerAddView = &ServerAddView;
    views.PaintServerHandsOff = &ServerHandsOff;
    views.PaintServerRestore = &ServerRestore;
    views.PaintServerSetOrigin = &ServerSetOrigin;
    views.PaintServerFirstView = &ServerFirstView;
    views.PaintServerNextView = &ServerNextView;
    views.PaintServerViewAt = &ServerViewAt;
    InstallDocNeighbours(&views);
}

} // namespace kmf
