// The AVI file interface of the multimedia library: a video file's streams
// and a frame reader that gives each frame as a packed 24-bit DIB (the
// 40-byte header, then the rows bottom-up). Any container libavformat reads
// is opened; frames above 2^28 pixels are refused.
#pragma once

#include "win/gdi.h"
#include "win/types.h"

#define KML_AVI_API KV_EXPORT

struct KvAviFile;
struct KvAviStream;
struct KvAviFrames;
using PAVIFILE = KvAviFile*;
using PAVISTREAM = KvAviStream*;
using PGETFRAME = KvAviFrames*;

#define OF_READ 0x0000
#define OF_SHARE_DENY_WRITE 0x0020
#define streamtypeVIDEO 0x73646976u // 'vids'
#define AVIERR_OK 0
#define AVIERR_FILEOPEN ((HRESULT)0x80044074L)
#define AVIERR_NODATA ((HRESULT)0x80044071L)

struct AVIFILEINFOA {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength; // frames of the video stream
    DWORD dwEditCount;
    char szFileType[64];
};

KV_EXTERN_C
{
    KML_AVI_API void WINAPI AVIFileInit();
    KML_AVI_API void WINAPI AVIFileExit();
    KML_AVI_API HRESULT WINAPI AVIFileOpenA(PAVIFILE * file, LPCSTR path, UINT mode, LPCLSID handler);
    KML_AVI_API HRESULT WINAPI AVIFileInfoA(PAVIFILE file, AVIFILEINFOA * info, LONG size);
    // Stream param of the type (only video streams are given).
    KML_AVI_API HRESULT WINAPI AVIFileGetStream(PAVIFILE file, PAVISTREAM * stream, DWORD type, LONG param);
    KML_AVI_API ULONG WINAPI AVIFileRelease(PAVIFILE file);
    KML_AVI_API ULONG WINAPI AVIStreamRelease(PAVISTREAM stream);
    // The wanted format is ignored but for NULL: frames come as 24-bit DIBs.
    KML_AVI_API PGETFRAME WINAPI AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER wanted);
    // The frame at the position, valid until the next call or the close;
    // NULL for a position outside the stream or a frame that cannot be read.
    KML_AVI_API LPVOID WINAPI AVIStreamGetFrame(PGETFRAME frames, LONG position);
    KML_AVI_API HRESULT WINAPI AVIStreamGetFrameClose(PGETFRAME frames);
}
