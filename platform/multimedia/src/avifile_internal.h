// What the library's video window asks of the frame reader beyond the AVI
// file interface.
#pragma once

#include "win/vfw.h"

// The frame at the position as AVIStreamGetFrame gives it, scaled down to
// width x height when that is smaller (0: the frame's own size).
LPVOID KvAviGetFrameSized(PGETFRAME frames, LONG position, int width, int height);
