// Colour under a point, star sharpness, and the star arm cycle of the star
// editor: normalise the profile, give one arm as geometry, turn an edited arm
// back into a profile.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"
#include "win/gdi.h"

// The colour at a point of a DC; below 16 bits per pixel a 3 x 3 weighted
// average of the readable pixels (CLR_INVALID when none is readable).
KMF_API unsigned long SuckColorHard(HDC dc, tagPOINT& point);
// The smallest radius ratio of the profile (first point when it has one).
KMF_API float GetStarSharpness(tagFMEGAPLINE* profile);
// Rescales the radius ratios so that the smallest becomes sharpness and the
// largest stays.
KMF_API void SetStarSharpness(tagFMEGAPLINE* profile, float sharpness);

KMF_API void NormalizeStar(tagPOINT& p1, tagPOINT& p2, tagPOINT& p3, tagPOINT& p4, tagFMEGAPLINE* profile);
// The first arm as an open line in document units (free with Delete), or null
// for a degenerate frame or profile.
KMF_API tagMEGAPPLINE* Get1SegmentFromStar(tagPOINT* p1, tagPOINT* p2, tagPOINT* p3, tagPOINT* p4,
                                           tagFMEGAPLINE* profile, unsigned long n);
// The profile of an edited arm (free with Delete); the frame is turned when
// an end of the arm moved by 1016 units or more (turned then set to 1).
KMF_API tagFMEGAPLINE* CreateRelativeSegmentUsingModifiedAbsoluteOne(tagPOINT* p1, tagPOINT* p2, tagPOINT* p3,
                                                                     tagPOINT* p4, tagMEGAPLINE* arm, unsigned long n,
                                                                     tagFMEGAPLINE* profile, int& turned);
