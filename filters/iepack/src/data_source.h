// The data object behind a filter source of kind KMF_SOURCE_INTERFACE, as
// the import filters that read another program's clipboard or drop ask it.
#pragma once

#include "kmf/interfaces/filters.h"
#include "win/data_object.h"

namespace iepack {

// With one reference; null when the source is not an interface or the
// object is no data object.
IDataObject* DataObjectOfSource(const tagMorFilterSource* source);

} // namespace iepack
