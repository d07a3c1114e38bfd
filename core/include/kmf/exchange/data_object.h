// The library's clipboard and drag-and-drop data object, the private block
// of drawing data it speaks for, and the walk over the style references of
// a transport data pack.
#pragma once

#include "kmf/export.h"
#include "kmf/records/drawing_block.h"
#include "kmf/records/styles.h"
#include "win/data_object.h"

// The private clipboard format: drawing or style data written by the
// clipboard-capable filters. A data object holding it also offers
// "FileContents" and "FileGroupDescriptor", so that a drop on a folder makes
// a drawing (.kmf) or style file (.kms) of the block.
inline constexpr char kKmfPrivateFormatName[] = "KMF4{65F2E155-0799-4ebd-866A-4B63312348C9}";
inline constexpr char kKmfFileContentsFormatName[] = "FileContents";
inline constexpr char kKmfFileGroupDescriptorFormatName[] = "FileGroupDescriptor";

// The file name a drop takes from the object's text is cut to this many bytes.
inline constexpr size_t kKmfDropNameMaximum = 200;

// Called for each style id of a pack: writes the replacement into *newId
// (preset to id); a negative answer ends the walk.
using KmfDataPackStyleProc = HRESULT (*)(LONG id, LONG* newId, void* user);

KV_EXTERN_C
{
    // A new, empty data object with one reference.
    KMF_API HRESULT KmfCreateDataObject(IDataObject * *out);
    // Visits every style reference of the pack: its reference array and, for
    // composite packs (kind bit 31), the ids inside text (18) and table (59)
    // bodies. The first negative answer, else the last (0 without
    // references); E_UNEXPECTED for a composite pack of another kind,
    // E_INVALIDARG for a pack whose arrays or body do not lie inside it.
    KMF_API HRESULT KmfDataPackEnumStyles(tagMORTRANSPORTHEADER * pack, KmfDataPackStyleProc callback, void* user);
    // One use more (or less) of every style the pack names, in the
    // document's style table; the ids stay.
    KMF_API HRESULT KmfDataPackAddStyleRef(tagMORTRANSPORTHEADER * pack, IUnknown * document);
    KMF_API HRESULT KmfDataPackReleaseStyleRef(tagMORTRANSPORTHEADER * pack, IUnknown * document);
}
