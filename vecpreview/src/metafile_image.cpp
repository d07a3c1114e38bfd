// Windows metafile images: reading, drawing, METAFILEPICTs, saving as
// placeable metafiles and the clipboard.
#include "internal.h"

#include "win/atomic_file.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/user.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace kvl {
namespace {

// The most asked of one read call; larger blocks take several turns of the loop.
constexpr int kPiece = 61440;
constexpr int kPlaceableSize = 22;
constexpr int kMinBits = 18; // the metafile header

// size bytes from the file's position in pieces; false on a short read.
bool ReadPieces(int fd, uint8_t* dst, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const size_t want = std::min<size_t>(kPiece, size - got);
        // A read may deliver less than asked, so the position moves on by what really came. A
        // signal's interruption is tried again, while an error or the file's end before size bytes
        // is a failure.
        const ssize_t n = ::read(fd, dst + got, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Low byte first, as metafiles store their words whatever the machine's own order: 0xCDD7 is
// written as D7 CD.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The window a plain metafile sets for itself, when it does: the box of a
// picture that carries no physical size.
bool WindowOf(const uint8_t* bits, size_t size, int16_t* left, int16_t* top, int16_t* width, int16_t* height)
{
    if (size < kMinBits) return false;
    bool haveExt = false;
    *left = *top = 0;
    // The header gives its own length in 16-bit words, so a value of 9 puts the first record at
    // byte 18.
    size_t at = (bits[2] | bits[3] << 8) * 2u;
    // Six bytes are a record's fixed part, its length in words and its function number; with fewer
    // left there is no further record.
    while (at + 6 <= size) {
        const uint32_t words =
            bits[at] | bits[at + 1] << 8 | bits[at + 2] << 16 | static_cast<uint32_t>(bits[at + 3]) << 24;
        const uint16_t function = static_cast<uint16_t>(bits[at + 4] | bits[at + 5] << 8);
        // A record shorter than its three fixed words could stop the walk from advancing, and one
        // longer than the remaining bytes would be read past the end. Either ends the walk, but a
        // window found before it still counts.
        if (words < 3 || words > (size - at) / 2) break;
        // Five words are ten bytes, which covers both parameters. They are stored in reverse
        // order, y before x. A later record overrides an earlier one.
        if ((function == META_SETWINDOWEXT || function == META_SETWINDOWORG) && words >= 5) {
            const auto y = static_cast<int16_t>(bits[at + 6] | bits[at + 7] << 8);
            const auto x = static_cast<int16_t>(bits[at + 8] | bits[at + 9] << 8);
            if (function == META_SETWINDOWEXT) {
                *width = x, *height = y, haveExt = true;
            } else {
                *left = x, *top = y;
            }
        }
        if (function == META_EOF) break;
        at += words * 2u;
    }
    // An origin alone is not enough. Width and height are set only when an extent was seen, so the
    // caller may use them only after true.
    return haveExt && *width != 0 && *height != 0;
}

} // namespace

int ReadMetafile(const char* path, int offset, const KVLFormatInfo& info, KVLMetaBlock** out)
{
    *out = nullptr;
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const off_t length = ::lseek(fd, 0, SEEK_END);
    if (length < 0 || offset < 0 || offset > length || ::lseek(fd, offset, SEEK_SET) != offset) return 2;
    // A metafile reaches at most to the file's end; a size beyond it is a
    // short read, found before anything is allocated.
    int64_t dataSize = info.dataSize;
    // A size equal to the whole file means no separate length was given, so only the part behind
    // the offset counts: 1000 bytes with offset 200 leave 800. A length set by the caller stays as
    // it is.
    if (offset > 0 && dataSize == length) dataSize = length - offset;
    if (dataSize < kMinBits || dataSize > length - offset) return 2;

    // The block starts zeroed, so a plain metafile keeps hasSize 0 and no dimensions. Until the
    // release at the end, every early return frees it.
    auto block = std::make_unique<KVLMetaBlock>();
    block->bits.resize(static_cast<size_t>(dataSize));
    if (!ReadPieces(fd, block->bits.data(), block->bits.size())) return 2;
    // 0xD7 is the low byte of the placeable key, which comes first in the file. A plain metafile
    // starts with its small type number instead.
    if (block->bits[0] == 0xD7) {
        // The 22 bytes of the placeable header are dropped by reading again from behind it: of
        // 1022 bytes, 1000 are kept. The rest must still hold a full metafile header.
        dataSize -= kPlaceableSize;
        if (dataSize < kMinBits || ::lseek(fd, offset + kPlaceableSize, SEEK_SET) < 0) return 2;
        block->bits.resize(static_cast<size_t>(dataSize));
        if (!ReadPieces(fd, block->bits.data(), block->bits.size())) return 2;
        // Without units per inch or with an empty box the picture has no size.
        if (info.unitsPerInch > 0 && info.width > 0 && info.height > 0) {
            // Units divided by units per inch give inches, and 25.4 turns them into millimetres:
            // 2000 units at 1000 per inch are 50.8 mm.
            block->widthMm = static_cast<float>(info.width * 25.4f / info.unitsPerInch);
            block->heightMm = static_cast<float>(info.height * 25.4f / info.unitsPerInch);
            // A box of exactly 299 by 299 mm is taken as having no size, the same number as
            // kNoSize.
            block->hasSize = !(block->widthMm == 299.0f && block->heightMm == 299.0f);
        }
    }
    *out = block.release();
    return 0;
}

void FreeMetaBlock(KVLMetaBlock* block)
{
    delete block;
}

BOOL DrawMetaBlock(const KVLMetaBlock* block, HDC dc, int x1, int y1, int x2, int y2)
{
    if (!block || !dc) return FALSE;
    // The system makes its own metafile from the bits, so the block stays unchanged and the handle
    // must be deleted after playing.
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(block->bits.size()), block->bits.data());
    if (!mf) return FALSE;
    const int saved = SaveDC(dc);
    // The mapping mode comes first, since viewport extents are ignored in the fixed modes. The
    // viewport is the target box and the metafile's own window is scaled into it; x2 below x1
    // gives a negative extent, which mirrors the picture.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, x1, y1, nullptr);
    SetViewportExtEx(dc, x2 - x1, y2 - y1, nullptr);
    const BOOL played = PlayMetaFile(dc, mf);
    RestoreDC(dc, saved);
    DeleteMetaFile(mf);
    return played;
}

// On success the caller owns hMF and must delete it. Extents are in hundredths of a millimetre, so
// 12.5 mm becomes 1250, and zero extents stand for a picture without a size.
BOOL MetaBlockPicture(const KVLMetaBlock* block, METAFILEPICT* mfp)
{
    if (!block || !mfp) return FALSE;
    mfp->mm = MM_ANISOTROPIC;
    mfp->xExt = block->hasSize ? static_cast<LONG>(block->widthMm * 100.0f) : 0;
    mfp->yExt = block->hasSize ? static_cast<LONG>(block->heightMm * 100.0f) : 0;
    mfp->hMF = SetMetaFileBitsEx(static_cast<UINT>(block->bits.size()), block->bits.data());
    return mfp->hMF != nullptr;
}

} // namespace kvl

