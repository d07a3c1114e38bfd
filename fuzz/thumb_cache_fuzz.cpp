// The thumbnail cache is a file of the user's cache folder, which a crash,
// a full disk or another program may have damaged: the structured storage
// under it (an SQLite database), its control stream and its entry streams
// (caching time, key length, key, date-time, data). Opening must give a
// cache that works or none: an open cache reads its entries, takes a new
// one and reads it back, is trimmed and compacted, and opens again.
//
// Input: the cache file's bytes.
#include "thumbcache/thumb_block.h"
#include "thumbcache/thumb_cache.h"
#include "kbl32c.h"
#include "scratch.h"
#include "win/com.h"
#include "win/storage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" const int KvFuzzReplayRuns = 300;

namespace {

// The cache folder under a private one.
struct PrivateCache {
    kvfuzz::Scratch scratch;
    PrivateCache()
    {
        setenv("XDG_CACHE_HOME", scratch.folder().c_str(), 1);
        ThumbCacheSetFileName("prevcache.dat");
    }
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "thumbnail cache fuzz: %s\n", what);
    std::abort();
}

struct Entry {
    std::string key;
    ThumbTime time;
};

// The keys and date-times the entry streams claim, read as the cache reads
// them (a few: every read opens the database).
std::vector<Entry> ClaimedEntries(const std::string& path)
{
    std::vector<Entry> out;
    std::u16string wide(path.begin(), path.end());
    IStorage* storage = nullptr;
    if (StgOpenStorage(wide.c_str(), nullptr, STGM_READ, nullptr, 0, &storage) != S_OK) return out;
    IEnumSTATSTG* e = nullptr;
    if (storage->EnumElements(0, nullptr, 0, &e) == S_OK) {
        STATSTG st{};
        while (out.size() < 8 && e->Next(1, &st, nullptr) == S_OK) {
            IStream* s = nullptr;
            if (storage->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) == S_OK) {
                std::uint8_t head[10] = {};
                ULONG read = 0;
                s->Read(head, sizeof head, &read);
                const std::uint16_t n = static_cast<std::uint16_t>(head[8] | head[9] << 8);
                std::vector<char> key(n);
                ThumbTime time = 0;
                ULONG got = 0, gotTime = 0;
                if (read == sizeof head && n > 0 && n <= 4096 && s->Read(key.data(), n, &got) == S_OK && got == n &&
                    s->Read(&time, sizeof time, &gotTime) == S_OK && gotTime == sizeof time)
                    out.push_back({std::string(key.data(), strnlen(key.data(), n)), time});
                s->Release();
            }
            CoTaskMemFree(st.pwcsName);
        }
        e->Release();
    }
    storage->Release();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const PrivateCache cache;
    const std::string path = ThumbCacheGetPath();
    if (path.empty()) Fail("no cache folder");
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".damaged"}) std::remove((path + suffix).c_str());
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) Fail("cannot write the cache file");
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::vector<Entry> claimed = ClaimedEntries(path);
    if (!ThumbCacheOpen()) {
        // None, or put aside: the dialog makes a new one that works.
        if (!ThumbCacheOpenOrCreate(100, 11000)) return 0;
    }
    std::vector<char> buffer(1 << 16);
    for (const Entry& e : claimed) {
        int got = 0;
        if (ThumbCacheRead(e.key.c_str(), e.time, buffer.data(), static_cast<int>(buffer.size()), &got)) {
            if (got < 0 || got > static_cast<int>(buffer.size())) Fail("a read larger than its buffer");
            if (const short image =
                    ThumbFromBlock(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(got)))
                KBLDeleteImage(image);
        }
    }
    (void)ThumbCacheCountEntries();
    (void)ThumbCacheNeedsCompaction();
    // An open cache takes an entry and gives it back.
    const char kData[] = "fuzzed";
    if (!ThumbCacheWrite("/fuzz/new entry", 133500000000000000LL, kData, sizeof kData))
        Fail("an open cache does not take an entry");
    int got = 0;
    if (!ThumbCacheRead("/fuzz/new entry", 133500000000000000LL, buffer.data(), static_cast<int>(buffer.size()),
                        &got) ||
        got != static_cast<int>(sizeof kData) || std::memcmp(buffer.data(), kData, sizeof kData) != 0)
        Fail("an entry written does not read back");
    (void)ThumbCacheDeleteOldest(1);
    ThumbCacheSetControl(1, 4, 1); // compaction at the close
    ThumbCacheClose();
    if (!ThumbCacheOpen()) Fail("a cache closed after use does not open again");
    ThumbCacheClose();
    return 0;
}
