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
DWORD noPenDrag(CLineValue*, const char*)
{
    return 0;
}
DWORD noShadowDrag(CShadowValue*, const char*)
{
    return 0;
}
const ControlStyleServices kNoStyles{
    sizeof(ControlStyleServices), noDrop, noRevoke, noColorDrag, noFillDrag, noPenDrag, noShadowDrag, nullptr};
ControlStyleServices g_styles = kNoStyles;

} // namespace

void SetControlStyleServices(const ControlStyleServices* services)
{
    // The size is tested before any callback is read, so a shorter table is never read past its
    // end. A null or incomplete table restores the defaults; an accepted one is copied.
    g_styles = services && services->cbSize >= sizeof(ControlStyleServices) && services->RegisterDrop &&
                       services->RevokeDrop && services->DragColor && services->DragFillStyle
                   ? *services
                   : kNoStyles;
    // Services without the pen and shadow drags start none of those.
    if (!g_styles.DragPenStyle) g_styles.DragPenStyle = noPenDrag;
    if (!g_styles.DragShadowStyle) g_styles.DragShadowStyle = noShadowDrag;
}

const ControlStyleServices& ControlStyles()
{
    return g_styles;
}
