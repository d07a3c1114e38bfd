// The metafile record (transport kind 57): a picture that the document
// command processor turns into drawing objects inside one group, through
// the metafile import. The record carries the metafile's bytes, never a
// handle: the importer makes its own metafile from them, so a record that
// comes from a file, the clipboard or another process is as safe as any.
//
//   0    transport header (kind 57, no style references)
//   28   frame section: the frame's width and height (not read), then its
//        four corners (left, top), (right, top), (right, bottom),
//        (left, bottom) in document units
//   68   enhanced flag: nonzero for enhanced-metafile bits, 0 for the bits
//        of a Windows metafile (without a placeable header)
//   72   byte count of the metafile bits
//   76   reserved rectangle, written 0, not read
//   92   the metafile bits
//
// The sizes must agree: the record's size is 92 + the byte count, and the
// byte count is the size the metafile's own header gives; a record whose
// sizes disagree is refused whole. Bits cut short of that size, or a record
// of the picture that does not hold together, are a damaged picture: what
// comes before the damage is imported, as the platform's player draws it,
// and the import answers KMF_S_METAFILE_DAMAGED (as does the import job
// that carried the record), so that a caller can tell the person.
#pragma once

#include <cstddef>

#include "kmf/records/object_kinds.h"
#include "kmf/records/styles.h"

#define OBJREC_METAFILE 57u

// A success: the picture was damaged and only its part before the damage
// was imported.
#define KMF_S_METAFILE_DAMAGED KV_HR(0x00040410u)

struct tagMORMETAFILERECORD {
    tagMORTRANSPORTHEADER head;
    tagMOROBJFRAME frame;
    LONG bEnhanced;
    DWORD cbBits;
    RECT rcReserved;
    // cbBits bytes of metafile bits follow
};

inline constexpr DWORD kMetafileRecordHead = 92;

static_assert(sizeof(tagMORMETAFILERECORD) == kMetafileRecordHead);
static_assert(offsetof(tagMORMETAFILERECORD, frame) == 28 && offsetof(tagMORMETAFILERECORD, frame.pt) == 36 &&
              offsetof(tagMORMETAFILERECORD, bEnhanced) == 68 && offsetof(tagMORMETAFILERECORD, cbBits) == 72 &&
              offsetof(tagMORMETAFILERECORD, rcReserved) == 76);
