// The services of the tool host and keyboard tracker (subsystem 6) that the
// views call, in one typed table: a view's key messages to the keyboard
// tracker, and its window, mouse and character messages as tool events.
// Library-internal (see kmf/internal/README.md).
//
// The tool host's installer fills the entries when KMF40 loads. Until then
// an entry holds its default, which says once in the debug output which
// service is missing and answers E_NOTIMPL; no default claims a success it
// did not have.
#pragma once

#include "kmf/internal/runtime/missing_service.h"

#include "win/unknwn.h"

struct IMorView;
struct IMorTool;
struct IMorToolHost;
struct MSG;

struct KMFVIEWNEIGHBOURS {
    UINT cbSize; // sizeof(KMFVIEWNEIGHBOURS)

    // A view's WM_KEYDOWN / WM_KEYUP: 0 handled, 1 not.
    HRESULT (*keyboardProcessMessage)(const MSG* message);
    // A view's window, mouse and character messages as tool events.
    HRESULT (*viewDispatchToolMessage)(IMorView* view, IMorToolHost* host, IMorTool* tool, const MSG* message);
};

namespace kmf {

// The table in force: every entry set, to its default or to what was
// installed.
const KMFVIEWNEIGHBOURS& ViewNeighbours();

// Copies the entries that services sets (within its cbSize, non-null) over
// the table in force; null puts back the defaults.
void InstallViewNeighbours(const KMFVIEWNEIGHBOURS* services);

// Reports each entry that still holds its default.
void ReportViewNeighbourDefaults(MissingReport report, void* context);

} // namespace kmf
