// The handle table, synchronisation objects and waits.
#include "current_thread.h"
#include "kernel_objects.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kv {

// Never destroyed: detached threads (process reapers, threads still waiting)
// may use them while the process exits.
std::mutex& waitMutex()
{
    // One mutex guards the state of events, mutexes and semaphores, their waiter counts and the
    // name map. That is what lets a wait for several objects test and take them in one step.
    static auto* m = new std::mutex;
    return *m;
}

std::condition_variable& waitCv()
{
    // All waits share this variable, so a state change must use notify_all: notify_one could wake
    // a thread that waits for some other object and leave the right one asleep.
    static auto* cv = new std::condition_variable;
    return *cv;
}

namespace {

// Maps handle values to shared objects. The table's reference is one of several: a running wait or
// a second handle keeps an object alive after this entry is gone.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<UINT_PTR, std::shared_ptr<KObject>> objects;
    // Values are never reused, so a stale handle can never name a new object.
    UINT_PTR next = 0x10000;
};

HandleTable& table()
{
    static HandleTable* t = new HandleTable; // lives until exit, past static destructors
    return *t;
}

} // namespace

// Each call makes a new value, even for an object that has handles already: 0x10000, then 0x10004
// and so on. Closing one of them leaves the others usable.
HANDLE addHandle(std::shared_ptr<KObject> object)
{
    auto& t = table();
    std::lock_guard g(t.lock);
    UINT_PTR value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// Returns an owning pointer, so the object outlives a CloseHandle on another thread while the
// caller works with it. An unknown handle gives null and sets no last error; that is left to the
// caller.
std::shared_ptr<KObject> findHandle(HANDLE h)
{
    auto& t = table();
    std::lock_guard g(t.lock);
    auto it = t.objects.find(reinterpret_cast<UINT_PTR>(h));
    return it == t.objects.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE h)
{
    // Its place before the guard matters: locals are destroyed in reverse order, so the lock is
    // released first and the object's destructor may then use the handle table.
    std::shared_ptr<KObject> doomed; // destroyed outside the table lock
    auto& t = table();
    std::lock_guard g(t.lock);
    auto it = t.objects.find(reinterpret_cast<UINT_PTR>(h));
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

namespace {

// Lets waiters through in two ways: state is the lasting signal, and tokens are single passes left
// by a pulse while state is false. Like the other waitables here, it is read and changed under
// waitMutex.
struct EventObj : Waitable {
    EventObj(bool manual, bool initial) : Waitable(ObjType::Event), manual(manual), state(initial) {}
    bool signaled(DWORD) const override { return state || tokens > 0; }
    // Call only after signaled returned true. A manual-reset event stays set for everyone, an
    // auto-reset event is used up by the first taker. The result false means "not abandoned",
    // which only a mutex can be.
    bool acquire(DWORD) override
    {
        if (state) {
            if (!manual) state = false;
        } else if (tokens > 0) {
            --tokens;
        }
        return false;
    }
    const bool manual;
    bool state;
    int tokens = 0; // waiters still to release after PulseEvent
};

// Owner 0 means free. A thread that owns the mutex sees it as signaled and may take it again, with
// count recording how many releases it owes. Instances must live in a shared_ptr, because acquire
// calls weak_from_this.
struct MutexObj : Waitable, std::enable_shared_from_this<MutexObj> {
    MutexObj() : Waitable(ObjType::Mutex) {}
    bool signaled(DWORD tid) const override { return owner == 0 || owner == tid; }
    bool acquire(DWORD tid) override;
    DWORD owner = 0;
    LONG count = 0;
    // Set when the owning thread ends without releasing, and cleared by the next acquire, so one
    // waiter learns of it.
    bool abandoned = false;
};

struct SemaphoreObj : Waitable {
    SemaphoreObj(LONG initial, LONG maximum) : Waitable(ObjType::Semaphore), count(initial), maximum(maximum) {}
    bool signaled(DWORD) const override { return count > 0; }
    bool acquire(DWORD) override
    {
        // Relies on signaled having been checked under the same lock, which keeps count from going
        // below 0.
        --count;
        return false;
    }
    LONG count;
    const LONG maximum;
};

// Mutexes the calling thread owns; when the thread ends they are abandoned.
struct OwnedMutexes {
    // Weak references, so that the list does not keep a mutex alive once its handles are closed.
    std::vector<std::weak_ptr<MutexObj>> list;
    ~OwnedMutexes()
    {
        DWORD tid = currentTid();
        std::vector<std::shared_ptr<MutexObj>> held; // released after the lock
        {
            std::lock_guard g(waitMutex());
            for (auto& w : list) {
                // The list may still name mutexes that were released or that another thread has
                // taken since, so the present owner decides.
                if (auto m = w.lock(); m && m->owner == tid) {
                    m->owner = 0;
                    m->count = 0;
                    m->abandoned = true;
                    held.push_back(std::move(m));
                }
            }
        }
        if (!held.empty()) waitCv().notify_all();
    }
    void add(std::weak_ptr<MutexObj> m, DWORD tid)
    {
        // A mutex taken again after its release is listed still: once each,
        // else a thread that locks one mutex over and over lists it without end.
        for (const auto& w : list)
            if (!w.owner_before(m) && !m.owner_before(w)) return;
        // Housekeeping for threads that use many mutexes: at 16 entries, those that are gone or no
        // longer owned are dropped. With 14 such entries 2 remain, and the new one makes 3. Owned
        // ones stay, so the list can grow past 16. It reads owner, so waitMutex must be held.
        if (list.size() >= 16) {
            std::erase_if(list, [tid](const std::weak_ptr<MutexObj>& w) {
                auto p = w.lock();
                return !p || p->owner != tid;
            });
        }
        list.push_back(std::move(m));
    }
};
// Being thread-local, its destructor runs when the thread ends, and that is what marks the mutexes
// as abandoned.
thread_local OwnedMutexes tOwned;

bool MutexObj::acquire(DWORD tid)
{
    // Runs on a change of owner only; a repeated take by the owner just raises count. Taken twice,
    // the mutex has count 2 and needs two ReleaseMutex calls.
    if (owner != tid) {
        owner = tid;
        count = 0;
        tOwned.add(weak_from_this(), tid);
    }
    ++count;
    // Hands the old flag to the caller and clears it, so the wait that takes the mutex reports
    // WAIT_ABANDONED and later ones do not.
    bool was = abandoned;
    abandoned = false;
    return was;
}

// Named objects of this process: name -> object.
std::map<std::string, std::weak_ptr<Waitable>>& names()
{
    // The references are weak: a name does not keep its object alive, and an entry can outlast its
    // object. Users must lock the pointer and be ready for null. Guarded by waitMutex.
    static auto* m = new std::map<std::string, std::weak_ptr<Waitable>>;
    return *m;
}

// Never-signalled stand-in for the pseudo handles of the current thread and
// process: waiting on them times out (or blocks forever), as on Win32.
struct NeverObj : Waitable {
    NeverObj() : Waitable(ObjType::Event) {}
    bool signaled(DWORD) const override { return false; }
};

std::shared_ptr<Waitable> waitableOf(HANDLE h)
{
    // Pseudo handles have no entry in the handle table, so they are caught before the lookup.
    if (h == GetCurrentProcess() || h == GetCurrentThread()) {
        static auto never = std::make_shared<NeverObj>();
        return never;
    }
    auto object = findHandle(h);
    // The cast below is unchecked and relies on every type let through here deriving from
    // Waitable. A new object type that cannot be waited on has to be added to this test.
    if (!object || object->type == ObjType::File || object->type == ObjType::Find) return nullptr;
    return std::static_pointer_cast<Waitable>(object);
}

// Looks up or creates a named object (under waitMutex).
template <class T, class Make>
HANDLE createNamed(LPCSTR name, ObjType type, Make make)
{
    std::shared_ptr<T> object;
    bool existed = false;
    {
        // Held over both lookup and creation, so that two threads asking for one new name end up
        // with the same object.
        std::lock_guard g(waitMutex());
        if (name && *name) {
            auto& n = names();
            auto it = n.find(name);
            if (it != n.end()) {
                // An expired entry counts as absent: a new object is made and takes over the name
                // below.
                if (auto existing = it->second.lock()) {
                    // All object types share one set of names, so a mutex cannot be created under
                    // the name of a living event. The test also has to come before the cast, which
                    // does not check.
                    if (existing->type != type) {
                        SetLastError(ERROR_INVALID_HANDLE);
                        return nullptr;
                    }
                    object = std::static_pointer_cast<T>(existing);
                    existed = true;
                }
            }
        }
        if (!object) {
            // Runs with waitMutex held, so make must only construct the object and must not wait
            // on anything.
            object = make();
            if (name && *name) names()[name] = object;
        }
    }
    HANDLE h = addHandle(object);
    // Success is set explicitly, because callers read the last error after a valid handle to see
    // whether the object is new. For an existing one the creation arguments had no effect.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

template <class T>
HANDLE openNamed(LPCSTR name, ObjType type)
{
    std::shared_ptr<T> object;
    {
        std::lock_guard g(waitMutex());
        if (!name || !*name) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto it = names().find(name);
        if (it != names().end()) {
            // The owning pointer keeps the object alive from here until addHandle stores it, even
            // if its last other handle is closed meanwhile.
            auto existing = it->second.lock();
            if (existing && existing->type == type) object = std::static_pointer_cast<T>(existing);
        }
    }
    // A missing name and a name used by another type give the same error here, unlike in
    // createNamed.
    if (!object) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return addHandle(object);
}

} // namespace
} // namespace kv

using namespace kv;

BOOL WINAPI CloseHandle(HANDLE hObject)
{
    if (hObject == GetCurrentProcess() || hObject == GetCurrentThread()) return TRUE;
    auto object = findHandle(hObject);
    // Find handles are refused here. The result of removeHandle counts too: if two threads close
    // one handle at once, both may pass the lookup but just one removes it, and the other gets the
    // error.
    if (!object || object->type == ObjType::Find || !removeHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                            HANDLE* lpTargetHandle, DWORD, BOOL, DWORD dwOptions)
{
    // Handles mean something within this process only, so both process arguments must be the
    // pseudo handle of the current process.
    if (hSourceProcessHandle != GetCurrentProcess() || hTargetProcessHandle != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto object = findHandle(hSourceHandle);
    if (!object || object->type == ObjType::Find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The copy is a new value for the same object, not a new object: an event set through one
    // handle is set for the other.
    HANDLE copy = addHandle(object);
    if (lpTargetHandle)
        *lpTargetHandle = copy;
    else
        removeHandle(copy);
    // The source is closed after the copy exists, so the object is never without a reference in
    // between.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) removeHandle(hSourceHandle);
    return TRUE;
}

// ---- Critical sections ----

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::kvLock));

// The pthread mutex lives inside the structure itself, in the bytes of kvLock. An initialised
// section must therefore not be copied or moved.
static pthread_mutex_t* csLock(LPCRITICAL_SECTION cs)
{
    return reinterpret_cast<pthread_mutex_t*>(cs->kvLock);
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    std::memset(cs, 0, sizeof(*cs));
    cs->LockCount = -1;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // A thread may enter a section it already holds. A default mutex could block that thread for
    // good.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(csLock(cs), &attr);
    pthread_mutexattr_destroy(&attr);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount)
{
    InitializeCriticalSection(cs);
    // Must follow the initialisation, which zeroes the whole structure. The value is stored, but
    // entering does not spin by it.
    cs->SpinCount = dwSpinCount;
    return TRUE;
}

// Call only while holding the section's lock, which is what protects these two fields.
static void csEntered(LPCRITICAL_SECTION cs)
{
    cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(currentTid()));
    ++cs->RecursionCount;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_lock(csLock(cs));
    csEntered(cs);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    // The mutex is recursive, so this also succeeds for the thread that is already inside, and
    // then needs a LeaveCriticalSection of its own.
    if (pthread_mutex_trylock(csLock(cs)) != 0) return FALSE;
    csEntered(cs);
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs->OwningThread != reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(currentTid())) || cs->RecursionCount <= 0)
        return; // leaving a section the thread does not own would corrupt it
    // The owner is cleared before the unlock. Done afterwards, it could wipe out the entry of a
    // thread that had just come in.
    if (--cs->RecursionCount == 0) cs->OwningThread = nullptr;
    pthread_mutex_unlock(csLock(cs));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    // No thread may be inside or waiting, since destroying a locked pthread mutex is undefined.
    // The section needs initialising again before further use.
    pthread_mutex_destroy(csLock(cs));
    std::memset(cs, 0, sizeof(*cs));
}

