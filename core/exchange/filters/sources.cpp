// Sources: where a filter reads or writes. A target written through a stream
// is first an unnamed temporary file in its folder, put in its place only on
// commit, so that a failed write leaves the old file whole and a killed one
// leaves nothing at all.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/stream.h"
#include "filter_internal.h"
#include "streams.h"
#include "win/atomic_file.h"

namespace {

struct PendingFile {
    std::unique_ptr<KvAtomicFile> file;
};

// The streams made by ieSourceFromTargetFile that are not yet committed.
std::mutex g_pendingLock;
std::map<const void*, PendingFile> g_pending;

bool TakePending(const void* stream, PendingFile* out)
{
    std::lock_guard<std::mutex> lock(g_pendingLock);
    auto it = g_pending.find(stream);
    if (it == g_pending.end()) return false;
    *out = std::move(it->second);
    g_pending.erase(it);
    return true;
}

} // namespace

HRESULT ieSourceFromPath(tagMorFilterSource* source, const char* path)
{
    if (!source || !path) return E_INVALIDARG;
    source->kind = KMF_SOURCE_PATH;
    source->data = nullptr;
    char* copy = strdup(path);
    if (!copy) return E_OUTOFMEMORY;
    source->data = copy;
    return S_OK;
}

HRESULT ieSourceFromFile(tagMorFilterSource* source, const char* path)
{
    if (!source || !path) return E_INVALIDARG;
    source->kind = KMF_SOURCE_STREAM;
    source->data = nullptr;
    IMorStream* stream = nullptr;
    const HRESULT hr = OpenFileStreamForRead(path, &stream);
    source->data = SUCCEEDED(hr) ? stream : nullptr;
    return hr;
}

HRESULT ieSourceFromNewFile(tagMorFilterSource* source, const char* path)
{
    if (!source || !path) return E_INVALIDARG;
    source->kind = KMF_SOURCE_STREAM;
    source->data = nullptr;
    IMorStream* stream = nullptr;
    const HRESULT hr = KmfCreateFileStream(path, &stream);
    source->data = SUCCEEDED(hr) ? stream : nullptr;
    return hr;
}

HRESULT ieSourceFromInterface(tagMorFilterSource* source, IUnknown* object)
{
    if (!source) return E_INVALIDARG;
    source->kind = KMF_SOURCE_INTERFACE;
    source->data = object;
    if (object) object->AddRef();
    return S_OK;
}

HRESULT ieSourceFromTargetFile(tagMorFilterSource* source, const char* target)
{
    if (!source || !target || !*target) return E_INVALIDARG;
    source->kind = KMF_SOURCE_STREAM;
    source->data = nullptr;
    auto file = std::make_unique<KvAtomicFile>(target);
    if (file->open() != 0) return E_FAIL;
    IMorStream* stream = nullptr;
    const HRESULT hr = CreateDescriptorStream(file->fd(), &stream);
    if (FAILED(hr) || !stream) return FAILED(hr) ? hr : E_FAIL;
    {
        std::lock_guard<std::mutex> lock(g_pendingLock);
        g_pending[stream] = PendingFile{std::move(file)};
    }
    source->data = stream;
    return S_OK;
}

HRESULT ieCommitSource(tagMorFilterSource* source)
{
    if (!source) return E_INVALIDARG;
    PendingFile file;
    if (source->kind != KMF_SOURCE_STREAM || !source->data || !TakePending(source->data, &file)) {
        ieFreeSource(source);
        return S_OK;
    }
    // The stream's descriptor goes first; the file's own then syncs the data
    // before the file takes the target's place.
    static_cast<IUnknown*>(source->data)->Release();
    source->data = nullptr;
    source->kind = 0;
    return file.file->replace() == 0 ? S_OK : E_FAIL;
}

void ieFreeSource(tagMorFilterSource* source)
{
    if (!source) return;
    switch (source->kind) {
    case KMF_SOURCE_PATH: std::free(source->data); break;
    case KMF_SOURCE_STREAM:
    case KMF_SOURCE_INTERFACE:
        if (source->data) {
            PendingFile file;
            const bool pending = source->kind == KMF_SOURCE_STREAM && TakePending(source->data, &file);
            static_cast<IUnknown*>(source->data)->Release();
            if (pending) file.file->discard();
        }
        break;
    default: return;
    }
    source->data = nullptr;
}
