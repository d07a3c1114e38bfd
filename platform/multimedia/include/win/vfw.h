// The AVI file interface of the multimedia library: a video file's streams
// and a frame reader that gives each frame as a packed 24-bit DIB (the
// 40-byte header, then the rows bottom-up). Any container libavformat reads
// is opened; frames above 2^28 pixels are refused.
#pragma once

#include "win/gdi.h"
#include "win/types.h"
#include "win/user_defs.h"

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

// The video window ("MCIWndClass"): a file's pictures played at their rate
// in a window of their own or a child, the frame shown stretched over the
// client area, with their sound track; a file of sound alone (or a MIDI
// sequence) plays its sound, the place shown on a bar, its length and place
// in ms. Without an audio output the pictures play alone, and a sound stops
// at once with "no sound output" for its mode in the caption.
#define MCIWNDF_NOAUTOSIZEWINDOW 0x0001
#define MCIWNDF_NOPLAYBAR 0x0002
#define MCIWNDF_NOMENU 0x0008
#define MCIWNDF_SHOWNAME 0x0010
#define MCIWNDF_SHOWPOS 0x0020
#define MCIWNDF_SHOWMODE 0x0040
#define MCIWNDF_NOERRORDLG 0x4000
#define MCIWNDF_SHOWALL 0x0070

#define MCIWNDM_GETPOSITIONA (WM_USER + 102)
#define MCIWNDM_GETLENGTH (WM_USER + 104)
#define MCIWNDM_GETMODEA (WM_USER + 106)
#define MCIWNDM_OPENA (WM_USER + 153)
#define MCIWNDM_GETPOSITION MCIWNDM_GETPOSITIONA
#define MCIWNDM_GETMODE MCIWNDM_GETMODEA
#define MCIWNDM_OPEN MCIWNDM_OPENA
// The commands the window takes as messages.
#define MCI_CLOSE 0x0804
#define MCI_PLAY 0x0806
#define MCI_STOP 0x0808
#define MCI_MODE_NOT_READY 524
#define MCI_MODE_STOP 525
#define MCI_MODE_PLAY 526
// Errors of MCIWNDM_OPEN and MCI_PLAY (0 is success).
#define MCIERR_FILE_NOT_FOUND 275
#define MCIERR_UNSUPPORTED_FUNCTION 274
#define MCIWND_WINDOW_CLASS "MCIWndClass"

KV_EXTERN_C
{
    KML_AVI_API BOOL WINAPI MCIWndRegisterClass();
    // A video window (style: window styles and MCIWNDF_ bits), the file
    // opened when one is given.
    KML_AVI_API HWND WINAPI MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file);
}
