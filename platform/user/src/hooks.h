// Hooks (hooks.cpp).
#pragma once

#include "win/user.h"

namespace kvuser {

struct Hook {
    HHOOK handle;
    int type;
    HOOKPROC proc;
    DWORD filterTid; // 0: every thread
    DWORD ownerTid;
    unsigned seq;
};

LRESULT callHooks(int type, int code, WPARAM wp, LPARAM lp, bool* called = nullptr);

} // namespace kvuser
