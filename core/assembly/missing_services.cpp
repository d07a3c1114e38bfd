// The tests' view of the composition: every seam entry that the installers
// left at its default, and every class that nothing serves.
#include "kmf/geometry/render_services.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/internal/document/link_installers.h"
#include "kmf/internal/render/view_neighbours.h"
#include "kmf/internal/runtime/class_constructors.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/runtime/library_testing.h"

#include <cstddef>

namespace {

struct Count {
    kmf::MissingReport report;
    void* context;
    int count;
};

void Counted(const char* seam, const char* entry, void* context)
{
    auto* c = static_cast<Count*>(context);
    ++c->count;
    c->report(seam, entry, c->context);
}

// The rendering services are a table the geometry kernel is handed whole:
// an entry left null, or a table never installed, is a missing painter.
void ReportRenderServices(kmf::MissingReport report, void* context)
{
    const KMFRENDERSERVICES* s = KmfGetRenderServices();
    const KMFRENDERSERVICES none{};
    if (!s) s = &none;
    const auto entry = [&](const void* member, const char* name) {
        const size_t offset = static_cast<const char*>(member) - reinterpret_cast<const char*>(s);
        if (s->cbSize < offset + sizeof(void (*)()) || !*static_cast<void* const*>(member))
            report("rendering services", name, context);
    };
#define KMF_RENDER_ENTRY(e) entry(&s->e, #e);
    KMF_RENDER_ENTRY(ParaLine)
    KMF_RENDER_ENTRY(LinearFill)
    KMF_RENDER_ENTRY(RadialFill)
    KMF_RENDER_ENTRY(ConicFill)
    KMF_RENDER_ENTRY(CrossFill)
    KMF_RENDER_ENTRY(SquareFill)
    KMF_RENDER_ENTRY(ContourFill)
    KMF_RENDER_ENTRY(BmpFill)
    KMF_RENDER_ENTRY(CreatePenFromPack)
    KMF_RENDER_ENTRY(PSPassThrough)
    KMF_RENDER_ENTRY(SplitClosedAndOpenLines)
    KMF_RENDER_ENTRY(GetFPolylineLength)
    KMF_RENDER_ENTRY(MapLengths)
    KMF_RENDER_ENTRY(DrawFillPreview)
#undef KMF_RENDER_ENTRY
}
static_assert(sizeof(KMFRENDERSERVICES) == offsetof(KMFRENDERSERVICES, ParaLine) + 14 * sizeof(void (*)()),
              "every entry of the rendering services is listed");

} // namespace

int KmfReportMissingServices(void (*report)(const char* seam, const char* entry, void* context), void* context)
{
    if (!report) return 0;
    Count count{report, context, 0};
    kmf::ReportNeighbourDefaults(&Counted, &count);
    kmf::ReportDocNeighbourDefaults(&Counted, &count);
    kmf::ReportDocLinkDefaults(&Counted, &count);
    kmf::ReportViewNeighbourDefaults(&Counted, &count);
    ReportRenderServices(&Counted, &count);
    kmf::ReportUnservedClasses(&Counted, &count);
    return count.count;
}
