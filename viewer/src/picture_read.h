// Reading a bitmap file into a picture the document can take: the size
// check before any memory is asked for, the decode, and the turn upright by
// the file's orientation. Runs on any thread; the progress display only
// where its window is given (the GUI thread's).
#pragma once

#include "kbl32c.h"

namespace kpv {

// A picture read from a file and not yet shown: a bitmap (kind 1, with the
// file's information) or a drawing (kind 2).
struct PictureRead {
    short picture = 0;
    short kind = 0;
    FileInfoRecord info{};
    BOOL damaged = FALSE; // the file's data ended or broke before its last pixel
};
// tooLarge: the header gives a size the picture cannot be held at (read's
// info says it).
enum class ReadResult { read, unknown, unreadable, tooLarge };

// Reads path as a bitmap when the bitmap library knows it (FALSE when it
// does not: a drawing or no picture). *result says how the read went; the
// picture read is the caller's. With a progress window the load reports its
// rows there.
BOOL ReadBitmapFile(LPCSTR path, HWND progressWindow, PictureRead* read, ReadResult* result);

} // namespace kpv
