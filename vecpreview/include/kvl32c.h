// kvl32c.dll: vector pictures for the suite's programs. Format lists and
// detection, picture information, loading into 16-bit image handles (0 is
// no image), drawing, metafiles, the clipboard and previews of native
// drawings. Windows metafiles are read here; every other vector format goes
// through the core library, which KVLInitLibraries loads.
//
// Results that are handles, format codes or counts are 16-bit values.
// Calls may come from any thread.
#pragma once

#include "win/types.h"

struct METAFILEPICT;

#ifdef KVL_BUILDING
#define KVL_API KV_EXTERN_C KV_EXPORT
#else
#define KVL_API KV_EXTERN_C
#endif

// Format codes: the bitmap library's lie below 1000, ours between 1001 and
// 1999, the multimedia library's from 2000.
#define KVL_FORMAT_WMF 1010
#define KVL_FORMAT_EMF 1020
#define KVL_FORMAT_KBR 1030
#define KVL_FORMAT_KMF 1040
#define KVL_FORMAT_KMF2 1041
#define KVL_FORMAT_KCL 1050

#pragma pack(push, 4)
struct KVLFormatRecord {
    char ext[8]; // with its dot, lower case
    int code;
    char name[52]; // display name, NUL-terminated
};
static_assert(sizeof(KVLFormatRecord) == 64);

struct KVLInfo {
    int code;
    char name[64]; // the metafile variant, else empty
    int width;     // placeable metafiles: their own units; others 299
    int height;
    int fileSize;
    int headerValue; // of a native drawing's header, else 0
};
static_assert(sizeof(KVLInfo) == 84);
static_assert(offsetof(KVLInfo, width) == 68 && offsetof(KVLInfo, headerValue) == 80);
#pragma pack(pop)

// ---- formats and detection --------------------------------------------------------------
KVL_API short WINAPI KVLCountImportFormats();
KVL_API short WINAPI KVLCountExportFormats();
// 1 and the record of list entry index, or 0 (index taken as 16-bit).
KVL_API short WINAPI KVLEnumerateImportFormats(int index, KVLFormatRecord* dst);
KVL_API short WINAPI KVLEnumerateExportFormats(int index, KVLFormatRecord* dst);
KVL_API short WINAPI KVLGetFormatName(int code, KVLFormatRecord* dst);
// By extension only; the last matching row wins; 0 for none.
KVL_API short WINAPI KVLGetFormatFileExt(const char* path);
// By extension, then by the content at offset, which wins. A native drawing
// (1040) is told by the native filter's header, the plain native header, or
// a storage of the platform whose "Header" stream is a drawing's; other
// programs' compound files and databases are none.
KVL_API short WINAPI KVLGetFormatFile(const char* path);
KVL_API short WINAPI KVLGetFormatFileOffset(const char* path, int offset);
KVL_API short WINAPI KVLGetInfoFile(const char* path, KVLInfo* info);
KVL_API short WINAPI KVLGetInfoFileOffset(const char* path, int offset, KVLInfo* info);

// ---- images --------------------------------------------------------------------------------
KVL_API short WINAPI KVLLoadImage(const char* path, int flag);
KVL_API short WINAPI KVLLoadImageOffset(const char* path, int offset, int flag);
// wmfSize above 0: the byte length of a metafile embedded at offset.
KVL_API short WINAPI KVLLoadImageOffset2(const char* path, int offset, int wmfSize, int flag);
// 0 for handle 0 and for a handle that names no image, else 1.
KVL_API short WINAPI KVLDeleteImage(int image);
KVL_API short WINAPI KVLWidth(int image);
KVL_API short WINAPI KVLHeight(int image);
KVL_API short WINAPI KVLStretchDraw(HDC dc, int x1, int y1, int x2, int y2, int image);
// The caller owns the metafile handed out. A core image is asked for its
// size only when all four fields of *mfp are -1.
KVL_API short WINAPI KVLGetMetafile(METAFILEPICT* mfp, int image);
// A load cannot be interrupted: 0.
KVL_API short WINAPI KVLBreakLoad();
// A placeable metafile (code 1010 only), written to a temporary file in the
// target's folder and renamed over the target when complete.
KVL_API short WINAPI KVLSaveImage(int image, const char* path, int code, int flag);
KVL_API short WINAPI KVLCreateImageFromClipboard(HWND owner);
// format 3 (CF_METAFILEPICT) only; other formats fail before the clipboard
// is touched.
KVL_API short WINAPI KVLCopyImageToClipboard(HWND owner, int image, int format, BOOL empty);

// ---- the core library and previews ---------------------------------------------------------
// Loads the core library on the first call; the use count.
KVL_API int WINAPI KVLInitLibraries();
// The last call shuts the core down (when this library loaded it) and frees it.
KVL_API int WINAPI KVLFreeLibraries();
// A bitmap-library image of at most width x height, or 0. A native drawing
// (by extension) gives the preview it stores (a storage's "preview.bmp"
// stream, or the picture a plain header points at) when that is large
// enough; otherwise the picture is drawn, centred on white.
KVL_API short WINAPI KVLLoadImagePreviewOffset(const char* path, int offset, int width, int height, int flag);
