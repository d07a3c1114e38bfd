// The clipboard: data in global blocks (and bitmap and metafile handles)
// under numbered formats, over the desktop's clipboard. What a program puts
// there is offered to the desktop as the MIME types of win/clipboard_mime.h
// and rendered when asked for (delayed formats through WM_RENDERFORMAT to
// the owner); what others put there reads back as formats, converted once
// per change. Text and bitmap formats stand in for each other (CF_TEXT,
// CF_OEMTEXT, CF_UNICODETEXT; CF_DIB, CF_BITMAP). Desktop bytes are outside
// input: every conversion checks what it reads. This file keeps the state and
// the clipboard calls; the bridge to the desktop is clipboard_desktop.cpp, the
// MIME conversions clipboard_mime.cpp.
#include "clipboard.h"
#include "clipboard_desktop.h"
#include "clipboard_state.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include "win/clipboard_mime.h"
#include "win/errors.h"

#include <QGuiApplication>

#include <algorithm>
#include <mutex>

namespace kvuser::clip {

// Keeps one shared clipboard state behind a mutex and implements the Win32 clipboard calls over
// it. A thread opens the clipboard, empties or sets formats, and closes it; closing after a change
// hands the formats to the desktop. Data set here lives in the entry list and converted desktop
// data in the import cache. Handles that drop out of either are parked in a retired list and freed
// only while the clipboard is closed. A generation number, raised whenever the content is
// replaced, lets work done without the lock notice that its result is stale. Messages to windows
// are sent with the mutex released.
ClipState& cs()
{
    static ClipState s;
    return s;
}

// The text formats ownDataLocked can make from one another. SetClipboardData uses the same
// grouping to discard converted copies when new text arrives.
bool isTextFormat(UINT f)
{
    return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT;
}

bool isBitmapFormat(UINT f)
{
    return f == CF_DIB || f == CF_BITMAP;
}

// Does nothing while any thread has the clipboard open, because GetClipboardData may have handed
// that thread one of these handles. Promised formats carry null data and are skipped.
void freeRetiredLocked(ClipState& s)
{
    if (s.openTid) return;
    for (auto& e : s.retired)
        if (e.data) kvClipboardFreeData(e.format, e.data);
    s.retired.clear();
}

// Moves the cached desktop conversions to the retired list instead of freeing them, since a caller
// may still be reading one until it closes the clipboard.
void retireImportedLocked(ClipState& s)
{
    for (auto& [f, h] : s.imported) s.retired.push_back({f, h, false});
    s.imported.clear();
}

// Empties what this process set; the owner to tell, when there is one.
HWND dropOwnLocked(ClipState& s)
{
    for (auto& e : s.entries) s.retired.push_back(e);
    s.entries.clear();
    HWND owner = s.owner;
    s.owner = nullptr;
    s.ours = false;
    // Makes running imports and renderings, and any MIME object still offering the old content,
    // fail their generation comparison.
    ++s.generation;
    retireImportedLocked(s);
    return owner;
}

// The pointer holds only while the lock is kept and the entry list is unchanged; adding or erasing
// an entry can move the others.
ClipEntry* findEntryLocked(ClipState& s, UINT f)
{
    for (auto& e : s.entries)
        if (e.format == f) return &e;
    return nullptr;
}

bool openedHere(ClipState& s)
{
    return s.openTid && s.openTid == currentTid();
}

bool liveWindow(HWND h)
{
    std::lock_guard lk(st().mx);
    return findLocked(h) != nullptr;
}

// ownDataLocked calls this with the clipboard mutex held, so the order is clipboard mutex first,
// then window state. Taking them the other way round could deadlock.
DWORD windowThread(HWND h)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    return w ? w->tid : 0;
}

} // namespace kvuser::clip

