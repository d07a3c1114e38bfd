// The overlays a view draws straight into its window: XOR grid dots and the master page's
// and the page's guidelines.
#include "view_overlays.h"

#include "kmf/document/doc_page.h"
#include "kmf/document/guideline.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/render/grid.h"

namespace kmf::render::view {
namespace {

// Fills grid only on success. The document and layers interfaces are both references obtained here
// and are released on the way out, also when GetSettings fails.
bool ReadGridData(IUnknown* document, tagGRIDDATA* grid)
{
    IMorDocument* doc = nullptr;
    if (!document || FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc)
        return false;
    IMorVirtualLayers* layers = nullptr;
    bool ok = false;
    if (SUCCEEDED(doc->GetVirtualLayers(&layers)) && layers) {
        tagDOCUMENTSETTINGS settings{};
        settings.cbSize = sizeof settings;
        ok = SUCCEEDED(layers->GetSettings(&settings));
        if (ok) *grid = *GridDataOf(&settings);
        layers->Release();
    }
    doc->Release();
    return ok;
}

// The guidelines of one page but one, as the grid's guideline painters
// draw them.
void DrawGuidelinesBut(CStdServer* pages, int page, CStdNode* leaving, HDC dc, IMorMapper* mapper, const RECT* area)
{
    // The lock is held across the whole walk, because the node and the list's links are used until
    // the last guideline is drawn.
    pages->LockForRead();
    CStdNode* node = pages->GetNode(static_cast<unsigned>(page));
    CGuidelineList* list = node ? PageOf(node)->GetGuidelines() : nullptr;
    if (list) {
        // With this mode a second drawing of the same line restores the pixels under it. The DC
        // belongs to the caller, so its old mode is put back.
        const int oldMode = SetROP2(dc, R2_NOTXORPEN);
        for (CStdNode* at = list->GetFirst(); at; at = list->GetNext(at))
            if (at != leaving) list->DrawOne(at, dc, mapper, area, page == 0 ? 1 : 0);
        SetROP2(dc, oldMode);
    }
    pages->Unlock();
}

} // namespace

void DrawOverlayBits(HDC dc, IMorMapper* mapper, IUnknown* document, CKWDoc* model, DWORD bits, int page,
                     const RECT* area, CStdNode* leaving)
{
    if (!dc || !mapper || !area) return;
    if (bits & DRAWSTATE_GRID_DOTS) {
        tagGRIDDATA grid{};
        if (ReadGridData(document, &grid)) drawGridDots(&grid, dc, mapper, area);
    }
    // The grid dots above need only the document; without a model they are still drawn and just
    // the guidelines are dropped.
    CStdServer* pages = model ? model->GetPageServer() : nullptr;
    if (!pages) return;
    // Leaving one guideline out needs the loop of DrawGuidelinesBut in place of the painters
    // below. Page 0 is the master page, hence page > 0: with both bits set, a second pass over
    // page 0 would erase what the first drew.
    if (leaving) {
        if (bits & DRAWSTATE_MASTER_GUIDES) DrawGuidelinesBut(pages, 0, leaving, dc, mapper, area);
        if ((bits & DRAWSTATE_GUIDES) && page > 0) DrawGuidelinesBut(pages, page, leaving, dc, mapper, area);
        return;
    }
    if (bits & DRAWSTATE_MASTER_GUIDES) drawMasterGuidelines(pages, dc, mapper, area);
    if ((bits & DRAWSTATE_GUIDES) && page >= 0) drawPageGuidelines(pages, page, dc, mapper, area);
}

} // namespace kmf::render::view
