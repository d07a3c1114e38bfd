// Device-independent bitmaps inside metafile records, checked against the
// record and decoded into RGBA pixels through the graphics layer.
#pragma once

#include "canvas.h"

#include "win/metafile_reader.h"

namespace iepack {

enum class DibStatus { Ok, Damaged, Unsupported };

// The packed DIB (header, masks, colour table, bits) that starts at off and
// runs to the record's end. Damaged: its sizes do not fit in the record.
// Unsupported: a compression or depth the layer does not draw, or more
// pixels than an export keeps (the record is skipped then).
DibStatus decodePackedDib(const kvmeta::Record& r, size_t off, unsigned usage, Image& out);

// The pixels of src inside the rectangle (x, y, w, h), top row first;
// clamped to the image.
Image cropImage(const Image& src, int x, int y, int w, int h);

} // namespace iepack
