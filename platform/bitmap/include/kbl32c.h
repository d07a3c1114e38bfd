// kbl32c.dll: the suite's bitmap library. Images live in a process-wide
// table and are named by 16-bit handles: 0 is no image (and the failure of
// every call that makes one), and a handle whose image was deleted is an
// error (the call fails with ERROR_INVALID_HANDLE), never a crash. Handles
// are positive, so widening them with their sign keeps them. A call that
// makes an image leaves its source alone; the receiver owns the result and
// frees it with KBLDeleteImage (0 is harmless).
//
// Pixels are stored bottom-up (the first row in memory is the bottom row of
// the picture), each row padded to a multiple of 4 bytes; 24-bit pixels are
// blue, green, red. Palette images (1, 4 and 8 bits per pixel) carry a
// palette of 2, 16 or 256 entries, a grey ramp when created. The pixels are
// one block: KBLGetBits points into the DIB section that KBLGetBitmap hands
// out, so drawing into that bitmap through a memory DC changes the image.
// The palette lives in the colour table after the header that
// KBLGetBitmapInfoHeader gives; KBLFillDIBColorTable hands a table written
// there to the bitmap.
//
// Coordinates of rectangles and points are top-down image pixels (row 0 is
// the top row) unless a call says otherwise; every rectangle is clipped to
// the images it names. Sizes are computed in 64 bits and an image above
// KBL_MAX_SIDE pixels a side or KBL_MAX_BYTES bytes of pixels is refused
// before anything is allocated.
//
// Calls may come from any thread. An image is not locked while a call works
// on it: two threads changing one image at once is the callers' affair, but
// deleting an image that another thread still reads is safe (the reader
// finishes on its own reference).
#pragma once

#include <cstddef>

#include "win/gdi.h"
#include "win/types.h"

#define KBL_API KV_EXTERN_C KV_EXPORT

#define KBL_MAX_SIDE 65535
#define KBL_MAX_BYTES (1ull << 31)

// ---- formats ---------------------------------------------------------------
// One registry of format codes for every caller. Bitmap formats are 1-999,
// vector formats (the vector preview library) 1001-1999, multimedia 2000
// and up. 50, 70 and 110 are kept for their old formats but have no codec:
// they are in no list, no extension maps to them and a save to them fails.
#define KBL_FORMAT_UNKNOWN 0
#define KBL_FORMAT_PCX 10
#define KBL_FORMAT_GIF 20
#define KBL_FORMAT_TIFF 30
#define KBL_FORMAT_BMP 40
#define KBL_FORMAT_WPG 50
#define KBL_FORMAT_ICO 60
#define KBL_FORMAT_MAC 70
#define KBL_FORMAT_TGA 80
#define KBL_FORMAT_JPEG 90
#define KBL_FORMAT_JPEG_PROGRESSIVE 91
#define KBL_FORMAT_PNG 100
#define KBL_FORMAT_BMI 110

// KBLSaveImage option bits. 0x01-0x10 are alternatives, 0x40 and 0x80
// switches; a format takes those its capability byte for the image's depth
// holds (below), an alternative it lacks falls back to the first one it has.
#define KBL_SAVE_STORED 0x01     // no compression
#define KBL_SAVE_RLE 0x02        // run lengths: PCX, BMP RLE4/RLE8, PackBits in TIFF
#define KBL_SAVE_LZW 0x04        // LZW in GIF and TIFF, deflate in PNG
#define KBL_SAVE_CCITT4 0x08     // CCITT group 4, 1-bit TIFF
#define KBL_SAVE_JPEG 0x10       // JPEG at the quality argument (JPEG files, 24-bit TIFF)
#define KBL_SAVE_PREDICTOR 0x40  // horizontal differencing before TIFF LZW
#define KBL_SAVE_INTERLACED 0x80 // interlaced GIF and PNG, progressive JPEG

// Depth-capability word of a format: one byte per depth, lowest byte 1 bit,
// then 4 bits, 8 bits and 24 bits (and every other depth). A byte of 0 means
// the format cannot store that depth; its bits are the option bits above
// that the format offers at that depth.
#define KBL_CAPS(b1, b4, b8, b24)                                                                                      \
    (static_cast<DWORD>(b1) | (static_cast<DWORD>(b4) << 8) | (static_cast<DWORD>(b8) << 16) |                         \
     (static_cast<DWORD>(b24) << 24))

