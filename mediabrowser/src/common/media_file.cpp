// The media layer (see media_file.h).
#include "common/media_file.h"

#include "common/browser_state.h"
#include "res/resource.h"
#include "common/utilities.h"

#include "thumbcache/orientation.h"
#include "thumbcache/thumb_block.h"
#include "thumbcache/thumb_cache.h"
#include "gifanim/app_shell.h"
#include "kml32c.h"
#include "kvl32c.h"
#include "mfc/app.h"
#include "win/module.h"
#include "win/shell_namespace.h"
#include "win/memory.h"
#include "win/user.h"
#include "win/vfw.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>

namespace kme {

namespace {

// The vector and multimedia libraries are modules of their own, loaded by
// their full paths from the module folder; a missing one knows no file.
struct Libraries {
    // Null means the library is not loaded. The function pointers below follow the same rule: they
    // are null until MediaInit binds them, and callers test a pointer before calling through it.
    HMODULE vectors = nullptr;
    HMODULE multimedia = nullptr;
    // The switch last given to MediaInit, kept apart from the library handle: the multimedia
    // library can stay loaded while this is false.
    bool multimediaOn = false;
    // Formats and drawings of the vector library. The handles that kvlLoad answers belong to that
    // library and go back to kvlDelete, not to KBLDeleteImage.
    short (*kvlFormatExt)(const char*) = nullptr;
    short (*kvlFormatName)(int, KVLFormatRecord*) = nullptr;
    short (*kvlCount)() = nullptr;
    short (*kvlEnum)(int, KVLFormatRecord*) = nullptr;
    short (*kvlInfo)(const char*, KVLInfo*) = nullptr;
    short (*kvlBreak)() = nullptr;
    short (*kvlPreview)(const char*, int, int, int, int) = nullptr;
    short (*kvlLoad)(const char*, int) = nullptr;
    short (*kvlDelete)(int) = nullptr;
    short (*kvlStretchDraw)(HDC, int, int, int, int, int) = nullptr;
    short (*kvlCopy)(HWND, int, int, BOOL) = nullptr;
    // Formats of the multimedia library; the A functions serve mask bit 4 and the S functions bit
    // 8 of the format listing.
    int (*kmlFormat)(const char*) = nullptr;
    BOOL (*kmlFormatName)(int, KMLFORMAT*) = nullptr;
    int (*kmlACount)() = nullptr;
    int (*kmlSCount)() = nullptr;
    BOOL (*kmlAEnum)(int, KMLFORMAT*) = nullptr;
    BOOL (*kmlSEnum)(int, KMLFORMAT*) = nullptr;
    BOOL (*kmlPlayback)() = nullptr;
    // The AVI file interface of the multimedia library.
    void (*aviInit)() = nullptr;
    void (*aviExit)() = nullptr;
    HRESULT (*aviOpen)(PAVIFILE*, LPCSTR, UINT, LPCLSID) = nullptr;
    HRESULT (*aviInfo)(PAVIFILE, AVIFILEINFOA*, LONG) = nullptr;
    HRESULT (*aviStream)(PAVIFILE, PAVISTREAM*, DWORD, LONG) = nullptr;
    ULONG (*aviRelease)(PAVIFILE) = nullptr;
    ULONG (*aviStreamRelease)(PAVISTREAM) = nullptr;
    PGETFRAME (*aviFrameOpen)(PAVISTREAM, LPBITMAPINFOHEADER) = nullptr;
    LPVOID (*aviFrame)(PGETFRAME, LONG) = nullptr;
    HRESULT (*aviFrameClose)(PGETFRAME) = nullptr;
    // Its video window.
    BOOL (*videoRegister)() = nullptr;
    HWND (*videoCreate)(HWND, HINSTANCE, DWORD, LPCSTR) = nullptr;
    // The shared pictures: placeholders -1, -2, -3 and the badges 1, 2, 4.
    short placeholders[3] = {};
    // Device bitmaps in the order video, sound, animation. Draw picks the slot from the badge
    // value, so this order must match badgeIds in MediaInit.
    HBITMAP badges[3] = {};
};

// The one shared table, built on first use. Its fields have no lock, so MediaInit has to finish
// before another thread calls the layer, and MediaDone has to wait until such calls are over.
Libraries& libs()
{
    static Libraries l;
    return l;
}

// Looks up one exported function and stores it with the type of the target field. A null module
// gives a null pointer, so a missing library needs no special case in MediaInit.
template <class F>
void bind(HMODULE m, const char* name, F& fn)
{
    fn = m ? kvProcAs<F>(::GetProcAddress(m, name)) : nullptr;
}

// Answers null when the module cannot be loaded. The full path keeps the system from searching its
// other folders for a file of the same name.
HMODULE loadModule(const char* file)
{
    const std::string path = std::string(kvModuleFolder()) + "/" + file;
    return ::LoadLibraryA(path.c_str());
}

// Builds the common record from any library's fields. Clearing it first and copying at most size -
// 1 characters keeps both texts terminated: an extension is cut after 7 characters, a name after
// 51.
void copyRecord(MediaFormatRecord* out, const char* ext, int code, const char* name)
{
    std::memset(out, 0, sizeof *out);
    std::strncpy(out->ext, ext, sizeof out->ext - 1);
    out->code = code;
    std::strncpy(out->name, name, sizeof out->name - 1);
}

// Scaled to fit 80 x 60 with the factor of the larger side (smaller
// pictures grow); the unscaled image is freed.
short fitThumbnail(short image)
{
    // Takes ownership of the image in every case. Zero and negative handles pass through as 0, so
    // callers can hand over the result of a failed load unchecked.
    if (image <= 0) return 0;
    const int w = KBLWidth(image), h = KBLHeight(image);
    if (w <= 0 || h <= 0) {
        KBLDeleteImage(image);
        return 0;
    }
    // A 320 x 200 image gives max(4, 3.33) = 4 and becomes 80 x 50; a 40 x 30 one gives 0.5 and
    // grows to 80 x 60. The lower bound of 1 below matters for thin images: 1000 x 2 has a factor
    // of 12.5, and its height would round to 0.
    const double f = std::max(double(w) / kThumbWidth, double(h) / kThumbHeight);
    const short scaled = KBLNewSizeImage(image, std::max(1, int(w / f + 0.5)), std::max(1, int(h / f + 0.5)), nullptr);
    KBLDeleteImage(image);
    return scaled;
}

// A picture with transparent pixels (a PNG's alpha, a GIF's transparent
// index) shows over the background of the cell's picture box: the hidden
// colour values under its mask are not to be seen. The picture comes back
// at 24 bits, without its mask.
void showOverCellBackground(short& picture)
{
    // The mask is an image of its own. It is fetched before the conversion can replace the
    // picture, and it is freed at the end.
    const short mask = KBLGetImageTransparentImage(picture);
    if (mask <= 0) return;
    if (KBLbpp(picture) != 24)
        if (const short full = KBLColorConvert(picture, 24, 0, 0, FALSE, 0, nullptr); full > 0) {
            KBLDeleteImage(picture);
            picture = full;
        }
    // Sizes 2-4 draw a raised box, sizes 0 and 1 the window's colour.
    const int background = Settings().previewSize >= 2 ? COLOR_BTNFACE : COLOR_WINDOW;
    // Paints the masked pixels with the cell's colour. The mask is then taken off the picture, so
    // later drawing treats it as an opaque one.
    KBLImageFillByColor(picture, mask, ::GetSysColor(background));
    KBLSetImageTransparentEx(picture, 0);
    KBLDeleteImage(mask);
}

// The middle frame of a video (frame length / 2 - 1) as a bitmap-library
// image; 0 when there is none.
short middleFrame(const char* path)
{
    // Works in nested steps, file, stream, frame getter and frame, and releases them in the
    // opposite order. A step that fails leaves image at 0 while the objects already opened are
    // still released. AVIFileInit, called in MediaCacheStart, has to come before this.
    const Libraries& l = libs();
    if (!l.aviOpen || !l.aviInfo || !l.aviStream || !l.aviFrameOpen || !l.aviFrame) return 0;
    PAVIFILE file = nullptr;
    if (l.aviOpen(&file, path, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK || !file) return 0;
    short image = 0;
    AVIFILEINFOA info{};
    PAVISTREAM stream = nullptr;
    // The first video stream is asked for (index 0); a file with sound alone has none and ends
    // with 0.
    if (l.aviInfo(file, &info, sizeof info) == AVIERR_OK &&
        l.aviStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK && stream) {
        if (PGETFRAME frames = l.aviFrameOpen(stream, nullptr)) {
            if (const auto* dib =
                    static_cast<const BITMAPINFOHEADER*>(l.aviFrame(frames, LONG(info.dwLength) / 2 - 1))) {
                // A frame of 8 bits or fewer has a colour table after its header. A biClrUsed of 0
                // stands for the full table, so 8 bits give 256 entries of 4 bytes, 1024 bytes in
                // all. Deeper frames add nothing here.
                const size_t colours = dib->biPlanes * dib->biBitCount <= 8
                                           ? size_t(dib->biClrUsed ? dib->biClrUsed : 1u << dib->biBitCount)
                                           : 0;
                const size_t bytes = sizeof(BITMAPINFOHEADER) + colours * 4 + dib->biSizeImage;
                // The frame's memory belongs to the frame getter and is lost when that closes. The
                // header, colours and pixels are therefore copied as one packed block, which the
                // bitmap library turns into an image before the block is freed.
                if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
                    if (void* to = ::GlobalLock(block)) {
                        std::memcpy(to, dib, bytes);
                        ::GlobalUnlock(block);
                        image = KBLCreateImageFromGlobal(block);
                    }
                    ::GlobalFree(block);
                }
            }
            l.aviFrameClose(frames);
        }
        l.aviStreamRelease(stream);
    }
    l.aviRelease(file);
    return image;
}

// Turns a placeholder code into its shared image: -1 is index 0 and -3 is index 2. Other values
// answer 0. The image stays the property of the table, so the caller must not delete it.
short placeholder(short code)
{
    if (code >= 0 || code < -3) return 0;
    return libs().placeholders[-code - 1];
}

} // namespace

// The kinds 1, 2, 4 and 8 are also the mask bits of the format listing. Code 0 is a kind of its
// own, kKindUnknown, and differs from kKindNone, which is left for codes outside the ranges.
MediaKind MediaKindOfCode(int code)
{
    if (code == kCodeFolder) return kKindFolder;
    if (code == kCodeUnknown) return kKindUnknown;
    if (code >= 1 && code <= 999) return kKindBitmap;
    if (code >= 1001 && code <= 1999) return kKindVector;
    if (code >= 2001 && code <= 2999) return kKindVideo;
    if (code >= 3001 && code <= 3999) return kKindSound;
    return kKindNone;
}

// May be called again: libraries, placeholders and badges that are already there are kept, and
// those that failed to load are tried once more.
void MediaInit(bool multimedia, HINSTANCE resources)
{
    Libraries& l = libs();
    if (!l.vectors) {
        l.vectors = loadModule("kvl32c.dll");
        bind(l.vectors, "KVLGetFormatFileExt", l.kvlFormatExt);
        bind(l.vectors, "KVLGetFormatName", l.kvlFormatName);
        bind(l.vectors, "KVLCountImportFormats", l.kvlCount);
        bind(l.vectors, "KVLEnumerateImportFormats", l.kvlEnum);
        bind(l.vectors, "KVLGetInfoFile", l.kvlInfo);
        bind(l.vectors, "KVLBreakLoad", l.kvlBreak);
        bind(l.vectors, "KVLLoadImagePreviewOffset", l.kvlPreview);
        bind(l.vectors, "KVLLoadImage", l.kvlLoad);
        bind(l.vectors, "KVLDeleteImage", l.kvlDelete);
        bind(l.vectors, "KVLStretchDraw", l.kvlStretchDraw);
        bind(l.vectors, "KVLCopyImageToClipboard", l.kvlCopy);
    }
    // Turning the switch off later does not unload the library. It takes its formats out of the
    // listing, while MediaGetFormat goes on asking the library.
    l.multimediaOn = multimedia;
    if (multimedia && !l.multimedia) {
        l.multimedia = loadModule("kml32c.dll");
        bind(l.multimedia, "KMLGetFormatFile", l.kmlFormat);
        bind(l.multimedia, "KMLGetFormatName", l.kmlFormatName);
        bind(l.multimedia, "KMLACountImportFormats", l.kmlACount);
        bind(l.multimedia, "KMLSCountImportFormats", l.kmlSCount);
        bind(l.multimedia, "KMLAEnumerateImportFormats", l.kmlAEnum);
        bind(l.multimedia, "KMLSEnumerateImportFormats", l.kmlSEnum);
        bind(l.multimedia, "KMLSupportActiveMovie", l.kmlPlayback);
        bind(l.multimedia, "AVIFileInit", l.aviInit);
        bind(l.multimedia, "AVIFileExit", l.aviExit);
        bind(l.multimedia, "AVIFileOpenA", l.aviOpen);
        bind(l.multimedia, "AVIFileInfoA", l.aviInfo);
        bind(l.multimedia, "AVIFileGetStream", l.aviStream);
        bind(l.multimedia, "AVIFileRelease", l.aviRelease);
        bind(l.multimedia, "AVIStreamRelease", l.aviStreamRelease);
        bind(l.multimedia, "AVIStreamGetFrameOpen", l.aviFrameOpen);
        bind(l.multimedia, "AVIStreamGetFrame", l.aviFrame);
        bind(l.multimedia, "AVIStreamGetFrameClose", l.aviFrameClose);
        bind(l.multimedia, "MCIWndRegisterClass", l.videoRegister);
        bind(l.multimedia, "MCIWndCreateA", l.videoCreate);
    }
    // The strip holds the pictures in another order than the codes: placeholder -1 takes strip
    // picture 2, -2 takes picture 0 and -3 takes picture 1.
    for (int i = 0; i < 3; ++i)
        if (!l.placeholders[i])
            l.placeholders[i] = kgs::LoadProgramStripImage(nullptr, State().programFolder, i == 0 ? 2 : i - 1);
    const UINT badgeIds[3] = {IDB_BADGE_VIDEO, IDB_BADGE_SOUND, IDB_BADGE_ANIMATION};
    for (int i = 0; i < 3; ++i)
        if (!l.badges[i] && resources) l.badges[i] = ::LoadBitmapA(resources, MAKEINTRESOURCEA(badgeIds[i]));
}

// Has to run after MediaCacheStop, which still needs the AVIFileExit pointer that is cleared here,
// and after the video windows are gone, because their procedure lives in the multimedia library.
void MediaDone()
{
    Libraries& l = libs();
    for (short& p : l.placeholders) {
        if (p > 0) KBLDeleteImage(p);
        p = 0;
    }
    for (HBITMAP& b : l.badges) {
        if (b) ::DeleteObject(b);
        b = nullptr;
    }
    // The video window's procedure goes with the library.
    if (l.videoRegister) ::UnregisterClassA(MCIWND_WINDOW_CLASS, nullptr);
    if (l.multimedia) ::FreeLibrary(l.multimedia);
    if (l.vectors) ::FreeLibrary(l.vectors);
    // Puts the whole table back to its first state, so no pointer into an unloaded module remains
    // and MediaInit can start afresh.
    l = Libraries{};
}

// The class is registered before each creation; a failed registration answers null, as a missing
// library does. The caller owns the window and must destroy it before MediaDone.
HWND MediaCreateVideoWindow(HWND parent, DWORD style)
{
    const Libraries& l = libs();
    if (!l.videoRegister || !l.videoCreate || !l.videoRegister()) return nullptr;
    return l.videoCreate(parent, nullptr, style, nullptr);
}

// Answers the switch and not whether the library was found: it can be true while the multimedia
// functions are null.
bool MediaMultimediaOn()
{
    return libs().multimediaOn;
}

int MediaGetFormat(const char* path)
{
    if (!path || !*path) return 0;
    const Libraries& l = libs();
    // The first library that answers with a code other than 0 wins, so a later one is not asked
    // about a file an earlier one has claimed. A missing library is passed over.
    int code = KBLGetFormatFileExt(path);
    if (code == 0 && l.kvlFormatExt) code = l.kvlFormatExt(path);
    if (code == 0 && l.kmlFormat) code = l.kmlFormat(path);
    return code;
}

// The kind comes from the code's range alone and is answered even when the library is missing or
// does not know the code. In that case the record stays as the caller left it, so clear it before
// the call if its content is read afterwards.
MediaKind MediaGetFormatRecord(int code, MediaFormatRecord* record)
{
    const MediaKind kind = MediaKindOfCode(code);
    if (!record || kind == kKindNone) return kind;
    const Libraries& l = libs();
    if (code == kCodeUnknown || code == kCodeFolder) {
        copyRecord(record, "", code, "");
    } else if (kind == kKindBitmap) {
        KBLFORMAT f{};
        if (KBLGetFormatName(short(code), &f)) copyRecord(record, f.ext, f.code, f.name);
    } else if (kind == kKindVector) {
        KVLFormatRecord f{};
        if (l.kvlFormatName && l.kvlFormatName(code, &f)) copyRecord(record, f.ext, f.code, f.name);
    } else if (KMLFORMAT f{}; l.kmlFormatName && l.kmlFormatName(code, &f)) {
        copyRecord(record, f.ext, f.code, f.name);
    }
    return kind;
}

namespace {

// Number of readable formats behind one mask bit. The multimedia bits count as 0 while the switch
// is off, even with the library loaded, which also keeps MediaEnumImportFormat from reaching them.
int countOf(int bit)
{
    const Libraries& l = libs();
    switch (bit) {
    case 1: return KBLCountImportFormats();
    case 2: return l.kvlCount ? l.kvlCount() : 0;
    case 4: return l.multimediaOn && l.kmlACount ? l.kmlACount() : 0;
    case 8: return l.multimediaOn && l.kmlSCount ? l.kmlSCount() : 0;
    default: return 0;
    }
}

// Fetches entry n, counted from 0 within one library, and copies it to the common record. On
// failure the record is untouched.
bool enumOf(int bit, int n, MediaFormatRecord* record)
{
    const Libraries& l = libs();
    switch (bit) {
    case 1: {
        KBLFORMAT f{};
        if (!KBLEnumerateImportFormats(n, &f)) return false;
        copyRecord(record, f.ext, f.code, f.name);
        return true;
    }
    case 2: {
        KVLFormatRecord f{};
        if (!l.kvlEnum || !l.kvlEnum(n, &f)) return false;
        copyRecord(record, f.ext, f.code, f.name);
        return true;
    }
    case 4:
    case 8: {
        KMLFORMAT f{};
        const auto enumerate = bit == 4 ? l.kmlAEnum : l.kmlSEnum;
        if (!enumerate || !enumerate(n, &f)) return false;
        copyRecord(record, f.ext, f.code, f.name);
        return true;
    }
    default: return false;
    }
}

} // namespace

// Bits of the mask other than 1, 2, 4 and 8 are ignored. The total is the limit for n in
// MediaEnumImportFormat under the same mask.
int MediaCountImportFormats(int mask)
{
    int total = 0;
    for (int bit : {1, 2, 4, 8})
        if (mask & bit) total += countOf(bit);
    return total;
}

// Answers the mask bit of the library that owns entry n, which is also its kind, or 0 when n is
// past the end or the library gives no entry.
int MediaEnumImportFormat(int mask, int n, MediaFormatRecord* record)
{
    if (n < 0 || !record) return 0;
    for (int bit : {1, 2, 4, 8}) {
        if (!(mask & bit)) continue;
        const int count = countOf(bit);
        // Entry n is found by taking off the counts of the libraries before it. With mask 5, 30
        // bitmap formats and n = 32, the bitmap library is skipped and n becomes 2, the third
        // animation or video format.
        if (n < count) return enumOf(bit, n, record) ? bit : 0;
        n -= count;
    }
    return 0;
}

bool MediaGetBitmapInfo(const char* path, FileInfoRecord* info)
{
    return path && info && KBLGetInfoFile(path, info) != 0;
}

bool MediaGetVectorInfo(const char* path, FileInfoRecord* info)
{
    const Libraries& l = libs();
    KVLInfo v{};
    if (!path || !info || !l.kvlInfo || !l.kvlInfo(path, &v)) return false;
    // Fields without a counterpart in the vector record, such as the bit depth, are left at 0. On
    // failure the function has already returned and the caller's record is unchanged.
    std::memset(info, 0, sizeof *info);
    info->code = v.code;
    std::memcpy(info->text, v.name, sizeof info->text);
    info->width = v.width;
    info->height = v.height;
    info->fileSize = v.fileSize;
    return true;
}

short MediaDrawVectorImage(const char* path, int width, int height)
{
    const Libraries& l = libs();
    KVLInfo info{};
    // All four functions are checked before the drawing is loaded, so nothing can be left open for
    // want of the function that deletes it.
    if (!path || width <= 0 || height <= 0 || !l.kvlInfo || !l.kvlLoad || !l.kvlStretchDraw || !l.kvlDelete ||
        !l.kvlInfo(path, &info))
        return 0;
    const short drawing = l.kvlLoad(path, 0);
    if (drawing <= 0) return 0;
    const short image = KBLCreateImage(width, height, 24);
    if (image) {
        HDC screen = ::GetDC(nullptr);
        HDC dc = ::CreateCompatibleDC(screen);
        ::ReleaseDC(nullptr, screen);
        // The drawing is played into the image's own bitmap, so there is nothing to copy back. The
        // bitmap must be selected out again before the context is deleted and the image is used.
        HGDIOBJ old = ::SelectObject(dc, KBLGetBitmap(image));
        // A new context has a black pen, which would leave a black edge around the white ground;
        // the pen is therefore set to white as well as the brush.
        HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(WHITE_PEN));
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
        ::Rectangle(dc, 0, 0, width, height);
        l.kvlStretchDraw(dc, 0, 0, width, height, drawing);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
    }
    l.kvlDelete(drawing);
    return image;
}

