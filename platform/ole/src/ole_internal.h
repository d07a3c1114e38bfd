// What the OLE clipboard and drag-and-drop share: clipboard handles and
// storage media made from each other, and the data object over a set of
// formats read from somewhere else.
#pragma once

#include "win/data_object.h"
#include "win/hglobal_storage.h"

#include <functional>
#include <vector>

namespace kvole {

// The medium a clipboard format travels in: TYMED_MFPICT, TYMED_ENHMF,
// TYMED_GDI for bitmaps and palettes, else TYMED_HGLOBAL.
DWORD TymedOfFormat(CLIPFORMAT format);
// A new clipboard handle of format holding what medium holds (the medium
// stays the caller's); null when it holds nothing of that kind.
HANDLE HandleOfMedium(CLIPFORMAT format, const STGMEDIUM& medium);
// A medium of one of the asked types owning a copy of a clipboard handle;
// false when none of them can carry it.
bool MediumOfHandle(CLIPFORMAT format, HANDLE handle, DWORD asked, STGMEDIUM* out);
// Frees a clipboard handle of format.
void FreeHandle(CLIPFORMAT format, HANDLE handle);

// A data object whose formats and data come from elsewhere (the clipboard,
// a drop): formats lists them once; fetch makes a new handle of a format
// that the caller then owns, or null. Data handed out are copies.
struct HandleSource {
    std::vector<FORMATETC> formats;
    std::function<HANDLE(CLIPFORMAT)> fetch;
};
HRESULT CreateHandleDataObject(HandleSource source, IDataObject** out);

// The formats a data object offers for reading, in its order (content
// aspect only, each format once).
std::vector<FORMATETC> FormatsOf(IDataObject* data);

} // namespace kvole
