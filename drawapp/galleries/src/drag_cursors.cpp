// The drag cursors: an icon of the resource library with the style drawn
// into a copy of it.
#include "galleries/style_drag.h"

#include "kmf/render/fill.h"
#include "kmf/runtime/library.h"
#include "shell/draw_helpers.h"
#include "win/gdi.h"

#include <set>
#include <vector>

namespace {

// The icons of the resource library the cursors start from.
enum : UINT {
    kIconColor = 1850,
    kIconPen = 4100,
    kIconShadow = 4101,
    kIconFill = 4102,
    kIconTransparency = 4103,
    kIconNoFill = 4104,
    kIconNoPen = 4105,
    kIconNoShadow = 4106,
    kIconNoTransparency = 4107,
};

// The cursors made here (the drag's), as against icons used as loaded.
std::set<HCURSOR>& madeCursors()
{
    // Only handles that DestroyDragCursor may destroy go in here.
    static std::set<HCURSOR> made;
    return made;
}

// LoadIcon gives a shared icon, which must not be destroyed.
HICON resourceIcon(UINT id)
{
    return LoadIconA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(id));
}

// Draws into copies of the icon's bitmaps and builds a cursor from them, leaving the shared icon
// untouched. If a step fails the plain icon is returned, so null means only that the icon did not
// load.
template <class Draw>
HCURSOR cursorFrom(UINT iconId, DWORD hotX, DWORD hotY, const RECT& area, Draw&& draw)
{
    HICON icon = resourceIcon(iconId);
    if (!icon) return nullptr;
    ICONINFO info{};
    // An icon without a colour bitmap cannot be drawn on. GetIconInfo may still have made a mask,
    // which is the caller's to delete.
    if (!GetIconInfo(icon, &info) || !info.hbmColor) {
        if (info.hbmMask) DeleteObject(info.hbmMask);
        return icon;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) {
        HGDIOBJ old = SelectObject(dc, info.hbmColor);
        draw(dc);
        // What was drawn is opaque in the mask.
        if (info.hbmMask && area.right > area.left) {
            // Black in the mask makes a pixel opaque. An empty area skips this and keeps the
            // icon's own mask.
            SelectObject(dc, info.hbmMask);
            FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        // Takes our bitmap out of the device context, since it should not stay selected while the
        // cursor is built from it.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    info.fIcon = FALSE;
    info.xHotspot = hotX;
    info.yHotspot = hotY;
    HICON made = CreateIconIndirect(&info);
    // CreateIconIndirect copies the bitmaps, so these are deleted whether or not it succeeded.
    DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (!made) return icon;
    madeCursors().insert(made);
    return made;
}

} // namespace

HCURSOR MakeColorDragCursor(CColor* colour)
{
    // Starts two rows above the swatch because the cross drawn for no colour reaches higher.
    const RECT area{16, 18, 28, 32};
    return cursorFrom(kIconColor, 3, 3, area, [colour](HDC dc) {
        if (colour) {
            HBRUSH brush = CreateSolidBrush(colour->GetRGB(1));
            const RECT swatch{16, 20, 28, 32};
            FillRect(dc, &swatch, brush);
            DeleteObject(brush);
            return;
        }
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 16, 20, nullptr);
        LineTo(dc, 27, 31);
        MoveToEx(dc, 16, 29, nullptr);
        LineTo(dc, 27, 18);
        SelectObject(dc, old);
        DeleteObject(pen);
    });
}

HCURSOR MakeFillDragCursor(CFillValue* fill, int recordKind)
{
    const bool transparency = recordKind == STYLEREC_TRANSPARENCY;
    // These icons are used as loaded and never enter madeCursors.
    if (!fill || fill->m_nType == FILL_NONE) return resourceIcon(transparency ? kIconNoTransparency : kIconNoFill);
    const RECT area{16, 1, 29, 14};
    return cursorFrom(transparency ? kIconTransparency : kIconFill, 0, 0, area, [&](HDC dc) {
        const UINT size = fill->GetStyleDataSize();
        if (!size) return;
        // Rounded up to whole DWORDs, so a size of 10 takes 3, or 12 bytes; this also aligns the
        // record for the struct access below.
        std::vector<DWORD> record((size + 3) / 4, 0);
        short image = 0;
        fill->GetFillStyleData(record.data(), recordKind, &image);
        auto* data =
            reinterpret_cast<tagMORFILLSTYLEDATA*>(reinterpret_cast<BYTE*>(record.data()) + sizeof(tagMORSTYLEHEADER));
        // A swatch this small shows no more than 15 steps.
        if (data->nType >= FILL_LINEAR && data->nType <= FILL_CONTOUR && data->gradient.nSteps > 15)
            data->gradient.nSteps = 15;
        DrawFillPreview(nullptr, dc, tagRECT{16, 1, 27, 12}, data, image, nullptr);
        DrawFrameRect(dc, 16, 1, 28, 13, PS_SOLID, 1, RGB(0, 0, 0));
    });
}

// Nothing is drawn and the area is empty; cursorFrom serves only to turn the icon into a cursor
// with its hotspot at 0,0.
HCURSOR MakePenDragCursor(int noPen)
{
    return cursorFrom(noPen ? kIconNoPen : kIconPen, 0, 0, RECT{}, [](HDC) {});
}

HCURSOR MakeShadowDragCursor(int noShadow)
{
    return cursorFrom(noShadow ? kIconNoShadow : kIconShadow, 0, 0, RECT{}, [](HDC) {});
}

void DestroyDragCursor(HCURSOR cursor)
{
    // The erase succeeds once for each cursor made here, so shared icons and repeated calls are
    // passed over.
    if (cursor && madeCursors().erase(cursor)) DestroyIcon(cursor);
}
