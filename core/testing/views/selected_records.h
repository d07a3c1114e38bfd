// The data records of a document's selected top-level objects, copied out of
// the selection, as the tools' tests read back what a gesture made.
#pragma once

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/object_kinds.h"

#include <vector>

namespace kmftest {

struct ObjectRecord {
    std::vector<BYTE> bytes;
    const tagMORTRANSPORTHEADER& head() const { return *reinterpret_cast<const tagMORTRANSPORTHEADER*>(bytes.data()); }
    const tagMOROBJFRAME& frame() const
    {
        return *reinterpret_cast<const tagMOROBJFRAME*>(bytes.data() + sizeof(tagMORTRANSPORTHEADER));
    }
    template <class T>
    const T& as() const
    {
        return *reinterpret_cast<const T*>(bytes.data());
    }
};

// In document order; empty without a selection or when nothing is selected.
inline std::vector<ObjectRecord> SelectedRecords(IMorDocument* document)
{
    std::vector<ObjectRecord> out;
    IMorSelection* selection = nullptr;
    if (!document || document->GetSelection(&selection) != S_OK || !selection) return out;
    tagMORTRANSPORTHEADER** packs = nullptr;
    int count = 0;
    if (selection->GetDataPacks(&packs, &count, 0, FALSE) == S_OK) {
        for (int i = 0; i < count; ++i) {
            const auto* p = reinterpret_cast<const BYTE*>(packs[i]);
            out.push_back(ObjectRecord{std::vector<BYTE>(p, p + packs[i]->cbSize)});
        }
        selection->FreeDataPacks(packs, count);
    }
    selection->Release();
    return out;
}

} // namespace kmftest
