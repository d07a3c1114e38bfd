// The native drawing file: its writer, which streams the document's records
// into a new file beside the target and renames it over the target only when
// the whole file is on disk, and its reader, which checks every byte of a
// file before one record reaches the document.
#include "iekmf40.h"
#include "file_crc.h"
#include "kmf_file_internal.h"

#include "kmf/document/record_stream.h"
#include "kmf/interfaces/record_sink_adapter.h"
#include "kmf/records/drawing_block.h"
#include "win/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kmf::file {

namespace {

SaveProbe g_probe = nullptr;

// Does nothing until SetSaveProbe has been called, so the save code reports its stages without
// testing for a probe first.
void Probe(int stage, unsigned long long written)
{
    if (g_probe) g_probe(stage, written);
}

// The Win32 codes made here are the ones KmfFileErrorText compares with; a new case needs a
// sentence there too. An error of 0 falls to E_FAIL, so the result is a failure whatever errno
// held.
HRESULT FromErrno(int error)
{
    switch (error) {
    case ENOENT: return HRESULT_FROM_WIN32(2); // file not found
    case EACCES:
    case EPERM: return HRESULT_FROM_WIN32(5);    // access denied
    case ENOSPC: return HRESULT_FROM_WIN32(112); // disk full
    case EROFS: return HRESULT_FROM_WIN32(19);   // write protected
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}

} // namespace

void SetSaveProbe(SaveProbe probe)
{
    g_probe = probe;
}

namespace {

// Low byte first whatever the processor's own order, and at any alignment: 0x01020304 is stored as
// 04 03 02 01.
void PutWord(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Each byte is widened to unsigned before its shift; promoted to int, a byte of 0x80 or more
// shifted by 24 would reach the sign bit. The caller makes sure that four bytes are there.
std::uint32_t GetWord(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint64_t GetLong(const unsigned char* at)
{
    return static_cast<std::uint64_t>(GetWord(at)) | static_cast<std::uint64_t>(GetWord(at + 4)) << 32;
}

// Buffered writes to a descriptor with the running checksum of every byte,
// summed a buffer at a time.
class FileWriter {
public:
    explicit FileWriter(int fd) : m_fd(fd), m_buffer(new unsigned char[kBuffer]) {}

    bool Put(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        // A full buffer is flushed at once, so each pass begins with room above 0 and moves on.
        // With 65,000 of the 65,536 bytes used, a put of 1,000 copies 536, flushes and leaves 464
        // in the buffer.
        while (size) {
            const size_t room = kBuffer - m_used;
            const size_t n = size < room ? size : room;
            std::memcpy(m_buffer.get() + m_used, p, n);
            m_used += n;
            p += n;
            size -= n;
            if (m_used == kBuffer && !Flush()) return false;
        }
        return true;
    }

    // A record framed by its length and padded to a word: in one copy when
    // it fits the buffer's room, as most records do.
    bool PutFramed(const void* record, DWORD extent)
    {
        // The outer remainder turns a pad of 4 into none: an extent of 30 gives (4 - 2) % 4 = 2,
        // one of 32 gives (4 - 0) % 4 = 0.
        const size_t pad = (4 - extent % 4) % 4;
        if (kBuffer - m_used < 4 + static_cast<size_t>(extent) + pad) {
            unsigned char length[4];
            PutWord(length, extent);
            static const unsigned char kPad[4] = {0, 0, 0, 0};
            return Put(length, 4) && Put(record, extent) && Put(kPad, pad);
        }
        unsigned char* at = m_buffer.get() + m_used;
        PutWord(at, extent);
        std::memcpy(at + 4, record, extent);
        std::memset(at + 4 + extent, 0, pad);
        m_used += 4 + extent + pad;
        // A frame that ends exactly at the buffer's end passes the test above, and is flushed here
        // so that the next Put finds room.
        return m_used < kBuffer || Flush();
    }

    // Sums the buffer, then writes it out. A failure leaves m_used as it was although the bytes
    // are already in the sum, so after false the writer cannot be carried on and the whole file is
    // given up.
    bool Flush()
    {
        m_crc = FileCrc(m_crc, m_buffer.get(), m_used);
        const unsigned char* p = m_buffer.get();
        size_t left = m_used;
        // write may take fewer bytes than it is given, so the rest is offered again; a signal
        // before any byte is taken only repeats the call.
        while (left) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                m_error = errno;
                return false;
            }
            p += n;
            left -= static_cast<size_t>(n);
            m_written += static_cast<unsigned long long>(n);
        }
        m_used = 0;
        Probe(SAVE_STAGE_WRITTEN, m_written);
        return true;
    }

    // Of every byte put so far, and their count.
    std::uint32_t Crc() const { return FileCrc(m_crc, m_buffer.get(), m_used); }
    unsigned long long Count() const { return m_written + m_used; }
    int Error() const { return m_error; }

private:
    static constexpr size_t kBuffer = 64 * 1024;
    int m_fd;
    std::unique_ptr<unsigned char[]> m_buffer;
    size_t m_used = 0;
    std::uint32_t m_crc = 0; // of the bytes flushed
    unsigned long long m_written = 0;
    int m_error = 0;
};

// Receives the walk's records and frames them into the file.
class RecordWriter final : public KmfRecordSinkAdapter {
public:
    explicit RecordWriter(FileWriter* out) : m_out(out) {}
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR, void*) override
    {
        if (!record) return E_INVALIDARG;
        const DWORD extent = KmfRecordExtent(record);
        if (extent < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
        if (!m_out->PutFramed(record, extent)) return FromErrno(m_out->Error());
        // Must come to exactly what PutFramed stores, since the trailer states this sum and
        // ParseFile holds it against the file's size. An extent of 30 adds 4 + 30 + 2 = 36.
        m_bytes += 4ull + extent + (4 - extent % 4) % 4;
        ++m_count;
        return S_OK;
    }

    unsigned long long Bytes() const { return m_bytes; }
    DWORD Count() const { return m_count; }

private:
    FileWriter* m_out;
    unsigned long long m_bytes = 0;
    DWORD m_count = 0;
};

// ParseFile does not look at the zero word at 12, though the checksum covers it. FileBytes writes
// the same layout on its own, so a change here is needed there too.
void PutHeader(unsigned char* header)
{
    std::memcpy(header, kKmfMagic, sizeof kKmfMagic);
    PutWord(header + 8, kKmfFormatVersion);
    PutWord(header + 12, 0);
}

// The trailer after the records: its checksum is of every byte before it,
// those put through out after those of checksum before (bytes put by other
// means ahead of them).
bool PutTrailer(FileWriter* out, unsigned long long bytes, DWORD count, const std::uint32_t* before)
{
    unsigned char trailer[kKmfTrailerSize];
    std::memcpy(trailer, kKmfTrailerMagic, sizeof kKmfTrailerMagic);
    PutWord(trailer + 8, static_cast<std::uint32_t>(bytes));
    PutWord(trailer + 12, static_cast<std::uint32_t>(bytes >> 32));
    PutWord(trailer + 16, count);
    // Put before the sum is taken, so the checksum covers these 20 bytes and leaves out only its
    // own word, the same span ParseFile sums.
    if (!out->Put(trailer, 20)) return false;
    // With before given, the bytes it covers stand ahead of out's in the file but are written
    // after them; joining the two sums gives that of the bytes in file order. Count() already
    // includes the 20 bytes just put.
    PutWord(trailer + 20, before ? FileCrcJoin(*before, out->Crc(), out->Count()) : out->Crc());
    // The flush sends what is still in the buffer, which the writer's destructor would drop.
    return out->Put(trailer + 20, 4) && out->Flush();
}

HRESULT WriteInOrder(IUnknown* document, int fd)
{
    FileWriter out(fd);
    unsigned char header[kKmfHeaderSize];
    PutHeader(header);
    if (!out.Put(header, sizeof header)) return FromErrno(out.Error());
    RecordWriter records(&out);
    HRESULT hr = ExportDocumentRecords(&records, nullptr, document);
    if (FAILED(hr)) return hr;
    if (!PutTrailer(&out, records.Bytes(), records.Count(), nullptr)) return FromErrno(out.Error());
    return S_OK;
}

// Keeps the preview's record framed, as the walk sends it last.
class PreviewKeeper final : public KmfRecordSinkAdapter {
public:
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR, void*) override
    {
        if (!record) return E_INVALIDARG;
        const DWORD extent = KmfRecordExtent(record);
        if (extent < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
        framed.clear();
        return FrameRecord(&framed, record, extent) ? S_OK : E_OUTOFMEMORY;
    }
    // Stays empty when no preview is sent, which matches no size WriteWithPreviewLast can ask for,
    // as that is at least 4.
    std::vector<unsigned char> framed;
};

// The preview is the file's first record, but its frame is the bounds of
// the objects, which the walk over them gathers: the records go after room
// kept for a preview of the size the walks make, and the header and preview
// fill it last. S_FALSE when the preview came out otherwise (none, or
// another size): the file is then to be written again in order.
HRESULT WriteWithPreviewLast(IUnknown* document, int fd, DWORD previewSize)
{
    // Length word, record and padding: a preview of 1,001 bytes keeps 4 + 1,001 + 3 = 1,008.
    const size_t kept = 4 + static_cast<size_t>(previewSize) + (4 - previewSize % 4) % 4;
    const off_t recordsAt = static_cast<off_t>(kKmfHeaderSize + kept);
    if (::lseek(fd, recordsAt, SEEK_SET) != recordsAt) return FromErrno(errno);
    FileWriter out(fd);
    RecordWriter records(&out);
    PreviewKeeper preview;
    HRESULT hr = ExportDocumentRecordsPreviewLast(&records, &preview, nullptr, document);
    if (FAILED(hr)) return hr;
    // The room must be filled to the byte: a smaller preview would leave a gap before the first
    // record, and a larger one would overwrite it.
    if (preview.framed.size() != kept) return S_FALSE;
    std::vector<unsigned char> head(kKmfHeaderSize);
    PutHeader(head.data());
    head.insert(head.end(), preview.framed.begin(), preview.framed.end());
    const std::uint32_t headCrc = FileCrc(0, head.data(), head.size());
    // The preview did not pass through records, so its frame and its one record are added to the
    // trailer's figures.
    if (!PutTrailer(&out, records.Bytes() + kept, records.Count() + 1, &headCrc)) return FromErrno(out.Error());
    size_t done = 0;
    while (done < head.size()) {
        // Writes at a given offset and leaves the descriptor's position alone. A return of 0 is
        // made EIO, so the loop cannot turn without moving on.
        const ssize_t n = ::pwrite(fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return FromErrno(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    Probe(SAVE_STAGE_WRITTEN, out.Count() + head.size());
    return S_OK;
}

// Tries the single walk first. S_FALSE means begin again in order; a failure code, such as that of
// a full disk, is returned without a second walk.
HRESULT WriteAll(IUnknown* document, int fd)
{
    if (const DWORD preview = KmfPreviewRecordSize()) {
        HRESULT hr = S_FALSE;
        try {
            hr = WriteWithPreviewLast(document, fd, preview);
        } catch (const std::bad_alloc&) {
            // Running out of memory is met by the second way, which keeps no copy of the preview.
            hr = S_FALSE;
        }
        if (hr != S_FALSE) return hr;
        // Both calls are needed: ftruncate drops the first attempt but leaves the position where
        // it was, and the header would then land after a gap.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return FromErrno(errno);
    }
    return WriteInOrder(document, fd);
}

} // namespace

HRESULT Save(IUnknown* document, const char* path)
{
    if (!document || !path || !*path) return E_INVALIDARG;
    KvAtomicFile file(path);
    if (const int err = file.open()) return FromErrno(err);
    Probe(SAVE_STAGE_OPENED, 0);
    // A failure on the way leaves the old file; the new one goes with file.
    const HRESULT hr = WriteAll(document, file.fd());
    if (FAILED(hr)) return hr;
    // The contents go to disk before the rename, so that a crash after it does not leave the
    // target's name on a half-stored file. A return before replace leaves the target as it was.
    if (const int err = file.sync()) return FromErrno(err);
    Probe(SAVE_STAGE_SYNCED, 0);
    if (const int err = file.replace()) return FromErrno(err);
    Probe(SAVE_STAGE_RENAMED, 0);
    return S_OK;
}

HRESULT SaveBytes(const char* path, const void* bytes, size_t size)
{
    if (!path || !*path || (!bytes && size)) return E_INVALIDARG;
    KvAtomicFile file(path);
    if (const int err = file.open()) return FromErrno(err);
    file.write(bytes, size);
    if (const int err = file.commit()) return FromErrno(err);
    return S_OK;
}

namespace {

// The framed records between at and end: count of them (or, with count -1,
// as many as fill the span exactly).
HRESULT ParseFramed(const unsigned char* at, const unsigned char* end, long long count,
                    std::vector<RecordSpan>* records)
{
    // No more records than the bytes can frame.
    const size_t most = static_cast<size_t>(end - at) / (4 + sizeof(tagMORTRANSPORTHEADER));
    // The count comes from the file: a trailer that claims 4,000,000,000 records in 1 MB is
    // refused here, before reserve asks memory for them.
    if (count > static_cast<long long>(most)) return KMFFILE_E_RECORD;
    if (records && count > 0) records->reserve(static_cast<size_t>(count));
    // padded is held to what is left, so at can reach end but not pass it, and != is enough to
    // stop the open-ended count.
    for (long long i = 0; count < 0 ? at != end : i < count; ++i) {
        if (end - at < 4) return KMFFILE_E_RECORD;
        const DWORD length = GetWord(at);
        at += 4;
        // Added in size_t: where that has 64 bits, a length of 0xFFFFFFFE gives 0x100000000 and is
        // refused below, where 32 bits would wrap to 0.
        const size_t padded = static_cast<size_t>(length) + (4 - length % 4) % 4;
        if (length < sizeof(tagMORTRANSPORTHEADER) || padded > static_cast<size_t>(end - at)) return KMFFILE_E_RECORD;
        // Its own size word lies inside the frame.
        const DWORD counted = GetWord(at);
        // The frame may be longer than the size word: what follows the counted part, such as a
        // text style's name, belongs to the record too.
        if (counted < sizeof(tagMORTRANSPORTHEADER) || counted > length) return KMFFILE_E_RECORD;
        // The span points into the caller's bytes, which must stay in place as long as the list is
        // used.
        if (records) records->push_back({at, length});
        at += padded;
    }
    return at == end ? S_OK : KMFFILE_E_RECORD;
}

// ParseRecords has compared the magic by now. The smallest size is tested early because the fixed
// offsets read below and the subtractions from size count on it.
HRESULT ParseFile(const unsigned char* bytes, size_t size, std::vector<RecordSpan>* records)
{
    if (size > kKmfMaxFileSize) return KMFFILE_E_TOO_LARGE;
    if (size < kKmfHeaderSize + kKmfTrailerSize) return KMFFILE_E_TRUNCATED;
    const DWORD version = GetWord(bytes + 8);
    // Asked before the trailer and the checksum, so that a newer file is named as newer even if
    // its layout has changed, not as damaged.
    if (version > kKmfFormatVersion) return KMFFILE_E_VERSION;
    if (version == 0) return KMFFILE_E_RECORD;
    const unsigned char* trailer = bytes + size - kKmfTrailerSize;
    if (std::memcmp(trailer, kKmfTrailerMagic, sizeof kKmfTrailerMagic) != 0) return KMFFILE_E_TRUNCATED;
    if (FileCrc(0, bytes, size - 4) != GetWord(trailer + 20)) return KMFFILE_E_CHECKSUM;
    const std::uint64_t streamBytes = GetLong(trailer + 8);
    const DWORD count = GetWord(trailer + 16);
    if (streamBytes != size - kKmfHeaderSize - kKmfTrailerSize) return KMFFILE_E_RECORD;
    // count widens to long long as an unsigned value, so even 0xFFFFFFFF is not taken for the
    // open-ended -1.
    return ParseFramed(bytes + kKmfHeaderSize, trailer, count, records);
}

tagKMFBLOCKHEADER BlockHeader(const unsigned char* bytes)
{
    tagKMFBLOCKHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    return header;
}

// A private block: its header, then framed records up to the size it states,
// which must lie inside the bytes there are.
HRESULT ParseBlock(const unsigned char* bytes, size_t size, std::vector<RecordSpan>* records)
{
    const tagKMFBLOCKHEADER header = BlockHeader(bytes);
    // Bytes after the stated size are left alone, as clipboard memory can be larger than its
    // block: 500 bytes of block in 512 of memory are read as 500. The lower bound keeps the
    // records' end from falling before their start.
    if (header.blockSize < kKmfBlockHeaderSize || header.blockSize > size) return KMFFILE_E_TRUNCATED;
    if (header.blockSize > kKmfMaxFileSize) return KMFFILE_E_TOO_LARGE;
    return ParseFramed(bytes + kKmfBlockHeaderSize, bytes + header.blockSize, -1, records);
}

} // namespace

bool IsBlock(const void* bytes, size_t size)
{
    return bytes && size >= kKmfBlockHeaderSize &&
           KmfBlockHeaderValid(BlockHeader(static_cast<const unsigned char*>(bytes)));
}

HRESULT ParseRecords(const void* data, size_t size, std::vector<RecordSpan>* records)
{
    if (!data && size) return E_INVALIDARG;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (IsBlock(bytes, size)) return ParseBlock(bytes, size, records);
    // Compares only as much magic as there is, so a file cut to 5 bytes goes on to ParseFile and
    // is reported as incomplete; an empty one is not native.
    const size_t magic = size < sizeof kKmfMagic ? size : sizeof kKmfMagic;
    if (magic == 0 || std::memcmp(bytes, kKmfMagic, magic) != 0) return KMFFILE_E_NOT_NATIVE;
    return ParseFile(bytes, size, records);
}

// Makes the same frame as FileWriter::PutFramed. After false the body may end in part of a frame
// and is not to be used.
bool FrameRecord(std::vector<unsigned char>* body, const void* record, DWORD extent)
{
    try {
        unsigned char length[4];
        PutWord(length, extent);
        const auto* p = static_cast<const unsigned char*>(record);
        body->insert(body->end(), length, length + 4);
        body->insert(body->end(), p, p + extent);
        body->insert(body->end(), (4 - extent % 4) % 4, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The in-memory counterpart of PutHeader and PutTrailer. The body's frames must number count, or
// ParseFramed refuses the result.
HRESULT FileBytes(const std::vector<unsigned char>& body, DWORD count, std::vector<unsigned char>* out)
{
    if (body.size() + kKmfHeaderSize + kKmfTrailerSize > kKmfMaxFileSize) return KMFFILE_E_TOO_LARGE;
    try {
        out->assign(kKmfHeaderSize, 0);
        std::memcpy(out->data(), kKmfMagic, sizeof kKmfMagic);
        PutWord(out->data() + 8, kKmfFormatVersion);
        out->insert(out->end(), body.begin(), body.end());
        unsigned char trailer[kKmfTrailerSize];
        std::memcpy(trailer, kKmfTrailerMagic, sizeof kKmfTrailerMagic);
        const std::uint64_t bytes = body.size();
        PutWord(trailer + 8, static_cast<std::uint32_t>(bytes));
        PutWord(trailer + 12, static_cast<std::uint32_t>(bytes >> 32));
        PutWord(trailer + 16, count);
        out->insert(out->end(), trailer, trailer + 20);
        PutWord(trailer + 20, FileCrc(0, out->data(), out->size()));
        out->insert(out->end(), trailer + 20, trailer + 24);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT BlockBytes(const std::vector<unsigned char>& body, DWORD styleKind, std::vector<unsigned char>* out)
{
    if (body.size() + kKmfBlockHeaderSize > kKmfMaxFileSize) return KMFFILE_E_TOO_LARGE;
    tagKMFBLOCKHEADER header{};
    header.headerSize = kKmfBlockHeaderSize;
    header.magic = kKmfBlockMagic;
    header.magic2 = kKmfBlockMagic2;
    header.unitsPerInch = kKmfBlockUnitsPerInch;
    header.styleKind = styleKind;
    // The header counts itself in, as ParseBlock measures the records' end from the block's first
    // byte.
    header.blockSize = static_cast<DWORD>(body.size() + kKmfBlockHeaderSize);
    try {
        out->resize(kKmfBlockHeaderSize);
        std::memcpy(out->data(), &header, sizeof header);
        out->insert(out->end(), body.begin(), body.end());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Check(const void* bytes, size_t size)
{
    return ParseRecords(bytes, size, nullptr);
}

// The bytes are checked from first to last before a reader exists, so a damaged frame or checksum
// does not touch the document; only what the reader itself refuses comes up after records have
// been handed over.
HRESULT LoadBytes(IUnknown* document, const void* bytes, size_t size)
{
    if (!document) return E_INVALIDARG;
    std::vector<RecordSpan> records;
    HRESULT hr = ParseRecords(bytes, size, &records);
    if (FAILED(hr)) return hr;
    IMorRecordSink* reader = nullptr;
    hr = KmfCreateRecordReader(document, RECORDREADER_WHOLE_DOCUMENT, &reader);
    if (FAILED(hr)) return hr;
    for (const RecordSpan& r : records) {
        hr = KmfReadRecord(reader, r.bytes, r.size);
        if (FAILED(hr)) {
            // Finished on this way out too: the reader is ended by this call and not by a Release
            // here.
            KmfFinishRecordReader(reader);
            return hr == E_OUTOFMEMORY ? hr : KMFFILE_E_CONTENT;
        }
    }
    hr = KmfFinishRecordReader(reader);
    return FAILED(hr) ? KMFFILE_E_CONTENT : S_OK;
}

HRESULT Load(IUnknown* document, const char* path)
{
    if (!document || !path || !*path) return E_INVALIDARG;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return E_INVALIDARG;
    }
    // Asked before the memory is, so that a huge file costs no allocation.
    if (static_cast<unsigned long long>(st.st_size) > kKmfMaxFileSize) {
        ::close(fd);
        return KMFFILE_E_TOO_LARGE;
    }
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // A file that shrank while it was read is read as what there was.
    bytes.resize(done);
    return LoadBytes(document, bytes.data(), bytes.size());
}

} // namespace kmf::file

IEKMF_API HRESULT KmfFileSave(IUnknown* document, const char* path)
{
    return kmf::file::Save(document, path);
}

IEKMF_API HRESULT KmfFileLoad(IUnknown* document, const char* path)
{
    return kmf::file::Load(document, path);
}

IEKMF_API HRESULT KmfFileLoadBytes(IUnknown* document, const void* bytes, size_t size)
{
    return kmf::file::LoadBytes(document, bytes, size);
}

IEKMF_API HRESULT KmfFileCheck(const void* bytes, size_t size)
{
    return kmf::file::Check(bytes, size);
}

// Needs the whole magic, where ParseRecords takes a part of it: 5 bytes of a cut file are not
// native here, though KmfFileCheck calls them incomplete.
IEKMF_API BOOL KmfFileIsNative(const void* bytes, size_t size)
{
    return (bytes && size >= sizeof kKmfMagic && std::memcmp(bytes, kKmfMagic, sizeof kKmfMagic) == 0) ||
           kmf::file::IsBlock(bytes, size);
}

// The texts are constants, not to be freed. A code with no sentence of its own, S_FALSE among
// them, gets the last one.
IEKMF_API const char* KmfFileErrorText(HRESULT result)
{
    switch (result) {
    case S_OK: return "The drawing was read or written.";
    case KMFFILE_E_NOT_NATIVE: return "The file is not a drawing of this program.";
    case KMFFILE_E_VERSION: return "The drawing was saved by a newer version of the program.";
    case KMFFILE_E_TRUNCATED: return "The file is incomplete: it ends before the drawing does.";
    case KMFFILE_E_CHECKSUM: return "The file is damaged: its contents changed after it was saved.";
    case KMFFILE_E_RECORD: return "The file is damaged: a part of the drawing does not hold together.";
    case KMFFILE_E_CONTENT: return "The drawing contains a part that cannot be read.";
    case KMFFILE_E_TOO_LARGE: return "The file is too large to be a drawing.";
    case E_OUTOFMEMORY: return "There is not enough memory to read or write the drawing.";
    case E_INVALIDARG: return "The drawing or the file name is not valid.";
    default: break;
    }
    if (result == HRESULT_FROM_WIN32(2)) return "The file does not exist.";
    if (result == HRESULT_FROM_WIN32(5)) return "Access to the file or its folder is denied.";
    if (result == HRESULT_FROM_WIN32(112)) return "There is not enough room on the disk.";
    if (result == HRESULT_FROM_WIN32(19)) return "The folder cannot be written to.";
    return "The drawing could not be read or written.";
}