// Which library is loading is not known here, so both are told to stop.
void MediaBreakLoad()
{
    KBLBreakLoad();
    if (libs().kvlBreak) libs().kvlBreak();
}

int64_t MediaGetFileSize(const char* path)
{
    // Zero also stands for an empty file, so the answer cannot be used to test whether a file
    // exists.
    if (!path || !*path) return 0;
    struct stat st {};
    if (::stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return int64_t(st.st_size);
}

std::string FormatSizeText(int64_t bytes)
{
    // Below four groups the file view's size text is the same.
    if (bytes < 1000000000000LL) return FormatFileSize(bytes);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f ", double(bytes) / 1099511627776.0);
    CString unit;
    if (!unit.LoadString(IDS_SIZE_TB)) unit = "TB";
    return std::string(text) + unit.str();
}

std::string FormatByteCount(int64_t bytes)
{
    return kgs::FormatGroupedSize(bytes);
}

std::string FormatImageInfoText(const FileInfoRecord& info)
{
    // The extra zero byte ends the text even when the record's field is filled to its last
    // character.
    char model[sizeof info.text + 1] = {};
    std::memcpy(model, info.text, sizeof info.text);
    return FormatImageInfo(info.width, info.height, info.bitsPerPixel, model);
}

// ---- the cache -------------------------------------------------------------------------------------------

void MediaCacheStart(HWND)
{
    // The AVI functions are started here, whatever becomes of the cache, and ended in
    // MediaCacheStop. MediaInit has to come first, or the pointer is still null.
    if (libs().aviInit) libs().aviInit();
    const BrowserSettings& s = Settings();
    const std::string path = ThumbCacheGetPath();
    struct stat st {};
    // A cache file that exists is opened as it is, with its own sizes; the remembered ones are
    // used just for creating a new one. When creation fails the open is not tried, so the user
    // sees one message and not two.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (!ThumbCacheCreate(s.cacheMaxRecords, s.cacheAddFileSize)) {
            AfxMessageBox(IDS_CACHE_CREATE_FAILED, MB_OK);
            return;
        }
    }
    if (!ThumbCacheOpen()) AfxMessageBox(CacheOpenFailedText(path, ThumbCacheOpenFault()).c_str(), MB_OK);
}

