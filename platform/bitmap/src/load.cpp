// Loading pictures from files and streams, previews, and the file information record.
#include <algorithm>
#include <climits>
#include <vector>

#include "codec.h"
#include "resample.h"
#include "win/errors.h"
#include "win/storage.h"

namespace {

// Shared by the file and stream loads; 0 means failure. The control is made before any decoding,
// so a break that comes while the codec works is still seen.
short Decode(const kbl::Bytes& bytes, int boxWidth, int boxHeight, KBLPROGRESS progress)
{
    kbl::LoadControl control(progress);
    const kbl::Codec* codec = kbl::ProbeCodec(bytes);
    if (!codec) {
        SetLastError(ERROR_BAD_FORMAT);
        return 0;
    }
    kbl::FileFacts facts;
    // The facts serve only the progress total here: when they can't be read, the total stays 0 and
    // decoding is still tried.
    if (codec->info(bytes, facts)) control.SetTotal(facts.info.height);
    kbl::DecodeOptions options;
    options.boxWidth = boxWidth;
    options.boxHeight = boxHeight;
    kbl::ImagePtr image = codec->decode(bytes, control, options);
    // A picture finished after a break is dropped too, with the same error as a failed decode.
    if (!image || control.Broken()) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    // The codec got the box in its options, yet its picture may still be larger. A box of 0 x 0
    // means no limit.
    if (boxWidth > 0 && boxHeight > 0 && (image->width > boxWidth || image->height > boxHeight)) {
        int w = boxWidth, h = boxHeight;
        KBLNewSizeCalculateProp(image->width, image->height, &w, &h);
        // Area mode averages source pixels when shrinking and gives a 24-bit picture, even from a
        // palette one.
        image = kbl::Resample(*image, w, h, KBL_RESAMPLE_AREA, nullptr);
        if (!image) return 0;
    }
    return kbl::Publish(std::move(image));
}

// The view must outlive the decoding, as the bytes point into its mapping.
short Load(const char* path, LONG offset, int boxWidth, int boxHeight, KBLPROGRESS progress)
{
    kbl::FileView view;
    if (!view.Open(path, offset)) return 0;
    return Decode(view.bytes(), boxWidth, boxHeight, progress);
}

// Asks the codec for its facts without calling decode; on failure the caller's record stays
// untouched.
short Info(const char* path, FileInfoRecord* info)
{
    if (!info) return 0;
    kbl::FileView view;
    if (!view.Open(path, 0)) return 0;
    const kbl::Codec* codec = kbl::ProbeCodec(view.bytes());
    kbl::FileFacts facts;
    if (!codec || !codec->info(view.bytes(), facts)) {
        SetLastError(ERROR_BAD_FORMAT);
        return 0;
    }
    FileInfoRecord& i = facts.info;
    i.fileSize = static_cast<int>(std::min<std::int64_t>(view.fileSize(), INT_MAX));
    // Multiplied in 64 bits, then capped: 30000 rows of 120000 bytes make 3600000000, stored as
    // 2147483647.
    const std::int64_t data =
        static_cast<std::int64_t>(KBLCalcScanBytes(i.width, facts.loadedBpp)) * static_cast<std::int64_t>(i.height);
    i.dataBytes = static_cast<int>(std::min<std::int64_t>(data, INT_MAX));
    *info = i;
    return static_cast<short>(i.code);
}

} // namespace

short WINAPI KBLLoadImage(HWND, const char* path, KBLPROGRESS progress)
{
    return Load(path, 0, 0, 0, progress);
}

short WINAPI KBLLoadImageOffset(HWND, const char* path, LONG offset, KBLPROGRESS progress)
{
    return Load(path, offset, 0, 0, progress);
}

short WINAPI KBLLoadImagePreviewOffset(HWND, const char* path, LONG offset, int width, int height, KBLPROGRESS progress)
{
    // Decode takes 0 as no box, so a zero size let through would load the full picture.
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Load(path, offset, width, height, progress);
}

short WINAPI KBLLoadImageOleStream(HWND, IStream* stream, KBLPROGRESS progress)
{
    if (!stream) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<BYTE> data;
    constexpr ULONG kPiece = 1u << 16;
    for (;;) {
        // Checked before each read, so an endless stream stops here.
        if (data.size() >= KBL_MAX_BYTES) {
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        const size_t at = data.size();
        data.resize(at + kPiece);
        ULONG got = 0;
        const HRESULT hr = stream->Read(data.data() + at, kPiece, &got);
        data.resize(at + std::min<ULONG>(got, kPiece));
        if (FAILED(hr)) {
            SetLastError(ERROR_READ_FAULT);
            return 0;
        }
        // A short piece counts as the end; 131072 bytes take three reads, the last giving 0.
        if (got < kPiece) break;
    }
    if (data.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    return Decode(kbl::Bytes{data.data(), data.size()}, 0, 0, progress);
}

short WINAPI KBLGetInfoFile(const char* path, FileInfoRecord* info)
{
    return Info(path, info) ? 1 : 0;
}

short WINAPI KBLGetInfoFileEx(const char* path, FileInfoRecord* info)
{
    return Info(path, info);
}

// A null image gives FALSE as well.
BOOL WINAPI KBLIsImageDamaged(short handle)
{
    const kbl::ImagePtr image = kbl::Get(handle);
    return image && image->damaged ? TRUE : FALSE;
}