// ---- Events, mutexes, semaphores ----

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
    return createNamed<EventObj>(lpName, ObjType::Event,
                                 [&] { return std::make_shared<EventObj>(bManualReset != 0, bInitialState != 0); });
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName)
{
    return openNamed<EventObj>(lpName, ObjType::Event);
}

// Common body of the three event calls: how is 0 for reset, 1 for set and 2 for pulse.
static BOOL changeEvent(HANDLE h, int how)
{
    auto event = findAs<EventObj>(h, ObjType::Event);
    if (!event) return FALSE;
    {
        std::lock_guard g(waitMutex());
        // Returns without a notify, since a reset cannot let any waiter go on. Tokens are left
        // alone, so waiters already released by a pulse still get through.
        if (how == 0) {
            event->state = false;
            return TRUE;
        }
        if (how == 1) {
            event->state = true;
        } else {
            event->state = false;
            // With three threads waiting, a manual-reset event gets 3 tokens and an auto-reset
            // event 1. With none waiting it gets 0, so the pulse leaves no trace for later waits.
            event->tokens = event->manual ? event->waiters : (event->waiters > 0 ? 1 : 0);
        }
    }
    waitCv().notify_all();
    return TRUE;
}

BOOL WINAPI SetEvent(HANDLE hEvent)
{
    return changeEvent(hEvent, 1);
}
BOOL WINAPI ResetEvent(HANDLE hEvent)
{
    return changeEvent(hEvent, 0);
}
BOOL WINAPI PulseEvent(HANDLE hEvent)
{
    return changeEvent(hEvent, 2);
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName)
{
    bool created = false;
    HANDLE h = createNamed<MutexObj>(lpName, ObjType::Mutex, [&] {
        created = true;
        return std::make_shared<MutexObj>();
    });
    // Initial ownership goes to the creator only; whoever merely opened an existing mutex must
    // wait for it. It is taken through a normal wait, after createNamed has released waitMutex, so
    // that acquire also enters the mutex in this thread's list.
    if (h && created && bInitialOwner) {
        // The wait may change the last error, which still has to tell the caller whether the mutex
        // existed.
        DWORD err = GetLastError();
        WaitForSingleObject(h, 0);
        SetLastError(err);
    }
    return h;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName)
{
    return openNamed<MutexObj>(lpName, ObjType::Mutex);
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex)
{
    auto mutex = findAs<MutexObj>(hMutex, ObjType::Mutex);
    if (!mutex) return FALSE;
    {
        std::lock_guard g(waitMutex());
        if (mutex->owner != currentTid() || mutex->count <= 0) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        // Taken three times, the mutex stays owned through two releases and becomes free with the
        // third. Only then is there a reason to wake anyone.
        if (--mutex->count > 0) return TRUE;
        mutex->owner = 0;
    }
    waitCv().notify_all();
    return TRUE;
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName)
{
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createNamed<SemaphoreObj>(lpName, ObjType::Semaphore,
                                     [&] { return std::make_shared<SemaphoreObj>(lInitialCount, lMaximumCount); });
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount)
{
    auto sem = findAs<SemaphoreObj>(hSemaphore, ObjType::Semaphore);
    if (!sem) return FALSE;
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard g(waitMutex());
        // Written as a subtraction because count plus the release could overflow a LONG, while
        // count always lies between 0 and maximum. With maximum 10 and count 8, a release of 3
        // exceeds the 2 places left and is refused whole.
        if (lReleaseCount > sem->maximum - sem->count) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (lpPreviousCount) *lpPreviousCount = sem->count;
        sem->count += lReleaseCount;
    }
    waitCv().notify_all();
    return TRUE;
}