struct KBLFORMATDESC {
    int code;
    const char* extensions; // with their dots, separated by ';'; the first is the usual one
    const char* name;       // display name; its first character is a blank that titles drop
    DWORD capability;       // depth-capability word
    DWORD options;          // every option bit the format offers
    int defaultOptions;     // the options a caller starts from
    bool readable;
    bool writable;
};

// The bitmap formats, in the order of the import and export lists.
inline constexpr KBLFORMATDESC kKblFormats[] = {
    {KBL_FORMAT_PCX, ".pcx", " PCX - Paintbrush image", KBL_CAPS(0x02, 0x02, 0x02, 0x02), 0x02, 0x02, true, true},
    {KBL_FORMAT_GIF, ".gif", " GIF - Graphics Interchange Format", KBL_CAPS(0x84, 0x84, 0x84, 0x00), 0x84, 0x84, true,
     true},
    {KBL_FORMAT_TIFF, ".tif;.tiff", " TIFF - Tagged Image File Format", KBL_CAPS(0x0F, 0x07, 0x07, 0x57), 0x5F, 0x04,
     true, true},
    {KBL_FORMAT_BMP, ".bmp;.dib;.rle", " BMP - Windows bitmap", KBL_CAPS(0x01, 0x01, 0x01, 0x01), 0x01, 0x01, true,
     true},
    // Icons are read and written (one image of at most 256 x 256), but no
    // depth is offered in the export dialogs.
    {KBL_FORMAT_ICO, ".ico", " ICO - Windows icon", KBL_CAPS(0x00, 0x00, 0x00, 0x00), 0x00, 0x00, true, true},
    {KBL_FORMAT_TGA, ".tga", " TGA - Targa image", KBL_CAPS(0x01, 0x00, 0x01, 0x01), 0x01, 0x01, true, true},
    {KBL_FORMAT_JPEG, ".jpg;.jpeg;.jpe;.jfif", " JPEG - JFIF compliant", KBL_CAPS(0x00, 0x00, 0x00, 0x10), 0x10, 0x10,
     true, true},
    {KBL_FORMAT_JPEG_PROGRESSIVE, ".jpg", " JPEG - progressive", KBL_CAPS(0x00, 0x00, 0x00, 0x10), 0x10, 0x10, false,
     true},
    {KBL_FORMAT_PNG, ".png", " PNG - Portable Network Graphics", KBL_CAPS(0x84, 0x84, 0x84, 0x84), 0x84, 0x84, true,
     true},
};

// The capability byte of a format for a depth (0 when it cannot store it).
constexpr int KblFormatDepthByte(DWORD capability, int bitsPerPixel)
{
    const int shift = bitsPerPixel == 1 ? 0 : bitsPerPixel == 4 ? 8 : bitsPerPixel == 8 ? 16 : 24;
    return static_cast<int>((capability >> shift) & 0xFF);
}

// Format record of the enumerations and KBLGetFormatName (64 bytes).
struct KBLFORMAT {
    char ext[8]; // the usual extension with its dot
    int code;
    char name[52];
};
static_assert(sizeof(KBLFORMAT) == 64);

// File information record of KBLGetInfoFile (104 bytes).
struct FileInfoRecord {
    int code;      // format code (91 for a progressive JPEG)
    char text[64]; // colour model: "bilevel", "grey", "palette", "rgb", "rgba" or "cmyk"
    int width;
    int height;
    int xDpi; // resolution, 0 when the file has none
    int yDpi;
    int bitsPerPixel; // the file's own depth (e.g. 32 for CMYK, 48 for 16-bit RGB)
    int fileSize;     // bytes of the file
    int dataBytes;    // bytes of the pixels once loaded (KBLSizeImage of the load)
    int imageCount;   // pictures in the file: GIF frames, TIFF pages, icon entries
    int options;      // the KBLSaveImage option bits that describe the file's coding
};
static_assert(sizeof(FileInfoRecord) == 104);
static_assert(offsetof(FileInfoRecord, text) == 4 && offsetof(FileInfoRecord, width) == 68 &&
              offsetof(FileInfoRecord, height) == 72);
static_assert(offsetof(FileInfoRecord, bitsPerPixel) == 84 && offsetof(FileInfoRecord, fileSize) == 88);
static_assert(offsetof(FileInfoRecord, dataBytes) == 92 && offsetof(FileInfoRecord, imageCount) == 96);

