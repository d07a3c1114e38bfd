// The metafile import filter of iepack.dll: Windows metafiles with the
// placeable header (.wmf) and enhanced metafiles (.emf) imported into a
// document. The filter checks the file's header (the placeable header's key
// and checksum, or the enhanced header's type, signature and sizes), takes
// the frame from it and sends one metafile record (kind 57,
// kmf/records/metafile_record.h) with the metafile's bytes into the
// document's command processor, which imports them as one group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/notification.h"
#include "kmf/guids.h"
#include "win/types.h"

#define IEPACK_API KV_EXTERN_C KV_EXPORT

// The class of the working filter (one of iepack's rows in the class table).
inline const CLSID& kMetafileFilterClsid = CLSID_ExportPack5;

// The placeable header before the bits of a Windows metafile.
inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
inline constexpr size_t kPlaceableHeaderSize = 22;

namespace iepack {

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

// The metafile record for the file's bytes (kind 57 with the bits), empty
// when the header does not hold together.
std::vector<DWORD> MetafileRecordOfFile(const uint8_t* bytes, size_t size);

// The filter's description object, with one reference for the caller.
IMorFilterInfo* NewMetafileFilterInfo();
// A working filter, with one reference for the caller.
IMorFilter* NewMetafileFilter();

// Registers the filter's description with the core's filter list.
HRESULT RegisterMetafileFilter(IMorNotificationService* service);

} // namespace iepack

// The module's registration entry: the filters of iepack.dll registered
// through the notification service.
IEPACK_API HRESULT IepackRegisterFilters(IMorNotificationService* service);
