// Each carved block has a header naming its large block (none for one of
// the heap's); a large block counts its live blocks, and the arena holds
// one count while it carves from it.
#include "kmf/internal/document/load_arena.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KMF_ARENA_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KMF_ARENA_POISON 1
#endif
#ifdef KMF_ARENA_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace kmf::doc {

namespace {

constexpr std::size_t kArenaAlign = alignof(std::max_align_t);
constexpr std::size_t kLargeBlockBytes = 64 * 1024;
// Larger objects are not worth a large block's room.
constexpr std::size_t kLargestCarved = 2048;

thread_local LoadArena* t_loadArena = nullptr;

std::size_t ArenaRounded(std::size_t bytes)
{
    return (bytes + kArenaAlign - 1) / kArenaAlign * kArenaAlign;
}

} // namespace

struct LoadArena::Block {
    std::atomic<std::size_t> live;
};

namespace {

// Before every carved or heap block, aligned as the block.
struct alignas(kArenaAlign) CarvedHeader {
    LoadArena::Block* owner; // null: the heap's
    std::size_t bytes;       // the carved room, header included
};

void DropBlock(LoadArena::Block* block)
{
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
#ifdef KMF_ARENA_POISON
        ASAN_UNPOISON_MEMORY_REGION(block, kLargeBlockBytes);
#endif
        block->~Block();
        std::free(block);
    }
}

} // namespace

LoadArena::~LoadArena()
{
    if (m_block) DropBlock(m_block);
}

void* LoadArena::Take(std::size_t bytes) noexcept
{
    const std::size_t room = sizeof(CarvedHeader) + ArenaRounded(bytes);
    if (room > kLargestCarved) return nullptr;
    if (!m_block || static_cast<std::size_t>(m_end - m_next) < room) {
        void* raw = std::malloc(kLargeBlockBytes);
        if (!raw) return nullptr;
        if (m_block) DropBlock(m_block);
        m_block = new (raw) Block{{1}};
        m_next = static_cast<unsigned char*>(raw) + ArenaRounded(sizeof(Block));
        m_end = static_cast<unsigned char*>(raw) + kLargeBlockBytes;
#ifdef KMF_ARENA_POISON
        ASAN_POISON_MEMORY_REGION(m_next, static_cast<std::size_t>(m_end - m_next));
#endif
    }
    unsigned char* at = m_next;
    m_next += room;
#ifdef KMF_ARENA_POISON
    ASAN_UNPOISON_MEMORY_REGION(at, room);
#endif
    m_block->live.fetch_add(1, std::memory_order_relaxed);
    auto* header = new (at) CarvedHeader{m_block, room};
    return header + 1;
}

LoadArenaScope::LoadArenaScope(LoadArena* arena) noexcept : m_was(t_loadArena)
{
    t_loadArena = arena;
}

LoadArenaScope::~LoadArenaScope()
{
    t_loadArena = m_was;
}

void* NewLoadable(std::size_t bytes) noexcept
{
    if (t_loadArena)
        if (void* carved = t_loadArena->Take(bytes)) return carved;
    void* raw = std::malloc(sizeof(CarvedHeader) + bytes);
    if (!raw) return nullptr;
    auto* header = new (raw) CarvedHeader{nullptr, 0};
    return header + 1;
}

void FreeLoadable(void* block) noexcept
{
    if (!block) return;
    CarvedHeader* header = static_cast<CarvedHeader*>(block) - 1;
    LoadArena::Block* owner = header->owner;
    if (!owner) {
        std::free(header);
        return;
    }
#ifdef KMF_ARENA_POISON
    // A use after this is the sanitizer's to find, as with a heap block.
    ASAN_POISON_MEMORY_REGION(header, header->bytes);
#endif
    DropBlock(owner);
}

} // namespace kmf::doc
