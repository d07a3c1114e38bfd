// Outlines lent to a path list instead of copied into it: a graphic object
// that draws its own outline, which lives until it ends the path, spares
// the copy that IMorDrawContext::AddMegaline makes. Library-internal.
#pragma once

#include "kmf/export.h"
#include "kmf/interfaces/outline_list.h"
#include "kmf/records/mega_ppline.h"

struct IMorDrawContext;

namespace kmf {

// A list of outlineListCreate takes outline without a copy and never frees
// it; the lender keeps it unchanged while the list holds it.
HRESULT outlineListAddLent(IMorOutlineList* list, const tagMEGAPPLINE* outline);
// The lent outlines of such a list replaced by copies of their own (a list
// about to outlive its lenders); one that cannot be copied leaves the list.
void outlineListOwnLent(IMorOutlineList* list);
// Whether the list holds a lent outline.
bool outlineListHasLent(IMorOutlineList* list);
// Whether the list is one of outlineListCreate.
bool outlineListIsOwn(IMorOutlineList* list);

} // namespace kmf

// The library's own draw contexts take a lent outline into their path;
// any other context gets AddMegaline, which copies. The document's objects
// reach it through their neighbours' seam; the library exports it for its
// tests, never for a product module.
KMF_CAPI HRESULT KmfLendOutline(IMorDrawContext* context, const tagMEGAPPLINE* outline);
