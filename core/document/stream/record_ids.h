// The style ids that a transport record carries (kmf/internal/
// transport_records.h): a stream numbers its styles for itself; writers and
// readers rewrite every id through these visits. Internal to core/document.
#pragma once

#include "kmf/internal/document/transport_records.h"

#include <cstdint>
#include <cstring>

namespace kmf::stream {

// The ids inside the record's body (TRANSPORT_BODY_IDS), after its
// reference pairs: false where the body cannot be read.
bool VisitBodyIds(tagMORTRANSPORTHEADER* record, const std::function<bool(LONG& id)>& visit);

// VisitRecordIds with the visit inlined: the stream's walks call it once
// for every record, most of which carry their ids in the reference pairs
// alone.
template <class Visit>
bool VisitRecordIdsWith(tagMORTRANSPORTHEADER* record, DWORD size, Visit&& visit)
{
    constexpr DWORD kHead = sizeof(tagMORTRANSPORTHEADER);
    if (!record || size < kHead || record->cbSize > size || record->cbSize < kHead) return false;
    size = record->cbSize;
    auto* bytes = reinterpret_cast<BYTE*>(record);
    if (record->nRefs) {
        const unsigned long long n = 4ull * record->nRefs;
        const auto inside = [&](unsigned long long offset) { return offset >= kHead && offset + n <= size; };
        if (!inside(record->dwRefIds) || !inside(record->dwRefSlots)) return false;
        for (DWORD i = 0; i < record->nRefs; ++i) {
            LONG id;
            std::memcpy(&id, bytes + record->dwRefIds + 4ull * i, sizeof id);
            if (!visit(id)) return false;
            std::memcpy(bytes + record->dwRefIds + 4ull * i, &id, sizeof id);
        }
    }
    if (!(record->dwKind & TRANSPORT_BODY_IDS)) return true;
    return VisitBodyIds(record, visit);
}

} // namespace kmf::stream
