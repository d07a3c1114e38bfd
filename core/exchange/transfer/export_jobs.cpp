// Export jobs: a working filter opened on a target, fed through a transfer
// context, and closed. A file target is written beside the old file and
// replaces it only when the filter finished and no record failed.
#include "data_transfer_part.h"
#include "transfer_context.h"

#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/progress.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/progress.h"
#include "win/com.h"

#include <cstring>

namespace kmf::exchange {

namespace {

// Opens and closes the jobs that write records through a filter. OpenExportFile and
// OpenExportInterface meet in OpenExport, which makes the progress and the source; OpenExportJob
// then takes the filter through BeginWrite, PrepareWrite and GetReceiver and puts a transfer
// context on the receiver. The caller sends records with job->transferContext and ends with
// CloseExport, which gives up context, filter, progress and source in that order. The source lies
// as raw bytes in job->source, so its size must equal that of tagMorFilterSource.
tagMorFilterSource* SourceOf(tagMorExportJob* job)
{
    static_assert(sizeof job->source == sizeof(tagMorFilterSource));
    return reinterpret_cast<tagMorFilterSource*>(job->source);
}

} // namespace

HRESULT CDocDataTransfer::OpenExportJob(REFCLSID clsid, void* filterData, tagMorFilterSource* taken,
                                        IMorProgress* progress, tagMorExportJob* job, LONG_PTR flags, const void* data,
                                        BOOL untranslated)
{
    std::memset(job, 0, sizeof *job);
    // The source changes owner here: the caller's copy is blanked, so that it and the local one
    // cannot both be freed.
    tagMorFilterSource source = *taken;
    *taken = tagMorFilterSource{};
    // Serves the exits before the job is filled: source and progress are given up here, since the
    // caller no longer owns them.
    const auto fail = [&](HRESULT hr) {
        ieFreeSource(&source);
        if (progress) progress->Release();
        return hr;
    };
    IMorFilter* filter = nullptr;
    HRESULT hr =
        KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorFilter, reinterpret_cast<void**>(&filter));
    if (FAILED(hr)) return fail(hr);
    if (!filter) return fail(E_NOINTERFACE);
    DWORD state = 0;
    void* context = nullptr;
    hr = filter->BeginWrite(this, progress, &source, flags, data, &state, &context);
    if (FAILED(hr)) {
        // No Close on this path, because BeginWrite failed and there is no write to end; failures
        // from PrepareWrite on do call it.
        filter->Release();
        return fail(hr);
    }
    IMorCommandProcessor* receiver = nullptr;
    void* transfer = nullptr;
    hr = filter->PrepareWrite(filterData, &state, context);
    if (SUCCEEDED(hr)) hr = filter->GetReceiver(&receiver, &state, context);
    if (SUCCEEDED(hr) && !receiver) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        // Without a map and without style fetching, the sender's ids reach the filter unchanged;
        // the other context translates them and sends the styles along.
        hr = untranslated ? CreateTransferContext(receiver, nullptr, &transfer, 0, 0, 1, 1)
                          : CreateContextFromDocument(receiver, &transfer);
    }
    if (receiver) receiver->Release();
    if (FAILED(hr)) {
        filter->Close(&state, context);
        filter->Release();
        return fail(hr);
    }
    job->filter = filter;
    job->progress = progress;
    // Moves the source into the job; the local copy is deliberately not freed, because CloseExport
    // settles the source through the job.
    std::memcpy(job->source, &source, sizeof source);
    job->filterContext = context;
    job->stateWord = state;
    job->transferContext = transfer;
    return S_OK;
}

HRESULT CDocDataTransfer::OpenExport(REFCLSID clsid, void* filterData, const char* path, IUnknown* target,
                                     IUnknown* progressIn, tagMorExportJob* job, LONG_PTR flags, const void* data,
                                     BOOL untranslated)
{
    if (!job) return E_INVALIDARG;
    std::memset(job, 0, sizeof *job);
    if (!path && !target) return E_INVALIDARG;
    IMorProgress* progress = nullptr;
    // Either way one reference results, which the job takes over; a progressIn that does not offer
    // IMorProgress makes the opening fail.
    HRESULT hr = progressIn ? progressIn->QueryInterface(IID_IMorProgress, reinterpret_cast<void**>(&progress))
                            : KmfCreateProgressControl(&progress, nullptr);
    if (SUCCEEDED(hr) && !progress) hr = E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    tagMorFilterSource source{};
    hr = path ? ieSourceFromTargetFile(&source, path) : ieSourceFromInterface(&source, target);
    if (FAILED(hr)) {
        ieFreeSource(&source);
        progress->Release();
        return hr;
    }
    return OpenExportJob(clsid, filterData, &source, progress, job, flags, data, untranslated);
}

STDMETHODIMP CDocDataTransfer::OpenExportFile(REFCLSID filter, void* filterData, const char* path, IUnknown* progress,
                                              tagMorExportJob* job, LONG_PTR flags, const void* data, BOOL untranslated)
{
    // An empty path must be stopped here, since OpenExport tests for null alone.
    if (!path || !*path) {
        if (job) std::memset(job, 0, sizeof *job);
        return E_INVALIDARG;
    }
    return OpenExport(filter, filterData, path, nullptr, progress, job, flags, data, untranslated);
}

STDMETHODIMP CDocDataTransfer::OpenExportInterface(REFCLSID filter, void* filterData, IUnknown* target,
                                                   IUnknown* progress, tagMorExportJob* job, LONG_PTR flags,
                                                   const void* data, BOOL untranslated)
{
    if (!target) {
        if (job) std::memset(job, 0, sizeof *job);
        return E_INVALIDARG;
    }
    return OpenExport(filter, filterData, nullptr, target, progress, job, flags, data, untranslated);
}

STDMETHODIMP CDocDataTransfer::CloseExport(tagMorExportJob* job)
{
    if (!job) return E_INVALIDARG;
    bool failed = false;
    if (job->transferContext) {
        // Read before the context is freed, as the answer is lost with it.
        failed = ContextFailed(job->transferContext);
        FreeTransferContext(job->transferContext);
        job->transferContext = nullptr;
    }
    HRESULT hr = S_OK;
    if (job->filter) {
        // Called even when a record failed, so that the write begun at opening is ended in either
        // case.
        hr = job->filter->EndWrite(&job->stateWord, job->filterContext);
        job->filter->Release();
        job->filter = nullptr;
    } else {
        failed = true;
    }
    if (job->progress) {
        job->progress->Release();
        job->progress = nullptr;
    }
    // The old file stays unless the new one is whole.
    tagMorFilterSource* source = SourceOf(job);
    if (SUCCEEDED(hr) && !failed) {
        hr = ieCommitSource(source);
    } else {
        ieFreeSource(source);
        // An error from EndWrite is kept as it is; a failed record after a good EndWrite gives
        // E_FAIL, and so does a job without a filter.
        if (SUCCEEDED(hr)) hr = E_FAIL;
    }
    // A second close of the same job finds no pointers to release and answers E_FAIL.
    std::memset(job, 0, sizeof *job);
    return hr;
}

STDMETHODIMP CDocDataTransfer::CloseExportInterface(tagMorExportJob* job)
{
    return CloseExport(job);
}

} // namespace kmf::exchange
