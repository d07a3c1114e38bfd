// The media layer: a file's format code from one of the three picture
// libraries (bitmap, vector, multimedia), its kind class and format record,
// its information and texts, the readable formats for the filter, and the
// thumbnail holder that makes, caches and draws a cell's picture. It owns no
// windows and no threads; the thumbnail reader calls it as well as the
// user-interface thread.
#pragma once

#include "kbl32c.h"
#include "thumbcache/thumb_cache.h"

#include "win/gdi.h"
#include "win/types.h"

#include <cstdint>
#include <string>

namespace kme {

// The kind class of a listed file (stored with each file).
using MediaKind = uint8_t;
inline constexpr MediaKind kKindNone = 0;
inline constexpr MediaKind kKindBitmap = 1;   // codes 1..999, the bitmap library
inline constexpr MediaKind kKindVector = 2;   // 1001..1999, the vector library
inline constexpr MediaKind kKindVideo = 4;    // 2001..2999, animations and video
inline constexpr MediaKind kKindSound = 8;    // 3001..3999
inline constexpr MediaKind kKindUnknown = 16; // code 0: no library knows the file
inline constexpr MediaKind kKindFolder = 255; // code -1

inline constexpr int kCodeUnknown = 0;
inline constexpr int kCodeFolder = -1;
inline constexpr int kCodeGif = 20;
inline constexpr int kCodeAvi = 2010;
inline constexpr int kCodeMp4 = 2040;
inline constexpr int kCodeFli = 2020;
inline constexpr int kCodeFlc = 2030;
inline constexpr int kCodeMidi = 3020;
inline constexpr int kCodeRmi = 3030;

// A thumbnail fits 80 x 60; its cache block fits 6000 bytes.
inline constexpr int kThumbWidth = 80;
inline constexpr int kThumbHeight = 60;
inline constexpr int kThumbBlockSize = 6000;

// The layout every library fills (64 bytes).
struct MediaFormatRecord {
    char ext[8];
    int32_t code;
    char name[52];
};
static_assert(sizeof(MediaFormatRecord) == 64);

// The class of a format code; 1000, 2000, 3000 and values outside the
// ranges belong to none.
MediaKind MediaKindOfCode(int code);

// Loads the vector and (with the switch) the multimedia library; the
// placeholders and badges are taken from the image strip and the resources.
void MediaInit(bool multimedia, HINSTANCE resources);
void MediaDone();
bool MediaMultimediaOn();

// The file's format code: the bitmap library by extension, else the vector
// library by extension, else the multimedia library by content; 0 for none.
int MediaGetFormat(const char* path);
// Fills the record of the code and answers its kind (0, record untouched,
// for a code of no class).
MediaKind MediaGetFormatRecord(int code, MediaFormatRecord* record);
// The readable formats of the libraries whose bits (1 bitmap, 2 vector,
// 4 animation and video, 8 sound) are set, counted and numbered in that order.
int MediaCountImportFormats(int mask);
int MediaEnumImportFormat(int mask, int n, MediaFormatRecord* record);
bool MediaGetBitmapInfo(const char* path, FileInfoRecord* info);
// The vector library's information of the file, in the bitmap record's
// layout (code, text, width and height).
bool MediaGetVectorInfo(const char* path, FileInfoRecord* info);
// A drawing the vector library reads, played over white into a new 24-bit
// image of the size; 0 when it is not one or cannot be read.
short MediaDrawVectorImage(const char* path, int width, int height);
void MediaBreakLoad();
// A video window of the multimedia library (its MCIWNDF_ bits in style),
// owned by parent; null without the library.
HWND MediaCreateVideoWindow(HWND parent, DWORD style);

// The size of the file's directory entry; 0 for an empty name, a missing
// file or a folder. Sizes past 4 GiB stay whole.
int64_t MediaGetFileSize(const char* path);

// The size text: the unit follows the number of three-digit groups above the
// first (bytes, KB, MB, GB, TB) while the value is divided by powers of 1024.
std::string FormatSizeText(int64_t bytes);
// Digits grouped by three (string 9153).
std::string FormatByteCount(int64_t bytes);
// "width x height x bits (colours)" of a picture's information record.
std::string FormatImageInfoText(const FileInfoRecord& info);

// ---- the shared thumbnail cache ----
// Opens the cache (making it with the remembered sizes when missing); a
// failure is reported once and the browser goes on without it.
void MediaCacheStart(HWND owner);
// The message of a cache that did not open: its path and the cause (string
// 9125 with one of 9249-9255).
std::string CacheOpenFailedText(const std::string& path, ThumbCacheFault fault);
// Remembers the cache's sizes and closes it.
void MediaCacheStop();
// The cache entry of a file under its whole key (path, size, full
// last-write time): the same entry the gallery and the file dialogs use.
bool MediaCacheRead(const char* path, void* block, int capacity, int* size);
// Puts the whole picture or drawing of a file on the clipboard, the
// progress of a picture's load told to the progress window (1124 with the
// picture's height, a 1125 per step, 1126). 0 when done, else the message
// to show: IDS_CANNOT_READ, IDS_CLIPBOARD_FAILED or IDS_NOT_A_PICTURE.
UINT MediaCopyToClipboard(HWND owner, const char* path, HWND progress);
bool MediaCacheWrite(const char* path, const void* block, int size);

// The picture of one thumbnail cell.
class CKThumbImage {
public:
    // Badge kinds in the flags' low byte; bit 15 hides the badge.
    static constexpr int kBadgeVideo = 1, kBadgeSound = 2, kBadgeAnimation = 4;
    static constexpr int kNoBadge = 0x8000;

    CKThumbImage() = default;
    virtual ~CKThumbImage();
    CKThumbImage(const CKThumbImage&) = delete;
    CKThumbImage& operator=(const CKThumbImage&) = delete;

    BOOL LoadResourceIcon(UINT id);
    BOOL LoadShellIcon(const char* path);
    // The thumbnail of the file (or a placeholder); cacheIt tells whether it
    // is worth a cache entry. FALSE for a file of no known format and when a
    // colour reduction fails.
    BOOL MakeThumbnail(const char* path, bool* cacheIt);
    BOOL FromBlock(const void* block, int size);
    BOOL ToBlock(void* block, int capacity, int* size) const;
    void Clear();
    // Takes the other holder's picture, icon and flags; the other is left empty.
    void TakeFrom(CKThumbImage& other);
    // Draws into the cell; frame mode above 1 fills the cell first.
    BOOL Draw(HDC dc, int left, int top, int width, int height, int frameMode) const;

    short Picture() const { return m_picture; }
    HICON Icon() const { return m_icon; }
    int Flags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }
    bool Empty() const { return m_picture == 0 && !m_icon; }

private:
    short m_picture = 0; // a bitmap-library image when positive; -1..-3 placeholders
    HICON m_icon = nullptr;
    int m_flags = 0;
    bool m_ownsIcon = false;
};

} // namespace kme
