// Paste, drop, file insertion and the import tool's rectangle: each opens
// a job and places what it reads where the user looks (or points).
#include "data_transfer_part.h"
#include "import_internal.h"

#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/library.h"

#include <cstring>
#include <utility>

namespace kmf::exchange {

namespace {

// The document's undo step around a paste or an insert.
class UndoStep {
public:
    // Tracking stops in the destructor, so early returns from a paste or an insert end the step as
    // well.
    explicit UndoStep(IUnknown* document) : m_document(document) { KmfUndoStartTracking(m_document, nullptr); }
    ~UndoStep() { KmfUndoStopTracking(m_document); }

private:
    // Held without a reference: the document must outlive the step.
    IUnknown* m_document;
};

} // namespace

// Replaces OpenJob's page defaults with the active layer, the view's current page and its visible
// area. On failure the job stays open, and the caller has to close it.
HRESULT CDocDataTransfer::PlaceForView(tagMorImportJob* job, IMorView* view, const POINT* point, LONG_PTR value)
{
    IMorFilter* filter = JobFilter(job);
    int pages = 0, multiPage = 0;
    filter->GetPageInfo(&pages, &multiPage, 0, &job->stateWord, job->filterContext);
    // Added to the filter's own bits; PlaceSelection looks at it only when neither keep-position
    // nor centre-if-off is set.
    job->stateWord |= IMPORT_STATE_CENTRE;
    IMorDocument* document = nullptr;
    HRESULT hr = Document(&document);
    if (FAILED(hr)) return hr;
    IMorVirtualLayers* layers = nullptr;
    int layer = 0;
    if (SUCCEEDED(document->GetVirtualLayers(&layers)) && layers) {
        layers->GetActiveLayer(&layer);
        layers->Release();
    }
    job->layer = layer;
    // A filter that can read several pages but finds one in this source counts as single-page.
    job->multiPage = (multiPage && pages > 1) ? 1 : 0;
    job->value = static_cast<int>(value);
    job->filterValues[0] = job->filterValues[1] = 0;
    job->positioned = 0;
    IMorMapper* mapper = nullptr;
    // Without a mapper the import still goes on: the point is ignored and the page serves as the
    // area.
    if (view && (FAILED(view->GetDefaultMapper(&mapper)) || !mapper)) mapper = nullptr;
    if (view) {
        int page = 1;
        view->GetCurrentPage(&page);
        job->page = page;
    } else {
        job->page = 1;
    }
    if (point && mapper) {
        POINT at{};
        // Pixels become document units. If the mapping fails, the page's top left and noPoint = 1
        // from OpenJob remain.
        if (SUCCEEDED(mapper->MapPoints(point, &at, 1, nullptr, nullptr, MAPF_INVERSE))) {
            job->placement = RECT{at.x, at.y, at.x, at.y};
            job->noPoint = 0;
        }
    }
    RECT area{};
    if (mapper) {
        RECT client{};
        view->GetClient(&client);
        mapper->MapRects(&client, &area, 1, nullptr, nullptr, MAPF_INVERSE);
        // A mapping may reverse an axis, while the width below and the overlap test need ordered
        // sides.
        if (area.left > area.right) std::swap(area.left, area.right);
        if (area.top > area.bottom) std::swap(area.top, area.bottom);
    } else {
        document->GetPageRect(&area);
    }
    job->area = area;
    // Both axes take a twentieth of the area's width: 40000 units across give 2000.
    job->scale[0] = job->scale[1] = (area.right - area.left) / 20;
    if (mapper) mapper->Release();
    document->Release();
    return S_OK;
}

STDMETHODIMP CDocDataTransfer::CanPaste(IDataObject* dataObject)
{
    if (!dataObject) return E_INVALIDARG;
    IMorDocument* document = nullptr;
    HRESULT hr = Document(&document);
    if (FAILED(hr)) return hr;
    // A tool in progress ends first; only the filters' answer counts.
    document->CommitToolEdits();
    document->Release();
    // A data object begins with IUnknown; the filters test it as such.
    tagMorFilterSource probe{KMF_SOURCE_INTERFACE, reinterpret_cast<IUnknown*>(dataObject)};
    IEnumMorFilter* readers = nullptr;
    hr = ieEnumFilters(KMF_ENUM_READ_DATA, &probe, &readers, nullptr);
    if (FAILED(hr)) return hr;
    CLSID first{};
    ULONG fetched = 0;
    // One reader that accepts the data is enough, so no more than the first is fetched.
    const bool any = readers && readers->Next(1, &first, &fetched) == S_OK && fetched == 1;
    if (readers) readers->Release();
    return any ? S_OK : S_FALSE;
}

STDMETHODIMP CDocDataTransfer::Paste(IMorView* view, IDataObject* dataObject, const POINT* drop, FORMATETC* format,
                                     const tagMorClipboardOptions* options)
{
    if (!dataObject) return E_INVALIDARG;
    tagMorClipboardOptions settings{};
    // The caller's options count only if their size matches exactly; otherwise the application's
    // are read. Of either, just pasteOption is used here.
    if (options && options->cbSize == sizeof settings) {
        settings = *options;
    } else {
        settings.cbSize = sizeof settings;
        GetClipboardCopyOptions(reinterpret_cast<DWORD*>(&settings));
    }
    UndoStep step(Outer());
    tagMorImportJob job{};
    HRESULT hr = OpenImportDataObject(nullptr, dataObject, nullptr, &job, format);
    // Nothing to close: a failed open has already released everything.
    if (FAILED(hr)) return hr;
    hr = PlaceForView(&job, view, drop, settings.pasteOption);
    if (FAILED(hr)) {
        CloseImport(&job);
        return hr;
    }
    // RunImport closes the job whether it succeeds or fails, so no CloseImport follows. The null
    // receiver selects the document's command processor.
    return RunImport(&job, nullptr, view, nullptr, nullptr, 0);
}

STDMETHODIMP CDocDataTransfer::InsertFile(IMorView* view, const char* path, const POINT* point, LONG_PTR value)
{
    if (!path || !*path) return E_INVALIDARG;
    // Tested before the undo step, so an empty file starts no tracking.
    if (IsEmptyDocumentFile(path)) return S_FALSE;
    UndoStep step(Outer());
    tagMorImportJob job{};
    HRESULT hr = OpenImportFile(nullptr, path, nullptr, &job, 4);
    // Any success other than S_OK brought no job to run, so it must not reach the caller as a
    // success.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    hr = PlaceForView(&job, view, point, value);
    if (FAILED(hr)) {
        CloseImport(&job);
        return hr;
    }
    return RunImport(&job, nullptr, view, nullptr, nullptr, 0);
}

// Runs in the caller's transfer context, which stays the caller's to free. No undo step, position
// record or transfer parameters except the multi-page one are set up here; the caller provides
// them.
STDMETHODIMP CDocDataTransfer::ImportIntoRect(const void* description, const char* path, IUnknown* progress,
                                              void* transferContext, const RECT* rect,
                                              const tagMorImportJob* templateJob)
{
    if (!path || !*path || !rect || !templateJob || !transferContext) return E_INVALIDARG;
    if (IsEmptyDocumentFile(path)) return S_FALSE;
    tagMorImportJob job{};
    HRESULT hr = OpenImportFile(description, path, progress, &job, 4);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    // The earlier selection is restored after the import, and a filter's wish to keep its position
    // is dropped, which lets PlaceSelection fit or centre in the template's area.
    job.stateWord = (job.stateWord | IMPORT_STATE_KEEP_SELECTION) & ~IMPORT_STATE_KEEP_POSITION;
    job.layer = templateJob->layer;
    job.page = templateJob->page;
    job.value = templateJob->value;
    job.filterValues[0] = templateJob->filterValues[0];
    job.filterValues[1] = templateJob->filterValues[1];
    job.noPoint = templateJob->noPoint;
    // Place and scale come from the template, but filter, context and source remain those just
    // opened; copying the whole record would lose them.
    job.area = templateJob->area;
    job.scale[0] = templateJob->scale[0];
    job.scale[1] = templateJob->scale[1];
    int pages = 0, multiPage = 0;
    JobFilter(&job)->GetPageInfo(&pages, &multiPage, 0, &job.stateWord, job.filterContext);
    job.multiPage = (multiPage && pages > 1) ? 1 : 0;
    job.positioned = 1;
    job.placement = *rect;
    // ImportJob closes and releases the job on failure too.
    return ImportJob(&job, transferContext, nullptr, nullptr, nullptr, 0);
}

} // namespace kmf::exchange
