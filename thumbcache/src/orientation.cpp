// The way up of a photograph (see orientation.h).
#include "thumbcache/orientation.h"

#include "kbl32c.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace kphoto {

namespace {

// A TIFF structure (an Exif block is one) from its byte-order mark.
class TiffReader {
public:
    TiffReader(const unsigned char* d, std::size_t n) : d_(d), n_(n) {}

    int orientation() const
    {
        if (n_ < 8) return 1;
        const bool intel = d_[0] == 'I' && d_[1] == 'I', motorola = d_[0] == 'M' && d_[1] == 'M';
        if (!intel && !motorola) return 1;
        little_ = intel;
        if (u16(2) != 42) return 1;
        const std::uint32_t ifd = u32(4);
        if (ifd > n_ || n_ - ifd < 2) return 1;
        const unsigned count = u16(ifd);
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t at = ifd + 2 + std::size_t(i) * 12;
            if (at + 12 > n_) return 1;
            // Tag 0x0112, a SHORT, its value in the entry itself.
            if (u16(at) == 0x0112 && u16(at + 2) == 3) {
                const unsigned v = u16(at + 8);
                return v >= 1 && v <= 8 ? int(v) : 1;
            }
        }
        return 1;
    }

private:
    unsigned u16(std::size_t at) const
    {
        return little_ ? unsigned(d_[at] | d_[at + 1] << 8) : unsigned(d_[at] << 8 | d_[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const
    {
        return little_ ? std::uint32_t(u16(at) | std::uint32_t(u16(at + 2)) << 16)
                       : std::uint32_t(std::uint32_t(u16(at)) << 16 | u16(at + 2));
    }

    const unsigned char* d_;
    std::size_t n_;
    mutable bool little_ = true;
};

int jpegOrientation(const unsigned char* d, std::size_t n)
{
    std::size_t at = 2;
    while (at + 4 <= n && d[at] == 0xFF) {
        const unsigned marker = d[at + 1];
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The picture's data begins: the Exif block comes before.
        if (marker == 0xDA || marker == 0xD9) break;
        const std::size_t length = std::size_t(d[at + 2]) << 8 | d[at + 3];
        if (length < 2 || at + 2 + length > n) break;
        const unsigned char* body = d + at + 4;
        const std::size_t bodyLength = length - 2;
        if (marker == 0xE1 && bodyLength > 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
            return TiffReader(body + 6, bodyLength - 6).orientation();
        at += 2 + length;
    }
    return 1;
}

int pngOrientation(const unsigned char* d, std::size_t n)
{
    std::size_t at = 8;
    while (at + 12 <= n) {
        const std::size_t length =
            std::size_t(d[at]) << 24 | std::size_t(d[at + 1]) << 16 | std::size_t(d[at + 2]) << 8 | d[at + 3];
        const unsigned char* type = d + at + 4;
        if (length > n - at - 12) break;
        if (std::memcmp(type, "eXIf", 4) == 0) return TiffReader(d + at + 8, length).orientation();
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return 1;
}

// What a file's head must hold for the orientation to be found: an Exif
// segment is at most 64 KB, a TIFF's first directory lies where its header
// says.
constexpr std::size_t kOrientationHead = 256 * 1024;

} // namespace

FileOrientation OrientationOfBytes(const unsigned char* d, std::size_t n)
{
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return {jpegOrientation(d, n), false};
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return {pngOrientation(d, n), false};
    if (n >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0))
        return {TiffReader(d, n).orientation(), true};
    return {};
}

FileOrientation ReadOrientation(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<unsigned char> head(kOrientationHead);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    return OrientationOfBytes(head.data(), head.size());
}

UprightSteps StepsFor(int orientation, bool decoderFlipped)
{
    // As stored: 2 mirrored, 3 upside down, 4 mirrored top to bottom, 5 the
    // rows and columns swapped, 6 turned a quarter left (to be turned right),
    // 7 swapped across the other diagonal, 8 turned a quarter right.
    static constexpr UprightSteps stored[9] = {
        {0, 0},
        {0, 0},
        {KBL_FLIP_HORIZONTAL, 0},
        {0, 180},
        {KBL_FLIP_VERTICAL, 0},
        {KBL_FLIP_HORIZONTAL, 270},
        {0, 90},
        {KBL_FLIP_HORIZONTAL, 90},
        {0, 270},
    };
    if (orientation < 1 || orientation > 8) return {};
    if (!decoderFlipped) return stored[orientation];
    if (orientation <= 4) return {};
    // Undo the decoder's mirroring of the counterpart among 1 to 4 first.
    static constexpr int mirrored[5] = {0, 0, KBL_FLIP_HORIZONTAL, KBL_FLIP_HORIZONTAL | KBL_FLIP_VERTICAL,
                                        KBL_FLIP_VERTICAL};
    UprightSteps s = stored[orientation];
    s.flip ^= mirrored[orientation - 4];
    return s;
}

short MakeUpright(short image, const UprightSteps& steps)
{
    if (image <= 0 || (steps.flip == 0 && steps.angle == 0)) return image;
    if (steps.flip) KBLFlipImage(image, steps.flip);
    if (steps.angle == 0) return image;
    const short turned = KBLRotateImage(image, steps.angle, 0, nullptr);
    if (turned <= 0) return 0;
    KBLDeleteImage(image);
    return turned;
}

} // namespace kphoto
