// A shadow read from and written to its type list and fields, for the Shadow page and the
// Edit Shadow dialog alike.
#include "galleries/shadow_fields.h"

#include "controls/color_button.h"
#include "controls/unit_edit.h"
#include "shell/style_values.h"

// Copies what the controls hold now into an existing shadow value. Angle, mode and the offset pair
// of that mode are taken for each type; colour, level and blur are written only where the chosen
// type uses them, so the rest of v keeps its earlier contents.
void ReadShadowFields(CShadowValue& v, int typeIndex, BOOL relative, CSpinEdit& skew, CUnitEdit& offsetX,
                      CUnitEdit& offsetY, CColorButton& colour, CSpinEdit& level, CUnitEdit& blur)
{
    v.m_fSkew = skew.GetPos();
    v.m_bRelative = relative;
    if (relative) {
        v.m_fRelativeX = offsetX.GetPos();
        v.m_fRelativeY = offsetY.GetPos();
    } else {
        v.m_nOffsetX = offsetX.GetValue();
        v.m_nOffsetY = offsetY.GetValue();
    }
    // An index outside the listed ones, such as the -1 of a list with no selection, leaves the
    // stored type as it was.
    switch (typeIndex) {
    case SHADOWINDEX_NONE: v.m_nType = SHADOWVALUE_NONE; break;
    case SHADOWINDEX_COLOR:
        v.m_nType = SHADOWVALUE_COLOR;
        v.m_Color = colour.GetColor();
        break;
    case SHADOWINDEX_BRIGHTNESS:
        v.m_nType = SHADOWVALUE_BRIGHTNESS;
        v.m_nBrightness = int(level.GetPos());
        break;
    case SHADOWINDEX_TRANSPARENT:
        v.m_nType = SHADOWVALUE_TRANSPARENT;
        v.m_nTransparency = int(level.GetPos());
        break;
    case SHADOWINDEX_SOFT:
        v.m_nType = SHADOWVALUE_SOFT;
        v.m_nTransparency = int(level.GetPos());
        v.m_nBlur = blur.GetValue();
        v.m_Color = colour.GetColor();
        break;
    default: break;
    }
}
