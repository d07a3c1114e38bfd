// Metafiles: Windows metafiles (16-bit records) and enhanced metafiles, their
// recording DCs, their bits and their playback.
//
// A metafile DC records every call of the drawing layer that changes what a
// picture shows: objects and their selection, output, attributes, clipping,
// saved states and mapping (the records of an attribute are written when the
// next output call needs it, so that a setting made and undone in between
// leaves no record). Paths and clip paths exist only in enhanced metafiles;
// BeginPath fails on a Windows metafile DC. A Windows metafile DC has no
// device: its logical coordinates are what it records (16-bit, clamped). An
// enhanced metafile DC maps onto the reference device it was made for.
//
// Playback reads the bits through one bounds-checked reader
// (win/metafile_reader.h) and the one record walker (win/metafile_walker.h):
// a damaged record (one that runs past its bits,
// names an object outside the picture's table or holds a bitmap larger than
// itself), or bits shorter than their header says, end playback with FALSE
// after the records before have been played.
#pragma once

#include "win/types.h"

struct BITMAPINFO;
struct BITMAPINFOHEADER;

using RECTL = RECT;
using SIZEL = SIZE;
using POINTL = POINT;

// ---- Windows metafiles -----------------------------------------------------------
#pragma pack(push, 2)
struct METAHEADER {
    WORD mtType;       // 1 memory, 2 disk
    WORD mtHeaderSize; // in 16-bit words: 9
    WORD mtVersion;    // 0x0300
    DWORD mtSize;      // the whole metafile in 16-bit words
    WORD mtNoObjects;  // object table entries the records need
    DWORD mtMaxRecord; // the largest record in 16-bit words
    WORD mtNoParameters;
};
#pragma pack(pop)
static_assert(sizeof(METAHEADER) == 18);
using LPMETAHEADER = METAHEADER*;

struct METARECORD {
    DWORD rdSize; // in 16-bit words, these six bytes included
    WORD rdFunction;
    WORD rdParm[1];
};
using LPMETARECORD = METARECORD*;

// What the clipboard and the export hand around: a Windows metafile with its
// mapping mode and its extents (MM_ANISOTROPIC: hundredths of a millimetre).
struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};
using LPMETAFILEPICT = METAFILEPICT*;

#define META_EOF 0x0000
#define META_REALIZEPALETTE 0x0035
#define META_SETPALENTRIES 0x0037
#define META_SETBKMODE 0x0102
#define META_SETMAPMODE 0x0103
#define META_SETROP2 0x0104
#define META_SETRELABS 0x0105
#define META_SETPOLYFILLMODE 0x0106
#define META_SETSTRETCHBLTMODE 0x0107
#define META_SETTEXTCHAREXTRA 0x0108
#define META_RESTOREDC 0x0127
#define META_INVERTREGION 0x012A
#define META_PAINTREGION 0x012B
#define META_SELECTCLIPREGION 0x012C
#define META_SELECTOBJECT 0x012D
#define META_SETTEXTALIGN 0x012E
#define META_RESIZEPALETTE 0x0139
#define META_DIBCREATEPATTERNBRUSH 0x0142
#define META_SETLAYOUT 0x0149
#define META_DELETEOBJECT 0x01F0
#define META_CREATEPATTERNBRUSH 0x01F9
#define META_SETBKCOLOR 0x0201
#define META_SETTEXTCOLOR 0x0209
#define META_SETTEXTJUSTIFICATION 0x020A
#define META_SETWINDOWORG 0x020B
#define META_SETWINDOWEXT 0x020C
#define META_SETVIEWPORTORG 0x020D
#define META_SETVIEWPORTEXT 0x020E
#define META_OFFSETWINDOWORG 0x020F
#define META_OFFSETVIEWPORTORG 0x0211
#define META_LINETO 0x0213
#define META_MOVETO 0x0214
#define META_OFFSETCLIPRGN 0x0220
#define META_FILLREGION 0x0228
#define META_SETMAPPERFLAGS 0x0231
#define META_SELECTPALETTE 0x0234
#define META_CREATEPENINDIRECT 0x02FA
#define META_CREATEFONTINDIRECT 0x02FB
#define META_CREATEBRUSHINDIRECT 0x02FC
#define META_POLYGON 0x0324
#define META_POLYLINE 0x0325
#define META_SCALEWINDOWEXT 0x0410
#define META_SCALEVIEWPORTEXT 0x0412
#define META_EXCLUDECLIPRECT 0x0415
#define META_INTERSECTCLIPRECT 0x0416
#define META_ELLIPSE 0x0418
#define META_FLOODFILL 0x0419
#define META_RECTANGLE 0x041B
#define META_SETPIXEL 0x041F
#define META_FRAMEREGION 0x0429
#define META_ANIMATEPALETTE 0x0436
#define META_TEXTOUT 0x0521
#define META_POLYPOLYGON 0x0538
#define META_EXTFLOODFILL 0x0548
#define META_ROUNDRECT 0x061C
#define META_PATBLT 0x061D
#define META_ESCAPE 0x0626
#define META_CREATEREGION 0x06FF
#define META_ARC 0x0817
#define META_PIE 0x081A
#define META_CHORD 0x0830
#define META_BITBLT 0x0922
#define META_DIBBITBLT 0x0940
#define META_EXTTEXTOUT 0x0A32
#define META_STRETCHBLT 0x0B23
#define META_DIBSTRETCHBLT 0x0B41
#define META_SETDIBTODEV 0x0D33
#define META_STRETCHDIB 0x0F43
#define META_SAVEDC 0x001E
#define META_CREATEPALETTE 0x00F7

