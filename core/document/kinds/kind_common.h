// What the object kinds share beyond their bases: the checks that a record
// read from outside holds what its header claims, the frame section, and
// the union rule of bounds requests. Internal to core/document/kinds.
#pragma once

#include <cstring>
#include <new>

#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/internal/document/graphic_object.h"

namespace kmf::kinds {

constexpr DWORD kHeader = sizeof(tagMORTRANSPORTHEADER);

inline DWORD KindOf(const tagMORTRANSPORTHEADER* record)
{
    return record->dwKind & TRANSPORT_KIND_MASK;
}

// The record has at least its fixed part and its style reference arrays lie
// inside it. Every reader checks this before it changes anything.
inline bool RecordFits(const tagMORTRANSPORTHEADER* record, DWORD fixed)
{
    // The references follow the fixed part: ids that overlap it would be
    // read as fields too, and the record written back would differ.
    return record && record->cbSize >= fixed && StyleRefsFit(record) &&
           (record->nRefs == 0 || record->dwRefIds >= fixed);
}

// count items of size bytes at offset lie inside the record, past its
// header and aligned to align.
inline bool RangeFits(const tagMORTRANSPORTHEADER* record, DWORD offset, unsigned long long count,
                      unsigned long long size, DWORD align)
{
    if (offset < kHeader || offset % align != 0) return false;
    return offset + count * size <= record->cbSize;
}

inline const BYTE* Bytes(const tagMORTRANSPORTHEADER* record)
{
    return reinterpret_cast<const BYTE*>(record);
}
inline BYTE* Bytes(tagMORTRANSPORTHEADER* record)
{
    return reinterpret_cast<BYTE*>(record);
}

inline void ReadFrame(const tagMORTRANSPORTHEADER* record, LONG& width, LONG& height, POINT* corners)
{
    tagMOROBJFRAME frame;
    std::memcpy(&frame, Bytes(record) + kHeader, sizeof frame);
    width = frame.nRefWidth;
    height = frame.nRefHeight;
    std::memcpy(corners, frame.pt, sizeof frame.pt);
}

inline void WriteFrame(tagMORTRANSPORTHEADER* record, LONG width, LONG height, const POINT* corners)
{
    tagMOROBJFRAME frame;
    frame.nRefWidth = width;
    frame.nRefHeight = height;
    std::memcpy(frame.pt, corners, sizeof frame.pt);
    std::memcpy(Bytes(record) + kHeader, &frame, sizeof frame);
}

inline bool IsEmptyRect(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Stores r as the answer of a bounds request: united with *out when the mode
// asks for it and *out is already set, else over it.
inline void PutBounds(RECT* out, const RECT& r, DWORD mode)
{
    if ((mode & BOUNDS_UNITE) && !IsEmptyRect(*out)) {
        if (r.left < out->left) out->left = r.left;
        if (r.top < out->top) out->top = r.top;
        if (r.right > out->right) out->right = r.right;
        if (r.bottom > out->bottom) out->bottom = r.bottom;
    } else {
        *out = r;
    }
}

// The smallest rectangle holding the four corners.
inline RECT CornerBounds(const POINT* p)
{
    RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < 4; ++i) {
        if (p[i].x < r.left) r.left = p[i].x;
        if (p[i].y < r.top) r.top = p[i].y;
        if (p[i].x > r.right) r.right = p[i].x;
        if (p[i].y > r.bottom) r.bottom = p[i].y;
    }
    return r;
}

} // namespace kmf::kinds
