// Set operations on poly-polylines: intersection, difference and union of the
// areas that closed lines bound (even-odd rule), with open lines clipped,
// dropped or kept. Cubic segments stay cubic in the result.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"

enum MPLOP_OP : INT {
    MPLOP_INTERSECTION = 0,
    MPLOP_DIFFERENCE = 1,
    MPLOP_UNION = 3,
};

class KMF_API MEGAPPLINE_Operator {
public:
    MEGAPPLINE_Operator();
    ~MEGAPPLINE_Operator();

    // Codes 0 and 3 fold the first array (count >= 2; the second is not read);
    // any other code subtracts second[0], second[1], ... from first[0]
    // (second count >= 1). New poly-polyline (free with Delete) or null.
    tagMEGAPPLINE* CreateOutput(tagMEGAPPLINE** first, int firstCount, tagMEGAPPLINE** second, int secondCount,
                                MPLOP_OP code);

    // One operation on two operands; either may be null.
    __attribute__((visibility("hidden"))) tagMEGAPPLINE* CombinePair(tagMEGAPPLINE* a, tagMEGAPPLINE* b, MPLOP_OP code);
};
