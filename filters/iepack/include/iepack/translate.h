// iepack.dll: translation of a Windows metafile into the vector formats the
// drawing application exports, the format chosen by the target's extension:
//
//   .pdf, .ai   PDF (an .ai file is a PDF file, as the drawing programs that
//               open .ai files read PDF-compatible ones)
//   .eps        Encapsulated PostScript, its bounding box the picture's frame
//   .dxf        DXF R12 (AC1009) in millimetres, the origin at the frame's
//               bottom-left corner and y up
//   .plt, .hgl  HP-GL in plotter units of 0.025 mm, the origin at the frame's
//               bottom-left corner and y up
//
// The picture's frame is its placeable header's box at its units per inch;
// a metafile without one is measured by the window it sets for itself (or,
// without one, by what it draws) at 96 units per inch.
//
// PDF and EPS carry everything the metafile draws, bitmaps as images. DXF
// and HP-GL are line formats: filled areas become their outlines (in the
// brush's colour when they have no pen), bitmaps a rectangular frame where
// the picture was, and clipping the clip region's bounding box applied to
// the geometry.
//
// The target is replaced atomically: the output goes to a new file beside it
// that is synced and renamed over it, and a failed translation leaves the
// target as it was.
#pragma once

#include "win/types.h"

#define IEPACK_API KV_EXTERN_C KV_EXPORT

// Failures besides E_INVALIDARG (null paths), E_OUTOFMEMORY and the system's
// file errors (HRESULT_FROM_WIN32 of the errno-mapped code).
#define IEPACK_E_FORMAT KV_HR(0x80040401u)    // the target's extension names no format here
#define IEPACK_E_METAFILE KV_HR(0x80040402u)  // the source is no Windows metafile, or a damaged one
#define IEPACK_E_WRITE KV_HR(0x80040403u)     // the writer failed (the output library's error)
#define IEPACK_E_TOO_LARGE KV_HR(0x80040404u) // a source larger than any the core writes

// Reads the Windows metafile at sourceMetafile (with or without a placeable
// header) and writes targetPath. parent: the window of any message (none is
// shown; failures are the result alone).
IEPACK_API HRESULT gdsfTranslateFile(const char* sourceMetafile, const char* targetPath, HWND parent);
