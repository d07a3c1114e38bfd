// The one reader of metafile bits: Windows metafiles (with or without a
// placeable header in front) and enhanced metafiles. Every size, count and
// offset is checked against the bits before it is used; the record walker
// (win/metafile_walker.h) and the vector previews read records through it.
#pragma once

#include "win/metafile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvmeta {

// One record: the bytes from its first (the size field) to its last. Reads
// outside the record give 0 (null for arrays) and mark the record bad.
class Record {
public:
    Record() = default;
    Record(const uint8_t* data, size_t size, uint32_t type) : p_(data), n_(size), type_(type) {}
    // From a record handed out by EnumEnhMetaFile: nSize bytes (at least 8).
    static Record ofEnh(const ENHMETARECORD* r)
    {
        if (!r || r->nSize < 8) return Record();
        return Record(reinterpret_cast<const uint8_t*>(r), r->nSize, r->iType);
    }

    // EMR_* of an enhanced-metafile record, META_* of a Windows-metafile one.
    uint32_t type() const { return type_; }
    size_t size() const { return n_; }
    const uint8_t* data() const { return p_; }
    bool bad() const { return bad_; }

    bool has(size_t off, size_t len) const { return p_ && off <= n_ && len <= n_ - off; }
    uint8_t u8(size_t off) const { return read<uint8_t>(off); }
    uint16_t u16(size_t off) const { return read<uint16_t>(off); }
    int16_t i16(size_t off) const { return read<int16_t>(off); }
    uint32_t u32(size_t off) const { return read<uint32_t>(off); }
    int32_t i32(size_t off) const { return read<int32_t>(off); }
    float f32(size_t off) const { return read<float>(off); }
    // count elements of elemSize bytes at off, or null when they do not fit.
    const uint8_t* span(size_t off, size_t count, size_t elemSize) const
    {
        if (elemSize && count > (SIZE_MAX / elemSize)) return fail<const uint8_t*>();
        if (!has(off, count * elemSize)) return fail<const uint8_t*>();
        return p_ + off;
    }
    // A block given by an offset and a size stored in the record (bitmaps).
    const uint8_t* block(uint32_t off, uint32_t len) const { return span(off, len, 1); }

    // Windows metafiles: parameter word i (after the size and function fields).
    uint16_t param(size_t i) const { return u16(6 + 2 * i); }
    int16_t sparam(size_t i) const { return i16(6 + 2 * i); }
    size_t paramCount() const { return n_ >= 6 ? (n_ - 6) / 2 : 0; }

private:
    template <class T>
    T fail() const
    {
        bad_ = true;
        return T{};
    }
    template <class T>
    T read(size_t off) const
    {
        if (!has(off, sizeof(T))) return fail<T>();
        T v;
        std::memcpy(&v, p_ + off, sizeof v);
        return v;
    }
    const uint8_t* p_ = nullptr;
    size_t n_ = 0;
    uint32_t type_ = 0;
    mutable bool bad_ = false;
};

// A blit's source side of negative extent mirrors the picture: the source
// becomes the positive span and the destination's extent turns instead.
inline void unmirrorSource(int& from, int& extent, int& destExtent)
{
    if (extent >= 0) return;
    from += extent;
    extent = -extent;
    destExtent = -destExtent;
}

// The 22-byte header in front of a Windows metafile file: the picture's box
// in its own units and the units per inch.
struct KV_EXPORT PlaceableHeader {
    static constexpr uint32_t kKey = 0x9AC6CDD7u;
    static constexpr size_t kSize = 22;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t unitsPerInch = 0;
    uint16_t checksum = 0; // as read (write computes it)
    bool checksumOk = false;

    // XOR of the ten 16-bit words before the checksum.
    static uint16_t checksumOf(const uint8_t* header);
    // True when data starts with the key; the fields are filled then.
    static bool read(const void* data, size_t size, PlaceableHeader& out);
    void write(uint8_t out[kSize]) const;
};

// Walks the records of metafile bits. The reader does not copy the bits:
// they must outlive it.
class KV_EXPORT Reader {
public:
    enum class Format { Invalid, Wmf, Emf };

    // Recognises the format: an enhanced-metafile header, or a Windows
    // metafile header (a placeable header in front of it skipped and kept).
    Reader(const void* data, size_t size);

    Format format() const { return format_; }
    bool valid() const { return format_ != Format::Invalid; }
    bool hasPlaceable() const { return placeableFound_; }
    const PlaceableHeader& placeable() const { return placeable_; }
    // Windows metafiles: the header as read. Enhanced metafiles: the header
    // record, fields beyond the record's size left 0.
    const METAHEADER& wmfHeader() const { return wmf_; }
    const ENHMETAHEADER& emfHeader() const { return emf_; }
    // The metafile bits without a placeable header, and their size as the
    // header gives it (limited to the bits present).
    const uint8_t* bits() const { return base_; }
    size_t size() const { return size_; }
    // Objects the records may create (handle table size).
    size_t handleCount() const;

    // The next record. Enhanced metafiles: every record from the header
    // record to the end-of-file record, both included. Windows metafiles: the
    // records after the header, up to the end-of-file record (not handed
    // out). False at the end, or at a record whose size is impossible or runs
    // past the bits (damaged()); bits shorter than the header's size are
    // damaged too once their records run out.
    bool next(Record& r);
    bool damaged() const { return damaged_; }
    // Back to the first record.
    void rewind();

private:
    const uint8_t* base_ = nullptr;
    size_t size_ = 0;
    size_t at_ = 0, first_ = 0;
    Format format_ = Format::Invalid;
    bool placeableFound_ = false, damaged_ = false, done_ = false, cutShort_ = false;
    PlaceableHeader placeable_;
    METAHEADER wmf_{};
    ENHMETAHEADER emf_{};
};

} // namespace kvmeta