// ---- Waits ----

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Owning pointers, so closing a handle on another thread does not destroy an object under a
    // running wait. All handles are resolved before anything is counted or taken, so a bad one
    // fails without side effects.
    std::vector<std::shared_ptr<Waitable>> objects(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        objects[i] = waitableOf(lpHandles[i]);
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    const DWORD tid = currentTid();
    // Fixed once, so wakeups meant for other objects do not lengthen the wait; the steady clock
    // ignores changes of the system time. Not used for INFINITE.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    std::unique_lock lk(waitMutex());
    // PulseEvent sizes its tokens by this count. It must go up under the lock before the first
    // look and come down again on leaving the loop.
    for (auto& o : objects) ++o->waiters;
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (bWaitAll) {
            bool all = true;
            // Nothing is taken until all objects are ready in the same look, so a waiting thread
            // never holds a part of the set.
            for (auto& o : objects) all = all && o->signaled(tid);
            if (all) {
                bool abandoned = false;
                // acquire stands on the left of the || on purpose: with the flag first,
                // short-circuiting would skip the remaining objects after the first abandoned
                // mutex.
                for (auto& o : objects) abandoned = o->acquire(tid) || abandoned;
                result = abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
                break;
            }
        } else {
            bool done = false;
            // The lowest ready index wins and only that object is taken. If objects 1 and 2 are
            // both ready, the result is WAIT_OBJECT_0 + 1, or WAIT_ABANDONED_0 + 1 for an
            // abandoned mutex.
            for (DWORD i = 0; i < nCount; ++i) {
                if (objects[i]->signaled(tid)) {
                    result = (objects[i]->acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                    done = true;
                    break;
                }
            }
            if (done) break;
        }
        // Comes after the look at the objects, so a timeout of 0 still tests them once. An expired
        // wait also leaves here, after its last look.
        if (dwMilliseconds == 0) break;
        if (dwMilliseconds == INFINITE)
            waitCv().wait(lk);
        else if (waitCv().wait_until(lk, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline) {
            dwMilliseconds = 0; // one last look at the objects, then time out
        }
    }
    for (auto& o : objects) {
        --o->waiters;
        if (o->type == ObjType::Event) {
            auto* e = static_cast<EventObj*>(o.get());
            // A wait for all can leave without using its token. The rest is cut to the threads
            // still waiting, for instance from 3 to 2, so that a later wait does not pick up an
            // old pulse.
            if (e->tokens > e->waiters) e->tokens = e->waiters;
        }
    }
    return result;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

void WINAPI Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        // pause returns after each handled signal, so the loop is what makes the sleep endless.
        for (;;) pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