// The format code of a file by its content (at the start of the file); 0
// when no codec reads it.
KBL_API short WINAPI KBLGetFormatFile(const char* path);
// The format code for a file path's extension (or a bare extension, with or
// without its dot), compared case-insensitively; 0 when unknown.
KBL_API short WINAPI KBLGetFormatFileExt(const char* path);
// Fills the record of a listed format; FALSE for any other code.
KBL_API BOOL WINAPI KBLGetFormatName(short code, KBLFORMAT* record);
KBL_API short WINAPI KBLCountImportFormats();
KBL_API BOOL WINAPI KBLEnumerateImportFormats(int index, KBLFORMAT* record);
KBL_API short WINAPI KBLCountExportFormats();
KBL_API BOOL WINAPI KBLEnumerateExportFormats(int index, KBLFORMAT* record);
// The depth-capability word and option mask of a code (0 for unknown ones).
KBL_API DWORD WINAPI KBLGetFormatCapability(short code);
KBL_API DWORD WINAPI KBLGetFormatOptions(short code);

// ---- image life --------------------------------------------------------------
// Bits per pixel 1, 4, 8 or 24; the pixels start at zero. 0 when the size or
// depth is refused or memory is short.
KBL_API short WINAPI KBLCreateImage(int width, int height, int bitsPerPixel);
// An independent copy: pixels, palette, resolution and transparency. The
// flag (0 or 1) is accepted for the callers' two forms; both copy everything,
// and a copy of a mask belongs to no image.
KBL_API short WINAPI KBLCreateImageFrom(short image, int flag);
// Frees the image and its mask; nonzero when it was deleted, 0 for 0 or a
// stale handle. An image made by KBLCreateImageAttach leaves its bitmap.
KBL_API BOOL WINAPI KBLDeleteImage(short image);
// A handle over a caller's bottom-up DIB section of 1, 4, 8 or 24 bits: the
// pixels stay the bitmap's, which must outlive the handle. 0 for other
// bitmaps.
KBL_API short WINAPI KBLCreateImageAttach(HBITMAP bitmap);
// Drops the handle and gives its GDI bitmap to the caller (who deletes it
// with DeleteObject; for an attached image it is the caller's own bitmap).
KBL_API HBITMAP WINAPI KBLDeleteImageDetach(short image);
// An image of a bitmap's picture: DIB sections of 1, 4 and 8 bits keep their
// depth and colour table, everything else becomes 24 bits.
KBL_API short WINAPI KBLCreateImageFromBitmap(HBITMAP bitmap);
// An image of a packed DIB in a global memory block (header, colour table,
// bits), which stays the caller's. Every header version, RLE4/8, bit fields
// and top-down rows are read; a block whose sizes, counts or runs do not fit
// inside it gives 0.
KBL_API short WINAPI KBLCreateImageFromGlobal(HGLOBAL block);
// The image as a new moveable global block holding a packed DIB (40-byte
// header, colour table, bits): the clipboard's CF_DIB. The caller owns it.
KBL_API HGLOBAL WINAPI KBLGetGlobalBlock(short image);
// Puts the image on the clipboard (opened for window, which may be null) as
// a packed DIB, first emptying it when empty is non-zero. format is CF_DIB
// or CF_BITMAP: either way the block goes as CF_DIB, for which the
// clipboard renders CF_BITMAP when asked. FALSE for another format, a stale
// handle or a clipboard that another thread holds open.
KBL_API BOOL WINAPI KBLCopyImageToClipboard(HWND window, short image, UINT format, BOOL empty);
// An image of the clipboard's CF_DIB (a bitmap there stands in for it), read
// as KBLCreateImageFromGlobal reads a block; 0 without one, for a damaged
// block or when the clipboard cannot be opened.
KBL_API short WINAPI KBLCreateImageFromClipboard(HWND window);
// An 8-bit copy of an image: its own colours when it has at most 256, else
// an adaptive (median cut) palette with Floyd-Steinberg dithering.
KBL_API short WINAPI KBLCreateImage8from24(short image);

