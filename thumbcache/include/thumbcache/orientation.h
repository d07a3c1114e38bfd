// The way up of a photograph: the orientation its file records (an EXIF
// Orientation of 1 to 8) and the turns that bring the decoded picture upright,
// so that a picture taken with the camera turned is shown as it was seen.
#pragma once

#include <cstddef>
#include <string>

namespace kphoto {

// The file's orientation, read from a JPEG's Exif segment, a PNG's eXIf
// chunk or a TIFF's first directory; 1 (as stored) when it records none.
struct FileOrientation {
    int value = 1;
    bool tiff = false;
};
FileOrientation ReadOrientation(const std::string& path);
// The same over the file's first bytes.
FileOrientation OrientationOfBytes(const unsigned char* data, std::size_t size);

// The steps that make a decoded picture upright: a flip (KBL_FLIP_ modes, 0
// for none) then a clockwise turn of 0, 90, 180 or 270 degrees. The TIFF
// decoder already mirrors the pictures of orientations 2 to 8 as if they
// were 1 to 4 (it does not swap rows and columns): decoderFlipped says so.
struct UprightSteps {
    int flip = 0;
    int angle = 0;
};
UprightSteps StepsFor(int orientation, bool decoderFlipped);
inline UprightSteps StepsFor(const FileOrientation& o)
{
    return StepsFor(o.value, o.tiff);
}

// Whether the orientation swaps width and height.
inline bool SwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The picture turned upright: image itself when nothing is to be done,
// otherwise a new image and image is deleted; 0 when memory fails (image
// kept).
short MakeUpright(short image, const UprightSteps& steps);

} // namespace kphoto
