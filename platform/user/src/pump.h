// The pump: how the GUI thread's Qt loop serves the queues (pump.cpp).
#pragma once

#include "thread_queue.h"
#include "win/user.h"

#include <functional>

namespace kvuser {

void ensureGuiPump();
void schedulePump(ThreadQueue& q);            // with the lock held
void armGuiTimer();                           // any thread
void postToGuiLoop(std::function<void()> fn); // runs fn from the GUI thread's loop, once it has one
// The window filter of GetMessage/PeekMessage: null any, -1 thread messages only,
// else the window and its descendants.
bool hwndMatchesLocked(HWND filter, HWND h);

} // namespace kvuser
