// The clipboard formats as the desktop's MIME types: the one table that both
// the window layer's clipboard (OpenClipboard ... GetClipboardData) and the
// OLE clipboard use, so that what one program puts on the desktop's
// clipboard reads back the same through either.
//
//   CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT  text/plain;charset=utf-8, text/plain (UTF-8, no NUL)
//   CF_DIB, CF_BITMAP                    image/png, image/bmp (a file: BITMAPFILEHEADER + packed DIB)
//   CF_METAFILEPICT                      image/x-wmf (a placeable metafile; its box in
//                                        hundredths of a millimetre, 2540 units per inch)
//   CF_ENHMETAFILE                       image/x-emf (the metafile's bits)
//   the suite's drawing block            application/x-kavren-drawing (the block's bytes)
//   other registered formats             application/x-kavren-cf-<name> (the block's bytes;
//                                        bytes of the name outside [A-Za-z0-9._+-] as %XX)
//
// Formats without a type (private, GDI-object and display formats, the
// others of the predefined ones) stay inside the process.
#pragma once

#include "win/types.h"
#include "win/user.h"

#include <string>
#include <vector>

struct KvClipboardMime {
    UINT format;
    const char* mime;
};

// Best first for each format; a format's data travels as each of its types.
inline constexpr KvClipboardMime kvClipboardMimeTable[] = {
    {CF_TEXT, "text/plain;charset=utf-8"},
    {CF_TEXT, "text/plain"},
    {CF_DIB, "image/png"},
    {CF_DIB, "image/bmp"},
    {CF_METAFILEPICT, "image/x-wmf"},
    {CF_ENHMETAFILE, "image/x-emf"},
};

inline constexpr char kvClipboardRegisteredPrefix[] = "application/x-kavren-cf-";

// Registered formats that other programs know by a type of their own.
struct KvClipboardNamedMime {
    const char* name; // the registered format name
    const char* mime;
};
inline constexpr KvClipboardNamedMime kvClipboardNamedMimeTable[] = {
    {"KMF4{65F2E155-0799-4ebd-866A-4B63312348C9}", "application/x-kavren-drawing"},
};

// The types a format travels as, best first (empty for one that stays in
// the process). CF_OEMTEXT and CF_UNICODETEXT travel as CF_TEXT, CF_BITMAP as CF_DIB.
KV_USER_API std::vector<std::string> kvClipboardMimeTypes(UINT format);
// The format a type carries (a registered name is registered); 0 for none.
KV_USER_API UINT kvClipboardFormatOfMime(const std::string& mime);
// The bytes of a clipboard handle of format as type mime (for CF_METAFILEPICT
// a global block holding a METAFILEPICT, for CF_ENHMETAFILE an
// HENHMETAFILE, for CF_BITMAP an HBITMAP, else a global block). False when
// the handle is damaged or the format does not travel as mime.
KV_USER_API bool kvClipboardEncode(UINT format, HANDLE data, const std::string& mime, std::string* bytes);
// A new handle of format from bytes of type mime, of the kinds above (the
// caller owns it); null when the bytes are damaged. Every size, offset and
// count in them is checked.
KV_USER_API HANDLE kvClipboardDecode(UINT format, const std::string& mime, const void* bytes, size_t size);
// Frees a handle of format the way the clipboard does on emptying.
KV_USER_API void kvClipboardFreeData(UINT format, HANDLE data);

// What Qt MIME data (the desktop's clipboard, a drop) holds as formats: its
// types' formats in its order, then those standing in for them; and a new
// handle of one of them (the caller owns it), null when it cannot be made.
// GUI thread.
class QMimeData;
KV_USER_API std::vector<UINT> kvClipboardFormatsOfMimeData(const QMimeData* mime);
KV_USER_API HANDLE kvClipboardFromMimeData(const QMimeData* mime, UINT format);
