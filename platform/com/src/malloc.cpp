// The task allocator.
//
// Live blocks are kept in a table so that GetSize and DidAlloc can answer and
// so that freeing a pointer the allocator never gave out (or gave out and took
// back) is ignored instead of corrupting the heap. The table holds the
// addresses inverted: it must not keep leaked blocks reachable for a leak
// checker.

#include "win/com.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

std::mutex g_mallocMutex;
std::unordered_map<std::uintptr_t, SIZE_T> g_blocks;

std::uintptr_t keyOf(const void* p)
{
    return ~reinterpret_cast<std::uintptr_t>(p);
}

class TaskMalloc final : public IMalloc {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMalloc) {
            *ppv = static_cast<IMalloc*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One allocator for the process's whole life: references are not counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void* STDMETHODCALLTYPE Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
    void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
    void STDMETHODCALLTYPE Free(void* pv) override { CoTaskMemFree(pv); }
    SIZE_T STDMETHODCALLTYPE GetSize(void* pv) override
    {
        std::lock_guard<std::mutex> lock(g_mallocMutex);
        const auto it = g_blocks.find(keyOf(pv));
        return it == g_blocks.end() ? static_cast<SIZE_T>(-1) : it->second;
    }
    int STDMETHODCALLTYPE DidAlloc(void* pv) override
    {
        if (!pv) return -1;
        std::lock_guard<std::mutex> lock(g_mallocMutex);
        return g_blocks.count(keyOf(pv)) ? 1 : 0;
    }
    void STDMETHODCALLTYPE HeapMinimize() override { malloc_trim(0); }
};

TaskMalloc g_malloc;

} // namespace

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb)
{
    void* p = std::malloc(cb ? cb : 1);
    if (!p) return nullptr;
    try {
        std::lock_guard<std::mutex> lock(g_mallocMutex);
        g_blocks.emplace(keyOf(p), cb);
    } catch (const std::bad_alloc&) {
        std::free(p);
        return nullptr;
    }
    return p;
}

LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    if (!pv) return CoTaskMemAlloc(cb);
    if (cb == 0) {
        CoTaskMemFree(pv);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mallocMutex);
    const auto it = g_blocks.find(keyOf(pv));
    if (it == g_blocks.end()) return nullptr;
    void* q = std::realloc(pv, cb);
    if (!q) return nullptr; // the old block stays as it was
    // Re-key the node in place: no allocation that could fail after realloc.
    auto node = g_blocks.extract(it);
    node.key() = keyOf(q);
    node.mapped() = cb;
    g_blocks.insert(std::move(node));
    return q;
}

void WINAPI CoTaskMemFree(LPVOID pv)
{
    if (!pv) return;
    {
        std::lock_guard<std::mutex> lock(g_mallocMutex);
        if (g_blocks.erase(keyOf(pv)) == 0) return;
    }
    std::free(pv);
}

HRESULT WINAPI CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc)
{
    if (!ppMalloc) return E_INVALIDARG;
    if (dwMemContext != MEMCTX_TASK) {
        *ppMalloc = nullptr;
        return E_INVALIDARG;
    }
    *ppMalloc = &g_malloc;
    return S_OK;
}
