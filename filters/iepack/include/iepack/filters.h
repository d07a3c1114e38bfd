// The import filters of iepack.dll. The capabilities add-in registers their
// descriptions at each start-up through KmfGetFilterInfo (the entry
// KMF_FILTER_INFO_ENTRY of kmf/interfaces/filters.h). Each filter is one
// class of the module (served by DllGetClassObject): an object of it is both the filter's
// description (IMorFilterInfo, asked for with IID_IMorFilterInfo, which a
// registrant hands to the core's filter list) and the working filter
// (IMorFilter) that the core makes from the CLSID the description reports.
//
//   CLSID_ExportPack1  the raster import filter: the pictures of every format
//                      the bitmap library reads, as one bitmap object
//   CLSID_ExportPack2  the metafile import filter: placeable Windows and
//                      enhanced metafiles, as one metafile record that the
//                      document's command processor imports as one group
#pragma once

#include "kmf/interfaces/filters.h"
#include "win/types.h"

// The interface id of filter descriptions: the core's filter list takes the
// pointer as it is given and never asks for it.
KV_GUID(IID_IMorFilterInfo, 0xC9BA458A, 0x5C5C, 0x4E4E, 0x8B, 0xE6, 0x1A, 0x78, 0x06, 0xA4, 0xCF, 0x93);

// index from 0: one description (one reference) per filter class; S_FALSE
// past the last.
KV_EXTERN_C KV_EXPORT HRESULT KmfGetFilterInfo(ULONG index, IMorFilterInfo** out);

// The raster filter's name, and its kind bit (the list ranks kind 4 below
// the drawing formats).
inline constexpr const char* kRasterFilterName = "Bitmap";
inline constexpr DWORD kRasterFilterKind = 4;
// A picture without a resolution of its own is taken at this one.
inline constexpr int kRasterDefaultDpi = 96;