// ---- queries -------------------------------------------------------------------
// 0 (null) for a stale handle.
KBL_API int WINAPI KBLWidth(short image);
KBL_API int WINAPI KBLHeight(short image);
KBL_API int WINAPI KBLbpp(short image);
// Bytes of the pixel bits (rows of KBLGetScanBytes bytes).
KBL_API DWORD WINAPI KBLSizeImage(short image);
KBL_API BYTE* WINAPI KBLGetBits(short image);
KBL_API int WINAPI KBLGetScanBytes(short image);
// Row bytes of a width at a depth: width x bits rounded up to 32 bits.
KBL_API int WINAPI KBLCalcScanBytes(int width, int bitsPerPixel);
// The image's DIB section, owned by the image: after KBLDeleteImage the
// handle may serve a later image of the same size, so it is not kept.
KBL_API HBITMAP WINAPI KBLGetBitmap(short image);
// The image's BITMAPINFOHEADER followed by its colour table (2^bpp entries
// for palette images), for StretchDIBits; it lives as long as the image.
KBL_API BITMAPINFO* WINAPI KBLGetBitmapInfoHeader(short image);
// Hands the colour table after the header to the image's bitmap, after
// which GDI drawing and every call here use it.
KBL_API BOOL WINAPI KBLFillDIBColorTable(short image);

// ---- palettes --------------------------------------------------------------------
// Colours are red | green << 8 | blue << 16. Setting fails (0) for an index
// outside the palette; it changes the header's table and the bitmap's.
KBL_API BOOL WINAPI KBLSetColorToPalette(short image, int index, COLORREF colour);
KBL_API COLORREF WINAPI KBLGetColorFromPalette(short image, int index);
// The fixed palettes as 4-byte entries red, green, blue, 0: the 16 colours of
// the Windows palette and the 256-entry halftone palette (those 16, a 6 x 6 x 6
// colour cube and a grey ramp).
KBL_API const BYTE* WINAPI KBLGetWindows16Palette();
KBL_API const BYTE* WINAPI KBLGetHardPalette();
// Displays here are true colour and the GDI layer has no logical palettes:
// there is no palette to realise, so this is null, KBLSet256PaletteToDC
// changes nothing (0) and KBLUseVFW is 0.
KBL_API HPALETTE WINAPI KBLGetHPalette();
KBL_API int WINAPI KBLSet256PaletteToDC(HDC dc, int flags);
KBL_API BOOL WINAPI KBLUseVFW();

// ---- transparency ------------------------------------------------------------------
// An image's transparency is a mask image (any depth, usually 1 bit, of the
// image's size; a set pixel, value not 0, is transparent), optionally with a
// transparent palette index of the image itself. Loads give PNG, GIF and ICO
// transparency as a mask; saves to GIF and PNG write it back.
KBL_API BOOL WINAPI KBLIsImageTransparent(short image);
// A new copy of the mask (the caller owns it); 0 without transparency.
KBL_API short WINAPI KBLGetImageTransparentImage(short image);
// The mask itself, still owned by the image (valid while the image keeps it).
KBL_API short WINAPI KBLGetImageTransparentImageEx(short image);
// Makes the mask the image's transparency; the image owns it from then on (a
// mask that already belongs to another image is copied). 0 removes and frees
// the mask.
KBL_API BOOL WINAPI KBLSetImageTransparentEx(short image, short mask);
// Marks palette index `index` of a palette image transparent and makes the
// mask from the pixels holding it; -1 removes the transparency.
KBL_API BOOL WINAPI KBLSetImageTransparent(short image, int index);
// Fill through a mask (0: the whole image): palette images take the low
// bits of value as the index, 24-bit images value as the colour. The two
// names are one operation.
KBL_API BOOL WINAPI KBLImageFillByColor(short image, short mask, COLORREF value);
KBL_API BOOL WINAPI IPLImageFillByColor(short image, short mask, COLORREF value);
// Every pixel set to the colour (palette images: the nearest entry).
KBL_API BOOL WINAPI KBLFillImageByRGBColor(short image, COLORREF colour);
// Every pixel value inverted (palette indices, colours of 24-bit pixels).
KBL_API BOOL WINAPI KBLInvert(short image);
// The mean colour of a rectangle (inclusive edges, either order); a 1-bit
// mask reads set pixels as white, clear ones as black.
KBL_API COLORREF WINAPI KBLSuckColor(short image, int left, int top, int right, int bottom);
// Sets (mode 1) or clears (mode 0) the mask pixel of every image pixel whose
// channels each lie within the tolerance's bytes of the colour's.
KBL_API BOOL WINAPI KBLMaskFillByColor(short image, short mask, COLORREF colour, DWORD tolerance, int mode);
// The bounding rectangle of the set pixels (right and bottom exclusive), all
// zero when none is set.
KBL_API BOOL WINAPI KBLGetOptimalRect(RECT* rect, short mask, int flags);
// Nonzero when the two have the same size, depth, colours of every pixel
// and the same transparency.
KBL_API BOOL WINAPI KBLCompareImages(short first, short second);

