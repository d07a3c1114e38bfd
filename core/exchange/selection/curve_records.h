// Curve records (kind 54) as the selection reads and writes them: the
// transport header, the object frame and the geometry kernel's mega pack,
// which holds offsets only, so that a byte copy is a valid record. Every
// record read from an object is checked (sizes, the pack's offsets) before
// its geometry is used.
#pragma once

#include "kmf/records/mega_ppline.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/styles.h"

#include <memory>

struct IMorObject;

namespace kmf::sel {

// The pack follows the header and the frame.
constexpr DWORD kCurvePackOffset = sizeof(tagMOROUTLINERECORD);
static_assert(kCurvePackOffset == 68 && offsetof(tagMOROUTLINERECORD, frame) == 28);

// A record in word-aligned memory of its own.
class RecordBuffer {
public:
    // Zeroed bytes; false when out of memory.
    bool Allocate(DWORD bytes);
    tagMORTRANSPORTHEADER* head() { return reinterpret_cast<tagMORTRANSPORTHEADER*>(m_words.get()); }
    BYTE* bytes() { return reinterpret_cast<BYTE*>(m_words.get()); }
    DWORD size() const { return m_size; }
    // The pack of a checked curve record.
    tagMEGAPACK* Pack() { return reinterpret_cast<tagMEGAPACK*>(bytes() + kCurvePackOffset); }
    // Hands the block over (library new[] of DWORDs).
    DWORD* Release()
    {
        m_size = 0;
        return m_words.release();
    }

private:
    std::unique_ptr<DWORD[]> m_words;
    DWORD m_size = 0;
};

// A curve record of the geometry with the style references given (count
// pairs of id and kind, none when 0), the frame the box of its points.
HRESULT BuildCurveRecord(const tagMEGAPPLINE* geometry, DWORD refCount, const LONG* ids, const DWORD* kinds,
                         RecordBuffer* out);
inline HRESULT BuildCurveRecord(const tagMEGAPPLINE* geometry, RecordBuffer* out)
{
    return BuildCurveRecord(geometry, 0, nullptr, nullptr, out);
}
// One line of the points (open or closed).
HRESULT BuildCurveRecord(const POINT* points, int count, bool closed, RecordBuffer* out);
// The object's curve record, checked: E_FAIL when the object gives none or
// one whose sizes or pack do not hold.
HRESULT ReadCurveRecord(IMorObject* object, BOOL withoutStyleRefs, RecordBuffer* out);
// Whether a curve record that came from outside may be read: the header's
// size within the block, the reference arrays inside it, the pack valid in
// the bytes before them.
bool CurveRecordHolds(const tagMORTRANSPORTHEADER* record, SIZE_T available);
// The style id of a kind among a checked record's references, -1 when it
// names none.
LONG StyleIdOf(const tagMORTRANSPORTHEADER* record, DWORD kind);
// Reverses the direction of the object's lines through its own record.
HRESULT ReverseCurve(IMorObject* object);

} // namespace kmf::sel
