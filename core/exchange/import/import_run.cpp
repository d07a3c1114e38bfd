// Running an import job: the records the filter reads go through a transfer
// context into the document's command processor (or another receiver), the
// objects they make end up selected and are fitted or centred in the job's
// area; the job is closed whatever happens.
#include "data_transfer_part.h"
#include "import_internal.h"
#include "import_placement.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/document.h"
#include "kmf/records/metafile_record.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"

#include <cstring>

namespace kmf::exchange {

namespace {

// The transfer parameters of an import by their numbers; the receiver gives
// them their meaning.
enum : int {
    kParamSelectMade = 1,
    kParamTwo = 2,
    kParamValue = 3,
    kParamExactFrame = 4,
    kParamNoPlacement = 5,
    kParamPositioned = 6,
    kParamMultiPage = 7,
    kParamPlacementPoint = 8,
    kParamPixelLength = 9,
    kParamNoPlacementToo = 10,
};

constexpr int kFilterParamSetting = 150; // the application's setting 51 unless the caller gives one
constexpr int kViewsHoldUpdates = 8;
constexpr int kViewsResumeUpdates = 9;

bool IsPoint(const RECT& r)
{
    return r.left == r.right && r.top == r.bottom;
}

// Moves or scales the selection from bounds onto target.
HRESULT MoveSelection(IMorSelection* selection, const RECT& bounds, const RECT& target)
{
    tagTRANSFORMMATRIX2D matrix{};
    mtMakeRectTrnMatrix(&matrix, nullptr, &bounds, &target);
    return selection->Transform(&matrix);
}

// The batch in which the import's changes reach the views at once.
class ImportBatch {
public:
    ImportBatch(IMorDocumentViews* views, IMorVirtualLayers* layers, IMorSelection* selection, IMorView* view)
        : m_views(views), m_layers(layers), m_selection(selection), m_view(view)
    {
        if (m_layers) m_layers->BeginEndUpdate(TRUE);
        if (m_selection) {
            m_selection->Control(SELCTRL_BEGIN_BATCH);
            m_selection->Control(SELCTRL_ENTER_REBUILD);
        }
        if (m_views) m_views->CommandAllViews(nullptr, kViewsHoldUpdates, nullptr);
    }
    ~ImportBatch()
    {
        if (m_views) m_views->CommandAllViews(nullptr, kViewsResumeUpdates, nullptr);
        // The importing view's picture is brought up to date before the
        // selection draws its handles over it: its worker draws apart, and
        // handles shown first would stand alone until the picture arrives.
        if (m_view) m_view->Synchronize();
        if (m_selection) {
            m_selection->Control(SELCTRL_LEAVE_REBUILD);
            m_selection->Control(SELCTRL_END_BATCH);
        }
        if (m_layers) m_layers->BeginEndUpdate(FALSE);
    }

private:
    IMorDocumentViews* m_views;
    IMorVirtualLayers* m_layers;
    IMorSelection* m_selection;
    IMorView* m_view;
};

// Fits, then centres the imported selection as the state word asks; when
// nothing moved, the views show it where it is.
void PlaceSelection(IMorSelection* selection, IMorDocumentViews* views, tagMorImportJob* job, DWORD state)
{
    tagMORSELECTIONINFO* info = nullptr;
    if (!selection || selection->GetInfo(&info) != S_OK || !info) return;
    bool changed = false;
    if (!(state & IMPORT_STATE_KEEP_POSITION)) {
        if (state & IMPORT_STATE_FIT) {
            const RECT fitted = FitIntoArea(info->rcBounds, job->area, POINT{job->placement.left, job->placement.top});
            if (SUCCEEDED(MoveSelection(selection, info->rcBounds, fitted))) {
                job->placement = fitted;
                changed = true;
            }
            if (selection->GetInfo(&info) != S_OK || !info) return;
        }
        const bool centre = (state & IMPORT_STATE_CENTRE_IF_OFF) ? !OverlapsArea(info->rcBounds, job->area)
                                                                 : (state & IMPORT_STATE_CENTRE) != 0;
        if (centre) {
            const POINT by = CentreOffset(info->rcBounds, job->area);
            RECT moved = info->rcBounds;
            moved.left += by.x;
            moved.right += by.x;
            moved.top += by.y;
            moved.bottom += by.y;
            if (SUCCEEDED(MoveSelection(selection, info->rcBounds, moved))) changed = true;
        }
    }
    if (!changed && views) {
        RECT outer = info->rcOuterBounds;
        views->RedrawRect(info->nPage, &outer, 0);
    }
}

} // namespace

HRESULT CDocDataTransfer::ImportJob(tagMorImportJob* job, void* context, IMorView* view, const int* codes,
                                    const LONG_PTR* values, int count)
{
    if (!job) return E_INVALIDARG;
    IMorFilter* filter = JobFilter(job);
    if (!filter) {
        ReleaseJob(job);
        return E_INVALIDARG;
    }
    HRESULT fault = SetTransferParameter(context, kParamMultiPage, job->multiPage);
    bool settingGiven = false;
    for (int i = 0; i < count && codes && values; ++i) {
        filter->SetParameter(codes[i], values[i], &job->stateWord, job->filterContext);
        settingGiven = settingGiven || codes[i] == kFilterParamSetting;
    }
    if (!settingGiven)
        filter->SetParameter(kFilterParamSetting, KmfGetDialogData(51), &job->stateWord, job->filterContext);

    IMorDocument* document = nullptr;
    IMorDocumentViews* views = nullptr;
    IMorVirtualLayers* layers = nullptr;
    IMorSelection* selection = nullptr;
    if (SUCCEEDED(fault)) fault = Document(&document);
    if (document) {
        document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views));
        document->GetVirtualLayers(&layers);
        document->GetSelection(&selection);
    }
    HRESULT imported = E_FAIL;
    if (SUCCEEDED(fault)) {
        ImportBatch batch(views, layers, selection, view);
        // What was selected before stays selected with the new objects.
        void* before = nullptr;
        if ((job->stateWord & IMPORT_STATE_KEEP_SELECTION) && selection &&
            SUCCEEDED(selection->CreateObjectList(nullptr, &before)) && before) {
            selection->GetObjectList(before, FALSE);
            selection->ClearAll();
        }
        imported = filter->Import(this, context, &job->placement, job, job->scale, &job->stateWord, job->filterContext);
        if (SUCCEEDED(imported) && !(job->stateWord & IMPORT_STATE_NO_PLACEMENT))
            PlaceSelection(selection, views, job, job->stateWord);
        if (before) {
            selection->SelectObjectList(before, FALSE);
            selection->FreeObjectList(before);
        }
    }
    filter->Close(&job->stateWord, job->filterContext);
    if (selection) selection->Release();
    if (layers) layers->Release();
    if (views) views->Release();
    if (document) document->Release();
    ReleaseJob(job);
    if (FAILED(fault)) return E_FAIL;
    if (FAILED(imported)) return imported;
    // A damaged picture imported in part is said to the caller, which
    // tells the person; other successes of the filter are plain ones.
    return imported == KMF_S_METAFILE_DAMAGED ? imported : S_OK;
}