// ---- loading -------------------------------------------------------------------------
// Progress: called per row band of the work with (0, rows done, total rows),
// once per row of the picture in all. A callback of no arguments may be
// passed cast to this type: the calling convention makes the values harmless.
typedef void(WINAPI* KBLPROGRESS)(int ignored, int done, int total);

// The first picture of a file (the first GIF frame, the first TIFF page, the
// largest icon). The window is accepted and unused. 0 when the file cannot
// be read, is damaged, is refused by the size caps, or the load was broken.
// A JPEG, PNG or GIF whose data ends early or breaks after its first rows
// gives the picture as far as the data goes, the rest cleared, and is marked
// damaged (KBLIsImageDamaged).
// Depths: 1-bit files give 1 bit, 2- and 4-bit files 4 bits, 8-bit palette and
// grey files 8 bits with their palette (a grey ramp), all others 24 bits.
KBL_API short WINAPI KBLLoadImage(HWND window, const char* path, KBLPROGRESS progress);
// The picture stored at a byte offset of a file (negative means 0).
KBL_API short WINAPI KBLLoadImageOffset(HWND window, const char* path, LONG offset, KBLPROGRESS progress);
// A picture no larger than width x height, its aspect kept within a pixel;
// smaller pictures keep their size. JPEG is decoded at 1/2 to 1/8 scale first.
KBL_API short WINAPI KBLLoadImagePreviewOffset(HWND window, const char* path, LONG offset, int width, int height,
                                               KBLPROGRESS progress);
// TRUE for an image a load made of a file whose data ends or breaks before
// its last pixel; FALSE for every other image, copies and results included.
KBL_API BOOL WINAPI KBLIsImageDamaged(short image);
// Stops every load running at this moment in any thread, except those of a
// thread inside KBLLockBreakLoad(1); a stopped load frees what it made and
// gives 0. Loads started later are not affected.
KBL_API void WINAPI KBLBreakLoad();
// 1 shields the calling thread's loads from KBLBreakLoad, 0 lifts that
// (calls nest).
KBL_API void WINAPI KBLLockBreakLoad(BOOL lock);
// The picture held by a stream (IStream, win/storage.h), read from its
// current position to its end; the stream is left where the reading ended.
// 0 as for a file, and for a stream longer than a file may be.
struct IStream;
KBL_API short WINAPI KBLLoadImageOleStream(HWND window, IStream* stream, KBLPROGRESS progress);
// Nonzero (KBLGetInfoFileEx: the format code) when a codec reads the file;
// the record is filled from the headers without decoding the pixels.
KBL_API short WINAPI KBLGetInfoFile(const char* path, FileInfoRecord* info);
KBL_API short WINAPI KBLGetInfoFileEx(const char* path, FileInfoRecord* info);

// ---- saving --------------------------------------------------------------------------
// Writes the image to path in the format of code with the option bits above
// and JPEG quality 5-100. Fails (0) for a code without a writer or a depth
// the format cannot store. The file is written to a temporary file in the
// target folder and renamed over the target only when complete.
// BMP also writes RLE8/RLE4 for option 0x02, which its capability word does
// not offer. Progress runs per row.
KBL_API BOOL WINAPI KBLSaveImage(short image, const char* path, short code, int options, int quality,
                                 KBLPROGRESS progress);
// The notice on GIF's compression, at most limit characters and a zero;
// returns the characters written.
KBL_API int WINAPI KBLSupportGifLicenseText(char* buffer, int limit);

// ---- changing ----------------------------------------------------------------------
// Resampling modes of KBLNewSizeImageEx and IPLDecimate.
#define KBL_RESAMPLE_NEAREST 0
#define KBL_RESAMPLE_BILINEAR 1
#define KBL_RESAMPLE_SMOOTH 2 // the same as bilinear
#define KBL_RESAMPLE_AREA 3   // area averaging when shrinking, Lanczos-3 when enlarging

