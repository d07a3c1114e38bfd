// What the import slots share. Internal to core/exchange/import.
#pragma once

#include "kmf/interfaces/filters.h"
#include "kmf/records/import_job.h"

namespace kmf::exchange {

tagMorFilterSource* JobSource(tagMorImportJob* job);
IMorFilter* JobFilter(const tagMorImportJob* job);
// Releases the job's filter and progress, frees its source and clears it.
void ReleaseJob(tagMorImportJob* job);

} // namespace kmf::exchange
