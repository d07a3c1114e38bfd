// The shadow a type list and its fields show, as the Shadow page and the
// Edit Shadow dialog both read them.
#pragma once

#include "win/types.h"

class CColorButton;
class CShadowValue;
class CSpinEdit;
class CUnitEdit;

// The positions of the shadow type list: None, Color, Brightness,
// Transparent, Soft.
enum ShadowListIndex : int {
    SHADOWINDEX_NONE = 0,
    SHADOWINDEX_COLOR = 1,
    SHADOWINDEX_BRIGHTNESS = 2,
    SHADOWINDEX_TRANSPARENT = 3,
    SHADOWINDEX_SOFT = 4
};

// Writes into value the skew, the offsets (relative in percent or absolute
// lengths) and what the chosen type keeps: its colour, level and blur.
void ReadShadowFields(CShadowValue& value, int typeIndex, BOOL relative, CSpinEdit& skew, CUnitEdit& offsetX,
                      CUnitEdit& offsetY, CColorButton& colour, CSpinEdit& level, CUnitEdit& blur);
