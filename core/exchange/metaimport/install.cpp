// The metafile import's share of the library: the document model's entry
// for metafile records.
#include "kmf/exchange/metaimport_install.h"

#include "import_state.h"
#include "kmf/internal/document/document_neighbours.h"

namespace kmf {

// Reads the enhanced flag to choose between the enhanced and the Windows importer, once the record
// is known to be long enough to hold its fixed head, and registers that choice with the document
// model as its entry for metafile records.
HRESULT ImportMetafileRecord(IMorCommandProcessor* processor, tagMORTRANSPORTHEADER* record, DWORD flags, void* context)
{
    if (!processor || !record || record->cbSize < kMetafileRecordHead) return E_INVALIDARG;
    const auto* picture = reinterpret_cast<const tagMORMETAFILERECORD*>(record);
    return picture->bEnhanced ? mfi::mfiImportEnhMetafile(picture, processor, flags, context)
                              : mfi::mfiImportWinMetafile(picture, processor, flags, context);
}

void InstallMetafileImportServices()
{
    KMFDOCNEIGHBOURS entries{};
    // The table starts zeroed, so the entry set below is its one non-null function.
    entries.cbSize = sizeof entries;
    entries.ImportMetafileRecord = &ImportMetafileRecord;
    InstallDocNeighbours(&entries);
}

} // namespace kmf
