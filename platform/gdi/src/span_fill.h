// Spans of pixels filled with an ink under a ROP2, clipped to a target.
#pragma once

#include "draw_target.h"
#include "inks.h"
#include "pixel_runs.h"
#include "scan_convert.h"

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvgdi {

void fillSpan(const Target& t, int y, int x0, int x1, const Ink& ink, int rop2);
void plot(const Target& t, int x, int y, uint32_t v, int rop2);
// Fills the spans of row y (ascending, disjoint), clipped to the target.
void fillRow(const Target& t, int y, const XSpan* spans, size_t n, const Ink& ink, int rop2);
// The rectangles of a banded clip that hold one row, [first, last): none
// between the region's bands.
struct ClipRow {
    const QRect* first = nullptr;
    const QRect* last = nullptr;
};
// What runs of one solid pixel value write under a ROP2 (not R2_NOP):
// d' = (d & keep) ^ flip.
struct SolidRuns {
    uint32_t keep, flip;
};
SolidRuns solidRuns(const Pixels& px, uint32_t value, int rop2);
// fillRow with the ink and ROP2 worked out once, for the many rows of one
// call: a solid ink under any ROP2 writes whole runs per depth.
class RowFiller {
public:
    RowFiller(const Target& t, const Ink& ink, int rop2);
    void operator()(int y, const XSpan* spans, size_t n) const;
    // The same within the clip's rectangles of row y as clipRow found them,
    // for callers that fill many inks into one row (unused when the clip is
    // one rectangle).
    void operator()(int y, const XSpan* spans, size_t n, const ClipRow& clip) const;
    ClipRow clipRow(int y) const;
    // Whether every run is one value written as it is (a solid ink under a
    // ROP2 that does not read the target), and that value as stored.
    bool writesValue() const { return !idle_ && ink_.solid && !keep_; }
    uint32_t value() const { return t_.px.bpp == 32 ? (flip_ | t_.px.alpha) : flip_; }
    const Pattern24& pattern() const { return pattern_; }
    void span(int y, int x0, int x1) const
    {
        const XSpan s{x0, x1};
        (*this)(y, &s, 1);
    }

private:
    void run(int y, int a, int b) const; // [a, b) of row y, inside the clip
    void paint(int y, const XSpan* spans, size_t n, const ClipRow* clip) const;
    // Calls run(a, b) for the parts of the spans inside the clip (the row's
    // rectangles given, or found).
    template <class Run>
    void clipped(int y, const XSpan* spans, size_t n, const ClipRow* clip, Run&& run) const;
    // The clip's band of row y: rows mostly come in order, so the band found
    // last, or the one after it, is usually the one.
    std::vector<QRect>::const_iterator bandOf(int y) const;
    const Target& t_;
    const Ink& ink_;
    int rop2_;
    const std::vector<QRect>* rects_;
    bool idle_ = true;
    uint32_t mask_ = 0, keep_ = 0, flip_ = 0;
    Pattern24 pattern_; // of flip_, for 24-bit runs
    mutable std::vector<QRect>::const_iterator band_, bandEnd_;
    mutable int bandTop_ = 1, bandBottom_ = 0; // empty until a band is found
};
// Builds a region from spans given row by row (rows ascending, spans of a row

} // namespace kvgdi
