// The polygon scan converter as it was before its rows could be sorted whole
// (polygon_scan_insertion.cpp): the reference of the differential tests.
#pragma once

#include "scan_convert.h"

namespace kvgdi::insertion_reference {

void scanPolygonRows(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit, RowSpansRef out);

} // namespace kvgdi::insertion_reference
