// The pixels of a window under feedback that covers much of it: kept before
// the feedback is drawn and put back to take it away, instead of drawing it
// again in the inverting mix. Putting back a rectangle costs in proportion
// to its area, drawing outlines again in proportion to their number, so a
// caller keeps pixels only where WorthKeeping says the copy is cheaper.
#pragma once

#include "win/gdi.h"
#include "win/types.h"

namespace ktools {

class CSavedPixels {
public:
    CSavedPixels() = default;
    ~CSavedPixels();
    CSavedPixels(const CSavedPixels&) = delete;
    CSavedPixels& operator=(const CSavedPixels&) = delete;

    // Keeping `area` is cheaper than drawing `outlines` outlines once more.
    static bool WorthKeeping(const RECT& area, long outlines);

    // Keeps the pixels of `area` (clipped to the window's client) of `dc`, a
    // DC of `window`; false when nothing could be kept.
    bool Keep(HDC dc, HWND window, RECT area);
    // Puts the kept pixels back where they were taken; false when none were
    // kept. They are kept no longer.
    bool PutBack(HDC dc);
    bool Holding() const { return m_holding; }
    // Frees the copy (the end of a drag).
    void Free();

private:
    HDC m_copyDC = nullptr;
    HBITMAP m_copy = nullptr;
    HGDIOBJ m_oldCopy = nullptr;
    SIZE m_size{};
    RECT m_area{};
    bool m_holding = false;
};

} // namespace ktools
