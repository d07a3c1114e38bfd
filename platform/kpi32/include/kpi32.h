// KPI32.dll: the plug-in filter host over G'MIC. A host is a list of
// folders; every ".gmic" file in them adds the "#@gui" entries it defines,
// and a category line starts a submenu for the entries after it. Callers
// bind the functions by the ordinal beside each; every call with a null
// handle fails (or does nothing) rather than crash.
//
// Images are the bitmap library's 16-bit handles. A filter runs over a
// 24-bit image inside an inclusive area clipped to the image; a mask (any
// depth, the image's size) limits it to its black pixels. Filter commands
// run with G'MIC's network access off.
#pragma once

#include "win/types.h"
#include "win/user.h"

#define KPI_API KV_EXTERN_C KV_EXPORT

struct KPIHost;
struct KPIFilter;
typedef KPIHost* HKPIHOST;
typedef KPIFilter* HKPIFILTER;

// Progress: (holder, done, total). Colour: (owner, which, red, green, blue),
// 1 when the outputs hold a colour.
typedef void(WINAPI* KPIPROGRESSPROC)(void* holder, int done, int total);
typedef int(WINAPI* KPICOLORPROC)(HWND owner, int which, BYTE* red, BYTE* green, BYTE* blue);
// Asked while a filter runs: TRUE stops it (KPI_CANCELLED, no image).
typedef BOOL(WINAPI* KPICANCELPROC)(void* holder);

struct KPICALLBACKS {
    DWORD size; // 16 or more: progress and colour are read, else none; 20 or more: cancelled too
    void* holder;
    KPIPROGRESSPROC progress;
    KPICOLORPROC colour;
    KPICANCELPROC cancelled;
};

// Results of the calls that answer one.
#define KPI_OK 0
#define KPI_CANCELLED 1 // 106: the user cancelled, no image
#define KPI_ALREADY 1   // 113: the folder or one holding it is listed
#define KPI_E_ARG (-1)
#define KPI_E_SCAN (-2) // 113/116: a filter file failed to parse (skipped)
#define KPI_E_IO (-3)
#define KPI_E_FILTER (-4) // 106: the command failed or gave no usable image

/* 101 */ KPI_API void WINAPI KPICloseFilter(HKPIFILTER filter);
/* 106 */ KPI_API int WINAPI KPIRunFilter(HKPIFILTER filter, HWND owner, short image, const RECT* area, short mask,
                                          short* result, const KPICALLBACKS* callbacks);
/* 107 */ KPI_API int WINAPI KPICreateHost(HKPIHOST* host);
/* 108 */ KPI_API void WINAPI KPIFreeHost(HKPIHOST host);
/* 109 */ KPI_API int WINAPI KPICountFilters(HKPIHOST host, UINT* count);
/* 110 */ KPI_API int WINAPI KPIOpenFilter(HKPIHOST host, UINT command, HKPIFILTER* filter);
// 111: appends one command per filter, ids from first up to last; those that
// do not fit are left out. Returns the number appended.
/* 111 */ KPI_API int WINAPI KPIAppendMenu(HKPIHOST host, HMENU menu, UINT first, UINT last);
/* 112 */ KPI_API void WINAPI KPIFillListBox(HKPIHOST host, HWND listBox);
/* 113 */ KPI_API int WINAPI KPIAddFolder(HKPIHOST host, const char* folder);
/* 114 */ KPI_API int WINAPI KPIRescan(HKPIHOST host);
/* 115 */ KPI_API int WINAPI KPISaveList(HKPIHOST host, const char* path);
// 116: a list file binds the host to it; a missing one means the shipped
// filter folder alone; a folder is listed by itself.
/* 116 */ KPI_API int WINAPI KPILoadList(HKPIHOST host, const char* path);
/* 117 */ KPI_API int WINAPI KPIRemoveFolder(HKPIHOST host, const char* folder);

// Not by ordinal: the name and category of filter n (0-based), for tests
// and list views; 0 when n is out of range. The pointers live until the
// next change of the host.
KPI_API const char* WINAPI KPIFilterName(HKPIHOST host, UINT n, const char** category);
// The folder the suite ships its filters in.
KPI_API int WINAPI KPIDefaultFolder(char* buffer, int size);