namespace kvuser {

using namespace clip;

// Before WM_DESTROY: the owner renders what it only promised, and an open
// clipboard loses its window.
void clipboardWindowDestroying(HWND h)
{
    bool render = false;
    {
        std::lock_guard lk(cs().mx);
        ClipState& s = cs();
        if (s.openWindow == h) s.openWindow = nullptr;
        // An entry with null data is a promise. One such entry is enough to ask the owner to
        // render before it goes away.
        if (s.ours && s.owner == h)
            render = std::any_of(s.entries.begin(), s.entries.end(), [](const ClipEntry& e) { return !e.data; });
        // Lets SetClipboardData accept calls from this thread although it may not have the
        // clipboard open.
        if (render) s.renderTid = currentTid();
    }
    // Sent without the mutex, because the handler is expected to call SetClipboardData, which
    // locks it.
    if (render) SendMessageA(h, WM_RENDERALLFORMATS, 0, 0);
    std::lock_guard lk(cs().mx);
    ClipState& s = cs();
    if (render) s.renderTid = 0;
    // Ownership is tested again because it may have changed while the message was handled.
    // Promises still unfilled are erased, as nobody is left to keep them; finished data stays
    // available without an owner.
    if (s.owner == h) {
        s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(), [](const ClipEntry& e) { return !e.data; }),
                        s.entries.end());
        s.owner = nullptr;
    }
}

} // namespace kvuser

using namespace kvuser;
using namespace kvuser::clip;

// ---- the clipboard calls -----------------------------------------------------------------------------

