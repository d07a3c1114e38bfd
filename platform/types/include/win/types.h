// Base types, constants and result codes of the platform layer.
//
// Widths follow the 32-bit Windows model on LP64: BYTE 8, WORD 16,
// DWORD/UINT/INT/LONG/BOOL 32 bits; the message parameters, results, handles
// and *_PTR types are pointer-sized; WCHAR is char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

// Keeps a symbol visible outside its shared object even when the build hides symbols by default.
#define KV_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
// Turns off C++ name mangling, so that an exported function can be looked up by its plain name. It
// works before one declaration or before a braced block.
#define KV_EXTERN_C extern "C"
#else
#define KV_EXTERN_C
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = std::uint8_t;
using WCHAR = char16_t;
using FLOAT = float;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using INT64 = std::int64_t;
using UINT64 = std::uint64_t;

using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;

using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using COLORREF = DWORD;
using LCID = DWORD;
using LANGID = WORD;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using PSTR = char*;
using PCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBYTE = BYTE*;
using LPWORD = WORD*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPINT = INT*;
using LPBOOL = BOOL*;
using PBYTE = BYTE*;

// Handles are opaque pointer-sized values looked up in tables by the layer;
// distinct types keep them from being mixed up at compile time.
#define KV_DECLARE_HANDLE(name)                                                                                        \
    struct name##__ {                                                                                                  \
        int unused;                                                                                                    \
    };                                                                                                                 \
    using name = name##__*
using HANDLE = void*;
// Each use makes a pointer to a struct of its own, so passing an HDC where an HWND is expected
// does not compile. All of them convert silently to HANDLE, which is void*, but the way back needs
// a cast.
KV_DECLARE_HANDLE(HINSTANCE);
using HMODULE = HINSTANCE;
KV_DECLARE_HANDLE(HKEY);
KV_DECLARE_HANDLE(HWND);
KV_DECLARE_HANDLE(HDC);
using HGDIOBJ = void*;
KV_DECLARE_HANDLE(HPEN);
KV_DECLARE_HANDLE(HBRUSH);
KV_DECLARE_HANDLE(HFONT);
KV_DECLARE_HANDLE(HBITMAP);
KV_DECLARE_HANDLE(HRGN);
KV_DECLARE_HANDLE(HPALETTE);
// HCURSOR is an alias of this type, so the compiler does not tell icons from cursors and overloads
// cannot separate them.
KV_DECLARE_HANDLE(HICON);
using HCURSOR = HICON;
KV_DECLARE_HANDLE(HMENU);
KV_DECLARE_HANDLE(HACCEL);
KV_DECLARE_HANDLE(HHOOK);
KV_DECLARE_HANDLE(HRSRC);
KV_DECLARE_HANDLE(HMETAFILE);
KV_DECLARE_HANDLE(HENHMETAFILE);
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;

using FARPROC = INT_PTR (*)();

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// All bits set, not null: a test against null does not catch this value.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// Each part is cut to 8 bits before it is combined: MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(lo, hi) (static_cast<WORD>((static_cast<DWORD>(lo) & 0xff) | ((static_cast<DWORD>(hi) & 0xff) << 8)))
// The mask on the low part matters for negative numbers: -5 becomes 0xFFFB, where without the mask
// its sign bits would overwrite the high half. The result is signed, so a high part of 0x8000 or
// more gives a negative LONG.
#define MAKELONG(lo, hi)                                                                                               \
    (static_cast<LONG>((static_cast<DWORD>(lo) & 0xffff) | ((static_cast<DWORD>(hi) & 0xffff) << 16)))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
// Takes bits 16 to 31, not the top of a 64-bit value: for 0x123456789 the result is 0x2345.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// The step through DWORD makes the widening to 64 bits fill with zeros. MAKELONG(0, 0x8000) is
// negative, and casting it straight to LPARAM would set the upper 32 bits as well.
#define MAKELPARAM(lo, hi) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define MAKELRESULT(lo, hi) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(lo, hi))))
// The step through short brings the sign back: a low word of 0xFFFB gives -5, where LOWORD alone
// gives 65531. Coordinates can be negative, for example left of the primary screen or while the
// mouse is captured.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

// Red sits in the lowest byte and blue in the third, so RGB(1, 2, 3) is 0x030201, the reverse of
// the usual RRGGBB notation. Each part is cut to a byte: 256 becomes 0 and is not clamped to 255.
#define RGB(r, g, b)                                                                                                   \
    (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) |                   \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xff))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xff))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xff))

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;
// The 16-bit counterpart of POINT, 4 bytes instead of 8; a pointer to one cannot stand in for a
// pointer to the other.
struct POINTS {
    SHORT x;
    SHORT y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;
// By Win32 convention right and bottom lie just outside the rectangle, so the width is right -
// left with no 1 added.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Logical font description (60 bytes); the face name is zero-terminated.
#define LF_FACESIZE 32
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Room for 31 bytes of name and the terminating zero; a longer name has to be cut before it is
    // stored.
    CHAR lfFaceName[LF_FACESIZE];
};
// Five LONGs, eight BYTEs and the 32-byte name make 20 + 8 + 32 = 60 without padding. A changed
// width or an added field stops the build here.
static_assert(sizeof(LOGFONTA) == 60);
using LPLOGFONTA = LOGFONTA*;

