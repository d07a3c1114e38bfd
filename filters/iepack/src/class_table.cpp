// The rows of iepack.dll's class table: the raster and metafile import filters.
#include "class_table.h"

#include "metafile_filter.h"
#include "raster_import.h"

#include "kmf/guids.h"

namespace iepack {

const ClassRow kClassRows[] = {
    {&CLSID_ExportPack1, &NewRasterImportFilter}, {&CLSID_ExportPack2, &NewMetafileImportFilter},
    // Each further filter class of the module takes a row here.
};
const int kClassRowCount = static_cast<int>(sizeof(kClassRows) / sizeof(kClassRows[0]));

} // namespace iepack
