// The codecs: one set of entry points per format, and byte readers for the
// file headers.
#pragma once

#include <cstring>

#include "image_store.h"
#include "io.h"

namespace kbl {

struct DecodeOptions {
    int boxWidth = 0; // a preview box the picture is wanted for; 0: full size
    int boxHeight = 0;
};

// What a codec tells of a file; fileSize is filled by the caller.
struct FileFacts {
    FileInfoRecord info{};
    int loadedBpp = 0; // depth of the image a load makes
};

struct Codec {
    int code;
    bool (*probe)(Bytes);
    bool (*info)(Bytes, FileFacts&);
    ImagePtr (*decode)(Bytes, LoadControl&, const DecodeOptions&);
    // options: one alternative bit (already chosen for the depth) and the
    // switches; quality 5-100.
    bool (*encode)(const Image&, SaveFile&, int options, int quality, Progress&);
};

// The codecs in probing order (TGA, which has no signature, last).
const Codec* FindCodec(int code);
const Codec* ProbeCodec(Bytes bytes);

#define KBL_CODEC(name)                                                                                                \
    bool name##Probe(Bytes b);                                                                                         \
    bool name##Info(Bytes b, FileFacts& facts);                                                                        \
    ImagePtr name##Decode(Bytes b, LoadControl& control, const DecodeOptions& options);                                \
    bool name##Encode(const Image& image, SaveFile& out, int options, int quality, Progress& progress);
KBL_CODEC(Bmp)
KBL_CODEC(Pcx)
KBL_CODEC(Tga)
KBL_CODEC(Ico)
KBL_CODEC(Png)
KBL_CODEC(Jpeg)
KBL_CODEC(Gif)
KBL_CODEC(Tiff)
#undef KBL_CODEC

// A packed DIB (header, masks, colour table, bits) as BMP files and the
// clipboard carry it. bitsOffset: where the pixels start inside the bytes (0:
// right after the colour table). icon: the height counts the XOR and the AND
// bitmap, and the AND bitmap becomes the mask.
ImagePtr DecodeDib(Bytes bytes, size_t bitsOffset, bool icon, LoadControl* control, FileFacts* facts);
// The packed DIB of an image (40-byte header, table, bits) appended to out.
void AppendPackedDib(const Image& image, std::string& out);

// Little-endian and big-endian readers; the caller checks the bounds.
inline unsigned U16(const BYTE* p)
{
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}
inline std::uint32_t U32(const BYTE* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t S32(const BYTE* p)
{
    return static_cast<std::int32_t>(U32(p));
}
inline unsigned B16(const BYTE* p)
{
    return (static_cast<unsigned>(p[0]) << 8) | p[1];
}
inline std::uint32_t B32(const BYTE* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
inline void Put16(std::string& s, unsigned v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, std::uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A 16-bit sample as 8 bits: v / 257 rounded down, which keeps 8-bit values
// widened by 257 and is what other readers give.
inline BYTE Narrow(unsigned v)
{
    return static_cast<BYTE>(v / 257u);
}

// Text of the colour model for the information record.
inline void SetInfoText(FileInfoRecord& info, const char* text)
{
    std::strncpy(info.text, text, sizeof info.text - 1);
}

// Dots per inch from dots per metre, rounded.
inline int DpiFromPpm(std::int64_t ppm)
{
    return ppm > 0 && ppm < 10000000 ? static_cast<int>((ppm * 254 + 5000) / 10000) : 0;
}
inline std::int32_t PpmFromDpi(int dpi)
{
    return dpi > 0 ? static_cast<std::int32_t>((static_cast<std::int64_t>(dpi) * 10000 + 127) / 254) : 0;
}

// Writes all bytes; false on a write error.
inline bool WriteAll(SaveFile& out, const void* data, size_t size)
{
    return std::fwrite(data, 1, size, out.file()) == size;
}

} // namespace kbl
