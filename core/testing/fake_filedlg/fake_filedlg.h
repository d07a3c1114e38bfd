// What the stand-in dialog library saw and what it answers. A test holds
// its own load of the library (so the state survives the binding's loads
// and frees) and reaches the state through FakeFileDlgState().
#pragma once

#include "win/types.h"

struct tagEXPORTWMF;
struct tagEXPORTBMP;

struct FakeFileDlgCall {
    int calls;      // entry-point calls since the last reset
    char entry[32]; // the last entry point called
    char filter[256];
    bool filterNull;
    int size;
    int textSize;
    bool textNull;
    DWORD flags;
    char title[256];
    bool titleNull;
    char folder[260];
    int filterIndex;
    int password, selected, compressed, preview;
    alignas(void*) unsigned char record[400]; // copy of the record as received, aligned to be read as one
};

struct FakeFileDlgReply {
    int result;         // what the dialog returns
    char fileName[300]; // copied into the file name buffer on return
    char folder[260];   // written into the folder buffer
    int filterIndex;
    int password, selected, compressed, preview; // -1 leaves the value
    bool changeRecord;                           // edit the record's options (export dialogs)
};

struct FakeFileDlgStateBlock {
    FakeFileDlgCall seen;
    FakeFileDlgReply reply;
};

using FAKEFILEDLGSTATE = FakeFileDlgStateBlock* (*)();
