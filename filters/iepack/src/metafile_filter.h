// The metafile import filter of iepack.dll (CLSID_ExportPack2): Windows
// metafiles with the placeable header (.wmf) and enhanced metafiles (.emf)
// imported into a document, and the metafiles of data objects (another
// program's clipboard or drop: CF_ENHMETAFILE, else CF_METAFILEPICT). The
// filter checks the file's header (the placeable header's key and checksum,
// or the enhanced header's type, signature and sizes), takes the frame from
// it (of a picture block: from its extents) and sends one metafile record
// (kind 57, kmf/records/metafile_record.h) with the metafile's bytes, never
// a handle, into the document's command processor, which imports them as
// one group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/types.h"
#include "win/unknwn.h"

namespace iepack {

inline constexpr const char* kMetafileFilterName = "Windows Metafile";
inline constexpr DWORD kMetafileFilterKind = 2;

// The placeable header before the bits of a Windows metafile.
inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
inline constexpr size_t kPlaceableHeaderSize = 22;

// What a file's header says: where the metafile's bits lie in the file, how
// many there are, whether they are enhanced, and the frame in document
// units (micrometres), placed at the origin: the size of the drawing's
// bounds on the reference device (of a placeable file: when its box is
// played at the box's size), which the import fills with the drawing.
struct MetafileHeader {
    bool enhanced = false;
    size_t bitsOffset = 0;
    size_t bitsSize = 0;
    RECT frame{};
};

// false for bytes that are neither a placeable Windows metafile nor an
// enhanced metafile whose header holds together.
bool ReadMetafileHeader(const uint8_t* bytes, size_t size, MetafileHeader* header);

// The metafile record for the file's bytes (kind 57 with the bits, the
// frame at the origin), empty when the header does not hold together.
std::vector<DWORD> MetafileRecordOfFile(const uint8_t* bytes, size_t size);

// A new filter object (description and working filter), count 0.
IUnknown* NewMetafileImportFilter();

} // namespace iepack
