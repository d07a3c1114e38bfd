// The handle table of kernel objects and the wait machinery (objects.cpp).
#pragma once

#include "win/kernel.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kv {

enum class ObjType { Event, Mutex, Semaphore, Thread, Process, File, Find };

struct KObject {
    explicit KObject(ObjType t) : type(t) {}
    virtual ~KObject() = default;
    KObject(const KObject&) = delete;
    KObject& operator=(const KObject&) = delete;
    const ObjType type;
};

// Objects that WaitFor* accepts. State changes happen under waitMutex() and
// are followed by waitCv().notify_all(); waiters recheck their objects.
struct Waitable : KObject {
    using KObject::KObject;
    virtual bool signaled(DWORD tid) const = 0;
    // Takes the object for the waiter (resets auto events, owns mutexes, ...);
    // returns true when the object was an abandoned mutex.
    virtual bool acquire(DWORD tid)
    {
        (void)tid;
        return false;
    }
    int waiters = 0;
};

std::mutex& waitMutex();
std::condition_variable& waitCv();

HANDLE addHandle(std::shared_ptr<KObject> object);
std::shared_ptr<KObject> findHandle(HANDLE h);
template <class T>
std::shared_ptr<T> findAs(HANDLE h, ObjType type)
{
    auto object = findHandle(h);
    if (!object || object->type != type) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}
bool removeHandle(HANDLE h);

} // namespace kv