std::string CacheOpenFailedText(const std::string& path, ThumbCacheFault fault)
{
    // The general cause, kept for faults without a text of their own.
    UINT cause = IDS_CACHE_UNWRITABLE;
    switch (fault) {
    case ThumbCacheFault::NoCache: cause = IDS_CACHE_MISSING; break;
    case ThumbCacheFault::DiskFull: cause = IDS_CACHE_DISK_FULL; break;
    case ThumbCacheFault::NoPermission: cause = IDS_CACHE_NO_PERMISSION; break;
    case ThumbCacheFault::ReadOnlyFile: cause = IDS_CACHE_READ_ONLY_FILE; break;
    case ThumbCacheFault::ReadOnlyDisk: cause = IDS_CACHE_READ_ONLY_DISK; break;
    case ThumbCacheFault::Damaged: cause = IDS_CACHE_DAMAGED; break;
    case ThumbCacheFault::None:
    case ThumbCacheFault::Unwritable: break;
    }
    CString format, why, text;
    format.LoadString(IDS_CACHE_OPEN_FAILED);
    why.LoadString(cause);
    text.Format(format, path.c_str(), static_cast<const char*>(why));
    return text.str();
}

void MediaCacheStop()
{
    // The sizes are read before the cache is closed. If it never opened, the remembered sizes stay
    // as they were and are not overwritten.
    if (ThumbCacheIsOpen()) {
        BrowserSettings& s = Settings();
        s.cacheMaxRecords = ThumbCacheGetMaxEntries();
        s.cacheAddFileSize = ThumbCacheGetSizeLimit();
    }
    ThumbCacheClose();
    if (libs().aviExit) libs().aviExit();
}