// A new image of a rectangle (inclusive edges, clipped to the image).
KBL_API short WINAPI KBLCropImage(short image, int left, int top, int right, int bottom);
// A resampled copy; KBLNewSizeImage uses mode 3. Palette images are resampled
// nearest in mode 0 and as 24-bit pictures otherwise.
KBL_API short WINAPI KBLNewSizeImage(short image, int width, int height, KBLPROGRESS progress);
KBL_API short WINAPI KBLNewSizeImageEx(short image, int width, int height, int mode, KBLPROGRESS progress);
// Fits the proportions width : height into the box *boxWidth x *boxHeight
// (enlarging or shrinking) and writes the fitted size back; FALSE for sizes
// that are not positive.
KBL_API BOOL WINAPI KBLNewSizeCalculateProp(int width, int height, int* boxWidth, int* boxHeight);
// A rotated copy. Angles in degrees, positive clockwise. Multiples of 90 turn
// the pixels exactly at every depth; any other angle rotates onto white (the
// palette entry nearest white for palette images), bilinear when smooth is
// nonzero and the image has 24 bits, nearest otherwise.
KBL_API short WINAPI KBLRotateImage(short image, int angle, int smooth, KBLPROGRESS progress);
// Flip modes: 1 mirrors left and right, 2 top and bottom, 3 both; in place.
#define KBL_FLIP_HORIZONTAL 1
#define KBL_FLIP_VERTICAL 2
KBL_API BOOL WINAPI KBLFlipImage(short image, int mode);

// Dithering of the conversions.
#define KBL_DITHER_NONE 0
#define KBL_DITHER_ORDERED 1
#define KBL_DITHER_FLOYD_STEINBERG 2
// Palette choice bits of KBLColorConvert.
#define KBL_PALETTE_ADAPTIVE 0x01 // median cut of the picture; else the fixed palette of the depth
#define KBL_PALETTE_EXACT 0x80    // a picture of few enough colours keeps them exactly

// A converted copy at 1, 4, 8 or 24 bits. Grey (nonzero) gives a grey ramp
// palette (24 bits: grey pixels), grey = (299 R + 587 G + 114 B) / 1000
// rounded. The fixed palettes are black and white, the 16 Windows colours
// and the halftone palette. A palette image that goes to another palette
// depth whose pixels all fit keeps its indices and colours. reserved is 0.
KBL_API short WINAPI KBLColorConvert(short image, int bitsPerPixel, int dither, int palette, BOOL grey, int reserved,
                                     KBLPROGRESS progress);
// Converts source into the palette image target (of the source's size): with
// colours 0 the target's first paletteSize entries are the palette; with
// colours > 0 a median-cut palette of that many colours (at most paletteSize)
// replaces them. With a mask, its set pixels get index paletteSize - 1, which
// the quantiser leaves out, and the target becomes transparent there.
// Progress gets the rows done and the total.
KBL_API BOOL WINAPI KBLFineColorConvert(short target, short source, short mask, int paletteSize, int dither,
                                        int colours, KBLPROGRESS progress);

// Effect codes. The colour effects (0-13, 24) keep a palette image's depth
// and change its palette; the others give 24 bits.
#define KBL_EFFECT_GRAYSCALE 0
#define KBL_EFFECT_BLACK_WHITE 1
#define KBL_EFFECT_INVERT 2
#define KBL_EFFECT_BRIGHTNESS_CONTRAST 10
#define KBL_EFFECT_ADJUST_RGB 12
#define KBL_EFFECT_ADJUST_HSV 13
#define KBL_EFFECT_FOCUS 20
#define KBL_EFFECT_SOFTEN 21
#define KBL_EFFECT_EMBOSS 22
#define KBL_EFFECT_CONTOURS 23
#define KBL_EFFECT_POSTERIZE 24

// Channel bits of invertChannels.
#define KBL_CHANNEL_RED 0x1
#define KBL_CHANNEL_GREEN 0x2
#define KBL_CHANNEL_BLUE 0x4

