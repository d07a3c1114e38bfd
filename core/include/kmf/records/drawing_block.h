// The private block of the clipboard and of drags: a drawing or a style in
// one global memory block, and also what a drop on a folder makes a file of
// (.kmf for a drawing, .kms for a style). The header's fields are read by
// the data object (size, style kind), the style readers (the check below)
// and the vector previews (the preview offset); the body belongs to the
// native filter, which writes and reads it.
#pragma once

#include <cstddef>

#include "win/types.h"

// What the data object reads of a private block (32-bit little-endian words
// from its start); the rest is the filter's. The block is the file itself.
inline constexpr DWORD kKmfBlockStyleFlag = 44; // nonzero: style data (.kms); zero: a drawing (.kmf)
inline constexpr DWORD kKmfBlockSize = 56;      // the block's (the file's) size in bytes
inline constexpr DWORD kKmfBlockMinimum = 60;   // a block shorter than this has neither field

// All words little-endian.
struct tagKMFBLOCKHEADER {
    DWORD headerSize; // 92
    DWORD magic;      // 0xD4015ADD
    DWORD magic2;     // 0x12345678
    DWORD zero;       // 0
    DWORD reserved16;
    DWORD unitsPerInch; // 25400: drawing units are micrometres
    DWORD reserved24[3];
    DWORD previewOffset; // byte offset of a stored preview image, 0: none
    DWORD reserved40;
    DWORD styleKind; // 0 a drawing; 10 fill, 11 transparency, 12 pen, 13 shadow, 70 colour
    DWORD reserved48[2];
    DWORD blockSize; // the whole block, header included
    DWORD reserved60[8];
};
static_assert(sizeof(tagKMFBLOCKHEADER) == 92);
static_assert(offsetof(tagKMFBLOCKHEADER, unitsPerInch) == 20 && offsetof(tagKMFBLOCKHEADER, previewOffset) == 36);
static_assert(offsetof(tagKMFBLOCKHEADER, styleKind) == kKmfBlockStyleFlag);
static_assert(offsetof(tagKMFBLOCKHEADER, blockSize) == kKmfBlockSize);

inline constexpr DWORD kKmfBlockHeaderSize = 92;
inline constexpr DWORD kKmfBlockMagic = 0xD4015ADD;
inline constexpr DWORD kKmfBlockMagic2 = 0x12345678;
inline constexpr DWORD kKmfBlockUnitsPerInch = 25400;

// The body as the native filter writes it: the transport records in the
// order they were sent, each one a 32-bit byte length, the record, and zero
// bytes up to the next multiple of 4. The writer's transfer property 100
// gives the style kind of the header.
inline constexpr int kKmfBlockStyleKindProperty = 100;

// The check every reader of a header makes (the style kind is not part of
// it).
inline bool KmfBlockHeaderValid(const tagKMFBLOCKHEADER& header)
{
    return header.headerSize == kKmfBlockHeaderSize && header.magic == kKmfBlockMagic &&
           header.magic2 == kKmfBlockMagic2 && header.zero == 0 && header.unitsPerInch == kKmfBlockUnitsPerInch;
}
