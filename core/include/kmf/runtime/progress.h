// The progress control: a new IMorProgress (kmf/interfaces/progress.h) that
// reports to the application's command group and watches the cancel event.
#pragma once

#include "kmf/export.h"

struct IMorProgress;

KV_EXTERN_C KMF_API HRESULT KmfCreateProgressControl(IMorProgress** out, HANDLE cancelEvent);
