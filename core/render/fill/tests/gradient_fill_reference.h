// The gradient painters of before, one brush and one polygon call per band:
// the reference the painters of now are checked against, pixel for pixel and
// record for record.
#pragma once

#include "kmf/render/fill.h"

namespace gradient_reference {

void LinearFill(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*, DWORD,
                tagMEGAPPLINE*);
void RadialFill(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*, DWORD,
                tagMEGAPPLINE*);
void ConicFill(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*, DWORD,
               tagMEGAPPLINE*);
void SquareFill(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*, DWORD,
                tagMEGAPPLINE*);
void CrossFill(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*, DWORD,
               tagMEGAPPLINE*);
void ContourFill(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*, DWORD,
                 tagMEGAPPLINE*);

} // namespace gradient_reference
