// The rendering subsystem's makers of the outline lists, styled outline
// lists and path builders (kmf/interfaces/outline_list.h).
#pragma once

#include "kmf/export.h"
#include "kmf/interfaces/outline_list.h"

KMF_CAPI HRESULT outlineListCreate(IMorOutlineList** out);
KMF_CAPI HRESULT outlineSetCreate(IMorStyledOutlineList** out, IUnknown* styleSource);
// The draw context's CreatePathBuilder makes its builders here.
KMF_CAPI HRESULT pathBuilderCreate(IMorPathBuilder** out);
