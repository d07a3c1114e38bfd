// What several controls of the library share: resource texts, image strips
// of the resource library in use and the component names of colour texts.
#pragma once

#include "mfc/app.h"
#include "mfc/controls.h"

namespace kdrawctl {

inline constexpr UINT kStrRed = 2198, kStrGreen = 2197, kStrBlue = 2196;

inline CString ResourceText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

// A strip bitmap of the resource library in use as an image list of cells
// width pixels wide; FALSE when the bitmap is missing.
inline BOOL LoadImageStrip(CImageList& list, UINT id, int width, COLORREF mask)
{
    HBITMAP strip = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    if (!strip) return FALSE;
    BITMAP bm{};
    const BOOL ok = ::GetObjectA(strip, sizeof bm, &bm) &&
                    list.Create(width, bm.bmHeight, ILC_COLOR24 | ILC_MASK, 0, 0) && list.Add(strip, mask) >= 0;
    ::DeleteObject(strip);
    return ok;
}

} // namespace kdrawctl