KV_EXTERN_C
{
    BOOL WINAPI OpenClipboard(HWND h)
    {
        if (h && !getWindow(h)) return FALSE;
        std::lock_guard lk(cs().mx);
        ClipState& s = cs();
        // Only another thread is refused. The same thread may open again, which replaces the
        // window but keeps the record of changes made so far.
        if (s.openTid && s.openTid != currentTid()) {
            setError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (!s.openTid) s.changed = false;
        s.openTid = currentTid();
        s.openWindow = h;
        setError(ERROR_SUCCESS);
        return TRUE;
    }

    BOOL WINAPI CloseClipboard()
    {
        bool changed;
        {
            std::lock_guard lk(cs().mx);
            ClipState& s = cs();
            if (!openedHere(s)) {
                setError(ERROR_CLIPBOARD_NOT_OPEN);
                return FALSE;
            }
            s.openTid = 0;
            s.openWindow = nullptr;
            changed = s.changed;
            s.changed = false;
        }
        // The inner scope has ended by here because publish locks the same non-recursive mutex and
        // may wait for the GUI thread.
        if (changed) publish();
        std::lock_guard lk(cs().mx);
        // If another thread opened the clipboard during publishing, this frees nothing and the
        // handles wait for a later close.
        freeRetiredLocked(cs());
        return TRUE;
    }

    BOOL WINAPI EmptyClipboard()
    {
        HWND tell;
        {
            std::lock_guard lk(cs().mx);
            ClipState& s = cs();
            if (!openedHere(s)) {
                setError(ERROR_CLIPBOARD_NOT_OPEN);
                return FALSE;
            }
            tell = s.ours ? dropOwnLocked(s) : nullptr;
            // Also true after dropOwnLocked, which clears the flag. The second increment does no
            // harm, since generations are only compared for equality.
            if (!s.ours) {
                ++s.generation;
                retireImportedLocked(s);
            }
            s.ours = true;
            // The window passed to OpenClipboard becomes the owner. With a null window there is
            // none, so delayed formats could not be rendered.
            s.owner = s.openWindow;
            s.changed = true;
        }
        // The former owner is told after the new state is in place and the mutex is free, so its
        // handler can make clipboard calls.
        if (tell && liveWindow(tell)) SendMessageA(tell, WM_DESTROYCLIPBOARD, 0, 0);
        return TRUE;
    }

    HANDLE WINAPI SetClipboardData(UINT format, HANDLE data)
    {
        if (!format) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::lock_guard lk(cs().mx);
        ClipState& s = cs();
        // True for the thread asked to render a promised format, which may set data without
        // opening the clipboard.
        bool rendering = s.renderTid && s.renderTid == currentTid();
        if (!openedHere(s) && !rendering) {
            setError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        if (!s.ours) { // set without emptying: the desktop's content gives way
            ++s.generation;
            retireImportedLocked(s);
            s.ours = true;
            s.owner = s.openWindow;
        }
        // Outside rendering, null data records a promise; as the answer to a render request it
        // would leave the promise unfilled.
        if (rendering && !data) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // What stood in for this format, or the promise, is replaced.
        for (auto it = s.entries.begin(); it != s.entries.end();) {
            // Setting CF_UNICODETEXT, for example, removes a CF_TEXT copy converted from older
            // text, but leaves a CF_TEXT the program set itself.
            bool standIn = it->synthesized && ((isTextFormat(format) && isTextFormat(it->format)) ||
                                               (isBitmapFormat(format) && isBitmapFormat(it->format)));
            if (it->format == format || standIn) {
                // Setting the same handle again must not retire it, or it would be freed while
                // still in the list.
                if (it->data && it->data != data) s.retired.push_back(*it);
                it = s.entries.erase(it);
            } else {
                ++it;
            }
        }
        s.entries.push_back({format, data, false});
        // Rendering only fills in a format already offered, so it needs no new publishing.
        if (!rendering) s.changed = true;
        setError(ERROR_SUCCESS);
        return data;
    }

    HANDLE WINAPI GetClipboardData(UINT format)
    {
        std::unique_lock lk(cs().mx);
        ClipState& s = cs();
        if (!openedHere(s)) {
            setError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        if (s.ours || !QGuiApplication::instance()) {
            HANDLE h = s.ours ? ownDataLocked(lk, format) : nullptr;
            if (!h) setError(ERROR_SUCCESS); // no data is not an error
            return h;
        }
        // Repeated requests return the same handle until the content changes.
        auto it = s.imported.find(format);
        if (it != s.imported.end()) return it->second;
        unsigned gen = s.generation;
        // The import waits for the GUI thread, which may itself be waiting for this mutex in
        // clipboardTakenOver; holding it here could deadlock.
        lk.unlock();
        HANDLE h = importDesktop(format);
        lk.lock();
        if (!h) return nullptr;
        // The handle belongs to content that has been replaced. It is retired, so it is freed once
        // the clipboard is closed.
        if (s.generation != gen || s.ours) { // changed meanwhile
            s.retired.push_back({format, h, false});
            return nullptr;
        }
        // The same format may have been cached while the lock was released. The first handle wins
        // because a caller may already hold it.
        auto again = s.imported.find(format);
        if (again != s.imported.end()) {
            s.retired.push_back({format, h, false});
            return again->second;
        }
        s.imported[format] = h;
        return h;
    }

    BOOL WINAPI IsClipboardFormatAvailable(UINT format)
    {
        std::vector<UINT> f = currentFormats();
        return std::find(f.begin(), f.end(), format) != f.end() ? TRUE : FALSE;
    }

    UINT WINAPI EnumClipboardFormats(UINT format)
    {
        {
            std::lock_guard lk(cs().mx);
            if (!openedHere(cs())) {
                setError(ERROR_CLIPBOARD_NOT_OPEN);
                return 0;
            }
        }
        std::vector<UINT> f = currentFormats();
        setError(ERROR_SUCCESS);
        // Zero starts the walk and zero ends it. If only CF_UNICODETEXT (13) was set, successive
        // calls return 13, 1, 7 and then 0.
        if (!format) return f.empty() ? 0 : f[0];
        auto it = std::find(f.begin(), f.end(), format);
        if (it == f.end() || it + 1 == f.end()) return 0;
        return *(it + 1);
    }

    int WINAPI CountClipboardFormats()
    {
        return static_cast<int>(currentFormats().size());
    }

    HWND WINAPI GetClipboardOwner()
    {
        HWND owner;
        {
            std::lock_guard lk(cs().mx);
            owner = cs().ours ? cs().owner : nullptr;
        }
        return owner && liveWindow(owner) ? owner : nullptr;
    }

    HWND WINAPI GetOpenClipboardWindow()
    {
        HWND h;
        {
            std::lock_guard lk(cs().mx);
            h = cs().openTid ? cs().openWindow : nullptr;
        }
        return h && liveWindow(h) ? h : nullptr;
    }

    int WINAPI GetPriorityClipboardFormat(UINT * list, int count)
    {
        std::vector<UINT> f = currentFormats();
        // An empty clipboard gives 0, while content that matches nothing in the list gives -1.
        if (f.empty()) return 0;
        if (!list || count <= 0) return -1;
        for (int i = 0; i < count; ++i)
            if (std::find(f.begin(), f.end(), list[i]) != f.end()) return static_cast<int>(list[i]);
        return -1;
    }
}
