// What the stand-in export library saw and what it answers. A test holds
// its own load of the library and reaches the state through
// FakeExportLibraryState().
#pragma once

#include "win/types.h"

// What the stand-in writes first into every target.
#define FAKE_EXPORT_MARK "FAKE-EXPORT\n"

struct FakeExportLibraryStateBlock {
    int calls;
    char source[512]; // the metafile path of the last call
    char target[512]; // the target path of the last call
    HWND parent;
    unsigned sourceMode;    // the metafile's permission bits
    unsigned folderMode;    // those of its folder
    long sourceBytes;       // its size
    unsigned char head[22]; // its first bytes
    HRESULT result;         // answered (the target is written only for S_OK)
};

using FAKEEXPORTLIBRARYSTATE = FakeExportLibraryStateBlock* (*)();
