// Outlines of rectangles, ellipses (arcs, pies) and stars in a frame of four
// corners P1..P4 (sides P1-P2, P2-P3, P3-P4, P4-P1). Each returns a new
// one-line record (free with DestroyMegaPPLine); the point order, types and
// counts are fixed, since tools address handles by point index.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"

// Corner types.
enum : unsigned {
    RECTCORNER_SHARP = 1,
    RECTCORNER_ROUND = 2,
    RECTCORNER_CONCAVE = 3,
    RECTCORNER_CHAMFER = 4,
};

// roundness: the corner radius as a fraction of half the shortest side.
KMF_CAPI tagMEGAPPLINE* CreateMegaPPLineAsRectangle(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3,
                                                    const tagPOINT* p4, unsigned int corner, float roundness);
// Angles in radians from the middle of side P2-P3, toward P1-P2. Equal whole
// degrees give the closed ellipse; else an open arc (open != 0) or a pie.
KMF_CAPI tagMEGAPPLINE* CreateMegaPPLineAsCircle(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3,
                                                 const tagPOINT* p4, float start, float end, int open);
// Limits of the star generator: each star point costs a walk along the
// ellipse, so arms x profile points is bounded.
enum : unsigned long {
    kStarMaxArms = 100000,
    kStarMaxPoints = 1u << 20, // arms x profile points + 2
};

// profile: x the position within one arm (0 to 1; other values wrap round
// the arms), y the distance from the centre as a fraction of the inscribed
// ellipse. Null when the frame has no centre, for no arms or more than
// kStarMaxArms, for a profile of fewer than two points or a non-finite
// coordinate, or beyond kStarMaxPoints.
KMF_CAPI tagMEGAPPLINE* CreateMegaPPLineAsStar(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3,
                                               const tagPOINT* p4, const tagFMEGAPLINE* profile, unsigned long arms);