// The key and time are made from the file as it is now, so an entry stored before the file was
// changed does not match. False covers both a file without a key and a missing entry.
bool MediaCacheRead(const char* path, void* block, int capacity, int* size)
{
    std::string key;
    ThumbTime time = 0;
    if (!ThumbCacheKeyOf(path, &key, &time)) return false;
    return ThumbCacheRead(key.c_str(), time, block, capacity, size) != 0;
}

// Makes the same key as MediaCacheRead, so the two must go on using the same function for it.
bool MediaCacheWrite(const char* path, const void* block, int size)
{
    std::string key;
    ThumbTime time = 0;
    if (!ThumbCacheKeyOf(path, &key, &time)) return false;
    return ThumbCacheWrite(key.c_str(), time, block, size) != 0;
}

namespace {
// The load callback has no argument for the window, so it is passed through this variable. It is
// set just around the load, which allows one copy at a time.
HWND g_copyProgress = nullptr;
void WINAPI copyProgress(int, int, int)
{
    if (g_copyProgress) ::SendMessageA(g_copyProgress, kgs::kProgressStepMessage, 0, 0);
}
} // namespace

// The kind decides the way: a bitmap is loaded with progress, a drawing without, and files of any
// other kind are refused. The loaded image is freed here whether or not the copy succeeds.
UINT MediaCopyToClipboard(HWND owner, const char* path, HWND progress)
{
    const int code = MediaGetFormat(path);
    const MediaKind kind = MediaKindOfCode(code);
    const Libraries& l = libs();
    if (kind == kKindBitmap) {
        FileInfoRecord info{};
        if (!KBLGetInfoFile(path, &info)) return IDS_CANNOT_READ;
        // Sent once the information has been read, as the height is the length of the progress.
        // From here on the end message is sent on failure too, so the window is not left waiting.
        if (progress) ::SendMessageA(progress, kgs::kProgressStartMessage, IDS_PROGRESS_LOAD, info.height);
        g_copyProgress = progress;
        const short image = KBLLoadImage(owner, path, &copyProgress);
        g_copyProgress = nullptr;
        UINT result = 0;
        if (!image)
            result = IDS_CANNOT_READ;
        else if (!KBLCopyImageToClipboard(owner, image, 8, TRUE))
            result = IDS_CLIPBOARD_FAILED;
        if (image) KBLDeleteImage(image);
        if (progress) ::SendMessageA(progress, kgs::kProgressEndMessage, 0, 0);
        return result;
    }
    if (kind == kKindVector) {
        KVLInfo info{};
        if (!l.kvlInfo || !l.kvlLoad || !l.kvlCopy || !l.kvlInfo(path, &info)) return IDS_CANNOT_READ;
        const short image = l.kvlLoad(path, 0);
        if (!image) return IDS_CANNOT_READ;
        const UINT result = l.kvlCopy(owner, image, 3, TRUE) ? 0 : IDS_CLIPBOARD_FAILED;
        if (l.kvlDelete) l.kvlDelete(image);
        return result;
    }
    return IDS_NOT_A_PICTURE;
}

