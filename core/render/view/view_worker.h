// The drawing thread of a view. The main thread reaches it with synchronous
// calls that the thread takes between two objects (pause, hand-off, page,
// client, draw state, redraw, scroll end, exit); the thread only posts to
// the main thread (copies to the window, notifications). A redraw paints the
// page frame, then one object at a time into the back buffer, and posts a
// copy at most every 500 ms; the overlays (grid dots, guidelines, tool
// marks) are drawn in the window on a complete buffer only.
//
// Locks: the thread takes only the device's buffer lock, once per object;
// the main thread copies with the buffer lock, then the device lock. The view
// lock guards the drawing flag, so overlays never land on a half buffer.
#pragma once

#include "kmf/records/device.h"
#include "kmf/render/view.h"
#include "view_walk.h"
#include "win/gdi.h"
#include "win/sync.h"

#include <atomic>

class CBmpScrDevice;
class CKWDoc;
class CMapper;
class CStdNode;
struct IMorToolHost;
struct IMorView;

namespace kmf::render::view {

// What the drawing thread needs of its view. Read by the thread only inside
// the main thread's synchronous calls (the main thread waits meanwhile), or
// set before the thread starts.
class IViewWorkerHost {
public:
    virtual IMorView* WorkerView() = 0;
    virtual CKWDoc* WorkerDocument() = 0;
    // The document object's tool host (not counted), or null.
    virtual IMorToolHost* WorkerToolHost() = 0;
    // The object the draw contexts take as document.
    virtual IUnknown* WorkerDocumentObject() = 0;
    virtual CBmpScrDevice* WorkerDevice() = 0;
    virtual CMapper* WorkerMapper() = 0;
    // The view's current page; index -1 for none.
    virtual CStdNode* WorkerPageNode() = 0;
    virtual int WorkerPageIndex() = 0;
    // The view's own draw state (main thread).
    virtual DWORD WorkerDrawState() = 0;
    // A copy asked for while the view scrolls goes into its update cache
    // (null: the whole client); true when it went there.
    virtual bool WorkerDeferCopy(HRGN region) = 0;

protected:
    ~IViewWorkerHost() = default;
};

// The clock that spaces a redraw's intermediate copies.
DWORD ViewTick();

// Posted main-thread calls hold this block, not the worker: a call that
// arrives after the view has gone finds no worker and does nothing.
struct PostTarget;

class CViewWorker {
public:
    explicit CViewWorker(IViewWorkerHost* host);
    ~CViewWorker();
    CViewWorker(const CViewWorker&) = delete;
    CViewWorker& operator=(const CViewWorker&) = delete;

    // Starts the thread (MT_Init's part): S_OK, E_OUTOFMEMORY, or E_FAIL when
    // the thread cannot run (the view then stays without thread).
    HRESULT Start();
    bool HasThread() const { return m_hThread != nullptr; }
    DWORD ThreadId() const { return m_dwThreadId; }

    // ---- main thread: synchronous calls ----
    void Safe_PauseWork();
    void Safe_ResumeWork();
    void Safe_HandsOffDB();
    void Safe_RestoreDB(CStdNode* page, CStdNode* master);
    void Safe_SetPage();
    HRESULT Safe_SetClient(const RECT& rect);
    // 0 when the walk restarted (the master layers were switched), else 1.
    int SetDrawState(DWORD bits);
    // 1 when the rectangle (database units) lies outside the view: nothing
    // is drawn.
    int Safe_DrawAll(const RECT* rect, HRGN region);
    void Safe_ScrollEndNotify(int dx, int dy);
    // Closing, the exit call and the wait for the thread (pumping messages).
    void Safe_ExitWork();

    // ---- any thread: posted to the main thread ----
    // 1 when the copy went into the scroll cache or did not happen.
    int Safe_Update(HRGN region, int noFlush);
    void Safe_Notify(int code);
    // XOR-draws one guideline in the window unless a redraw will bring it;
    // from another thread the main thread draws it, the caller waiting.
    int Safe_DrawSingleGL(int master, CStdNode* guideline, int force);

    // ---- main thread ----
    // Takes a guideline that is leaving its place off the window: the strip
    // is copied from the buffer and its overlays drawn again without it.
    void EraseGuideline(HRGN strip, CStdNode* guideline);
    // S_FALSE at once while paused or handed off; otherwise waits for the
    // drawing to complete, dispatches the window's paint messages and copies
    // the whole buffer.
    HRESULT Synchronize();
    bool IsHeld() const { return m_nPauseMain > 0 || m_nHandsOffMain > 0; }

private:
    friend struct WorkerCalls;

    // ---- drawing thread ----
    static unsigned WINAPI WT_ThreadWork(void* record);
    void WT_SetUpDraw();
    void TakeDeviceType();
    // True when the thread has nothing to draw now (paused, no walk
    // position, exiting): its call loop then waits for a call.
    bool WT_IsWorkAvaiable() const;
    // 1 when no call is queued for the thread, 0 when one waits.
    int WT_IsCommandAvaiable() const;
    void ResetWalk();
    void WT_PauseWork();
    void WT_ResumeWork();
    void WT_HandsOffDB();
    void WT_RestoreDB(CStdNode* page, CStdNode* master);
    void WT_SetPage();
    HRESULT WT_SetClient(const RECT& rect);
    int WT_SetDrawState(DWORD bits);
    void WT_DrawAll(const RECT& rect, HRGN region);
    void WT_ScrollEndNotify(int dx, int dy);
    void WT_ExitWork();
    // One slice: 1 when a call interrupted it, 0 when the walk is complete.
    int WT_MainDraw();
    void WT_FlushBuffer(int noFlush);
    void PaintMarks(HDC dc);
    void SetComplete();

    // ---- main thread ----
    // leaving: a guideline the overlays leave out (it is about to go).
    int MT_Update(HRGN region, int noFlush, CStdNode* leaving = nullptr);
    void MT_Notify(int code);
    int MT_DrawSingleGL(int master, CStdNode* guideline, int force);
    void DrawOverlays(HRGN region, CStdNode* leaving);
    bool Post(int kind, HRGN region, int value);

    IViewWorkerHost* m_host;
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
    HANDLE m_hComplete = nullptr; // manual reset, initially set
    int m_bExit = 0;
    std::atomic<int> m_bClosing{0};
    CViewWalk m_walk;
    CBmpScrDevice* m_pThreadDevice = nullptr;
    void* m_pBuffer = nullptr; // the device's buffer descriptor
    RECT m_rcDrawn{};
    int m_nPause = 0;
    int m_nHandsOff = 0;
    RECT m_rcRedraw{};
    HRGN m_hRedrawRegion = nullptr;
    CRITICAL_SECTION m_lock;
    int m_bDrawing = 0; // under m_lock
    DWORD m_dwThreadState;
    // The device type as the thread draws with it, taken from the device in
    // every synchronous call (the main thread sets the device's).
    tagDEVICETYPE m_threadType{};
    // What the main thread knows of the counts it sent, for Synchronize.
    int m_nPauseMain = 0;
    int m_nHandsOffMain = 0;
    // Whether the thread stands inside a walk; read by the main thread.
    std::atomic<bool> m_bWalking{false};
    PostTarget* m_pPost;
};

} // namespace kmf::render::view