STDMETHODIMP CDocDataTransfer::RunImport(tagMorImportJob* job, IUnknown* receiver, IMorView* view, const int* codes,
                                         const LONG_PTR* values, int count)
{
    if (!job) return E_INVALIDARG;
    if (!job->filter) return E_INVALIDARG;
    IMorStyleTable* styles = nullptr;
    void* context = nullptr;
    HRESULT hr = StyleTable(&styles);
    if (SUCCEEDED(hr)) {
        IUnknown* into = receiver ? receiver : static_cast<IUnknown*>(Processor());
        hr = CreateTransferContext(into, styles, &context, 1, 0, 1, 1);
        styles->Release();
    }
    if (FAILED(hr)) {
        CloseImport(job);
        return hr;
    }
    // The command processor reads the placement point through its address
    // while the context lives.
    POINT point{job->placement.left, job->placement.top};
    const DWORD noPlacement = (job->stateWord & IMPORT_STATE_NO_PLACEMENT) ? 1 : 0;
    SetTransferParameter(context, kParamTwo, 0);
    SetTransferParameter(context, kParamSelectMade, job->positioned ? 0 : 1);
    SetTransferParameter(context, kParamValue, job->value);
    SetTransferParameter(context, kParamPositioned, job->positioned);
    SetTransferParameter(context, kParamExactFrame, job->positioned);
    SetTransferParameter(context, kParamNoPlacement, noPlacement);
    SetTransferParameter(context, kParamNoPlacementToo, noPlacement);
    if (!job->noPoint && IsPoint(job->placement))
        SetTransferParameter(context, kParamPlacementPoint, reinterpret_cast<LONG_PTR>(&point));
    if (view) {
        IMorMapper* mapper = nullptr;
        if (SUCCEEDED(view->GetDefaultMapper(&mapper)) && mapper) {
            const LONG pixels = 2;
            LONG length = 0;
            if (SUCCEEDED(mapper->MapLengths(&pixels, &length, 1, MAPF_INVERSE)))
                SetTransferParameter(context, kParamPixelLength, length);
            mapper->Release();
        }
    }
    // Where the objects that follow go: page and layer of the job.
    tagMORPOSITIONRECORD placement{{sizeof(tagMORPOSITIONRECORD), DOCREC_POSITION, 0, 0, 0, 0, -1},
                                   static_cast<LONG>(job->page),
                                   static_cast<LONG>(job->layer)};
    hr = TransferRecord(&placement, 0, context);
    if (FAILED(hr)) {
        FreeTransferContext(context);
        CloseImport(job);
        return hr;
    }
    KmfBeginFontSubstitution();
    hr = ImportJob(job, context, view, codes, values, count);
    FreeTransferContext(context);
    KmfEndFontSubstitution();
    return hr;
}

} // namespace kmf::exchange
