// The style ids that a transport record carries: its reference pairs, and
// the ids inside the bodies that hold them (text data of text styles, the
// table block of tables). A stream numbers its styles for itself; writers
// and readers rewrite every id through these visits. Internal to
// core/document.
#pragma once

#include "kmf/records/styles.h"

#include <functional>

namespace kmf::stream {

// Calls visit on every style id slot of the record (of which size bytes are
// readable); visit may rewrite the id and ends the walk by answering false.
// False when the record's references or body do not lie inside it, or when
// visit stopped; nothing is visited beyond size.
bool VisitRecordIds(tagMORTRANSPORTHEADER* record, DWORD size, const std::function<bool(LONG& id)>& visit);

} // namespace kmf::stream
