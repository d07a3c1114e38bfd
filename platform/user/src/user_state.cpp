// The shared state of the window layer and the thread services its calls use.
#include "user_state.h"

#include "win/errors.h"
#include "win/thread.h"
#include "win/time.h"

#include <QCoreApplication>
#include <QThread>

namespace kvuser {

State& st()
{
    // Never destroyed: windows may still be looked up while the process ends.
    static State* s = new State;
    return *s;
}

DWORD currentTid()
{
    return GetCurrentThreadId();
}
void setError(DWORD code)
{
    SetLastError(code);
}
DWORD tickNow()
{
    return GetTickCount();
}

bool onGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace kvuser
