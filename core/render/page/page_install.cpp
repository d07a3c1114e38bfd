// The page renderers behind the document object's render slots.
#include "kmf/document/kw_doc.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/render/page.h"

namespace {

// Connects the page renderers to the document's slots. Each slot function resolves the document's
// IUnknown to its CKWDoc model, spreads the caller's arguments over the longer parameter list of
// the matching page renderer and returns that renderer's result. InstallPageRenderer collects the
// five functions in one record and passes it to InstallDocNeighbours; they have internal linkage,
// so that record is the only way to them from outside. No state is kept here between calls.
CKWDoc* ModelOf(IUnknown* document)
{
    return KmfGetKWDocFromIUnknownNR(document);
}

// The slots hand on the caller's own device-type record, which the
// renderer lowers in place so that the caller sees the quality used.
tagDEVICETYPE* DeviceTypeOf(const KMFRENDERJOB* job)
{
    // The cast removes const only from the pointer, so the caller's record must itself be
    // writable: changing an object defined const is undefined behaviour.
    return const_cast<tagDEVICETYPE*>(job->pDeviceType);
}

HRESULT RenderToDC(IUnknown* document, HDC dc, const RECT* destination, const KMFRENDERJOB* job)
{
    CKWDoc* model = ModelOf(document);
    // Must come before the call below, whose arguments, DeviceTypeOf included, read through job.
    if (!model || !job) return E_UNEXPECTED;
    return renderDocumentToDC(model, const_cast<CColor*>(job->pBackground), dc, nullptr, destination, job->nPage,
                              job->pSource, job->pReference, job->hClip, DeviceTypeOf(job), job->dwFlags,
                              job->dwOptions, 0, job->pfnStep, job->pStepContext);
}

HRESULT RenderToBitmaps(IUnknown* document, HBITMAP colour, HBITMAP mask, const RECT* destination,
                        const KMFRENDERJOB* job)
{
    CKWDoc* model = ModelOf(document);
    if (!model || !job) return E_UNEXPECTED;
    return renderDocumentToBitmaps(model, const_cast<CColor*>(job->pBackground), colour, mask, destination, job->nPage,
                                   job->pSource, job->pReference, job->hClip, DeviceTypeOf(job), job->dwFlags,
                                   job->dwOptions, 0, job->pfnStep, job->pStepContext);
}

// Takes no destination rectangle, and the job's pBackground is not handed on, unlike in the two
// device renderers above.
HRESULT RenderToMetafile(IUnknown* document, HMETAFILE* metafile, SIZE* size, const KMFRENDERJOB* job)
{
    CKWDoc* model = ModelOf(document);
    if (!model || !job) return E_UNEXPECTED;
    return renderDocumentToMetafile(model, metafile, job->nPage, job->pSource, job->pReference, job->hClip,
                                    DeviceTypeOf(job), job->dwFlags, job->dwOptions, 0, job->pfnStep, job->pStepContext,
                                    size);
}

HRESULT RenderToEnhMetafile(IUnknown* document, HENHMETAFILE* metafile, const KMFRENDERJOB* job)
{
    CKWDoc* model = ModelOf(document);
    if (!model || !job) return E_UNEXPECTED;
    return renderDocumentToEnhMetafile(model, metafile, job->nPage, job->pSource, job->pReference, job->hClip,
                                       DeviceTypeOf(job), job->dwFlags, job->dwOptions, 0, job->pfnStep,
                                       job->pStepContext);
}

HRESULT RenderPrint(IUnknown* document, HDC printer, const tagDEVICETYPE* deviceType, const void* options,
                    LONG_PTR value, KmfRenderStepProc step, void* context, int* sheets)
{
    CKWDoc* model = ModelOf(document);
    if (!model) return E_UNEXPECTED;
    // The slot passes options untyped; they must point to a tagPRINTOPTIONS, which nothing here
    // can check. Null leaves *sheets untouched.
    auto* printOptions = static_cast<tagPRINTOPTIONS*>(const_cast<void*>(options));
    // The document name travels in the slot's value.
    const long result = renderPrintDocument(model, printer, const_cast<tagDEVICETYPE*>(deviceType), printOptions,
                                            reinterpret_cast<const char*>(value), step, context);
    // Both bits of 0x30000 must be set: flags of 0x10000 alone mask to 0x10000 and fail the test.
    // *sheets then keeps the caller's value, so the caller should initialise it. The column is
    // read after rendering and whatever the result, so a failed print can also set it.
    if (sheets && printOptions && (printOptions->dwFlags & 0x30000u) == 0x30000u) *sheets = printOptions->nTileColumn;
    return result;
}

} // namespace

namespace kmf {

void InstallPageRenderer()
{
    // Zeroed first, so a slot not assigned below stays null.
    KMFDOCNEIGHBOURS renderers{};
    renderers.cbSize = sizeof renderers;
    renderers.RenderToDC = &RenderToDC;
    renderers.RenderToBitmaps = &RenderToBitmaps;
    renderers.RenderToMetafile = &RenderToMetafile;
    renderers.RenderToEnhMetafile = &RenderToEnhMetafile;
    renderers.RenderPrint = &RenderPrint;
    // The record is a local, so this pointer is valid only until the function returns.
    InstallDocNeighbours(&renderers);
}

} // namespace kmf
