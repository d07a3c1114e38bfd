// The memory of a load's graphic objects and their holders: while a load
// reads on a thread, the blocks of the objects it makes are carved from
// large blocks of its own instead of one heap block each. Every block so
// made is still freed alone, whenever and on whatever thread: a large block
// goes back to the heap with the last object carved from it. Library-
// internal (see kmf/internal/README.md).
#pragma once

#include <cstddef>
#include <new>

namespace kmf::doc {

class LoadArena {
public:
    LoadArena() = default;
    ~LoadArena();
    LoadArena(const LoadArena&) = delete;
    LoadArena& operator=(const LoadArena&) = delete;

    // Room for bytes, aligned as new aligns; null when the heap has none
    // or the object is too large to be worth carving.
    void* Take(std::size_t bytes) noexcept;

    struct Block;

private:
    Block* m_block = nullptr;
    unsigned char* m_next = nullptr;
    unsigned char* m_end = nullptr;
};

// For its lifetime, the calling thread's loadable blocks come from arena
// (null: from the heap). Scopes nest.
class LoadArenaScope {
public:
    explicit LoadArenaScope(LoadArena* arena) noexcept;
    ~LoadArenaScope();
    LoadArenaScope(const LoadArenaScope&) = delete;
    LoadArenaScope& operator=(const LoadArenaScope&) = delete;

private:
    LoadArena* m_was;
};

// The allocation of the classes whose objects a load makes: from the
// thread's arena if it has one, else from the heap; null when out of
// memory. FreeLoadable takes either kind back.
void* NewLoadable(std::size_t bytes) noexcept;
void FreeLoadable(void* block) noexcept;

} // namespace kmf::doc

// The class members that route a class's new and delete there.
#define KMF_LOADABLE_ALLOCATION                                                                                        \
    static void* operator new(std::size_t bytes)                                                                       \
    {                                                                                                                  \
        if (void* block = kmf::doc::NewLoadable(bytes)) return block;                                                  \
        throw std::bad_alloc();                                                                                        \
    }                                                                                                                  \
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept                                       \
    {                                                                                                                  \
        return kmf::doc::NewLoadable(bytes);                                                                           \
    }                                                                                                                  \
    static void operator delete(void* block) noexcept                                                                  \
    {                                                                                                                  \
        kmf::doc::FreeLoadable(block);                                                                                 \
    }                                                                                                                  \
    static void operator delete(void* block, const std::nothrow_t&) noexcept                                           \
    {                                                                                                                  \
        kmf::doc::FreeLoadable(block);                                                                                 \
    }