// The settings of the effects: what their dialogs edit. Each effect reads its
// own fields only; the range and the default follow each field. Grey is
// (299 R + 587 G + 114 B) / 1000, as in the conversions.
typedef struct tagKBLEFFECTSETTINGS {
    DWORD size;         // sizeof(KBLEFFECTSETTINGS)
    int greyAmount;     // 0: percent of the way from the colour to its grey, 0-100 (100)
    int threshold;      // 1: the grey at and above which a pixel turns white, 1-255 (128)
    int invertChannels; // 2: the KBL_CHANNEL_ bits inverted, 1-7 (all three)
    int brightness;     // 10: percent of full scale added, -100..100 (0)
    int contrast;       // 10: -100..100 (0): the channels scale about mid grey by
                        //     tan(45 degrees * (1 + contrast / 100)), brightness moving the pivot
    int red;            // 12: percent of full scale added to each channel, -100..100 (0)
    int green;
    int blue;
    int hue;            // 13: degrees added to the hue, -180..180 (0)
    int saturation;     // 13: percent change of the saturation, -100..100 (0)
    int value;          // 13: percent change of the value, -100..100 (0); the channels are
                        //     clipped at the end, so a value raised past white loses hue
    int focusStrength;  // 20: 1-20 (2): the picture plus its difference from a Gaussian blur
                        //     of sigma strength / 2 pixels
    int softenStrength; // 21: 1-20 (2): a Gaussian blur of sigma strength / 2 pixels
    int embossDepth;    // 22: 1-10 (3): grey relief lit from the top left, 128 where flat
    int contourRadius;  // 23: 1-5 (1): each channel's excess over the mean of the
                        //     (2 r + 1)-square around it, times its pixel count; 0 where flat
    int levels;         // 24: levels a channel, 2-64 (4)
} KBLEFFECTSETTINGS;

// Fills the settings with the defaults (size included).
KBL_API void WINAPI KBLDefaultEffectSettings(KBLEFFECTSETTINGS* settings);
// The effect of code on a copy of the image. With a window (the owner) the
// effect's dialog asks for its settings first, starting from the defaults:
// Cancel gives 0 (ERROR_CANCELLED) and makes nothing. Without one the
// defaults apply and nothing is shown. reserved is 0. Progress runs per row.
KBL_API short WINAPI KBLBitmapEffect(HWND window, short image, int code, int reserved, KBLPROGRESS progress);
// The same with the settings given (null: the defaults), never a dialog; 0
// with ERROR_INVALID_PARAMETER for an unknown code, a wrong size or a field
// of the effect out of its range.
KBL_API short WINAPI KBLBitmapEffectEx(short image, int code, const KBLEFFECTSETTINGS* settings, KBLPROGRESS progress);

// Resamples the whole source into the top-left width x height of target
// (clipped to it), converting to the target's depth; FALSE for a mode not
// above or images of different palette-ness that cannot be mixed.
KBL_API BOOL WINAPI IPLDecimate(short source, short target, int width, int height, int mode);
// Resamples the source rectangle into the target rectangle (inclusive edges).
KBL_API BOOL WINAPI IPLDecimate2(short source, short target, RECT targetRect, RECT sourceRect, int mode);
// A Gaussian blur of radius pixels (three box passes) of source into target
// of the same size and depth (they may be one image; 8-bit images blur their
// pixel values).
KBL_API BOOL WINAPI IPLBlurCenter(short source, short target, int radius);
// Composites colour into target (24 bits) inside rect (inclusive edges,
// target pixels) with weight = grey's 8-bit pixel value / 255; grey and mask
// are rect-sized and aligned with its top-left corner. Where the 1-bit mask
// (0: none) is clear nothing changes. second, when not 0, is an image of the
// target's size that gets the same composite.
KBL_API BOOL WINAPI IPLSoftShadow(COLORREF colour, short target, short grey, short second, short mask, RECT rect);
// The same with the rect-sized source image in place of the colour.
KBL_API BOOL WINAPI IPLTransparentBlt(short source, short target, short grey, short second, short mask, RECT rect);
// Draws the source into target as the quadrilateral of the four corners
// (top-left, top-right, bottom-right, bottom-left of the source) in target
// pixels. mask (0: none) is a 1-bit image covering the corners' bounding
// box clipped to the target; only its set pixels are drawn. The source's own
// transparency is kept. Filter 0 nearest, 18 bilinear. Needs a 24-bit or
// 8-bit target of the source's palette-ness; FALSE otherwise.
KBL_API BOOL WINAPI IPLWarpPerspectiveQ(short source, short target, short mask, const POINT* corners, int filter);
// Brightness, inversion and plate in place (see color_ops).
KBL_API BOOL WINAPI IPLTransformColor(short image, float brightness, BOOL invert, int mode);

// ---- drawing -------------------------------------------------------------------------
// Blit modes.
#define KBL_BLT_NEAREST 1
#define KBL_BLT_SMOOTH 2
#define KBL_BLT_SMOOTH_SHRINK 3 // smooth when shrinking, nearest when enlarging

