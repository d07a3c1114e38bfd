// The style drag-and-drop services of the controls (see style_drops.h).
#include "controls/style_drops.h"

namespace {

void* noDrop(HWND, UINT, CControlStyleDrop*)
{
    return nullptr;
}
void noRevoke(void*) {}
DWORD noColorDrag(CColor*, const char*)
{
    return 0;
}
DWORD noFillDrag(CFillValue*, int, const char*)
{
    return 0;
}
const ControlStyleServices kNoStyles{sizeof(ControlStyleServices), noDrop, noRevoke, noColorDrag, noFillDrag};
ControlStyleServices g_styles = kNoStyles;

} // namespace

void SetControlStyleServices(const ControlStyleServices* services)
{
    g_styles = services && services->cbSize >= sizeof(ControlStyleServices) && services->RegisterDrop &&
                       services->RevokeDrop && services->DragColor && services->DragFillStyle
                   ? *services
                   : kNoStyles;
}

const ControlStyleServices& ControlStyles()
{
    return g_styles;
}
