// Worker threads of the framework: a thread object made from its run-time
// class, started suspended or at once, whose InitInstance and Run form the
// thread's body. The object outlives its thread unless m_bAutoDelete is set;
// its handle stays valid while the object lives, so the exit code (or
// STILL_ACTIVE) can be asked after the thread ended.
#pragma once

#include "mfc/msgmap.h"
#include "win/thread.h"

class KV_MFC_API CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    // Makes the thread (suspended with CREATE_SUSPENDED) at the priority.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0);
    DWORD ResumeThread();
    BOOL SetThreadPriority(int nPriority);
    int GetThreadPriority();
    operator HANDLE() const { return m_hThread; }

    // The thread's body: InitInstance; when it succeeds, Run; then
    // ExitInstance, whose value is the exit code.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;

private:
    static DWORD WINAPI threadMain(LPVOID self);
    int m_runResult = 0;
};

// The thread object of the class (which must be creatable), started at the
// priority unless CREATE_SUSPENDED is given; null when either fails.
KV_MFC_API CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL,
                                      UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                      LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
