// An import job: the load record of a file (or data object) opened for
// reading by the data exchange, a caller-owned record cleared by the opening.
#pragma once

#include "win/types.h"

struct IUnknown;

struct tagMorImportJob {
    IUnknown* filter;
    IUnknown* progress;
    void* source[2];
    void* filterContext;
    DWORD stateWord; // 0x100 keep the position, 0x20000 no placement
    int layer;       // the insertion fields, from here to filterValues
    int page;
    int multiPage;
    int value;
    LONG_PTR filterValues[2];
    int positioned;
    RECT placement;
    int noPoint;
    RECT area;
    int scale[2];
};

#define IMPORT_STATE_KEEP_POSITION 0x100u
#define IMPORT_STATE_NO_PLACEMENT 0x20000u
#define IMPORT_OPEN_AS_DOCUMENT 1u
