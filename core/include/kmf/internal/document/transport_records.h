// What the writers and readers of transport records share across the
// document model and the data exchange: the walk over every style id a
// record carries, and a style packed as a record that carries its data
// (a bitmap its pixels, never a handle of this process).
#pragma once

#include "kmf/interfaces/styles.h"
#include "kmf/records/styles.h"

#include <functional>
#include <memory>

namespace kmf::stream {

// Calls visit on every style id slot of the record (of which size bytes are
// readable): its reference pairs, and the ids inside the bodies that hold
// them (the text data of text styles, the table block of tables). visit may
// rewrite the id and ends the walk by answering false. False when the
// record's references or body do not lie inside it, or when visit stopped;
// nothing is visited beyond size.
bool VisitRecordIds(tagMORTRANSPORTHEADER* record, DWORD size, const std::function<bool(LONG& id)>& visit);

// The style with that id of the table as a transport record in a buffer of
// its own (zeroed 4-byte words, *size bytes).
HRESULT PackStyleRecord(IMorStyleTable* styles, LONG id, std::unique_ptr<DWORD[]>* buffer, UINT* size);

} // namespace kmf::stream
