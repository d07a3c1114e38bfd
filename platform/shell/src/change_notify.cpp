// Folder change notifications: an inotify watch read by a thread of its own
// that sets a manual-reset event (see shell_files.h). Reading and draining
// happen under one lock, so FindNextChangeNotification drops exactly what
// the kernel queued before it.
#include "win/errors.h"
#include "win/shell_files.h"
#include "win/handle.h"
#include "win/sync.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

// Turns changes in one folder into a waitable event. FindFirstChangeNotificationA sets up a Watch,
// starts its reader thread and files it in a table under the event, which is also the handle the
// caller gets. The reader sleeps in poll until the kernel queues a change or the stop descriptor
// is written. FindNextChangeNotification empties the queue and resets the event, and
// FindCloseChangeNotification removes the entry, stops and joins the reader, and then closes the
// event.
struct Watch {
    int inotifyFd = -1;
    int stopFd = -1;
    HANDLE event = nullptr;
    std::mutex lock;
    std::thread reader;

    ~Watch()
    {
        // The event is not closed here; FindCloseChangeNotification does that. The reader must be
        // joined by now, since destroying a joinable thread ends the program.
        if (inotifyFd >= 0) ::close(inotifyFd);
        if (stopFd >= 0) ::close(stopFd);
    }
    // Reads what is queued; true when any event was there.
    bool drain()
    {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        for (;;) {
            // The descriptor is non-blocking, so an empty queue ends the loop with an error
            // instead of a wait. The records are not looked at; that one came is enough.
            const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            if (n <= 0) break;
            any = true;
        }
        return any;
    }
    void run()
    {
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            const int r = ::poll(fds, 2, -1);
            if (r < 0 && errno == EINTR) continue;
            // Stop is tested before changes, so a closing watch does not set its event again.
            if (r < 0 || (fds[1].revents & POLLIN)) return;
            if (fds[0].revents & POLLIN) {
                std::lock_guard<std::mutex> hold(lock);
                // FindNextChangeNotification may have emptied the queue between poll and the lock;
                // then nothing is read and the event stays as it is.
                if (drain()) ::SetEvent(event);
            }
        }
    }
};

std::mutex& tableLock()
{
    static std::mutex m;
    return m;
}

std::map<HANDLE, std::shared_ptr<Watch>>& table()
{
    static std::map<HANDLE, std::shared_ptr<Watch>> t;
    return t;
}

// Returns a shared reference, so the Watch and its descriptors outlive a close that happens
// meanwhile.
std::shared_ptr<Watch> find(HANDLE h)
{
    std::lock_guard<std::mutex> hold(tableLock());
    const auto found = table().find(h);
    return found == table().end() ? nullptr : found->second;
}

uint32_t maskFor(DWORD filter)
{
    // File and folder names share one set of inotify bits. Filter bits not tested here add
    // nothing, and a filter made up of such bits gives 0, which the caller refuses.
    uint32_t mask = 0;
    if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (filter & FILE_NOTIFY_CHANGE_LAST_WRITE) mask |= IN_CLOSE_WRITE | IN_MODIFY;
    if (filter & FILE_NOTIFY_CHANGE_SIZE) mask |= IN_MODIFY;
    if (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES) mask |= IN_ATTRIB;
    return mask;
}

} // namespace

KV_EXTERN_C
{
    HANDLE WINAPI FindFirstChangeNotificationA(LPCSTR path, BOOL subtree, DWORD filter)
    {
        const uint32_t mask = maskFor(filter);
        // An inotify watch covers one folder and not those below it, so a subtree request is
        // refused.
        if (!path || !*path || subtree || !mask) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        auto w = std::make_shared<Watch>();
        w->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        w->stopFd = ::eventfd(0, EFD_CLOEXEC);
        if (w->inotifyFd < 0 || w->stopFd < 0 ||
            ::inotify_add_watch(w->inotifyFd, path, mask | IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
            SetLastError(kvErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        w->event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!w->event) return INVALID_HANDLE_VALUE;
        // The thread borrows the Watch through a plain pointer; closing holds a reference until
        // the thread is joined.
        w->reader = std::thread([raw = w.get()] { raw->run(); });
        std::lock_guard<std::mutex> hold(tableLock());
        table()[w->event] = w;
        return w->event;
    }

    BOOL WINAPI FindNextChangeNotification(HANDLE h)
    {
        const std::shared_ptr<Watch> w = find(h);
        if (!w) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        std::lock_guard<std::mutex> hold(w->lock);
        w->drain();
        return ::ResetEvent(w->event);
    }

    BOOL WINAPI FindCloseChangeNotification(HANDLE h)
    {
        std::shared_ptr<Watch> w;
        {
            std::lock_guard<std::mutex> hold(tableLock());
            const auto found = table().find(h);
            if (found == table().end()) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            // Taken out under the lock, so a second close of the handle finds no entry. The join
            // then runs without the table lock and holds up no other watch.
            w = found->second;
            table().erase(found);
        }
        const uint64_t one = 1;
        if (::write(w->stopFd, &one, sizeof one) < 0) {}
        if (w->reader.joinable()) w->reader.join();
        ::CloseHandle(w->event);
        return TRUE;
    }
}