// ---- the picture holder -----------------------------------------------------------------------------

CKThumbImage::~CKThumbImage()
{
    Clear();
}

// Frees what the holder owns. Placeholder codes are negative and are merely dropped, since their
// images are shared. The flags are not touched, so a holder can be emptied and filled again
// without losing its own bits.
void CKThumbImage::Clear()
{
    if (m_picture > 0) KBLDeleteImage(m_picture);
    m_picture = 0;
    if (m_icon && m_ownsIcon) ::DestroyIcon(m_icon);
    m_icon = nullptr;
    m_ownsIcon = false;
}

void CKThumbImage::TakeFrom(CKThumbImage& other)
{
    // Without this test the holder would clear itself and then take over nothing.
    if (&other == this) return;
    Clear();
    m_picture = other.m_picture;
    m_icon = other.m_icon;
    m_ownsIcon = other.m_ownsIcon;
    // Bits 8 to 14 stay those of this holder; the badge byte and the hide bit come from the other.
    // Own flags 0x0300 and other flags 0x8401 give 0x8301.
    m_flags = (m_flags & 0x7F00) | (other.m_flags & ~0x7F00);
    // The other must let go of its handles, or both destructors would free them. Its flags are
    // left as they are.
    other.m_picture = 0;
    other.m_icon = nullptr;
    other.m_ownsIcon = false;
}

