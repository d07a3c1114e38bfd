// Reading a bitmap file (see picture_read.h).
#include "picture_read.h"

#include "app_services.h"
#include "picture_size.h"
#include "thumbcache/orientation.h"

#include "res/resource.h"

#include <utility>

namespace kpv {

// Reads the header first, refuses a size that cannot be held, then decodes the pixels and turns
// them upright. FALSE comes back just for a file the library does not know, with result left
// unset; a file that is refused or fails to decode returns TRUE with the reason in result.
BOOL ReadBitmapFile(LPCSTR path, HWND progressWindow, PictureRead* read, ReadResult* result)
{
    *read = PictureRead{};
    FileInfoRecord info{};
    if (!KBLGetInfoFile(path, &info)) return FALSE;
    // Refused before any memory is asked for.
    if (TooLargeToHold(LoadedBytes(info.width, info.height, info.bitsPerPixel), PhysicalMemory())) {
        read->info = info;
        *result = ReadResult::tooLarge;
        return TRUE;
    }
    short image = 0;
    if (progressWindow) {
        ProgressStart(progressWindow, IDS_PROGRESS_LOAD, info.height > 0 ? info.height : 1);
        image = KBLLoadImage(progressWindow, path, ProgressStep);
        ProgressEnd();
    } else {
        image = KBLLoadImage(nullptr, path, nullptr);
    }
    if (!image) {
        *result = ReadResult::unreadable;
        return TRUE;
    }
    const BOOL damaged = KBLIsImageDamaged(image);
    // Shown upright as the camera was held; the file keeps its pixels.
    const kphoto::FileOrientation way = kphoto::ReadOrientation(path);
    // Zero from MakeUpright keeps the image as decoded. A turn that swaps the sides must swap the
    // recorded size too: 4000 by 3000 becomes 3000 by 4000.
    if (const short upright = kphoto::MakeUpright(image, kphoto::StepsFor(way))) {
        image = upright;
        if (kphoto::SwapsSides(way.value)) std::swap(info.width, info.height);
    }
    *read = PictureRead{image, 1, info, damaged};
    *result = ReadResult::read;
    return TRUE;
}

} // namespace kpv
