// Blend generation: the start shape, intermediate shapes and the end shape of
// a blend, with pens and fills interpolated step by step, optionally laid
// along a path and turned, handed one after another to a callback; and the
// hit test of a blend built on it.
#pragma once

#include <vector>

#include "kmf/records/points.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/internal/geometry/gradient_ramp.h"
#include "kmf/records/styles.h"

// Receives every shape with its fill and pen (null: none). The records
// belong to the generator and are valid during the call only. For the
// intermediate shapes a return of 0 ends the sequence early.
using BLENDSTEPCALLBACK = int (*)(tagMEGAPPLINE* shape, tagFillStylePack* fill, tagPenStylePack* pen, void* user);

// colors: colour sequence for solid fills (count records; count -1 for none).
void GenerateBlendSteps(tagMEGAPPLINE* start, tagMEGAPPLINE* end, tagMEGAPPLINE* path, tagFillStylePack* startFill,
                        tagFillStylePack* endFill, tagPenStylePack* startPen, tagPenStylePack* endPen, int steps,
                        float rotation, const tagFILLSTOP* colors, int colorCount, BLENDSTEPCALLBACK callback,
                        void* user);

// The user data of BlendHitTestCallback.
struct tagBLENDHITTEST {
    tagPOINT* lpPoint;
    INT nTolerance;
    INT nFlags; // BLENDHIT_INSIDE: test the inside of closed lines even without a fill
    INT* lpHitCode;
    INT bHit;
};
enum : INT { BLENDHIT_INSIDE = 1 };
// Hit codes: on the outline, inside a filled shape, inside without a fill.
enum : INT { BLENDHIT_OUTLINE = 72, BLENDHIT_FILL = 1, BLENDHIT_AREA = 128 };

// 1 when the point hits any shape of the blend; the code goes to hitCode.
int HitTestBlend(tagMEGAPPLINE* start, tagMEGAPPLINE* end, tagMEGAPPLINE* path, tagFillStylePack* startFill,
                 tagFillStylePack* endFill, tagPenStylePack* startPen, tagPenStylePack* endPen, int steps,
                 float rotation, tagPOINT* point, int tolerance, int flags, int* hitCode);
int BlendHitTestCallback(tagMEGAPPLINE* shape, tagFillStylePack* fill, tagPenStylePack* pen, void* user);

// Line helpers of the generator.
int GetLineOrientation(const tagMEGAPLINE* line); // -1, 0 or 1
void OrientLine(tagMEGAPLINE* line, int orientation);
void ReverseLine(tagMEGAPLINE* line);
// New line (free with Delete) that starts at the first vertex within 100
// units of the point; null for an open line or when no vertex qualifies.
tagMEGAPLINE* RestartClosedLineAt(const tagMEGAPLINE* line, const tagPOINT* point);
int CountLineSegments(const tagMEGAPLINE* line);
tagPOINT GetMPPLineBoxCentre(const tagMEGAPPLINE* mppl);
void RotateMPPLineAbout(tagMEGAPPLINE* mppl, float angle, const tagPOINT* centre);
void OffsetMPPLine(tagMEGAPPLINE* mppl, const tagPOINT* offset);

// Most gradient stops read from one fill record.
inline constexpr int kMaxBlendStops = 1024;
// The valid stops of a gradient fill record: the count bounded by the
// record's own size and kMaxBlendStops; null and 0 when there are none.
const tagFILLSTOP* GetFillStops(const tagMORFILLSTYLEDATA* fill, int* count);

// Writes each stop's colour: the mix of both ramps at the stop's position.
void MixGradientStops(const CGradientRamp* a, const CGradientRamp* b, tagFILLSTOP* stops, int count, float t);
