// Worker threads of the framework (see mfc/thread.h).
#include "mfc/thread.h"

#include "win/handle.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

CWinThread::~CWinThread()
{
    if (m_hThread) ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize)
{
    if (m_hThread) return FALSE;
    // Always made suspended, so that the handle is stored before the body can
    // reach (or delete) the object.
    m_hThread = ::CreateThread(nullptr, nStackSize, threadMain, this, dwCreateFlags | CREATE_SUSPENDED, &m_nThreadID);
    if (!m_hThread) return FALSE;
    if (!(dwCreateFlags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
    return TRUE;
}

DWORD CWinThread::ResumeThread()
{
    return m_hThread ? ::ResumeThread(m_hThread) : DWORD(-1);
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    return m_hThread && ::SetThreadPriority(m_hThread, nPriority);
}

int CWinThread::GetThreadPriority()
{
    return m_hThread ? ::GetThreadPriority(m_hThread) : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

int CWinThread::Run()
{
    return 0;
}

int CWinThread::ExitInstance()
{
    return m_runResult;
}

DWORD WINAPI CWinThread::threadMain(LPVOID self)
{
    auto* t = static_cast<CWinThread*>(self);
    int code = -1;
    if (t->InitInstance()) {
        t->m_runResult = t->Run();
        code = t->ExitInstance();
    } else {
        t->m_runResult = -1;
        code = t->ExitInstance();
    }
    if (t->m_bAutoDelete) delete t;
    return DWORD(code);
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES)
{
    if (!pThreadClass) return nullptr;
    CObject* made = pThreadClass->CreateObject();
    if (!made) return nullptr;
    if (!made->IsKindOf(RUNTIME_CLASS(CWinThread))) {
        delete made;
        return nullptr;
    }
    auto* thread = static_cast<CWinThread*>(made);
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize)) {
        delete thread;
        return nullptr;
    }
    // Time-critical asks more than an unprivileged process may take; the
    // kernel layer keeps the wish and runs the thread as near it as allowed.
    thread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}
