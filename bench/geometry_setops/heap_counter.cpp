// The malloc family interposed over the C library's own entry points, adding
// the usable size of every block to a live count that remembers its peak.
#include "heap_counter.h"

#include <atomic>
#include <cerrno>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SETOPS_BENCH_NO_COUNTING 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SETOPS_BENCH_NO_COUNTING 1
#endif

namespace setops_bench {

namespace {

// Constant initialisation makes both counters usable by allocations that happen before any dynamic
// initialiser has run.
std::atomic<std::size_t> g_live{0}, g_peak{0};

void Added(void* p)
{
    if (!p) return;
    // fetch_add returns the count from before the addition, so the size is added again to get this
    // thread's new total: 100 live bytes and a block of 24 give 124.
    const std::size_t now = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends either when this total is stored or when
    // another thread has already recorded one at least as large.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}

void Removed(void* p)
{
    if (p) g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

} // namespace

#ifdef SETOPS_BENCH_NO_COUNTING
bool HeapCounting()
{
    return false;
}
#else
bool HeapCounting()
{
    return true;
}
#endif

std::size_t HeapLive()
{
    return g_live.load(std::memory_order_relaxed);
}

std::size_t HeapPeak()
{
    return g_peak.load(std::memory_order_relaxed);
}

void HeapResetPeak()
{
    // The peak restarts at the live count, not at zero, so that HeapPeak less the live count at
    // the reset is the extra memory an operation needed.
    g_peak.store(g_live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace setops_bench

// Exported (the tree builds with hidden visibility) so that the libraries'
// calls reach them too.
#ifndef SETOPS_BENCH_NO_COUNTING
extern "C" {
// The C library's own entry points; calling malloc or free by name from the wrappers below would
// recurse into them.
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

__attribute__((visibility("default"))) void* malloc(std::size_t n)
{
    void* p = __libc_malloc(n);
    setops_bench::Added(p);
    return p;
}

__attribute__((visibility("default"))) void free(void* p)
{
    // The size has to be read while the block is still allocated, so this comes before the
    // release.
    setops_bench::Removed(p);
    __libc_free(p);
}

__attribute__((visibility("default"))) void* calloc(std::size_t n, std::size_t size)
{
    void* p = __libc_calloc(n, size);
    setops_bench::Added(p);
    return p;
}

__attribute__((visibility("default"))) void* realloc(void* p, std::size_t n)
{
    const std::size_t before = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, n);
    // A null result for a nonzero n is a failure that leaves the old block valid, so its bytes
    // stay counted. For n == 0 the C library frees the block and returns null: the old size is
    // taken off and Added ignores the null.
    if (q || n == 0) {
        setops_bench::g_live.fetch_sub(before, std::memory_order_relaxed);
        setops_bench::Added(q);
    }
    return q;
}

__attribute__((visibility("default"))) void* memalign(std::size_t align, std::size_t n)
{
    void* p = __libc_memalign(align, n);
    setops_bench::Added(p);
    return p;
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t align, std::size_t n)
{
    // The memalign above does the counting; adding the block here as well would count it twice.
    return memalign(align, n);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, std::size_t align, std::size_t n)
{
    void* p = memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
