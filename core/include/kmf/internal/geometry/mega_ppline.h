// Freeing, copying, joining and counting of separately allocated
// poly-polylines.
// Library-internal: the exported functions are in kmf/geometry/mega_ppline.h.
#pragma once

#include "kmf/geometry/mega_ppline.h"

// To copy a line means new arrays with the same count, points, types and
// closed flag; to move lines hands their arrays over.
void Delete(tagFMEGAPLINE& line);
void mtFreeFMegaline(tagFMEGAPPLINE* mppl);
tagMEGAPPLINE* DuplicateMEGAPPLINE(const tagMEGAPPLINE* source);
tagMEGAPPLINE* MegaPPLineFromFMegaPPLine(const tagFMEGAPPLINE* source);
tagMEGAPLINE* DuplicateMEGAPLINE(const tagMEGAPLINE* source);
void MegaPLineCopy(tagMEGAPLINE* target, const tagMEGAPLINE* source);
tagMEGAPPLINE* mpplFromMegaPLine(const tagMEGAPLINE* source);
tagMEGAPPLINE* mpplJoinCopies(const tagMEGAPPLINE* a, const tagMEGAPPLINE* b);
void mpplMoveLinesAndFree(tagMEGAPPLINE* a, tagMEGAPPLINE* b);
void mpplMoveLines(tagMEGAPPLINE* a, tagMEGAPPLINE* b);
tagMEGAPLINE* mpplAppendCopies(tagMEGAPPLINE* a, const tagMEGAPPLINE* b);
tagMEGAPPLINE* mpplAppendLineCopy(tagMEGAPPLINE* a, const tagMEGAPLINE* line);
int mpplCompact(tagMEGAPPLINE* mppl);
int mpplTotalPoints(const tagMEGAPPLINE* mppl);
int fmpplTotalPoints(const tagFMEGAPPLINE* mppl);
