// The receiver of transport records that the record writers of the document
// hand their records to: the document's data transfer, an export filter's
// receiver, the record stream. Its first operation takes one record, a
// value and the caller's context; the record stays the writer's.
#pragma once

#include "kmf/records/styles.h"
#include "win/unknwn.h"

struct IMorRecordSink : IUnknown {
    STDMETHOD(WriteRecord)(tagMORTRANSPORTHEADER* record, LONG_PTR flags, void* context) PURE;
};
