// Between GDI objects and Qt: bitmaps as images and back, drawing with a
// QPainter onto a DC (over what the DC holds, through its clipping), and the
// QFont of a logical font.
#pragma once

#include "win/gdi.h"
#include "win/types.h"

#include <QFont>
#include <QImage>

#include <functional>
#include <vector>

class QPainter;

namespace kvuser {

// ARGB32 premultiplied; a 32-bit DIB whose alpha bytes are all 0 is opaque.
// Null for a stale handle.
QImage imageOfBitmap(HBITMAP bitmap);
// A 32-bit top-down DIB section with the image's pixels (alpha kept, not premultiplied).
HBITMAP bitmapOfImage(const QImage& image);
// A packed DIB (header, colours, bits) checked against its size, as an
// image (null when damaged), and an image as a 32-bit bottom-up packed DIB
// (alpha kept, not premultiplied).
QImage imageOfPackedDib(const BYTE* data, size_t size);
// Where the pixels of a sound packed DIB start (false when damaged).
bool packedDibBitsOffset(const BYTE* data, size_t size, size_t* bitsOffset);
std::vector<BYTE> packedDibOfImage(const QImage& image);
// Runs paint on a copy of the DC's pixels in rc (logical coordinates, MM_TEXT
// scale) and writes the result back through the DC's clipping. The painter's
// origin is rc's top-left.
bool paintOnDc(HDC dc, const RECT& rc, const std::function<void(QPainter&)>& paint);
// What paintOnDc drawing image at x, y would give, for an image whose pixels
// are each wholly opaque or wholly clear (premultiplied); false, and nothing
// drawn, for any other image.
bool drawMaskedImageOnDc(HDC dc, int x, int y, const QImage& image);
// The face and character size that the graphics layer matches to the font
// (DEFAULT_GUI_FONT for null or a stale handle).
QFont qfontOf(HFONT font);
HFONT defaultGuiFont();
// A colour of GetSysColor as a QColor.
QColor sysColor(int index);
QColor qcolorOf(COLORREF c);

} // namespace kvuser
