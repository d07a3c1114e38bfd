// The metafile reader: format recognition, header checks and the record walk.
#include "win/metafile_reader.h"

#include <algorithm>

namespace kvmeta {

namespace reader_bytes {
// Recognises a metafile in a block of bytes and walks its records without reading past the end.
// The constructor tries the enhanced format first, then an optional placeable header followed by a
// Windows metafile header, and fixes the start and the usable length. After that next() steps
// through the records, and damaged() is worth asking once it has returned false. The reader points
// into the caller's bytes, which must outlive it. Numbers are assembled byte by byte, so alignment
// and host byte order do not matter.
uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr size_t kWmfHeader = sizeof(METAHEADER);
constexpr size_t kEmfHeaderMin = 88; // the header record before its later extensions
} // namespace reader_bytes
using namespace reader_bytes;

// XORs the ten 16-bit words before the checksum field, bytes 0 to 19.
uint16_t PlaceableHeader::checksumOf(const uint8_t* h)
{
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= le16(h + i);
    return sum;
}

bool PlaceableHeader::read(const void* data, size_t size, PlaceableHeader& out)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < kSize || le32(p) != kKey) return false;
    out.left = static_cast<int16_t>(le16(p + 6));
    out.top = static_cast<int16_t>(le16(p + 8));
    out.right = static_cast<int16_t>(le16(p + 10));
    out.bottom = static_cast<int16_t>(le16(p + 12));
    out.unitsPerInch = le16(p + 14);
    out.checksum = le16(p + 20);
    // A wrong checksum is noted but does not reject the header; the caller decides what it means.
    out.checksumOk = out.checksum == checksumOf(p);
    return true;
}

void PlaceableHeader::write(uint8_t out[kSize]) const
{
    std::memset(out, 0, kSize);
    put16(out, static_cast<uint16_t>(kKey));
    put16(out + 2, static_cast<uint16_t>(kKey >> 16));
    put16(out + 6, static_cast<uint16_t>(left));
    put16(out + 8, static_cast<uint16_t>(top));
    put16(out + 10, static_cast<uint16_t>(right));
    put16(out + 12, static_cast<uint16_t>(bottom));
    put16(out + 14, unitsPerInch);
    // Comes last because the sum covers the fields written above, including those left zero.
    put16(out + 20, checksumOf(out));
}

Reader::Reader(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p) return;
    // Enhanced metafile: a header record with the signature.
    if (size >= kEmfHeaderMin && le32(p) == EMR_HEADER && le32(p + 40) == ENHMETA_SIGNATURE) {
        const uint32_t headerSize = le32(p + 4);
        // The header is itself the first record, so its size must pass the rules for records and
        // lie within the data.
        if (headerSize < kEmfHeaderMin || headerSize % 4 || headerSize > size) return;
        // Headers come in several lengths: a shorter one leaves the later fields of emf_ as they
        // were, a longer one is cut to the structure.
        std::memcpy(&emf_, p, std::min<size_t>(headerSize, sizeof emf_));
        base_ = p;
        // nBytes tells the length; bits cut short are read as far as they go.
        size_ = emf_.nBytes >= headerSize ? std::min<size_t>(emf_.nBytes, size) : size;
        cutShort_ = emf_.nBytes > size;
        first_ = at_ = 0;
        format_ = Format::Emf;
        return;
    }
    if (PlaceableHeader::read(p, size, placeable_)) {
        placeableFound_ = true;
        p += PlaceableHeader::kSize;
        size -= PlaceableHeader::kSize;
    }
    if (size < kWmfHeader) return;
    std::memcpy(&wmf_, p, kWmfHeader);
    if ((wmf_.mtType != 1 && wmf_.mtType != 2) || wmf_.mtHeaderSize != kWmfHeader / 2 ||
        (wmf_.mtVersion != 0x0100 && wmf_.mtVersion != 0x0300))
        return;
    base_ = p;
    // mtSize counts 16-bit words, widened before doubling so that it cannot overflow. With mtSize
    // 100 and 150 bytes present, 200 are declared, 150 are read and cutShort_ is set.
    const uint64_t declared = static_cast<uint64_t>(wmf_.mtSize) * 2;
    size_ = declared >= kWmfHeader ? static_cast<size_t>(std::min<uint64_t>(declared, size)) : size;
    cutShort_ = declared > size;
    // Unlike the enhanced format, the header is no record here, so the walk starts behind it.
    first_ = at_ = kWmfHeader;
    format_ = Format::Wmf;
}

size_t Reader::handleCount() const
{
    if (format_ == Format::Emf) return emf_.nHandles;
    if (format_ == Format::Wmf) return wmf_.mtNoObjects;
    return 0;
}

void Reader::rewind()
{
    at_ = first_;
    done_ = false;
    damaged_ = false;
}

bool Reader::next(Record& r)
{
    if (done_ || format_ == Format::Invalid) return false;
    const size_t left = size_ - at_;
    if (left == 0) {
        // Bits shorter than their header says lost records: playback of what
        // is there must not pass for the whole picture.
        damaged_ = cutShort_;
        done_ = true;
        return false;
    }
    if (format_ == Format::Emf) {
        if (left < 8) {
            damaged_ = done_ = true;
            return false;
        }
        const uint32_t type = le32(base_ + at_), n = le32(base_ + at_ + 4);
        // A size under 8 could stall the walk, and one above left would run past the data.
        if (n < 8 || n % 4 || n > left) {
            damaged_ = done_ = true;
            return false;
        }
        r = Record(base_ + at_, n, type);
        at_ += n;
        // The end record is still handed out, and the next call returns false. Bytes after it are
        // ignored, and a picture that reaches it does not count as damaged even if cut short.
        if (type == EMR_EOF) done_ = true;
        return true;
    }
    if (left < 6) {
        damaged_ = done_ = true;
        return false;
    }
    const uint64_t words = le32(base_ + at_);
    const uint16_t function = le16(base_ + at_ + 4);
    // Sizes are in words, with three as the least: two for the size and one for the function. The
    // 64-bit type keeps words * 2 from wrapping.
    if (words < 3 || words * 2 > left) {
        damaged_ = done_ = true;
        return false;
    }
    // The end record of a Windows metafile is not handed out, unlike EMR_EOF.
    if (function == META_EOF) {
        done_ = true;
        return false;
    }
    r = Record(base_ + at_, static_cast<size_t>(words * 2), function);
    at_ += static_cast<size_t>(words * 2);
    return true;
}

} // namespace kvmeta