// ---- enhanced metafiles ------------------------------------------------------------
struct ENHMETARECORD {
    DWORD iType;
    DWORD nSize; // in bytes, a multiple of 4
    DWORD dParm[1];
};
using LPENHMETARECORD = ENHMETARECORD*;

#define ENHMETA_SIGNATURE 0x464D4520u
#define ENHMETA_STOCK_OBJECT 0x80000000u

struct ENHMETAHEADER {
    DWORD iType; // EMR_HEADER
    DWORD nSize;
    RECTL rclBounds; // device units, inclusive; (0, 0, -1, -1) for an empty picture
    RECTL rclFrame;  // hundredths of a millimetre, inclusive
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles; // the object table the records need, entry 0 (the metafile) included
    WORD sReserved;
    DWORD nDescription; // characters of the UTF-16 description, zeros included
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;      // the reference device in pixels
    SIZEL szlMillimeters; // and in millimetres
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);
static_assert(offsetof(ENHMETAHEADER, szlDevice) == 72);
using LPENHMETAHEADER = ENHMETAHEADER*;

struct HANDLETABLE {
    HGDIOBJ objectHandle[1];
};
using LPHANDLETABLE = HANDLETABLE*;

// Called for each record in file order; returning 0 stops the enumeration.
using ENHMFENUMPROC = INT(CALLBACK*)(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, INT nHandles,
                                     LPARAM data);

#define EMR_HEADER 1
#define EMR_POLYBEZIER 2
#define EMR_POLYGON 3
#define EMR_POLYLINE 4
#define EMR_POLYBEZIERTO 5
#define EMR_POLYLINETO 6
#define EMR_POLYPOLYLINE 7
#define EMR_POLYPOLYGON 8
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_SETVIEWPORTEXTEX 11
#define EMR_SETVIEWPORTORGEX 12
#define EMR_SETBRUSHORGEX 13
#define EMR_EOF 14
#define EMR_SETPIXELV 15
#define EMR_SETMAPPERFLAGS 16
#define EMR_SETMAPMODE 17
#define EMR_SETBKMODE 18
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETROP2 20
#define EMR_SETSTRETCHBLTMODE 21
#define EMR_SETTEXTALIGN 22
#define EMR_SETCOLORADJUSTMENT 23
#define EMR_SETTEXTCOLOR 24
#define EMR_SETBKCOLOR 25
#define EMR_OFFSETCLIPRGN 26
#define EMR_MOVETOEX 27
#define EMR_SETMETARGN 28
#define EMR_EXCLUDECLIPRECT 29
#define EMR_INTERSECTCLIPRECT 30
#define EMR_SCALEVIEWPORTEXTEX 31
#define EMR_SCALEWINDOWEXTEX 32
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SETWORLDTRANSFORM 35
#define EMR_MODIFYWORLDTRANSFORM 36
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ANGLEARC 41
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ROUNDRECT 44
#define EMR_ARC 45
#define EMR_CHORD 46
#define EMR_PIE 47
#define EMR_SELECTPALETTE 48
#define EMR_CREATEPALETTE 49
#define EMR_SETPALETTEENTRIES 50
#define EMR_RESIZEPALETTE 51
#define EMR_REALIZEPALETTE 52
#define EMR_EXTFLOODFILL 53
#define EMR_LINETO 54
#define EMR_ARCTO 55
#define EMR_POLYDRAW 56
#define EMR_SETARCDIRECTION 57
#define EMR_SETMITERLIMIT 58
#define EMR_BEGINPATH 59
#define EMR_ENDPATH 60
#define EMR_CLOSEFIGURE 61
#define EMR_FILLPATH 62
#define EMR_STROKEANDFILLPATH 63
#define EMR_STROKEPATH 64
#define EMR_FLATTENPATH 65
#define EMR_WIDENPATH 66
#define EMR_SELECTCLIPPATH 67
#define EMR_ABORTPATH 68
#define EMR_GDICOMMENT 70
#define EMR_FILLRGN 71
#define EMR_FRAMERGN 72
#define EMR_INVERTRGN 73
#define EMR_PAINTRGN 74
#define EMR_EXTSELECTCLIPRGN 75
#define EMR_BITBLT 76
#define EMR_STRETCHBLT 77
#define EMR_MASKBLT 78
#define EMR_PLGBLT 79
#define EMR_SETDIBITSTODEVICE 80
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTA 83
#define EMR_EXTTEXTOUTW 84
#define EMR_POLYBEZIER16 85
#define EMR_POLYGON16 86
#define EMR_POLYLINE16 87
#define EMR_POLYBEZIERTO16 88
#define EMR_POLYLINETO16 89
#define EMR_POLYPOLYLINE16 90
#define EMR_POLYPOLYGON16 91
#define EMR_POLYDRAW16 92
#define EMR_CREATEMONOBRUSH 93
#define EMR_CREATEDIBPATTERNBRUSHPT 94
#define EMR_EXTCREATEPEN 95
#define EMR_POLYTEXTOUTA 96
#define EMR_POLYTEXTOUTW 97
#define EMR_MIN 1
#define EMR_MAX 122

