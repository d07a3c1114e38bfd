// What the model's rooms share about pages beyond their classes
// (kmf/document/doc_page.h): the check of a page record, the names of the
// system layers and the copy of layer settings from a neighbouring page.
#pragma once

#include "kmf/document/doc_page.h"

// Checks a page record (kind 33) against its size.
bool IsPageRecord(const tagMORTRANSPORTHEADER* record);

namespace kmf::doc {

// The names of the six system layers (ids -6 to -1), loaded once at start-up
// from the resource library; empty until then.
const char* SystemLayerName(int id);
// Loads them through load (a string resource id to a new text that
// free gives back, null when the string is missing); at most 31 characters
// each.
void LoadSystemLayerNamesWith(char* (*load)(UINT id), void (*free)(char* text));
// Through KmfLoadString: the neighbour service LoadSystemLayerNames.
void LoadSystemLayerNames();

// The layers of a page take, pairwise from the bottom, the name, the flags
// and the tag of the layers of the page before it, or of the page after it
// when there is none before. E_INVALIDARG for an unknown page, E_FAIL when
// it has no neighbour.
HRESULT CopyNeighbourLayerSettings(CKWDoc* model, int page);

} // namespace kmf::doc