// The badge and the old content go first, so a failed load leaves the holder empty. The icon is
// loaded unshared and must be destroyed by the holder.
BOOL CKThumbImage::LoadResourceIcon(UINT id)
{
    m_flags &= ~0xFF;
    Clear();
    HINSTANCE res = AfxGetResourceHandle();
    HICON icon = static_cast<HICON>(::LoadImageA(res, MAKEINTRESOURCEA(id), IMAGE_ICON, 48, 48, 0));
    if (!icon) return FALSE;
    m_icon = icon;
    m_ownsIcon = true;
    return TRUE;
}

// Works like LoadResourceIcon. The icon the shell hands out is a copy for the caller, hence the
// ownership mark.
BOOL CKThumbImage::LoadShellIcon(const char* path)
{
    m_flags &= ~0xFF;
    Clear();
    SHFILEINFOA info{};
    if (!path || !::SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_ICON) || !info.hIcon) return FALSE;
    m_icon = info.hIcon;
    m_ownsIcon = true;
    return TRUE;
}

// Each kind sets up a picture, a badge and the wish to cache; the common end reduces the colours
// and stores the result. TRUE says that the format is known, not that there is a picture: a
// damaged file can leave the holder with picture 0.
BOOL CKThumbImage::MakeThumbnail(const char* path, bool* cacheIt)
{
    m_flags &= ~0xFF;
    bool cache = false;
    if (cacheIt) *cacheIt = false;
    const int code = MediaGetFormat(path);
    if (code == 0) return FALSE;
    const Libraries& l = libs();
    short picture = 0;
    const MediaKind kind = MediaKindOfCode(code);
    if (kind == kKindBitmap) {
        FileInfoRecord info{};
        if (KBLGetInfoFile(path, &info)) {
            // Both conditions must hold: a picture with no more data than the cache's limit, or
            // from a file of 6000 bytes or less, is made anew each time.
            cache = info.dataBytes > ThumbCacheGetSizeLimit() && info.fileSize > kThumbBlockSize;
            // A photograph taken with the camera turned is shown upright:
            // its preview is fitted to the turned box, then turned.
            const kphoto::FileOrientation way = kphoto::ReadOrientation(path);
            // With swapped sides the preview is fitted to 60 x 80, which the quarter turn makes 80
            // x 60 again.
            const bool swapped = kphoto::SwapsSides(way.value);
            picture = KBLLoadImagePreviewOffset(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, path, 0,
                                                swapped ? kThumbHeight : kThumbWidth,
                                                swapped ? kThumbWidth : kThumbHeight, nullptr);
            if (const short upright = kphoto::MakeUpright(picture, kphoto::StepsFor(way))) picture = upright;
            if (info.imageCount > 1) m_flags |= kBadgeAnimation;
            // Filled for the box of this size: not kept for another one.
            if (picture > 0 && KBLIsImageTransparent(picture)) {
                showOverCellBackground(picture);
                cache = false;
            }
        }
    } else if (kind == kKindVector) {
        cache = true;
        picture = l.kvlPreview ? l.kvlPreview(path, 0, kThumbWidth, kThumbHeight, 0) : 0;
    } else if (kind == kKindVideo) {
        // The placeholder stands until a real frame replaces it, so a video that cannot be read
        // still shows something.
        picture = -1;
        if (code == kCodeAvi || code == kCodeMp4)
            if (const short scaled = fitThumbnail(middleFrame(path))) {
                picture = scaled;
                cache = true;
                m_flags |= kBadgeVideo;
            }
        if (l.kmlPlayback && l.kmlPlayback()) m_flags |= kBadgeVideo;
        if (code == kCodeFli || code == kCodeFlc) {
            HFLIC flic = nullptr;
            if (FLICFileOpen(&flic, path) == 0 && flic) {
                const short frame = KBLCreateImage(flic->width, flic->height, 8);
                bool ok = frame > 0;
                // Plays up to five frames and takes the last one played; a file of three frames
                // stops at its third. The first frame that cannot be decoded gives up the preview.
                for (int i = 0; ok && i < std::min<int>(5, flic->frames); ++i) ok = FLICStreamGetNextFrame(flic) == 0;
                if (ok) ok = FLICStreamFillImage8(flic, frame, 0) == 0;
                FLICFileRelease(flic);
                if (ok) {
                    // From here fitThumbnail owns the frame and frees it even when scaling fails,
                    // so the deletion below is for the failed decoding alone.
                    if (const short scaled = fitThumbnail(frame)) {
                        picture = scaled;
                        cache = true;
                    }
                } else if (frame > 0) {
                    KBLDeleteImage(frame);
                }
            }
            // Replaces a video badge set above instead of adding to it: Draw knows single badge
            // values, and 1 + 4 = 5 would show none.
            m_flags = (m_flags & ~0xFF) | kBadgeAnimation;
        }
    } else if (kind == kKindSound) {
        picture = code == kCodeMidi || code == kCodeRmi ? -3 : -2;
        m_flags |= kBadgeSound;
    }
    if (picture > 0 && cache) {
        // Cached pictures are kept at 8 bits, and the holder gets the reduced image too, so the
        // cell looks the same now and when it is read back. If the reduction fails, the full
        // picture is already freed and the holder's picture is unchanged.
        if (KBLbpp(picture) > 8) {
            const short reduced = KBLCreateImage8from24(picture);
            KBLDeleteImage(picture);
            if (!reduced) return FALSE;
            picture = reduced;
        }
    }
    // The holder is empty whenever a thumbnail is made.
    if (m_picture > 0) KBLDeleteImage(m_picture);
    m_picture = picture;
    // Placeholders are negative and a failed preview is 0; neither is offered to the cache,
    // whatever the branches above asked for.
    if (cacheIt) *cacheIt = cache && picture > 0;
    return TRUE;
}

