// A few recent resamplings, each with a copy of the pixels and palette it was
// made from. The source's bits are its owner's to write at any time, so an
// entry is found by comparing those copies, never by the image's address: a
// picture changed in place is resampled afresh.
#include "resample_cache.h"

#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <vector>

#include "resample.h"

namespace kbl {
namespace {

// Sources and results above these sizes are resampled each time: comparing
// and holding them would cost more than it saves.
constexpr size_t kMaxSourceBytes = size_t{4} << 20;
constexpr size_t kMaxResultBytes = size_t{16} << 20;
constexpr size_t kBudgetBytes = size_t{48} << 20;
constexpr size_t kMaxEntries = 8;

struct ResampleRequest {
    int width, height, tx, ty, tw, th, mode;
    bool operator==(const ResampleRequest&) const = default;
};

struct KeptResampling {
    ResampleRequest request;
    int sourceWidth = 0, sourceHeight = 0, sourceBpp = 0, sourceStride = 0;
    std::vector<BYTE> pixels;  // the source's bits, stride padding included
    std::vector<BYTE> palette; // its RGBQUADs, for palette sources
    std::shared_ptr<const Image> result;

    size_t Bytes() const { return pixels.size() + palette.size() + result->SizeBytes(); }
    bool Matches(const Image& s, const ResampleRequest& r) const
    {
        return request == r && sourceWidth == s.width && sourceHeight == s.height && sourceBpp == s.bpp &&
               sourceStride == s.stride && palette.size() == sizeof(RGBQUAD) * static_cast<size_t>(s.PaletteSize()) &&
               (palette.empty() || std::memcmp(palette.data(), s.Table(), palette.size()) == 0) &&
               std::memcmp(pixels.data(), s.bits, pixels.size()) == 0;
    }
};

struct KeptResamplings {
    std::mutex lock;
    std::list<KeptResampling> entries; // most recently used first
    size_t bytes = 0;
};

// Never destroyed: its images would go back to a GDI that may be gone at exit.
KeptResamplings& TheKeptResamplings()
{
    static KeptResamplings* store = new KeptResamplings;
    return *store;
}

std::shared_ptr<const Image> ResampleFresh(const Image& source, const ResampleRequest& r)
{
    ImagePtr part = NewImage(r.width, r.height, 24);
    if (!part ||
        !ResampleRect(source, 0, 0, source.width, source.height, *part, r.tx, r.ty, r.tw, r.th, r.mode, nullptr))
        return nullptr;
    return part;
}

} // namespace

std::shared_ptr<const Image> ResampledForDraw(const Image& source, int width, int height, int tx, int ty, int tw,
                                              int th, int mode)
{
    const ResampleRequest request{width, height, tx, ty, tw, th, mode};
    const size_t resultBytes = static_cast<size_t>(width) * 3 * static_cast<size_t>(height);
    if (!source.bits || source.SizeBytes() > kMaxSourceBytes || resultBytes > kMaxResultBytes)
        return ResampleFresh(source, request);
    KeptResamplings& store = TheKeptResamplings();
    {
        std::lock_guard<std::mutex> hold(store.lock);
        for (auto it = store.entries.begin(); it != store.entries.end(); ++it)
            if (it->Matches(source, request)) {
                store.entries.splice(store.entries.begin(), store.entries, it);
                return it->result;
            }
    }
    std::shared_ptr<const Image> result = ResampleFresh(source, request);
    if (!result) return nullptr;
    KeptResampling entry;
    entry.request = request;
    entry.sourceWidth = source.width, entry.sourceHeight = source.height;
    entry.sourceBpp = source.bpp, entry.sourceStride = source.stride;
    entry.pixels.assign(source.bits, source.bits + source.SizeBytes());
    const auto* table = reinterpret_cast<const BYTE*>(source.Table());
    entry.palette.assign(table, table + sizeof(RGBQUAD) * static_cast<size_t>(source.PaletteSize()));
    entry.result = result;
    // Dropped entries are released outside the lock: their images go back
    // to the GDI.
    std::list<KeptResampling> dropped;
    {
        std::lock_guard<std::mutex> hold(store.lock);
        store.bytes += entry.Bytes();
        store.entries.push_front(std::move(entry));
        while (store.entries.size() > kMaxEntries || (store.bytes > kBudgetBytes && store.entries.size() > 1)) {
            store.bytes -= store.entries.back().Bytes();
            dropped.splice(dropped.begin(), store.entries, std::prev(store.entries.end()));
        }
    }
    return result;
}

} // namespace kbl
