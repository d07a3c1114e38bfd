// Reading style records safely: the layout check that every reader runs
// before it touches a record, and access to the parts of a checked record.
#pragma once

#include "kmf/records/styles.h"

#include <cstddef>

namespace kmf {

inline DWORD RecordKind(const tagMORTRANSPORTHEADER* record)
{
    return record->dwKind & TRANSPORT_KIND_MASK;
}

inline bool IsStyleKind(DWORD kind)
{
    return kind >= STYLEREC_FILL && kind <= STYLEREC_TEXT;
}

// Modes of CheckRecordLayout.
enum : DWORD {
    // The name's terminator must lie inside the available bytes. Without it
    // the name is only required to start behind the counted part (a caller
    // of Apply vouches for the bytes of the name it passes).
    RECORDCHECK_NAME_BOUNDED = 0x1,
    // The record comes from outside the process: no image handles.
    RECORDCHECK_FOREIGN = 0x2,
};

// S_OK when the record holds together within available bytes: the size word
// at least the kind's fixed part and within available; the reference arrays,
// every offset, length and count inside the size word; slot numbers below
// kMaxStyleRefSlots and ids -1 or above; the kind's body consistent (body
// size words, gradient stops, arrow pack, carried image, face name). Else
// E_INVALIDARG. Reads nothing outside available (the name only in the
// bounded mode). The record must be 4-byte aligned.
HRESULT CheckRecordLayout(const tagMORTRANSPORTHEADER* record, UINT available, DWORD mode);

// Parts of a checked record.
inline const BYTE* RecordBytes(const tagMORTRANSPORTHEADER* record)
{
    return reinterpret_cast<const BYTE*>(record);
}
inline const LONG* RecordIds(const tagMORTRANSPORTHEADER* record)
{
    return reinterpret_cast<const LONG*>(RecordBytes(record) + record->dwRefIds);
}
inline const DWORD* RecordSlots(const tagMORTRANSPORTHEADER* record)
{
    return reinterpret_cast<const DWORD*>(RecordBytes(record) + record->dwRefSlots);
}
// The name of a style record, null when it has none.
inline const char* RecordName(const tagMORTRANSPORTHEADER* record)
{
    const DWORD offset = reinterpret_cast<const tagMORSTYLEHEADER*>(record)->dwName;
    return offset ? reinterpret_cast<const char*>(RecordBytes(record) + 28 + offset) : nullptr;
}
template <class T>
const T* RecordBody(const tagMORTRANSPORTHEADER* record)
{
    return reinterpret_cast<const T*>(RecordBytes(record) + sizeof(tagMORSTYLEHEADER));
}

// Calls f(colour) for every colour of a body of that kind whose layout was
// checked: a solid fill's colour and every gradient stop's, the pen colour,
// the colour of solid and soft shadows. (A reader passes its const body
// through const_cast and a function that only reads.)
template <class F>
void ForEachBodyColour(DWORD kind, BYTE* body, F&& f)
{
    switch (kind) {
    case STYLEREC_FILL:
    case STYLEREC_TRANSPARENCY: {
        auto* fill = reinterpret_cast<tagMORFILLSTYLEDATA*>(body);
        if (fill->nType == FILL_SOLID) f(fill->solid);
        if (fill->nType >= FILL_LINEAR && fill->nType <= FILL_CONTOUR) {
            auto* stops = reinterpret_cast<tagFILLSTOP*>(body + fill->gradient.dwStops);
            for (INT i = 0; i < fill->gradient.nStops; ++i) f(stops[i].color);
        }
        break;
    }
    case STYLEREC_PEN: f(reinterpret_cast<tagMORPENRECORDDATA*>(body)->color); break;
    case STYLEREC_SHADOW: {
        auto* shadow = reinterpret_cast<tagMORSHADOWSTYLEDATA*>(body);
        const DWORD type = shadow->dwType & SHADOW_TYPE_MASK;
        if (type == SHADOW_SOLID || type == SHADOW_SOFT) f(shadow->color);
        break;
    }
    default: break;
    }
}

} // namespace kmf