// Font metrics as the font objects hand them out (the glyph cache keeps
// them); pointer fields of OUTLINETEXTMETRICA point into the same block.
struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICA = TEXTMETRICA*;

struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};

struct OUTLINETEXTMETRICA {
    // The names live in the same block as the structure, so a block with its names is larger than
    // sizeof(OUTLINETEXTMETRICA).
    UINT otmSize;
    TEXTMETRICA otmTextMetrics;
    BYTE otmFiller;
    PANOSE otmPanoseNumber;
    UINT otmfsSelection;
    UINT otmfsType;
    int otmsCharSlopeRise;
    int otmsCharSlopeRun;
    int otmItalicAngle;
    UINT otmEMSquare;
    int otmAscent;
    int otmDescent;
    UINT otmLineGap;
    UINT otmsCapEmHeight;
    UINT otmsXHeight;
    RECT otmrcFontBox;
    int otmMacAscent;
    int otmMacDescent;
    UINT otmMacLineGap;
    UINT otmusMinimumPPEM;
    POINT otmptSubscriptSize;
    POINT otmptSubscriptOffset;
    POINT otmptSuperscriptSize;
    POINT otmptSuperscriptOffset;
    UINT otmsStrikeoutSize;
    int otmsStrikeoutPosition;
    int otmsUnderscoreSize;
    int otmsUnderscorePosition;
    // These four pointers refer to text inside the block that holds the structure. A plain copy of
    // the structure still points into the old block, so it must not outlive that block unless the
    // pointers are moved too.
    PSTR otmpFamilyName;
    PSTR otmpFaceName;
    PSTR otmpStyleName;
    PSTR otmpFullName;
};
using LPOUTLINETEXTMETRICA = OUTLINETEXTMETRICA*;

// The A, B and C widths of a glyph.
struct ABC {
    // A and C may be negative where the glyph reaches outside its cell; the advance is A + B + C,
    // so -2, 10 and -1 give 7. B is unsigned and turns a mixed sum unsigned, so convert it to int
    // before comparing or dividing.
    int abcA;
    UINT abcB;
    int abcC;
};
using LPABC = ABC*;

