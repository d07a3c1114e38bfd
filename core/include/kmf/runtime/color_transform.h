// The colour transform of the suite, a new IMorColorTransform
// (kmf/interfaces/color_transform.h) that passes colours unchanged.
#pragma once

#include "kmf/export.h"

struct IMorColorTransform;

KMF_CAPI HRESULT colCreateColorTransform(IMorColorTransform** out);
