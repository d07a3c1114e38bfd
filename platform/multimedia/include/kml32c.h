// kml32c.dll: the multimedia library. It tells animation, video and sound
// files by their content (their extension a hint only), names their formats
// and lists the ones it reads. Codes: 2010 AVI, 2020 FLI, 2030 FLC, 2040
// MPEG-4 and QuickTime, 2050 Matroska and WebM, 2060 MPEG; 3010 WAV, 3020
// MIDI, 3030 RMI, 3040 MP3, 3050 Ogg and FLAC. Outside files are parsed:
// the probe reads at most the first 1 MiB.
#pragma once

#include "win/types.h"

#include <cstdint>

#define KML_API KV_EXPORT

// The format record of the enumerations (64 bytes), the layout the bitmap
// and vector libraries fill too.
struct KMLFORMAT {
    char ext[8]; // the usual extension with its dot
    int32_t code;
    char name[52];
};
static_assert(sizeof(KMLFORMAT) == 64);

// What the library tells of a file (KMLAGetInfoFile, KMLSGetInfoFile).
struct KMLINFO {
    int32_t code;
    int32_t width, height; // 0 for sound
    int64_t durationMs;    // -1 when unknown
    int32_t frames;        // of the video stream, 0 when unknown
    int32_t channels;      // of the sound stream, 0 when none
    int32_t sampleRate;
    int64_t fileSize; // in bytes
};

KV_EXTERN_C
{
    // The code of the file, 0 when it is none of the library's formats.
    KML_API int WINAPI KMLGetFormatFile(const char* path);
    KML_API BOOL WINAPI KMLGetFormatName(int code, KMLFORMAT* record);
    KML_API int WINAPI KMLACountImportFormats();
    KML_API int WINAPI KMLSCountImportFormats();
    KML_API BOOL WINAPI KMLAEnumerateImportFormats(int index, KMLFORMAT* record);
    KML_API BOOL WINAPI KMLSEnumerateImportFormats(int index, KMLFORMAT* record);
    // The animation or video (A) and sound (S) information of a file.
    KML_API BOOL WINAPI KMLAGetInfoFile(const char* path, KMLINFO* info);
    KML_API BOOL WINAPI KMLSGetInfoFile(const char* path, KMLINFO* info);
    // 1 when the decoders of the formats are present (videos play, with or
    // without sound).
    KML_API BOOL WINAPI KMLSupportActiveMovie();
    // 1 when there is an audio output to play sound on.
    KML_API BOOL WINAPI KMLSoundOutput();
}

// The code of a probed buffer (a file's first bytes) with the name as a hint.
KML_API int KmlProbeBuffer(const char* name, const unsigned char* data, int size);
