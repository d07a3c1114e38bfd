// The table of vector formats, the readable and writable lists, detection by
// extension and by content, and the information readers.
#include "internal.h"

#include "iekmf40.h"

#include "kmf/runtime/res_loader.h"
#include "win/debug.h"
#include "win/module.h"
#include "win/user.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kvl {
namespace {

// Describes the vector formats in one fixed table and answers from it which can be read or
// written, which one a file has and how large its picture is. Start runs once, copying the table
// with display names from the resource library into a shared State and noting whether the
// PostScript filter is present; the lists depend on that, so they call EnsureStarted first.
// Detection goes by extension, then lets the file's bytes overrule it, and the information readers
// branch on the code found.
struct Row {
    char ext[8];
    int code;
    int nameId;
};

// The lists below refer to rows by position, so a new row belongs at the end or the lists must be
// renumbered. The extension .kmf stands twice, and a lookup by extension yields the later row,
// 1041.
constexpr Row kRows[kFormatRows] = {
    {".wmf", 1010, 301}, {".emf", 1020, 302}, {".kbr", 1030, 303}, {".kmf", 1040, 304}, {".kmf", 1041, 310},
    {".kcl", 1050, 305}, {".cdr", 1060, 306}, {".dxf", 1070, 307}, {".plt", 1080, 308}, {".hgl", 1081, 311},
    {".eps", 1090, 312}, {".ai", 1100, 313},  {".pdf", 1110, 314}, {".dwg", 1120, 315},
};

// The lists with the PostScript import filter beside the program, and without.
constexpr int16_t kImportWith[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};
// Entries are row positions, not format codes. Rows 10 and 11 (.eps, .ai) need the filter in both
// directions, and row 12 (.pdf) is for export alone.
constexpr int16_t kExportWith[] = {0, 1, 4, 7, 8, 9, 10, 11, 12};
constexpr int16_t kImportWithout[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13};
constexpr int16_t kExportWithout[] = {0, 1, 4, 7, 8, 9};

// Filled by Start inside call_once and just read afterwards, so readers need no lock once
// EnsureStarted has returned.
struct State {
    KVLFormatRecord records[kFormatRows] = {};
    bool postScript = false;
    HINSTANCE resources = nullptr;
    char placeableName[51] = {};
    char plainName[51] = {};
};

State& TheState()
{
    static State state;
    return state;
}

std::once_flag g_started;

// Builds the value from single bytes, low byte first, so neither the host's byte order nor the
// alignment of p matters.
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
int16_t S16(const uint8_t* p)
{
    return static_cast<int16_t>(U16(p));
}
uint32_t U32(const uint8_t* p)
{
    return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16;
}

// Up to size bytes at offset; the count read, -1 when the file cannot be opened.
int ReadAt(const char* path, int64_t offset, uint8_t* buffer, int size)
{
    if (!path || offset < 0) return -1;
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // pread may deliver less than asked, so the loop goes on until the buffer is full. End of file
    // or a read error ends it with a short count, not -1, so callers must compare the count with
    // what they need.
    int got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, buffer + got, size - got, offset + got);
        if (n <= 0) break;
        got += static_cast<int>(n);
    }
    ::close(fd);
    return got;
}

void Start()
{
    State& s = TheState();
    // The PostScript import filter beside the running program widens the lists.
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    std::string folder(program, length);
    const size_t slash = folder.find_last_of("/\\");
    // A program path without a folder gives no place to look, and the filter then counts as
    // present.
    if (slash == std::string::npos) {
        s.postScript = true;
    } else {
        const std::string filter = folder.substr(0, slash + 1) + "IMPSI2.FLT";
        const int fd = ::open(filter.c_str(), O_RDONLY | O_CLOEXEC);
        // Being able to open the file is the whole test; nothing is read from it.
        s.postScript = fd >= 0;
        if (fd >= 0) ::close(fd);
    }
    // The resource library lies beside this library in the suite's module
    // folder; a host program elsewhere (a test, a tool) does not move it.
    char base[MAX_PATH] = {};
    if (FAILED(resGetBasePath(base, sizeof base)) || resFileExists((std::string(base) + "KXLRes.dll").c_str()) != S_OK)
        resSetBasePath(kvModuleFolder());
    resInitFromName("KXLRes", &s.resources);
    for (int row = 0; row < kFormatRows; ++row) {
        KVLFormatRecord& r = s.records[row];
        std::memcpy(r.ext, kRows[row].ext, sizeof r.ext);
        r.code = kRows[row].code;
        // The record's field bounds the name, whatever the resource holds.
        if (LoadStringA(s.resources, kRows[row].nameId, r.name, sizeof r.name) <= 0) r.name[0] = 0;
    }
    if (LoadStringA(s.resources, 320, s.placeableName, sizeof s.placeableName) <= 0) s.placeableName[0] = 0;
    if (LoadStringA(s.resources, 321, s.plainName, sizeof s.plainName) <= 0) s.plainName[0] = 0;
}

struct List {
    const int16_t* rows;
    int count;
};

