// The load's blocks: what a scope carves is aligned, apart from every other
// block and the caller's to keep after the scope and the arena are gone;
// blocks go back in any order and from any thread; outside a scope, and for
// large objects, the blocks are the heap's. (Under the sanitizers a block
// used after it went back, or a large block never given back, fails.)
#include "kmf/internal/document/load_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using kmf::doc::FreeLoadable;
using kmf::doc::LoadArena;
using kmf::doc::LoadArenaScope;
using kmf::doc::NewLoadable;

struct Made {
    unsigned char* at;
    std::size_t bytes;
};

void Fill(const Made& m, unsigned char seed)
{
    for (std::size_t i = 0; i < m.bytes; ++i) m.at[i] = static_cast<unsigned char>(seed + i);
}

bool Holds(const Made& m, unsigned char seed)
{
    for (std::size_t i = 0; i < m.bytes; ++i)
        if (m.at[i] != static_cast<unsigned char>(seed + i)) return false;
    return true;
}

TEST(LoadArena, CarvedBlocksAreAlignedApartAndOutliveTheirArena)
{
    std::vector<Made> made;
    {
        LoadArena arena;
        const LoadArenaScope scope(&arena);
        // Sizes of holders and objects and a few odd ones, over many large
        // blocks.
        const std::size_t sizes[] = {1, 16, 40, 72, 333, 512, 1000, 2000};
        for (int i = 0; i < 3000; ++i) {
            const std::size_t bytes = sizes[i % 8];
            auto* at = static_cast<unsigned char*>(NewLoadable(bytes));
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(std::max_align_t), 0u) << bytes;
            made.push_back({at, bytes});
            Fill(made.back(), static_cast<unsigned char>(i));
        }
    }
    std::vector<Made> sorted = made;
    std::sort(sorted.begin(), sorted.end(), [](const Made& a, const Made& b) { return a.at < b.at; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(sorted[i].at, sorted[i - 1].at + sorted[i - 1].bytes) << "blocks overlap";
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(Holds(made[i], static_cast<unsigned char>(i))) << i;
    // Every other one back first, the rest from another thread.
    for (std::size_t i = 0; i < made.size(); i += 2) FreeLoadable(made[i].at);
    for (std::size_t i = 1; i < made.size(); i += 2) EXPECT_TRUE(Holds(made[i], static_cast<unsigned char>(i))) << i;
    std::thread other([&] {
        for (std::size_t i = 1; i < made.size(); i += 2) FreeLoadable(made[i].at);
    });
    other.join();
}

TEST(LoadArena, OutsideAScopeAndForLargeObjectsTheHeapGivesTheBlocks)
{
    LoadArena arena;
    void* carved = nullptr;
    void* large = nullptr;
    void* inner = nullptr;
    {
        const LoadArenaScope scope(&arena);
        carved = NewLoadable(64);
        large = NewLoadable(64 * 1024);
        {
            // A scope without an arena lends the heap's blocks until it ends.
            const LoadArenaScope none(nullptr);
            inner = NewLoadable(64);
        }
        void* next = NewLoadable(64);
        // Carved one after the other from the same large block.
        EXPECT_EQ(static_cast<unsigned char*>(next) - static_cast<unsigned char*>(carved),
                  static_cast<std::ptrdiff_t>(64 + alignof(std::max_align_t)));
        FreeLoadable(next);
    }
    void* outside = NewLoadable(64);
    for (void* block : {carved, large, inner, outside}) {
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5a, 64);
    }
    EXPECT_NE(static_cast<unsigned char*>(inner) - static_cast<unsigned char*>(carved),
              static_cast<std::ptrdiff_t>(64 + alignof(std::max_align_t)));
    for (void* block : {outside, large, carved, inner}) FreeLoadable(block);
    FreeLoadable(nullptr);
}

} // namespace