// The counterpart of ToBlock. A block that cannot be decoded leaves the old picture in place, but
// the badge is cleared before that is known.
BOOL CKThumbImage::FromBlock(const void* block, int size)
{
    m_flags &= ~0xFF;
    if (!block || size < 9) return FALSE;
    const short image = ThumbFromBlock(block, size_t(size));
    if (!image) return FALSE;
    if (m_picture > 0) KBLDeleteImage(m_picture);
    m_picture = image;
    // The badge flags ride in the block's caller bytes, little-endian.
    const auto* b = static_cast<const unsigned char*>(block) + offsetof(ThumbBlock, reserved);
    // The bytes 4 and 0 bring back the animation badge. The value is added to the holder's upper
    // flag bits, which ToBlock does not store.
    m_flags |= int(b[0] | (b[1] << 8));
    return TRUE;
}

BOOL CKThumbImage::ToBlock(void* block, int capacity, int* size) const
{
    // Placeholders and empty holders are refused; they have no image of their own to store.
    if (m_picture <= 0 || !block || capacity < 9) return FALSE;
    int written = 0;
    if (!ThumbToBlock(m_picture, block, size_t(capacity), &written)) return FALSE;
    // Written after ThumbToBlock, which fills the block. The upper flag bits belong to the cell
    // and not to the file, so the second byte is stored as 0.
    auto* b = static_cast<unsigned char*>(block) + offsetof(ThumbBlock, reserved);
    b[0] = static_cast<unsigned char>(m_flags & 0xFF);
    b[1] = 0;
    if (size) *size = written;
    return TRUE;
}

