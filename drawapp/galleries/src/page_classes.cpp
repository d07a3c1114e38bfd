// The pages the Transformations, Layers and Cliparts bars are made of.
#include "galleries/page_classes.h"

#include "galleries/arrange_pages.h"
#include "galleries/gallery_bars.h"
#include "galleries/layer_gallery.h"
#include "galleries/symbols_gallery.h"
#include "galleries/transformation_page.h"
#include "galleries/views_pages.h"

#include <memory>

namespace {

// Builds a Page from its template id and hands ownership to the caller as a CPropertyPage. The
// second UINT is unused, but it has to stay so that each instantiation fits SetGalleryPageClass.
template <class Page>
std::unique_ptr<CPropertyPage> make(UINT templateId, UINT)
{
    return std::make_unique<Page>(templateId);
}

} // namespace

// Binds page numbers to factories; no page is built here. Numbers 13 and 14 are not set by this
// function.
void RegisterLayoutGalleryPages()
{
    SetGalleryPageClass(5, &make<CTransformationGalleryPage>);
    SetGalleryPageClass(6, &make<CAlignPage>);
    SetGalleryPageClass(7, &make<CDistributePage>);
    SetGalleryPageClass(8, &make<CSizePage>);
    SetGalleryPageClass(9, &make<COperationsPage>);
    SetGalleryPageClass(10, &make<CLayersPage>);
    SetGalleryPageClass(11, &make<CViewManagerPage>);
    SetGalleryPageClass(12, &make<CViewsPage>);
    SetGalleryPageClass(15, &make<CSymbolsPage>);
}
