// The message queue of each thread, the messages sent to other threads'
// windows, and posting and sending (message.cpp).
#pragma once

#include "win/user.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kvuser {

// A message sent to a window of another thread, or a call run there.
struct Sent {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<LRESULT()> call;
    LRESULT result = 0;
    bool done = false;
    bool notify = false; // nobody waits for it
    DWORD senderTid = 0;
};
using SentPtr = std::shared_ptr<Sent>;

struct ThreadQueue {
    DWORD tid = 0;
    bool gui = false;
    std::condition_variable cv;
    unsigned wakeSeq = 0;
    std::deque<MSG> posted;
    std::deque<SentPtr> sent;
    bool quit = false;
    int quitCode = 0;
    bool quitReported = false; // to the quit handler
    DWORD lastTime = 0;
    DWORD lastPos = 0;
    std::vector<SentPtr> receiving; // cross-thread messages being handled, innermost last
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    BYTE keys[256] = {};
    int lastKeyDown = 0; // the virtual key of the last key-down taken: Alt alone is Alt after Alt
    bool pumpPending = false;
    std::vector<int> explicitLevels; // Qt loop levels of GetMessage/PeekMessage waits on the GUI thread
    bool alive = true;
};
using QueuePtr = std::shared_ptr<ThreadQueue>;

QueuePtr currentQueue();           // creates it
QueuePtr queueOfLocked(DWORD tid); // with the lock held, may be null
void wakeLocked(ThreadQueue& q);
void postLocked(ThreadQueue& q, const MSG& m, bool coalesceMove = false);
// The private word of a posted pointer message: its window follows the
// capture held when it is taken (pump.cpp).
constexpr DWORD kPointerInput = 1;
void postInput(HWND target, UINT msg, WPARAM wp, LPARAM lp, DWORD privateChar = 0);
// The toolkit reports the second press of a double click twice, as a press
// and then as a double click: the button-down the press left waiting in the
// queue (only moves after it) becomes the replacement. False when it was
// taken already or is not the last input.
bool amendPendingPress(HWND target, UINT pressed, UINT replacement);
LRESULT runOnThread(DWORD tid, std::function<LRESULT()> fn); // blocks, serving sent messages
void processIncomingSent(ThreadQueue& q);
// hookMode: 0 dispatched (no WH_CALLWNDPROC), 1 sent by this thread, 2 sent by another thread.
LRESULT callWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, int hookMode);

} // namespace kvuser