KV_EXTERN_C
{
    // ---- Windows metafiles ----------------------------------------------------------
    // file null: a memory metafile; else the bits go to that file when closed.
    KV_EXPORT HDC WINAPI CreateMetaFileA(LPCSTR file);
    // Ends the recording and deletes the DC.
    KV_EXPORT HMETAFILE WINAPI CloseMetaFile(HDC hdc);
    KV_EXPORT BOOL WINAPI DeleteMetaFile(HMETAFILE mf);
    // The bits (header and records, never a placeable header); with a null
    // buffer the size. A buffer too small gives 0.
    KV_EXPORT UINT WINAPI GetMetaFileBitsEx(HMETAFILE mf, UINT size, LPVOID data);
    // A metafile from bits; a placeable header in front is not accepted.
    KV_EXPORT HMETAFILE WINAPI SetMetaFileBitsEx(UINT size, const BYTE* data);
    // A copy in memory (file null) or written to the file.
    KV_EXPORT HMETAFILE WINAPI CopyMetaFileA(HMETAFILE mf, LPCSTR file);
    // A metafile read from a file; one with a placeable header is taken
    // without that header.
    KV_EXPORT HMETAFILE WINAPI GetMetaFileA(LPCSTR file);
    // Plays the records with the DC's current mapping and objects; the DC's
    // state is the same afterwards.
    KV_EXPORT BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE mf);
    // An enhanced metafile from Windows-metafile bits: mapping mode and
    // extents from pict (MM_ANISOTROPIC or MM_ISOTROPIC with hundredths of a
    // millimetre; null or others: the picture's own window), the reference
    // device from ref (null: the screen).
    KV_EXPORT HENHMETAFILE WINAPI SetWinMetaFileBits(UINT size, const BYTE* data, HDC ref, const METAFILEPICT* pict);

    // ---- enhanced metafiles -------------------------------------------------------------
    // ref: the reference device (null: the screen); frame: the picture's frame
    // in hundredths of a millimetre (null: the bounds of what is drawn);
    // description: "application\0picture\0\0" or null.
    KV_EXPORT HDC WINAPI CreateEnhMetaFileA(HDC ref, LPCSTR file, const RECT* frame, LPCSTR description);
    KV_EXPORT HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc);
    KV_EXPORT BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE emf);
    KV_EXPORT UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data);
    KV_EXPORT HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT size, const BYTE* data);
    // With a null buffer the header's size; otherwise up to size bytes of it.
    KV_EXPORT UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, LPENHMETAHEADER header);
    KV_EXPORT HENHMETAFILE WINAPI CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR file);
    KV_EXPORT HENHMETAFILE WINAPI GetEnhMetaFileA(LPCSTR file);
    // Plays the picture so that its frame fills rect (logical coordinates of
    // the DC). The picture starts from the default DC state inside the DC's
    // clip; the DC's state is the same afterwards.
    KV_EXPORT BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect);
    // Calls proc for every record with a handle table of the picture's
    // objects; hdc may be null (rect is then not used). Set up as
    // PlayEnhMetaFile does, so that PlayEnhMetaFileRecord from proc plays the
    // picture into rect. FALSE when proc stopped it or a record is damaged.
    KV_EXPORT BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPVOID data, const RECT* rect);
    // Plays one record into the DC; objects it creates go into the table.
    KV_EXPORT BOOL WINAPI PlayEnhMetaFileRecord(HDC hdc, LPHANDLETABLE table, const ENHMETARECORD* record,
                                                UINT nHandles);
}
