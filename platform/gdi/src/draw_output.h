// How the output calls run on a DC: its hook, its path or its pixels.
#pragma once

#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "path_recording.h"
#include "win/gdi.h"

namespace kvgdi {

// Runs an output call on a DC: hands it to the DC's hook (recording and
// printer DCs), then records into the path while a path is open, otherwise
// draws into the target (nothing when fully clipped or without pixels).
template <class HookF, class PathF, class DrawF>
BOOL output(HDC hdc, HookF&& toHook, PathF&& inPath, DrawF&& draw)
{
    DcPtr dc = lookupDc(hdc);
    if (!dc) return FALSE;
    if (DcHook* h = hookOf(*dc)) toHook(*h, *dc);
    if (recording(*dc)) return inPath(*dc);
    Target t;
    if (!makeTarget(*dc, t)) return draw(*dc, nullptr);
    return draw(*dc, &t);
}

} // namespace kvgdi
