// What the parts of the filter manager share.
#pragma once

#include <string>

#include "kmf/interfaces/filters.h"

namespace kmf {

// The list in rank order, highest first.
const tagMorFilterEntry* FilterListHead();

// Nonzero when a record (capabilities, local bits) belongs to the set.
using FilterPredicate = BOOL (*)(DWORD capabilities, DWORD localBits);

// ieEnumFilters with the predicate given directly; null takes every record.
HRESULT EnumFiltersWhere(FilterPredicate predicate, tagMorFilterSource* source, IEnumMorFilter** clsids,
                         IEnumMorFilterObject** objects);

// Creates a hidden temporary file beside the target, exclusively, with the
// target's mode (a new target: 0666 less the umask), and closes it again.
// keepExtension: the name ends in the target's extension, for writers that
// choose the format by it.
bool MakeTemporaryBeside(const std::string& target, std::string* out, bool keepExtension = false);
// Flushes the temporary file and renames it over the target; on failure the
// temporary file is removed and the target left.
bool ReplaceWithTemporary(const std::string& temporary, const std::string& target);
void RemoveFile(const std::string& path);

} // namespace kmf
