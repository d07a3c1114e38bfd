// Data transfer between programs: the clipboard format description, the
// storage medium, data objects and their format enumerators, and the drop
// source and drop target of drag-and-drop (win/ole.h has the calls).
#pragma once

#include "win/types.h"
#include "win/unknwn.h"

#include <cstddef>

struct IStream;

struct IStorage;

using CLIPFORMAT = WORD;

struct DVTARGETDEVICE {
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
};

enum { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
enum {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
};
enum { DATADIR_GET = 1, DATADIR_SET = 2 };

typedef struct tagFORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

struct STGMEDIUM {
    DWORD tymed; // TYMED_*
    union {
        HBITMAP hBitmap;
        HGLOBAL hMetaFilePict; // a block holding a METAFILEPICT
        HENHMETAFILE hEnhMetaFile;
        HGLOBAL hGlobal;
        WCHAR* lpszFileName; // task-allocator memory
        IStream* pstm;
        IStorage* pstg;
    };
    // When set, ReleaseStgMedium releases this instead of freeing the data
    // (an interface medium is released as well).
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

#define DV_E_FORMATETC KV_HR(0x80040064u)
#define DV_E_TYMED KV_HR(0x80040069u)
#define DV_E_LINDEX KV_HR(0x80040068u)
#define DV_E_DVASPECT KV_HR(0x8004006Bu)
#define DATA_E_FORMATETC DV_E_FORMATETC
#define DATA_S_SAMEFORMATETC KV_HR(0x00040130u)
#define OLE_E_ADVISENOTSUPPORTED KV_HR(0x80040003u)
#define CLIPBRD_E_CANT_OPEN KV_HR(0x800401D0u)
#define CLIPBRD_E_CANT_EMPTY KV_HR(0x800401D1u)
#define CLIPBRD_E_CANT_SET KV_HR(0x800401D2u)
#define CLIPBRD_E_BAD_DATA KV_HR(0x800401D3u)

KV_GUID(IID_IDataObject, 0x0000010E, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IEnumFORMATETC, 0x00000103, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IDropSource, 0x00000121, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IDropTarget, 0x00000122, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IEnumFORMATETC : IUnknown {
    STDMETHOD(Next)(ULONG count, FORMATETC* formats, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFORMATETC** out) PURE;
};

// Advise sinks are not offered: every data object of the suite answers
// DAdvise and its neighbours with an error.
struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
    STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) PURE;
    STDMETHOD(GetDataHere)(FORMATETC* format, STGMEDIUM* medium) PURE;
    STDMETHOD(QueryGetData)(FORMATETC* format) PURE;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* in, FORMATETC* out) PURE;
    // release: the object takes the medium over and releases it itself.
    STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) PURE;
    STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC** out) PURE;
    STDMETHOD(DAdvise)(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) PURE;
    STDMETHOD(DUnadvise)(DWORD connection) PURE;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** out) PURE;
};

// Drag-and-drop.
#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

#define DRAGDROP_S_DROP KV_HR(0x00040100u)
#define DRAGDROP_S_CANCEL KV_HR(0x00040101u)
#define DRAGDROP_S_USEDEFAULTCURSORS KV_HR(0x00040102u)
#define DRAGDROP_E_NOTREGISTERED KV_HR(0x80040100u)
#define DRAGDROP_E_ALREADYREGISTERED KV_HR(0x80040101u)
#define DRAGDROP_E_INVALIDHWND KV_HR(0x80040102u)

struct IDropSource : IUnknown {
    // escape: the Escape key was pressed; keys: MK_* button and key bits.
    STDMETHOD(QueryContinueDrag)(BOOL escape, DWORD keys) PURE;
    STDMETHOD(GiveFeedback)(DWORD effect) PURE;
};

// Points of drag-and-drop are in screen coordinates.
using POINTL = POINT;
using SIZEL = SIZE;

struct IDropTarget : IUnknown {
    STDMETHOD(DragEnter)(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) PURE;
    STDMETHOD(DragOver)(DWORD keys, POINTL point, DWORD* effect) PURE;
    STDMETHOD(DragLeave)() PURE;
    STDMETHOD(Drop)(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) PURE;
};

// The shell's descriptor of files dragged as data ("FileGroupDescriptor"),
// one descriptor of 332 bytes after the 4-byte count.
#define FD_CLSID 0x00000001u
#define FD_SIZEPOINT 0x00000002u
#define FD_ATTRIBUTES 0x00000004u
#define FD_CREATETIME 0x00000008u
#define FD_ACCESSTIME 0x00000010u
#define FD_WRITESTIME 0x00000020u
#define FD_FILESIZE 0x00000040u
#define FD_PROGRESSUI 0x00004000u
#define FD_LINKUI 0x00008000u

#pragma pack(push, 1)
struct FILEDESCRIPTORA {
    DWORD dwFlags;
    CLSID clsid;
    SIZEL sizel;
    POINTL pointl;
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    CHAR cFileName[260];
};
struct FILEGROUPDESCRIPTORA {
    UINT cItems;
    FILEDESCRIPTORA fgd[1];
};
#pragma pack(pop)
static_assert(sizeof(FILEDESCRIPTORA) == 332 && sizeof(FILEGROUPDESCRIPTORA) == 336);
static_assert(offsetof(FILEGROUPDESCRIPTORA, fgd) == 4 && offsetof(FILEDESCRIPTORA, nFileSizeLow) == 68 &&
              offsetof(FILEDESCRIPTORA, cFileName) == 72);
