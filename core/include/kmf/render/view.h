// Views: CPaint, one window showing one page of a document, with its mapper,
// back buffer, drawing thread and IMorView; CPaintServer, the list of a
// document's views, which holds them off the document while it changes.
//
// Every member runs on the library's main thread. The drawing thread of a
// view is reached only through the view's own calls.
#pragma once

#include "kmf/export.h"
#include "kmf/runtime/obj_base.h"
#include "win/gdi.h"
#include "win/unknwn.h"

class CKWDoc;
class CMapper;
class CDestDevice;
class CStdNode;
class CStdServer;
struct IMorView;

class KMF_API CPaint : public CObjBase {
public:
    // The interface part (IMorView); lives beside the views' code.
    class XMorView;

    // No document, mapper or device until InitNew.
    explicit CPaint(HWND window);
    ~CPaint() override;
    CPaint(const CPaint&) = delete;
    CPaint& operator=(const CPaint&) = delete;

    unsigned AddRef() override;
    // The last reference first waits for the drawing to complete and ends
    // the drawing thread, then deletes the view.
    unsigned Release() override;

    // Mapper zoomed to the page, back buffer of the client's size (or none),
    // drawing thread. 1 when the view can draw; 0 leaves it unusable (no
    // user unit, no memory, no thread): release it.
    int InitNew(const RECT* client, CKWDoc* document);
    // Ends this view's hand-off: page and master null take the current page
    // and, unless it is the master page itself, the master page.
    void RestoreDB(CStdNode* page, CStdNode* master);
    void HandsOffDB();

    IMorView* GetIMorView(); // one reference added
    CDestDevice* GetDestDevice() const { return m_pDevice; }
    void GetMapper(CMapper** out) const { *out = m_pMapper; }
    CMapper* GetMapper() const { return m_pMapper; }
    HWND GetHwnd() const { return m_hWnd; }
    CKWDoc* GetDocument() const { return m_pDocument; }
    XMorView* View() const { return m_pView; }

private:
    CKWDoc* m_pDocument = nullptr;
    HWND m_hWnd;
    CMapper* m_pMapper = nullptr;
    CDestDevice* m_pDevice = nullptr;
    XMorView* m_pView;
    int m_bDestroying = 0;
};

class KMF_API CPaintServer : public CObjBase {
public:
    CPaintServer();
    ~CPaintServer() override;
    CPaintServer(const CPaintServer&) = delete;
    CPaintServer& operator=(const CPaintServer&) = delete;

    // 0 when the list cannot be made.
    int OInit(CKWDoc* document);
    // Lists the view (the list holds no reference); returns it.
    CPaint* AddPaint(CPaint* paint);
    // A new view on the window, initialised while the other views are held
    // off; its one reference goes to the caller. Null when it cannot be made
    // or cannot draw. The flags are not used.
    CPaint* AddPaintOnHWND(HWND window, DWORD flags, const RECT* client);
    // 1 when the view was listed (it is not released), else 0.
    int DeletePaint(CPaint* paint);
    // The view whose IMorView is the given pointer, or null.
    CPaint* FindPaint(IMorView* view);
    void PauseViews();
    void ResumeViews();
    // Every view but except; when HandsOffDB returns, their drawing threads
    // stand between two objects and leave the document alone until RestoreDB.
    void HandsOffDB(CPaint* except, int reserved = 0);
    void RestoreDB(CPaint* except);
    // The user origin of every view.
    void SetOrigin(const POINT* point);
    CStdServer* GetServerDB() const { return m_pViews; }
    CKWDoc* GetDocument() const { return m_pDocument; }

private:
    CStdServer* m_pViews = nullptr;
    CKWDoc* m_pDocument = nullptr;
};

// The mapper of a view of the document (no reference), or null when either
// is null, the document has no model or views, or the view is not its own.
KMF_CAPI CMapper* KmfGetCMapperFromView(IUnknown* document, IMorView* view);

namespace kmf {
// Puts the views into the document model's neighbour table.
KMF_API void InstallViewServices();
} // namespace kmf
