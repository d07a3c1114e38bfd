// A data-transfer part of a document for tests, behind the document's own
// IMorDataTransfer: a context into the document holds a command processor
// of the document and a map of the style ids the records bring, and every
// record sent through it is handed to that processor, its ids mapped. Only
// the operations of a transfer into the document are served.
#pragma once

#include "win/unknwn.h"

// The part's maker, for KMFDOCNEIGHBOURS.CreateDataTransferPart.
HRESULT KmfCreateFakeTransferPart(IUnknown* owner, IUnknown** inner);

// What the parts made so far were asked: records passed on, contexts made
// and freed (for the tests' checks).
struct KmfFakeTransferCounts {
    int records = 0;
    int contexts = 0;
    int freed = 0;
};
KmfFakeTransferCounts& KmfFakeTransferStats();
