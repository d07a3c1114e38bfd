// Test fake of the rendering services (kmf/geometry/render_services.h). It keeps the
// documented behaviour where tests depend on it (split of closed and open
// lines, polyline length, the cut under arrow heads before stroking, the
// bounds mode of the stroker) and otherwise records each
// call and draws something plain: the stroker a polyline per polygon in the
// pen colour, a gradient painter its fill rectangle in the first stop's
// colour (so the clip shows), the pen a solid geometric pen.
#pragma once

#include <string>
#include <vector>

#include "kmf/geometry/render_services.h"

namespace kmf_fake_render {

struct Record {
    std::string name; // "ParaLine", "LinearFill", ..., "CreatePenFromPack"
    HDC dc = nullptr;
    std::vector<int> counts;  // ParaLine: polygon counts after the cut
    tagRECT rect{0, 0, 0, 0}; // fills: the fill rectangle
    INT steps = 0;            // gradient fills: step count of the data received
    DWORD stopsOffset = 0;    // gradient fills: stop offset of the data received
    const void* fillData = nullptr;
    DWORD deviceWord = 0;
    bool clipOutline = false; // gradient fills: an integer outline was given
};

struct Log {
    std::vector<Record> calls;
    std::string postscript; // every PSPassThrough text, in order
    std::vector<std::string> psPieces;
    int pensCreated = 0;
};

// Installs the fake table (all services); Uninstall removes any table.
void Install();
void Uninstall();
Log& GetLog();
void ResetLog();
// The names of the recorded calls in order.
std::vector<std::string> CallNames();

} // namespace kmf_fake_render