List ImportList()
{
    // HasPostScriptFilter reads the flag without starting anything. Without this call a first
    // caller would see false and get the shorter list.
    EnsureStarted();
    return HasPostScriptFilter() ? List{kImportWith, std::size(kImportWith)}
                                 : List{kImportWithout, std::size(kImportWithout)};
}

List ExportList()
{
    EnsureStarted();
    return HasPostScriptFilter() ? List{kExportWith, std::size(kExportWith)}
                                 : List{kExportWithout, std::size(kExportWithout)};
}

short Enumerate(const List& list, int index, KVLFormatRecord* dst)
{
    // The index wraps to 16 bits before the range check: 65537 means entry 1, and 40000 becomes
    // negative and fails.
    const int16_t i = static_cast<int16_t>(index);
    if (i < 0 || i >= list.count || !dst) return 0;
    *dst = TheState().records[list.rows[i]];
    return 1;
}

void ClearInfo(KVLFormatInfo* info, const char* path)
{
    *info = KVLFormatInfo{};
    info->width = kNoSize;
    info->height = kNoSize;
    const int64_t length = FileLength(path);
    // Fits the 64-bit length into an int: files beyond 0x7FFFFFFF bytes report that limit, and the
    // -1 of an unreadable file becomes 0.
    info->dataSize = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(std::max<int64_t>(length, 0));
}

} // namespace

