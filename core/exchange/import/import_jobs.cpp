// Import jobs: a working filter chosen for a file or a data object, opened
// for reading on its source, with the default placement of the document's
// page; closed unrun, or run into the document (import_run.cpp).
#include "data_transfer_part.h"
#include "import_internal.h"

#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/progress.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/progress.h"
#include "win/com.h"
#include "win/resource.h"

#include <cstring>

namespace kmf::exchange {

namespace {

// Opens a working filter on a file or a data object and fills a job record with it, or closes a
// job that was not run. Both open calls clear the job, look up a filter class with its source, and
// leave the rest to OpenJob, which creates the filter and begins reading. On success the job owns
// the filter, the progress and the source; on failure the open call frees the source and the job
// stays cleared. An opened job must end in CloseImport or in a run, since both finish with
// ReleaseJob.
constexpr UINT kImportingText = 2037; // "Importing data"

} // namespace

tagMorFilterSource* JobSource(tagMorImportJob* job)
{
    // The cast and the memcpy in OpenJob both rely on equal sizes, so a change to either record
    // stops the build here.
    static_assert(sizeof job->source == sizeof(tagMorFilterSource));
    return reinterpret_cast<tagMorFilterSource*>(job->source);
}

IMorFilter* JobFilter(const tagMorImportJob* job)
{
    return static_cast<IMorFilter*>(job->filter);
}

// Does not close the filter: the caller calls Close first, while filter and context still exist.
// The final clear keeps a second call from releasing the same pointers.
void ReleaseJob(tagMorImportJob* job)
{
    if (job->progress) job->progress->Release();
    if (job->filter) job->filter->Release();
    ieFreeSource(JobSource(job));
    std::memset(job, 0, sizeof *job);
}

// Ownership of the source passes to the job only on S_OK; after a failure the caller still has to
// free it.
HRESULT CDocDataTransfer::OpenJob(REFCLSID clsid, const void* description, IUnknown* progressIn,
                                  tagMorFilterSource* source, FORMATETC* format, tagMorImportJob* job)
{
    IMorFilter* filter = nullptr;
    HRESULT hr =
        KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorFilter, reinterpret_cast<void**>(&filter));
    // A success without an object becomes a failure, so the code below can use the pointer
    // unchecked.
    if (SUCCEEDED(hr) && !filter) hr = E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    IMorProgress* progress = nullptr;
    // Either branch leaves one reference of our own, which the job or the failure path releases.
    if (progressIn)
        hr = progressIn->QueryInterface(IID_IMorProgress, reinterpret_cast<void**>(&progress));
    else
        hr = KmfCreateProgressControl(&progress, nullptr);
    if (SUCCEEDED(hr) && !progress) hr = E_NOINTERFACE;
    if (FAILED(hr)) {
        filter->Release();
        return hr;
    }
    progress->SetProgress(nullptr, MAKEINTRESOURCEA(kImportingText), 0);
    progress->SetDelay(0, 1);
    DWORD state = 0;
    void* context = nullptr;
    hr = filter->BeginRead(Outer(), progress, source, format, &state, &context);
    RECT page{};
    if (SUCCEEDED(hr)) {
        hr = filter->ReadDescription(description, &state, context);
        IMorDocument* document = nullptr;
        if (SUCCEEDED(hr)) hr = Document(&document);
        if (SUCCEEDED(hr)) {
            document->GetPageRect(&page);
            document->Release();
        }
        // Only a filter whose BeginRead succeeded is closed; after a failed BeginRead it is just
        // released.
        if (FAILED(hr)) filter->Close(&state, context);
    }
    if (FAILED(hr)) {
        progress->Release();
        filter->Release();
        return hr;
    }
    // The job is written once nothing more can fail.
    std::memset(job, 0, sizeof *job);
    job->filter = filter;
    job->progress = progress;
    std::memcpy(job->source, source, sizeof *source);
    job->filterContext = context;
    job->stateWord = state;
    job->layer = 0;
    job->page = 1;
    // An empty rectangle at the page's top left; noPoint tells RunImport not to pass it on as a
    // chosen point.
    job->placement = RECT{page.left, page.top, page.left, page.top};
    job->noPoint = 1;
    job->area = page;
    job->scale[0] = job->scale[1] = 25400;
    return S_OK;
}

// S_FALSE comes back with a cleared job, so callers must compare with S_OK instead of using
// SUCCEEDED.
STDMETHODIMP CDocDataTransfer::OpenImportFile(const void* description, const char* path, IUnknown* progress,
                                              tagMorImportJob* job, DWORD flags)
{
    if (!job) return E_INVALIDARG;
    std::memset(job, 0, sizeof *job);
    if (!path || !*path) return E_INVALIDARG;
    // An empty native file stands for a new, empty document.
    if (IsEmptyDocumentFile(path)) return S_FALSE;
    CLSID clsid{};
    tagMorFilterSource source{};
    const HRESULT found = (flags & IMPORT_OPEN_AS_DOCUMENT) ? ieFindOpenFilter(path, &clsid, &source)
                                                            : ieFindImportFilter(path, &clsid, &source);
    // Other success codes count as no filter too, and the lookup may already have filled the
    // source.
    if (found != S_OK) {
        ieFreeSource(&source);
        return E_FAIL;
    }
    const HRESULT hr = OpenJob(clsid, description, progress, &source, nullptr, job);
    if (FAILED(hr)) ieFreeSource(&source);
    return hr;
}

STDMETHODIMP CDocDataTransfer::OpenImportDataObject(const void* description, IDataObject* dataObject,
                                                    IUnknown* progress, tagMorImportJob* job, FORMATETC* format)
{
    if (!job) return E_INVALIDARG;
    std::memset(job, 0, sizeof *job);
    if (!dataObject) return E_INVALIDARG;
    CLSID clsid{};
    tagMorFilterSource source{};
    if (ieFindDataObjectFilter(dataObject, &clsid, &source, format) != S_OK) {
        ieFreeSource(&source);
        return E_FAIL;
    }
    const HRESULT hr = OpenJob(clsid, description, progress, &source, format, job);
    if (FAILED(hr)) ieFreeSource(&source);
    return hr;
}

STDMETHODIMP CDocDataTransfer::CloseImport(tagMorImportJob* job)
{
    if (!job) return E_INVALIDARG;
    if (IMorFilter* filter = JobFilter(job)) filter->Close(&job->stateWord, job->filterContext);
    ReleaseJob(job);
    return S_OK;
}

} // namespace kmf::exchange
