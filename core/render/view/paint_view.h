// CPaint::XMorView, the interface part of a view: IMorView in slot order
// over the main-thread logic (CViewCore, with its zoom and scrolling), the
// drawing thread (CViewWorker), the window and the tool machinery.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/view.h"
#include "view_core.h"
#include "view_worker.h"
#include "win/com_parts.h"

class CBmpScrDevice;
struct IMorToolHost;
struct IMorUIManager;
struct IMorMapper;

// Its IUnknown answers IUnknown and IMorView itself and counts on the view.
class CPaint::XMorView final : public KvCountedPart<CPaint::XMorView, KvIids<IMorView, IID_IMorView>>,
                               private kmf::render::view::IViewCoreHost,
                               private kmf::render::view::IViewWorkerHost {
public:
    explicit XMorView(CPaint* owner);
    ~XMorView();
    XMorView(const XMorView&) = delete;
    XMorView& operator=(const XMorView&) = delete;

    // MT_Init: device (one reference taken), document, default mapper, tool
    // host, drawing thread. S_OK, or the failure that leaves the view without
    // thread.
    HRESULT MT_Init(CBmpScrDevice* device, CKWDoc* document);
    // Before the owner goes: waits for the drawing and ends the thread.
    void Close();
    // The destruction's part of the view: tool event 16, off the paint
    // server, the references on the document.
    void Destroy();
    void Restore(CStdNode* page, CStdNode* master) { m_worker.Safe_RestoreDB(page, master); }
    void HandsOff() { m_worker.Safe_HandsOffDB(); }
    CStdNode* CurrentPageNode() const { return static_cast<CStdNode*>(m_core.GetCurrentPageNode()); }
    int CurrentPageIndex() const { return m_core.GetCurrentPage(); }
    DWORD DrawState() const { return m_core.GetDrawState(); }
    // 1 when a zoom was stored that Zoom mode 8 can go back to.
    int Zoom_IsValidZoomPrev() { return (m_core.ZoomPart().PreviousZoom().dwFlags & ZOOMSTATE_VALID) ? 1 : 0; }

    CPaint* Outer() const { return m_pOwner; }

    // ---- IMorView ----
    STDMETHODIMP GetDocument(IUnknown** out) override;
    STDMETHODIMP GetViewUIManager(IMorUIManager** out, BOOL create) override;
    STDMETHODIMP ProcessMessage(MSG* message) override;
    STDMETHODIMP Command(int code, void* data) override;
    STDMETHODIMP GetHWND(HWND* out) override;
    STDMETHODIMP GetDeviceDC(HDC* out) override;
    STDMETHODIMP ReleaseDeviceDC(HDC dc) override;
    STDMETHODIMP SetDrawState(DWORD bits) override;
    STDMETHODIMP GetDrawState(DWORD* bits) override;
    STDMETHODIMP SetDrawStateBitsCtrlFilter(DWORD filter) override;
    STDMETHODIMP GetDrawStateBitsCtrlFilter(DWORD* filter) override;
    STDMETHODIMP SetRedrawQuality(int quality) override;
    STDMETHODIMP SetDeviceType(const tagDEVICETYPE* type) override;
    STDMETHODIMP GetDeviceType(tagDEVICETYPE* type) override;
    STDMETHODIMP SetCurrentPage(int page) override;
    STDMETHODIMP GetCurrentPage(int* page) override;
    STDMETHODIMP SetClient(const RECT* rect) override;
    STDMETHODIMP GetClient(RECT* rect) override;
    STDMETHODIMP GetDefaultMapper(IMorMapper** out) override;
    STDMETHODIMP CreateViewMapper(IMorMapper** out, BOOL linked) override;
    STDMETHODIMP Zoom(int mode, void* data) override;
    STDMETHODIMP GetZoomState(tagMORZOOMSTATE* state) override;
    STDMETHODIMP EnableScroll(HWND horizontal, int horizontalKind, HWND vertical, int verticalKind) override;
    STDMETHODIMP ScrollBy(SIZE* delta, int units) override;
    STDMETHODIMP ScrollEnd() override;
    STDMETHODIMP GetScrollData(void* data) override;
    STDMETHODIMP MapPoint(POINT* point, void* userPoint, CMapper* units, BOOL toUser) override;
    STDMETHODIMP MapRect(RECT* rect, void* userRect, CMapper* units, BOOL toUser) override;
    STDMETHODIMP MapSize(SIZE* size, void* userSize, CMapper* units, BOOL toUser) override;
    STDMETHODIMP Update(const RECT* rect, HRGN region) override;
    STDMETHODIMP DrawDocument(const RECT* rect) override;
    STDMETHODIMP Synchronize() override;
    STDMETHODIMP GetDrawContext(IMorDrawContext** out, int rop2, HDC dc) override;
    STDMETHODIMP ReleaseDrawContext(IMorDrawContext* context) override;
    STDMETHODIMP OnCoreNotify(int code, void* record) override;

private:
    // ---- IViewCoreHost ----
    CMapper* Mapper() override;
    CDestDevice* Device() override;
    void ThreadPause() override { m_worker.Safe_PauseWork(); }
    void ThreadResume() override { m_worker.Safe_ResumeWork(); }
    void ThreadHandsOff() override { m_worker.Safe_HandsOffDB(); }
    void ThreadRestore() override;
    int ThreadSetDrawState(DWORD bits) override { return m_worker.SetDrawState(bits); }
    void ThreadSetPage() override { m_worker.Safe_SetPage(); }
    HRESULT ThreadSetClient(const RECT& rect) override { return m_worker.Safe_SetClient(rect); }
    int ThreadDrawAll(const RECT* rect, HRGN region) override { return m_worker.Safe_DrawAll(rect, region); }
    void ThreadScrollEnded(int dx, int dy) override { m_worker.Safe_ScrollEndNotify(dx, dy); }
    void DrawOverlays(DWORD bits, DWORD drawState, int pageIndex) override;
    void* PageNode(int index) override;
    int PageCount() override;
    bool PageZoom(int index, tagMORZOOMSTATE* state) override;
    bool LayerHoldsObjects(int layer, int pageIndex) override;
    bool ObjectsBounds(RECT* bounds) override;
    bool SelectionBounds(RECT* bounds) override;
    void MarkZoomCommands() override;
    void ToolEvent(int code, int pageIndex) override;

    // ---- IViewWorkerHost ----
    IMorView* WorkerView() override { return this; }
    CKWDoc* WorkerDocument() override { return m_pDocument; }
    IMorToolHost* WorkerToolHost() override { return m_pToolHost; }
    IUnknown* WorkerDocumentObject() override;
    CBmpScrDevice* WorkerDevice() override { return m_pDevice; }
    CMapper* WorkerMapper() override { return Mapper(); }
    CStdNode* WorkerPageNode() override { return CurrentPageNode(); }
    int WorkerPageIndex() override { return m_core.GetCurrentPage(); }
    DWORD WorkerDrawState() override { return m_core.GetDrawState(); }
    bool WorkerDeferCopy(HRGN region) override { return m_core.ZoomPart().DeferCopy(region); }

    // The guideline notifications (437-440): a guideline added or moved is
    // drawn, one deleted or about to move is taken off its old line.
    void GuidelineNotify(int code, const void* record);
    HRESULT ToolMessage(const MSG& message);

    CPaint* m_pOwner;
    CBmpScrDevice* m_pDevice = nullptr; // one reference
    CKWDoc* m_pDocument = nullptr;
    IUnknown* m_pDocObject = nullptr;      // one reference, taken by Init
    CPaintServer* m_pServer = nullptr;     // one reference
    IMorToolHost* m_pToolHost = nullptr;   // not counted
    IMorUIManager* m_pUIManager = nullptr; // one reference, or null
    IMorMapper* m_pDefaultMapper = nullptr;
    kmf::render::view::CViewCore m_core;
    kmf::render::view::CViewWorker m_worker;
};