// One 64-bit count in two halves: (high << 32) | low, with high widened to 64 bits before the
// shift. The structure is only 4-byte aligned, so copy the halves instead of casting its address
// to a 64-bit integer pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// Both views share the same 8 bytes, low half first, which fits a little-endian machine. HighPart
// is signed and carries the sign: a QuadPart of -1 reads as LowPart 0xFFFFFFFF and HighPart -1.
// The halves are reached through u, as in value.u.LowPart.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
// As LARGE_INTEGER but with an unsigned high half, so a set top bit means a large value and not a
// negative one.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// GUIDs keep their 16-byte layout: they travel in files and registry text.
struct GUID {
    // The first three fields are stored in the machine's byte order, so on a little-endian machine
    // their bytes in memory run opposite to the digits of the written form; Data4 keeps its order.
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
// IsEqualGUID reads exactly this many bytes, and with 4 + 2 + 2 + 8 = 16 there is no padding
// between the fields.
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Compares byte by byte and stops at the first difference. As the structure has no padding, equal
// bytes mean equal fields. Both arguments are references, so a null pointer must be ruled out
// before it is dereferenced for the call.
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    const auto* pa = reinterpret_cast<const BYTE*>(&a);
    const auto* pb = reinterpret_cast<const BYTE*>(&b);
    for (int i = 0; i < 16; ++i)
        if (pa[i] != pb[i]) return false;
    return true;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
// Lets GUIDs work with == and with the standard algorithms that rely on it; it gives the same
// answer as IsEqualGUID.
inline bool operator==(REFGUID a, REFGUID b)
{
    return IsEqualGUID(a, b);
}

// A GUID constant written in its usual parts.
#define KV_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                                       \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// As an inline constant it is one object for all the sources that include this header, so no
// library has to define it.
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// HRESULT values.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// Only the sign bit decides, so S_FALSE counts as success. Code that compares with S_OK instead
// treats S_FALSE as a failure.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Goes through the unsigned type because values such as 0x80004005 do not fit a positive 32-bit
// signed number; the result is negative, which is what FAILED tests.
#define KV_HR(v) (static_cast<HRESULT>(static_cast<std::uint32_t>(v)))
#define S_OK KV_HR(0)
#define S_FALSE KV_HR(1)
#define E_UNEXPECTED KV_HR(0x8000FFFFu)
#define E_NOTIMPL KV_HR(0x80004001u)
// The low word is 14, so this equals HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY).
// ERROR_NOT_ENOUGH_MEMORY is 8 and converts to 0x80070008, a different value.
#define E_OUTOFMEMORY KV_HR(0x8007000Eu)
#define E_INVALIDARG KV_HR(0x80070057u)
#define E_NOINTERFACE KV_HR(0x80004002u)
#define E_POINTER KV_HR(0x80004003u)
#define E_HANDLE KV_HR(0x80070006u)
#define E_ABORT KV_HR(0x80004004u)
#define E_FAIL KV_HR(0x80004005u)
#define E_ACCESSDENIED KV_HR(0x80070005u)
#define CLASS_E_NOAGGREGATION KV_HR(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE KV_HR(0x80040111u)
#define REGDB_E_CLASSNOTREG KV_HR(0x80040154u)
#define REGDB_E_READREGDB KV_HR(0x80040150u)
#define CO_E_NOTINITIALIZED KV_HR(0x800401F0u)
#define CO_E_DLLNOTFOUND KV_HR(0x800401F8u)
#define CO_E_ERRORINDLL KV_HR(0x800401F9u)
#define CO_E_OBJNOTREG KV_HR(0x800401FBu)
#define RPC_E_CHANGED_MODE KV_HR(0x80010106u)
#define SELFREG_E_CLASS KV_HR(0x80040201u)
#define STG_E_FILENOTFOUND KV_HR(0x80030002u)
#define DISP_E_MEMBERNOTFOUND KV_HR(0x80020003u)
#define DISP_E_TYPEMISMATCH KV_HR(0x80020005u)
// Zero is handled first, as it would otherwise become the failure 0x80070000. Other codes keep
// their low 16 bits: 5 becomes 0x80070005, which is E_ACCESSDENIED. The argument is evaluated
// twice, so read the error into a variable first. It is meant for Win32 codes: an HRESULT passed
// in loses its upper half.
#define HRESULT_FROM_WIN32(e) ((e) == 0 ? S_OK : KV_HR((static_cast<std::uint32_t>(e) & 0xFFFFu) | 0x80070000u))

// Win32 error codes (GetLastError).
#define ERROR_SUCCESS 0
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_BAD_FORMAT 11
#define ERROR_INVALID_DATA 13
#define ERROR_OUTOFMEMORY 14
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_EOF 38
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_CALL_NOT_IMPLEMENTED 120
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_BAD_PATHNAME 161
#define ERROR_ALREADY_EXISTS 183
#define ERROR_ENVVAR_NOT_FOUND 203
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_MORE_DATA 234
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_DIRECTORY 267
#define ERROR_INVALID_FLAGS 1004
#define ERROR_BADDB 1009
#define ERROR_BADKEY 1010
#define ERROR_CANTOPEN 1011
#define ERROR_CANTREAD 1012
#define ERROR_CANTWRITE 1013
#define ERROR_REGISTRY_CORRUPT 1015
#define ERROR_KEY_DELETED 1018
#define ERROR_DLL_INIT_FAILED 1114
#define ERROR_NO_UNICODE_TRANSLATION 1113
#define ERROR_CANCELLED 1223
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_TIMEOUT 1460

// Native glyph outlines (GetGlyphOutline with GGO_NATIVE): 16.16 fixed-point
// numbers, 2 x 2 fixed-point matrices and the outline records.
#ifndef KV_TTOUTLINE_TYPES
#define KV_TTOUTLINE_TYPES
// The number is value + fract / 65536, with the fraction always counting upwards: 1.5 is value 1
// and fract 0x8000, while -0.5 is value -1 and fract 0x8000. With the fraction first, the four
// bytes read on a little-endian machine as one signed 16.16 integer.
struct FIXED {
    WORD fract;  // fraction, low half
    SHORT value; // signed integer part, high half
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
// Since fract comes first in FIXED, the identity is written {0, 1}, {0, 0}, {0, 0}, {0, 1}.
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
// Curve records follow the header directly. Adding cb to the header's address gives the next
// polygon, and the curves of this one end there.
struct TTPOLYGONHEADER {
    DWORD cb;     // bytes of the polygon, header included
    DWORD dwType; // TT_POLYGON_TYPE
    POINTFX pfxStart;
};
// A record of variable length: apfx really holds cpfx points, so its size is 4 + 8 * cpfx bytes,
// 28 for three points. sizeof counts one point only and must not be used to step to the next
// record.
struct TTPOLYCURVE {
    WORD wType; // TT_PRIM_*
    WORD cpfx;
    POINTFX apfx[1];
};
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3
static_assert(sizeof(FIXED) == 4 && sizeof(POINTFX) == 8 && sizeof(MAT2) == 16);
// Walking an outline relies on these numbers: the first curve starts 16 bytes into a polygon, and
// its points start 4 bytes into the curve.
static_assert(sizeof(TTPOLYGONHEADER) == 16 && offsetof(TTPOLYCURVE, apfx) == 4);
#endif
