// Images on the clipboard, as packed DIBs. The clipboard stands CF_DIB and
// CF_BITMAP in for each other, so one block serves readers of both; what
// comes back from the clipboard is outside input and goes through the
// packed-DIB reader's checks.
#include "win/errors.h"
#include "win/memory.h"
#include "win/user.h"

#include "kbl32c.h"

BOOL WINAPI KBLCopyImageToClipboard(HWND window, short image, UINT format, BOOL empty)
{
    if (format != CF_DIB && format != CF_BITMAP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Made before the clipboard is opened: a stale handle leaves it alone.
    HGLOBAL block = KBLGetGlobalBlock(image);
    if (!block) return FALSE;
    if (!OpenClipboard(window)) {
        GlobalFree(block);
        return FALSE;
    }
    const bool emptied = !empty || EmptyClipboard();
    const bool set = emptied && SetClipboardData(CF_DIB, block) != nullptr;
    CloseClipboard();
    if (!set) GlobalFree(block); // not taken by the clipboard
    return set ? TRUE : FALSE;
}

short WINAPI KBLCreateImageFromClipboard(HWND window)
{
    if (!OpenClipboard(window)) return 0;
    // The block stays the clipboard's; the image is a copy of it.
    HANDLE block = GetClipboardData(CF_DIB);
    const short image = block ? KBLCreateImageFromGlobal(static_cast<HGLOBAL>(block)) : 0;
    CloseClipboard();
    if (!block) SetLastError(ERROR_INVALID_DATA);
    return image;
}