// The whole image stretched into dest (logical units, right and bottom
// exclusive), drawn only inside clip (the same units) and the DC's own clip,
// with the raster operation. flag 1 asks for the DC's palette, which true
// colour displays do not have: it changes nothing here.
KBL_API BOOL WINAPI KBLStretchBlt(HDC dc, RECT dest, short image, RECT clip, int mode, DWORD rop, int flag);
// The image unscaled at dest's top-left, inside dest and clip.
KBL_API BOOL WINAPI KBLBitBlt(HDC dc, RECT dest, short image, RECT clip, int mode, DWORD rop, int flag);
// KBLStretchBlt of one plate: separation 1 the colours, 2-5 the grey of the
// cyan, magenta, yellow or black ink (IPLTransformColor's plates).
KBL_API BOOL WINAPI KBLStretchBltSeparate(HDC dc, RECT dest, short image, RECT clip, int mode, DWORD rop,
                                          int separation, int flag);
// The image stretched into dest of the DIB header/bits (when header is not
// null; top-down dest in the DIB's pixels) or of the DC, leaving the target
// where the mask (0: none, scaled to dest) is set and, with useKey, where the
// image has the colour key. mode as above; flag 0.
KBL_API BOOL WINAPI KBLStretchBltTransparent(HDC dc, BITMAPINFOHEADER* header, void* bits, RECT dest, short image,
                                             COLORREF key, BOOL useKey, short mask, int mode, int flag);
// Copies rect of a DIB (top-down pixels) to the same place of the DC.
KBL_API BOOL WINAPI KBLBitmapDrawVFWWhole(HDC dc, const BITMAPINFO* info, const void* bits, RECT rect);

// ---- GIF frames, for the animator ------------------------------------------------------
struct KBLGIFSCREEN {
    int width; // logical screen
    int height;
    int frames;
    int loops;           // 0 forever, else the repeat count of the looping extension; -1 none
    COLORREF background; // background colour of the global palette (0 without one)
    int backgroundIndex;
};
#define KBL_GIF_DISPOSE_NONE 0 // not given
#define KBL_GIF_DISPOSE_KEEP 1
#define KBL_GIF_DISPOSE_BACKGROUND 2
#define KBL_GIF_DISPOSE_PREVIOUS 3
struct KBLGIFFRAME {
    int left; // the frame's place on the screen
    int top;
    int width;
    int height;
    int delay;            // hundredths of a second
    int disposal;         // KBL_GIF_DISPOSE_*
    int transparentIndex; // -1 none
    BOOL interlaced;
    short image; // 8-bit image of the frame's own pixels and palette, its transparency as a mask; the caller's
};
// Opens a GIF for frame reading; 0 when it is not a readable GIF. Frames
// are counted at opening.
KBL_API int WINAPI KBLGifOpen(const char* path, KBLGIFSCREEN* screen);
// Frame index (from 0) as it is stored. FALSE past the end or for a damaged frame.
KBL_API BOOL WINAPI KBLGifReadFrame(int gif, int index, KBLGIFFRAME* frame);
// The screen as shown after frame index, with the disposals of the frames
// before it applied (24 bits; never-drawn pixels transparent through the mask).
KBL_API short WINAPI KBLGifComposeFrame(int gif, int index);
KBL_API void WINAPI KBLGifClose(int gif);

// ---- FLIC ---------------------------------------------------------------------------------
// The FLIC handle points at this header (16 bytes); the stream state lives
// behind it, owned by the library.
struct FLICHEADER {
    WORD type;    // 0xAF11 FLI, 0xAF12 FLC
    WORD frames;  // at 2
    WORD current; // frames decoded since the start (the ring frame goes back to 1)
    WORD width;   // at 6
    WORD height;  // at 8
    WORD depth;
    DWORD delay; // milliseconds per frame
};
static_assert(sizeof(FLICHEADER) == 16);
typedef FLICHEADER* HFLIC;
// 0 on success with *flic set; an error number otherwise (1 not readable, 2
// not a FLIC or refused).
KBL_API int WINAPI FLICFileOpen(HFLIC* flic, const char* path);
// Decodes the next frame (after the last one the first comes again); 0 on
// success.
KBL_API int WINAPI FLICStreamGetNextFrame(HFLIC flic);
// Copies the current frame and its palette into an 8-bit image of the
// animation's size; 0 on success.
KBL_API int WINAPI FLICStreamFillImage8(HFLIC flic, short image, int flags);
KBL_API void WINAPI FLICFileRelease(HFLIC flic);