// Paints in layers: the cell's ground, the picture or icon, then the badge on top. The result
// tells how the picture was drawn; an icon or badge does not change it.
BOOL CKThumbImage::Draw(HDC dc, int left, int top, int width, int height, int frameMode) const
{
    if (frameMode > 1) {
        if (m_icon) {
            RECT r{left, top, left + width + 1, top + height + 1};
            ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOW));
        } else {
            HGDIOBJ pen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
            HGDIOBJ brush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
            ::Rectangle(dc, left, top, left + width, top + height);
            ::SelectObject(dc, pen);
            ::SelectObject(dc, brush);
        }
    }
    BOOL result = TRUE;
    // Negative codes become the shared image for drawing, and 0 stays 0, which skips the picture.
    const short picture = m_picture > 0 ? m_picture : placeholder(m_picture);
    if (picture > 0) {
        const int pw = KBLWidth(picture), ph = KBLHeight(picture);
        // Only a picture smaller than the cell in both directions is enlarged. An 80 x 40 picture
        // in a 160 x 120 cell has the factor max(0.33, 0.5) = 0.5 and is drawn at 160 x 80, 20
        // pixels below the top.
        if (pw < width && ph < height && pw > 0 && ph > 0) {
            const double f = std::max(double(ph) / height, double(pw) / width);
            const int w = int(pw / f + 0.5), h = int(ph / f + 0.5);
            RECT dest{left + (width - w) / 2, top + (height - h) / 2, 0, 0};
            dest.right = dest.left + w;
            dest.bottom = dest.top + h;
            result = KBLStretchBlt(dc, dest, picture, dest, 2, SRCCOPY, 1);
        } else {
            // Here the picture keeps its size. One 200 wide in a cell 100 wide starts 50 pixels
            // left of it, and the clip region cuts it to its middle part. The context is left with
            // no clip region afterwards.
            RECT dest{left + (width - pw) / 2, top + (height - ph) / 2, 0, 0};
            dest.right = dest.left + pw;
            dest.bottom = dest.top + ph;
            RECT clip{left, top, left + width, top + height};
            HRGN region = ::CreateRectRgnIndirect(&clip);
            ::SelectClipRgn(dc, region);
            result = KBLBitBlt(dc, dest, picture, dest, 2, SRCCOPY, 1);
            ::SelectClipRgn(dc, nullptr);
            ::DeleteObject(region);
        }
    }
    if (m_icon) {
        const SIZE s = GetIconSize(m_icon);
        ::DrawIconEx(dc, left + (width - s.cx) / 2, top + (height - s.cy) / 2, m_icon, 0, 0, 0, nullptr, DI_NORMAL);
    }
    const int badge = m_flags & 0xFF;
    if (!(m_flags & kNoBadge) && m_flags != 0) {
        // The low byte must be exactly one badge value; a combination gives -1 and no badge. The
        // slots follow the order of the badge bitmaps.
        const int slot = badge == kBadgeVideo ? 0 : badge == kBadgeSound ? 1 : badge == kBadgeAnimation ? 2 : -1;
        if (HBITMAP bitmap = slot >= 0 ? libs().badges[slot] : nullptr) {
            BITMAP bm{};
            ::GetObjectA(bitmap, sizeof bm, &bm);
            HDC memory = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(memory, bitmap);
            ::BitBlt(dc, left, top + height - bm.bmHeight, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
        }
    }
    return result;
}

} // namespace kme
