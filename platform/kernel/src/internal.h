// Shared pieces of the kernel module: the handle table of kernel objects and
// the wait machinery.
#pragma once

#include "win/kernel.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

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

struct ThreadObj;
// The thread object of the calling thread when CreateThread started it.
ThreadObj* currentThreadObject();

// Platform thread id (gettid).
DWORD currentTid();

// Win32 error from errno for an operation on path: ENOENT becomes
// ERROR_PATH_NOT_FOUND when the folder holding path does not exist.
DWORD pathError(int err, const std::string& path);

// FILETIME <-> seconds/nanoseconds since 1970.
FILETIME fileTimeFromUnix(long long seconds, long nanoseconds);
void unixFromFileTime(const FILETIME& ft, long long& seconds, long& nanoseconds);

// UTF-8 helpers; invalid bytes decode to U+FFFD.
std::string foldCase(const std::string& s);
std::u32string decodeUtf8(const std::string& s);
void appendUtf8(std::string& out, char32_t c);

// Files: the descriptor behind a file handle (-1 and ERROR_INVALID_HANDLE
// when h is no file handle).
int fileDescriptor(HANDLE h);

} // namespace kv