// Accepts Windows separators on a host that uses slashes. Null becomes an empty path, which no
// open call accepts.
std::string NativePath(const char* path)
{
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

void EnsureStarted()
{
    // Threads arriving during the first call wait until Start is done. Start itself must therefore
    // not reach EnsureStarted, or it would wait for itself.
    std::call_once(g_started, Start);
}

bool HasPostScriptFilter()
{
    return TheState().postScript;
}

std::string FileStem(const char* path)
{
    std::string p = NativePath(path);
    const size_t slash = p.find_last_of('/');
    // The folder goes first, so a dot in a folder name is not taken for the extension.
    // "a.b\plan.old.kmf" gives "plan.old".
    if (slash != std::string::npos) p.erase(0, slash + 1);
    const size_t dot = p.find_last_of('.');
    if (dot != std::string::npos) p.erase(dot);
    return p;
}

std::string FileExtLower(const char* path)
{
    std::string p = NativePath(path);
    const size_t slash = p.find_last_of('/');
    if (slash != std::string::npos) p.erase(0, slash + 1);
    const size_t dot = p.find_last_of('.');
    if (dot == std::string::npos) return {};
    std::string ext = p.substr(dot);
    // Lowers ASCII letters alone, independent of the locale, which is enough to match the table's
    // lower-case entries.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext;
}

// -1 stands for a null path, a missing file and anything that is not a regular file, so an empty
// file (0) can be told apart.
int64_t FileLength(const char* path)
{
    struct stat st {};
    if (!path || ::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool IsMetafileAt(const char* path, int offset)
{
    uint8_t h[22];
    // Six bytes cover both tests: the placeable key takes the first four, and a plain metafile has
    // type 1 at 0 and version 0x0300 at 4. A negative offset makes ReadAt return -1 and fails here
    // too.
    if (ReadAt(path, offset, h, sizeof h) < 6) return false;
    return U32(h) == kPlaceableKey || (U16(h) == 1 && U16(h + 4) == 0x0300);
}

bool IsOldDrawing(const char* path)
{
    uint8_t h[4];
    if (ReadAt(path, 0, h, sizeof h) < 4) return false;
    return U16(h) == 666 && U16(h + 2) >= 1 && U16(h + 2) <= 5;
}

bool ReadNativeHeader(const char* path, uint8_t header[92])
{
    // All 92 bytes must be there, even though the test needs just 16, because callers go on to use
    // later fields such as the preview offset at 36.
    if (ReadAt(path, 0, header, 92) < 92) return false;
    return U32(header + 4) == 0xD4015ADDu && U32(header + 8) == 0x12345678u && U32(header + 12) == 0;
}

// A native drawing by its first bytes: a drawing file as the suite writes it
// (the native filter's magic), the plain native header, or a storage of the
// platform whose Header stream is a drawing's.
bool IsNativeDrawing(const char* path)
{
    uint8_t head[92];
    const int got = ReadAt(path, 0, head, sizeof head);
    if (got < 0) return false;
    // A file shorter than 92 bytes can still match here, as this needs no more than the magic
    // itself. The plain header test below insists on the full block.
    if (got >= static_cast<int>(sizeof kKmfMagic) && std::memcmp(head, kKmfMagic, sizeof kKmfMagic) == 0) return true;
    if (got == sizeof head && U32(head + 4) == 0xD4015ADDu && U32(head + 8) == 0x12345678u && U32(head + 12) == 0)
        return true;
    uint8_t header[kStorageHeaderSize];
    return ReadStorageHeader(path, header);
}

// Returns 0 with info filled, 1 when the file or its storage header cannot be read, and 2 when the
// bytes at offset are no metafile.
int ReadInfo(int code, const char* path, int offset, KVLFormatInfo* info)
{
    if (FileLength(path) < 0) return 1;
    ClearInfo(info, path);
    if (code == KVL_FORMAT_WMF) {
        uint8_t h[22];
        const int got = ReadAt(path, offset, h, sizeof h);
        if (got < 0) return 1;
        if (got < 22) return 2;
        if (U32(h) == kPlaceableKey) {
            // The box is stored as left, top, right, bottom from byte 6. Its corners may be
            // swapped, hence the absolute value: left 500 and right -100 give 600. The subtraction
            // is done in int, so the full 16-bit range cannot overflow.
            info->width = std::abs(S16(h + 10) - S16(h + 6));
            info->height = std::abs(S16(h + 12) - S16(h + 8));
            info->unitsPerInch = static_cast<int16_t>(U16(h + 14));
            static_assert(sizeof info->name > sizeof TheState().placeableName);
            std::memcpy(info->name, TheState().placeableName, sizeof TheState().placeableName);
            return 0;
        }
        // A plain metafile header holds no bounds, so width and height keep the kNoSize set by
        // ClearInfo.
        if (U16(h) == 1 && U16(h + 4) == 0x0300) {
            std::memcpy(info->name, TheState().plainName, sizeof TheState().plainName);
            return 0;
        }
        return 2;
    }
    if (code == KVL_FORMAT_KBR) {
        info->kind = 1;
        return 0;
    }
    // A storage tells its values in its Header, and is no drawing without one.
    if (IsStorageFile(path)) {
        uint8_t header[kStorageHeaderSize];
        if (!ReadStorageHeader(path, header)) return 1;
        info->headerValue = static_cast<int>(U32(header + 76));
        info->kind = static_cast<int16_t>(U16(header + 72));
    }
    // Other formats succeed with no size and an empty name.
    return 0;
}

} // namespace kvl

using namespace kvl;

KVL_API short WINAPI KVLCountImportFormats()
{
    return static_cast<short>(ImportList().count);
}
KVL_API short WINAPI KVLCountExportFormats()
{
    return static_cast<short>(ExportList().count);
}

KVL_API short WINAPI KVLEnumerateImportFormats(int index, KVLFormatRecord* dst)
{
    return Enumerate(ImportList(), index, dst);
}

KVL_API short WINAPI KVLEnumerateExportFormats(int index, KVLFormatRecord* dst)
{
    return Enumerate(ExportList(), index, dst);
}

KVL_API short WINAPI KVLGetFormatName(int code, KVLFormatRecord* dst)
{
    // Both limits are exclusive, matching the range 1001 to 1999. The search covers the whole
    // table, so a format left out of the current lists still has its name.
    if (code <= 1000 || code >= 2000 || !dst) return 0;
    EnsureStarted();
    for (const KVLFormatRecord& r : TheState().records)
        if (r.code == code) {
            *dst = r;
            return 1;
        }
    return 0;
}

KVL_API short WINAPI KVLGetFormatFileExt(const char* path)
{
    if (!path || std::strcmp(path, "*") == 0) return 0;
    const std::string ext = FileExtLower(path);
    short code = 0;
    // The loop runs to the end so that the last match wins. A path without an extension gives an
    // empty string, which equals no row.
    for (const Row& r : kRows)
        if (ext == r.ext) code = static_cast<short>(r.code);
    return code;
}

KVL_API short WINAPI KVLGetFormatFile(const char* path)
{
    return KVLGetFormatFileOffset(path, 0);
}

KVL_API short WINAPI KVLGetFormatFileOffset(const char* path, int offset)
{
    if (!path || FileStem(path) == "*") return 0;
    short code = KVLGetFormatFileExt(path);
    // The first content test that matches decides, whatever the extension says: a metafile named
    // plan.txt gives 1010. The offset applies to the metafile test alone; the other two look at
    // the start of the file. If none matches, the extension's code stands, so an unrecognised .kmf
    // stays 1041.
    if (IsMetafileAt(path, offset))
        code = KVL_FORMAT_WMF;
    else if (IsOldDrawing(path))
        code = KVL_FORMAT_KBR;
    else if (IsNativeDrawing(path))
        code = KVL_FORMAT_KMF;
    return code;
}

KVL_API short WINAPI KVLGetInfoFile(const char* path, KVLInfo* info)
{
    return KVLGetInfoFileOffset(path, 0, info);
}

KVL_API short WINAPI KVLGetInfoFileOffset(const char* path, int offset, KVLInfo* info)
{
    const short code = KVLGetFormatFileOffset(path, offset);
    if (code == 0 || !info) return 0;
    EnsureStarted();
    KVLFormatInfo fi;
    // Nothing is written to *info before this succeeds, so a failed call leaves the caller's
    // record as it was.
    if (ReadInfo(code, path, offset, &fi) != 0) return 0;
    info->code = code;
    // The reader's names are the resource texts of at most 50 characters.
    std::memset(info->name, 0, sizeof info->name);
    // Copies one byte less than the field holds, so the zero from the memset stays as terminator.
    std::memcpy(info->name, fi.name, sizeof info->name - 1);
    info->width = fi.width;
    info->height = fi.height;
    const int64_t length = FileLength(path);
    info->fileSize = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    info->headerValue = fi.headerValue;
    return 1;
}
