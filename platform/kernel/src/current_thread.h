// The calling thread: its object and its id (threads.cpp).
#pragma once

#include "win/kernel.h"

namespace kv {

struct ThreadObj;
// The thread object of the calling thread when CreateThread started it.
ThreadObj* currentThreadObject();

// Platform thread id (gettid).
DWORD currentTid();

} // namespace kv
