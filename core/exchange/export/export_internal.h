// What the export routes share: the request an export hands them, the route
// table, the placeable metafile header, and the seams through which tests
// reach the outside library and the messages. Internal to
// core/exchange/export.
#pragma once

#include "kmf/interfaces/document.h"
#include "win/types.h"

#include <array>
#include <string>

namespace kmf::exchange {

// One export, built by the export slot on its stack.
struct tagMorExportRequest {
    IMorDocument* document = nullptr; // no reference of its own
    const char* path = nullptr;       // the target file
    int page = 0;
    BOOL selectionOnly = FALSE;
    HWND parent = nullptr;
    const int* codes = nullptr;
    const LONG_PTR* values = nullptr; // null: the metafile routes apply no code
    int count = 0;
    int handled = 0;         // set when the table had a route
    RECT bounds{};           // what is exported, in document units
    DWORD renderFlags = 0;   // bit 0: the selection alone
    int optionsGiven = 0;    // the metafile routes ask for no options
    int placeableForced = 0; // the Windows metafile always gets its header
    // The vector route's temporary metafile: written through this open
    // descriptor instead of a file at path (-1: none).
    int descriptor = -1;
    // Why the target itself could not be written (an errno value; 0: it was,
    // or the route failed before writing).
    int writeError = 0;
};

// The routes answer S_OK when done, S_FALSE when cancelled (nothing
// written) and an error when they failed.
enum class ExportRoute { None, WindowsMetafile, EnhancedMetafile, Vector, Raster };

// The route of a target path by its extension (the last name's, compared
// without regard to case).
ExportRoute FindExportRoute(const char* path);
// The message shown when a route fails.
UINT ExportFailureMessage(ExportRoute route);

HRESULT ExportWindowsMetafile(tagMorExportRequest& request);
HRESULT ExportEnhancedMetafile(tagMorExportRequest& request);
HRESULT ExportVector(tagMorExportRequest& request);
HRESULT ExportRaster(tagMorExportRequest& request);

// The 22-byte placeable header of a Windows metafile of width x height
// document units (micrometres): sides above 32000 are halved together with
// the units per inch, so that the physical size stays.
std::array<BYTE, 22> PlaceableHeader(LONG width, LONG height);

// Writes bytes to path whole or not at all: a temporary file beside it
// (O_EXCL), flushed and renamed over it; a failure leaves the old file.
// 0 when written, else the errno value of the step that failed.
int WriteFileAtomically(const std::string& path, const void* head, size_t headBytes, const void* body,
                        size_t bodyBytes);
// Writes all bytes to an open descriptor.
bool WriteAll(int descriptor, const void* bytes, size_t size);

// The line that names a target which could not be written and why:
// "<path> was not written: the disk is full." for ENOSPC.
std::string NotWrittenLine(const std::string& path, int error);
// Shows the program's message textId with detail on a line of its own below
// it (the default of g_exportFailureMessage).
int ShowExportFailureMessage(UINT textId, const char* detail, UINT style);

// ---- seams ----
// The outside export library and how it is loaded: by its bare name from
// the suite's module folder only (KmfLoadLibrary). Tests point them at a
// stand-in by its full path.
extern const char* g_exportLibrary;
extern HMODULE (*g_loadExportLibrary)(const char* name);
// How the export shows its messages (KmfMessageBox).
extern int (*g_exportMessage)(UINT textId, UINT style, DWORD helpId);
// How the export shows a message with the file and the cause added.
extern int (*g_exportFailureMessage)(UINT textId, const char* detail, UINT style);

} // namespace kmf::exchange
