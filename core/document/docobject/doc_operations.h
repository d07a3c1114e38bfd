// The detached-objects block of the document's object operations: what
// DetachObjects took out of the layers, each entry with the node it
// followed, so that ReinsertObjects puts the same nodes back in their old
// order. Undo records hold these blocks. Internal to core/document.
#pragma once

#include "kmf/records/document.h"

namespace kmf::doc {

struct tagDETACHEDOBJECT {
    CStdNode* pLayerNode;
    CStdNode* pPageNode;
    CStdNode* pObjectNode; // holds its reference while detached
    CAbsObject* pObject;
    CStdNode* pPrevious; // the node it followed in its layer, null when first
    tagDETACHEDOBJECT* pPrevEntry;
    tagDETACHEDOBJECT* pNextEntry;
};

struct tagDETACHEDOBJECTS {
    tagDETACHEDOBJECT* pFirst;
    tagDETACHEDOBJECT* pLast;
};

// Entries in the block, first to last (for tests and checks).
unsigned DetachedCount(const tagDETACHEDOBJECTS* block);

} // namespace kmf::doc