using namespace kvl;

KVL_API short WINAPI KVLSaveImage(int image, const char* path, int code, int flag)
{
    (void)flag;
    KVLImage found;
    if (!path || code != KVL_FORMAT_WMF || !FindImage(image, &found)) return 0;
    // Core images make their metafile through the core as well.
    METAFILEPICT mfp{};
    if (!KVLGetMetafile(&mfp, image) || !mfp.hMF) return 0;
    struct MetaDeleter {
        HMETAFILE mf;
        ~MetaDeleter() { DeleteMetaFile(mf); }
    } deleter{mfp.hMF};
    // The first call, without a buffer, only asks for the length; the second must then deliver
    // exactly that many bytes.
    const UINT size = GetMetaFileBitsEx(mfp.hMF, 0, nullptr);
    if (size < kMinBits) return 0;
    std::basic_string<uint8_t> bits(size, 0);
    if (GetMetaFileBitsEx(mfp.hMF, size, bits.data()) != size) return 0;

    int16_t left = 0, top = 0, right, bottom;
    int unitsPerInch = 1000;
    if (mfp.xExt > 0 && mfp.yExt > 0) {
        // 2540 hundredths of a millimetre are one inch, so an extent of 2540 becomes 1000 units.
        long r = std::lround(mfp.xExt * 1000.0 / 2540.0);
        long b = std::lround(mfp.yExt * 1000.0 / 2540.0);
        // Halving the box halves the units per inch with it, so that the
        // picture keeps its physical size.
        while ((r > 32000 || b > 32000) && unitsPerInch > 1) {
            // An extent of 101600 gives 40000 units at 1000 per inch; one turn makes it 20000 at
            // 500, still 40 inches.
            r /= 2, b /= 2;
            unitsPerInch /= 2;
        }
        if (r > 32767 || b > 32767) return 0;
        right = static_cast<int16_t>(r);
        bottom = static_cast<int16_t>(b);
    } else {
        // No physical size: the picture's own window at screen resolution.
        int16_t w = 0, h = 0;
        if (!WindowOf(bits.data(), bits.size(), &left, &top, &w, &h)) return 0;
        // The extents may be negative for a flipped axis, so only their amount is added to the
        // origin: origin -100 and width -400 give 300. The sum is an int, which lets the range
        // check see an overflow of 16 bits.
        const int r = left + std::abs(w), b = top + std::abs(h);
        if (r > 32767 || b > 32767) return 0;
        right = static_cast<int16_t>(r);
        bottom = static_cast<int16_t>(b);
        unitsPerInch = 96;
    }

    // The fields not written below, at bytes 4 and 16 to 19, must be zero and are so from here.
    uint8_t header[kPlaceableSize] = {};
    Put16(header, static_cast<uint16_t>(kPlaceableKey));
    Put16(header + 2, static_cast<uint16_t>(kPlaceableKey >> 16));
    Put16(header + 6, static_cast<uint16_t>(left));
    Put16(header + 8, static_cast<uint16_t>(top));
    Put16(header + 10, static_cast<uint16_t>(right));
    Put16(header + 12, static_cast<uint16_t>(bottom));
    Put16(header + 14, static_cast<uint16_t>(unitsPerInch));
    uint16_t sum = 0;
    // The checksum is the exclusive or of the ten words before it, so it can be formed only once
    // they are all in place.
    for (int i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(header[i] | header[i + 1] << 8);
    Put16(header + 20, sum);

    // The target is replaced only by a complete file, readable by all.
    KvAtomicFile file(NativePath(path));
    if (file.open() != 0) return 0;
    // The chain stops at the first failure, so commit is reached only after the mode is set and
    // both parts are written.
    const bool ok = ::fchmod(file.fd(), 0644) == 0 && file.write(header, sizeof header) == 0 &&
                    file.write(bits.data(), bits.size()) == 0 && file.commit() == 0;
    return ok ? 1 : 0;
}

KVL_API short WINAPI KVLCreateImageFromClipboard(HWND owner)
{
    EnsureStarted();
    if (!OpenClipboard(owner)) return 0;
    short result = 0;
    HANDLE data = IsClipboardFormatAvailable(CF_METAFILEPICT) ? GetClipboardData(CF_METAFILEPICT) : nullptr;
    // The size is checked before the lock, so that a block too small for the structure is never
    // read as one. The data remains the clipboard's: it is unlocked later but not freed.
    const auto* pict =
        data && GlobalSize(data) >= sizeof(METAFILEPICT) ? static_cast<const METAFILEPICT*>(GlobalLock(data)) : nullptr;
    if (pict) {
        // The record's width and height are the raw extents here, not units of a placeable box.
        const int handle = CreateImage(KVL_FORMAT_WMF, pict->xExt, pict->yExt, 0);
        const UINT size = pict->hMF ? GetMetaFileBitsEx(pict->hMF, 0, nullptr) : 0;
        auto block = std::make_unique<KVLMetaBlock>();
        if (handle && size > 0) {
            block->bits.resize(size);
            if (GetMetaFileBitsEx(pict->hMF, size, block->bits.data()) == size) {
                // Extents in hundredths of a millimetre; none (or only a
                // proportion, when negative) give no physical size.
                block->hasSize = pict->xExt > 0 && pict->yExt > 0;
                block->widthMm = block->hasSize ? pict->xExt / 100.0f : 0.0f;
                block->heightMm = block->hasSize ? pict->yExt / 100.0f : 0.0f;
                // The record takes over the block only when the handle still exists; otherwise the
                // unique_ptr keeps it and frees it.
                if (SetImageData(handle, static_cast<int>(size), block.get())) {
                    block.release();
                    result = static_cast<short>(handle);
                }
            }
        }
        // Reached with a handle when no bits could be stored, so the reserved record is taken out
        // again.
        if (!result && handle) DeleteImage(handle);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return result;
}

KVL_API short WINAPI KVLCopyImageToClipboard(HWND owner, int image, int format, BOOL empty)
{
    // Only CF_METAFILEPICT is offered: any other format fails before the
    // clipboard is opened, let alone emptied.
    if (image == 0 || format != CF_METAFILEPICT) return 0;
    if (!OpenClipboard(owner)) return 0;
    if (empty) EmptyClipboard();
    METAFILEPICT mfp{};
    if (!KVLGetMetafile(&mfp, image) || !mfp.hMF) {
        CloseClipboard();
        return 0;
    }
    bool put = false;
    // The clipboard takes global memory that is movable, and the block must be unlocked before it
    // is handed over.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT))) {
        if (void* p = GlobalLock(memory)) {
            std::memcpy(p, &mfp, sizeof mfp);
            GlobalUnlock(memory);
            // After success the system owns both the memory and the metafile named in it, so
            // neither may be freed here. After a failure both are still ours and are freed below.
            put = SetClipboardData(CF_METAFILEPICT, memory) != nullptr;
        }
        if (!put) GlobalFree(memory);
    }
    CloseClipboard();
    if (!put) DeleteMetaFile(mfp.hMF);
    return put ? 1 : 0;
}
