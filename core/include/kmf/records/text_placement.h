// The placement of a text: where an upright layout space lies in the
// document, as a text object, a table cell and the text tools describe their
// frame to the text engine (kmf/interfaces/text_engine.h) and to the frame
// functions (kmf/document/text_frame.h).
#pragma once

#include <cstddef>

#include "kmf/records/mega_ppline.h"
#include "win/types.h"

// An in-memory parameter block: it is never stored, its base-line path
// points into the record it was filled from.
struct tagTEXTPLACEMENT {
    DWORD dwFlags;             // placement flags of the layout
    const tagMEGAPACK* lpPath; // base-line path, or null
    POINT ptOrigin;            // frame corner p0
    POINT ptBaseEnd;           // p1: the end of the base-line edge
    POINT ptHeightEnd;         // p3: the end of the height edge
    LONG nWidth;               // layout units across, 0 when not given
    LONG nHeight;              // layout units down, 0 when not given
};
static_assert(offsetof(tagTEXTPLACEMENT, ptOrigin) == 2 * sizeof(void*) &&
              offsetof(tagTEXTPLACEMENT, nHeight) == offsetof(tagTEXTPLACEMENT, nWidth) + 4);
