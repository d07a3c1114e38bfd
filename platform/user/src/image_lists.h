// The images of image lists as Qt images (imagelist.cpp).
#pragma once

#include "win/commctrl.h"

#include <QImage>

namespace kvuser {

// An image of an image list (null for a stale handle or index), its size,
// and a new list that holds one image.
QImage imageListImage(HIMAGELIST list, int index);
QSize imageListSize(HIMAGELIST list);
HIMAGELIST imageListOf(const QImage& image);

} // namespace kvuser
