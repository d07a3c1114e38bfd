// The installer of the metafile import, run with the library's other
// installers when KMF40 is loaded: the document command processor's
// handler of metafile records (kind 57) reaches the import through it.
// Library-internal.
#pragma once

#include "kmf/interfaces/command_processor.h"
#include "kmf/records/metafile_record.h"

namespace kmf {

void InstallMetafileImportServices();

// The import of one metafile record (kmf/records/metafile_record.h) into
// the processor: E_INVALIDARG for a record whose sizes disagree, else the
// import's result.
HRESULT ImportMetafileRecord(IMorCommandProcessor* processor, tagMORTRANSPORTHEADER* record, DWORD flags,
                             void* context);

} // namespace kmf
