// The metafile import filter: headers that hold together and headers that
// do not (placeable key and checksum, enhanced signature and sizes), the
// frame taken from them, the content test on paths and streams, the
// description's formats, and the one metafile record the working filter
// sends with the file's bits; the metafiles of data objects (enhanced first,
// the picture block's extents as the frame) and their damaged media.
#include "metafile_filter.h"
#include "kv_test_scratch.h"
#include "recording_transfer.h"

#include "iepack/filters.h"
#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"

#include <gtest/gtest.h>

#include "kmf/interfaces/stream.h"
#include "kmf/records/metafile_record.h"
#include "win/gdi.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/metafile.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using iepack::kPlaceableHeaderSize;

// The filter reads the first two formats and has to refuse kDib, so kDib is the format the tests
// use for a wrong request.
constexpr CLIPFORMAT kEnhanced = 14, kPicture = 3, kDib = 8;

// Gives null when either the creation or the query fails, so a caller checks the pointer before
// using it. The reference that QueryInterface adds is the caller's to release.
IMorFilterInfo* NewInfo()
{
    IUnknown* object = iepack::NewMetafileImportFilter();
    IMorFilterInfo* info = nullptr;
    if (object) object->QueryInterface(IID_IMorFilterInfo, reinterpret_cast<void**>(&info));
    return info;
}

// Works as NewInfo does, but asks the same kind of object for its reading interface. The tests use
// one for what the filter says of itself and the other for BeginRead, Import and Close.
IMorFilter* NewFilter()
{
    IUnknown* object = iepack::NewMetafileImportFilter();
    IMorFilter* filter = nullptr;
    if (object) object->QueryInterface(IID_IMorFilter, reinterpret_cast<void**>(&filter));
    return filter;
}

std::vector<uint8_t> EnhancedBits()
{
    // The frame is in hundredths of a millimetre, so 5000 stands for 50 mm. The rectangle drawn
    // below is in device pixels and covers a much smaller area, which keeps bounds and frame apart
    // in the header.
    const RECT frame{0, 0, 5000, 2500}; // 50 by 25 mm
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    Rectangle(dc, 10, 10, 100, 60);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // The first call has no buffer and returns only the size; the second fills the vector. Both
    // need the handle alive, so it is deleted after the copy.
    std::vector<uint8_t> out(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(out.size()), out.data());
    DeleteEnhMetaFile(emf);
    return out;
}

// The drawing sets no window and the format has no field for a physical size. Its bits therefore
// serve two ways: bare, as a file the filter must refuse, and behind a placeable header, which
// supplies the size.
std::vector<uint8_t> WindowsBits()
{
    HDC dc = CreateMetaFileA(nullptr);
    Rectangle(dc, 10, 10, 100, 60);
    HMETAFILE wmf = CloseMetaFile(dc);
    std::vector<uint8_t> out(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(out.size()), out.data());
    DeleteMetaFile(wmf);
    return out;
}

// Writes the low byte first and drops what lies above 16 bits: 0xCDD7 becomes the bytes D7 CD.
void Put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A placeable file: box (0, 0) - (w, h) at inch logical units per inch.
std::vector<uint8_t> Placeable(int w, int h, int inch, const std::vector<uint8_t>& bits)
{
    // The fields land at fixed offsets that the damage cases below rely on: key at 0, handle at 4,
    // box at 6, 8, 10 and 12, units per inch at 14, four reserved bytes at 16, checksum at 20. The
    // metafile's own header therefore starts at byte 22.
    std::vector<uint8_t> out;
    Put16(out, 0xCDD7);
    Put16(out, 0x9AC6);
    Put16(out, 0);
    for (int v : {0, 0, w, h, inch}) Put16(out, v);
    Put16(out, 0);
    Put16(out, 0);
    // The checksum is the exclusive or of the ten 16-bit words before it, so it has to be computed
    // once those 20 bytes are in place and before it is appended itself.
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | out[i + 1] << 8);
    Put16(out, sum);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const char* ext)
{
    // mkstemp needs the six X at the very end of the name, so the extension can't be part of the
    // template. The file is created under a unique name first and then renamed to carry the
    // extension. The caller removes it.
    std::string name = (KvTestScratch() / "iepack_mfXXXXXX").string();
    const int fd = mkstemp(name.data());
    close(fd);
    const std::string path = name + ext;
    std::rename(name.c_str(), path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// A stream over bytes in memory.
class MemoryStream final : public IMorStream {
public:
    // Takes the bytes by value and moves them in, so a temporary vector may be passed and the
    // stream keeps its own data.
    explicit MemoryStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = this;
        return S_OK;
    }
    // The counts are constants because the stream lives on a test's stack: no reference count may
    // end its life, and a test must keep it in scope while a filter reads from it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void* buffer, ULONG length, ULONG* done) override
    {
        // The position stays at or below the size, so the subtraction can't wrap. With 200 bytes
        // and a request for 4096, the first read delivers 200 and returns S_FALSE; a second one
        // delivers 0 and S_FALSE again.
        const size_t n = std::min<size_t>(length, bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        *done = static_cast<ULONG>(n);
        return n < length ? S_FALSE : S_OK;
    }
    STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // The stream only runs forward. A reader that has to go back to the start must keep the bytes
    // it has already read, since a seek fails here.
    STDMETHODIMP Seek(LONG, DWORD, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(ULONG* p) override
    {
        *p = static_cast<ULONG>(at);
        return S_OK;
    }
    STDMETHODIMP GetInfo(DWORD) override { return 1; }
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

using iepack_test::RecordingTransfer;

// Copies the four bytes instead of casting the pointer, so an offset need not be aligned for a
// 32-bit read. There is no range check: at + 4 must lie within the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(MetafileFilter, HeadersGiveTheFrameInMicrometres)
{
    const std::vector<uint8_t> emf = EnhancedBits();
    iepack::MetafileHeader h;
    ASSERT_TRUE(iepack::ReadMetafileHeader(emf.data(), emf.size(), &h));
    EXPECT_TRUE(h.enhanced);
    EXPECT_EQ(h.bitsOffset, 0u);
    EXPECT_EQ(h.bitsSize, emf.size());
    // The bounds' size on the reference device, rounded.
    int32_t w[22];
    // The first 88 bytes of the enhanced header as 32-bit words: w[2] to w[5] are the bounds in
    // device pixels, w[6] to w[9] the frame in hundredths of a millimetre, w[18] and w[19] the
    // reference device in pixels, w[20] and w[21] the same device in millimetres.
    std::memcpy(w, emf.data(), sizeof w);
    // Pixels times device millimetres times 1000, divided by device pixels; half the divisor is
    // added first to round. For 90 pixels on a device of 300 mm and 1280 pixels: (27000000 + 640)
    // / 1280 = 21094, where the exact value is 21093.75. The 64-bit factor keeps the product from
    // overflowing on large bounds.
    EXPECT_EQ(h.frame.right, ((w[4] - w[2]) * int64_t(w[20]) * 1000 + w[18] / 2) / w[18]);
    EXPECT_EQ(h.frame.bottom, ((w[5] - w[3]) * int64_t(w[21]) * 1000 + w[19] / 2) / w[19]);
    // Without the reference device's sizes: the picture's frame.
    std::vector<uint8_t> bare = emf;
    // Clears the device's pixel size, the divisor of the calculation above. The reader then has to
    // fall back on the frame rectangle, whose hundredths of a millimetre times 10 are micrometres:
    // 5000 gives 50000.
    std::memset(bare.data() + 72, 0, 8);
    ASSERT_TRUE(iepack::ReadMetafileHeader(bare.data(), bare.size(), &h));
    EXPECT_EQ(h.frame.right, 10 * (w[8] - w[6]));
    EXPECT_EQ(h.frame.bottom, 10 * (w[9] - w[7]));

    const std::vector<uint8_t> wmf = WindowsBits();
    // A box of 1440 by 720 units at 1440 units per inch is 1 by half an inch, which is 25400 by
    // 12700 micrometres. These are the upper limits tested below.
    const std::vector<uint8_t> placeable = Placeable(1440, 720, 1440, wmf);
    ASSERT_TRUE(iepack::ReadMetafileHeader(placeable.data(), placeable.size(), &h));
    EXPECT_FALSE(h.enhanced);
    EXPECT_EQ(h.bitsOffset, kPlaceableHeaderSize);
    EXPECT_EQ(h.bitsSize, wmf.size());
    // A drawing that sets no window of its own: the box.
    EXPECT_LE(h.frame.right, 25400);
    EXPECT_LE(h.frame.bottom, 12700);

    // Bytes after the metafile's own size are not part of it.
    std::vector<uint8_t> padded = placeable;
    // Seven zero bytes follow the metafile, yet bitsSize must stay the same: it comes from the
    // size the metafile's header states, not from the length of the input.
    padded.resize(padded.size() + 7, 0);
    ASSERT_TRUE(iepack::ReadMetafileHeader(padded.data(), padded.size(), &h));
    EXPECT_EQ(h.bitsSize, wmf.size());
}

TEST(MetafileFilter, APlaceableDrawingSmallerThanItsBoxKeepsItsSize)
{
    // The corpus's far-origin picture: a window of 2000 by 1000 units over a
    // box of 2 by 1 inches; the drawing spans 1600 by 800 of the units.
    FILE* f = std::fopen(IEPACK_CORPUS "/far_origin.wmf", "rb");
    ASSERT_NE(f, nullptr);
    // The buffer is larger than the picture needs and is then cut to the number of bytes fread
    // delivered, so the reader sees the file's true length. A corpus file above 4096 bytes would
    // arrive truncated.
    std::vector<uint8_t> file(4096);
    file.resize(std::fread(file.data(), 1, file.size(), f));
    std::fclose(f);
    iepack::MetafileHeader h;
    ASSERT_TRUE(iepack::ReadMetafileHeader(file.data(), file.size(), &h));
    // 2000 units over 2 inches make 1000 units per inch, or 25.4 micrometres per unit, so 1600
    // units are 40640 micrometres. The 5 percent allowed is 2032, well short of the box's own
    // 50800; a reader that returned the box instead of the drawing would fail.
    EXPECT_NEAR(h.frame.right, 1600 * 25.4, 1600 * 25.4 * 0.05);
    EXPECT_NEAR(h.frame.bottom, 800 * 25.4, 800 * 25.4 * 0.05);
}

TEST(MetafileFilter, HeadersThatDoNotHoldTogetherAreRefused)
{
    const std::vector<uint8_t> emf = EnhancedBits();
    const std::vector<uint8_t> placeable = Placeable(1440, 720, 1440, WindowsBits());
    // One kind of damage: the first width bytes of value overwrite a copy of base at offset at.
    // For the 2-byte fields this takes the low half of value, given a little-endian machine.
    struct Case {
        const char* name;
        const std::vector<uint8_t>* base;
        size_t at;
        uint32_t value;
        size_t width;
    };
    const Case cases[] = {
        {"enhanced: no signature", &emf, 40, 0, 4},
        {"enhanced: header larger than the file's size", &emf, 4, static_cast<uint32_t>(emf.size() + 4), 4},
        {"enhanced: header too small", &emf, 4, 40, 4},
        {"enhanced: empty bounds and no device", &emf, 72, 0, 4},
        {"enhanced: not a header record", &emf, 0, EMR_EOF, 4},
        {"placeable: checksum", &placeable, 20, 0x1234, 2},
        {"placeable: handle not 0", &placeable, 4, 1, 2},
        {"placeable: zero width (checksum mended)", &placeable, 10, 0, 2},
        {"placeable: zero inch", &placeable, 14, 0, 2},
        {"placeable: metafile type", &placeable, 22, 3, 2},
        {"placeable: metafile header size", &placeable, 24, 8, 2},
        {"placeable: metafile size past the largest file read", &placeable, 28, 0x40000000, 4},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so the damage of one doesn't carry over into the
        // next.
        std::vector<uint8_t> b = *c.base;
        std::memcpy(b.data() + c.at, &c.value, c.width);
        // Clearing the device size alone would still leave the frame rectangle at bytes 24 to 39
        // as a source of the size, and the header would be accepted. Both have to go for the
        // refusal to happen.
        if (c.at == 72) std::memset(b.data() + 24, 0, 16); // and no frame
        // The case is recognised by the word in its name, so a new case gets a matching checksum
        // by including it. With the sum recomputed over the changed box, the refusal has to come
        // from the zero width and not from the checksum.
        if (std::string(c.name).find("mended") != std::string::npos) {
            uint16_t sum = 0;
            for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(b[i] | b[i + 1] << 8);
            std::memcpy(b.data() + 20, &sum, 2);
        }
        iepack::MetafileHeader h;
        // The record builder must refuse the same input as the header reader; its refusal is an
        // empty vector.
        EXPECT_FALSE(iepack::ReadMetafileHeader(b.data(), b.size(), &h)) << c.name;
        EXPECT_TRUE(iepack::MetafileRecordOfFile(b.data(), b.size()).empty()) << c.name;
    }
    // A bare Windows metafile says nothing of its size.
    const std::vector<uint8_t> bare = WindowsBits();
    iepack::MetafileHeader h;
    EXPECT_FALSE(iepack::ReadMetafileHeader(bare.data(), bare.size(), &h));
    // Enhanced files cut short at every length: refused while the header is
    // not whole, else a damaged picture whose record carries the bits there
    // are (the import reads them as far as they go).
    const uint32_t headerSize = static_cast<uint32_t>(emf[4] | emf[5] << 8 | emf[6] << 16 | emf[7] << 24);
    // Goes through the lengths in steps of 7, beginning with 0, so empty input is covered as well.
    // If the header has 108 bytes, a length of 105 is refused and 112 is accepted with bitsSize
    // 112.
    for (size_t n = 0; n < emf.size(); n += 7) {
        iepack::MetafileHeader cut;
        const bool read = iepack::ReadMetafileHeader(emf.data(), n, &cut);
        EXPECT_EQ(read, n >= headerSize) << n;
        if (read) EXPECT_EQ(cut.bitsSize, n) << n;
        const std::vector<DWORD> record = iepack::MetafileRecordOfFile(emf.data(), n);
        EXPECT_EQ(record.empty(), n < headerSize) << n;
        // The builder returns the record in a vector of DWORD, which gives the cast storage
        // aligned for the record's 32-bit fields.
        if (!record.empty()) EXPECT_EQ(reinterpret_cast<const tagMORMETAFILERECORD*>(record.data())->cbBits, n) << n;
    }
    // Placeable files likewise: refused while the two headers are not
    // whole, else the bits there are after the placeable header.
    const size_t headers = 22 + 18;
    for (size_t n = 0; n < placeable.size(); ++n) {
        iepack::MetafileHeader cut;
        const bool read = iepack::ReadMetafileHeader(placeable.data(), n, &cut);
        EXPECT_EQ(read, n >= headers) << n;
        if (read) EXPECT_EQ(cut.bitsSize, n - 22) << n;
        const std::vector<DWORD> record = iepack::MetafileRecordOfFile(placeable.data(), n);
        EXPECT_EQ(record.empty(), n < headers) << n;
        if (!record.empty()) {
            const auto* r = reinterpret_cast<const tagMORMETAFILERECORD*>(record.data());
            EXPECT_EQ(r->cbBits, n - 22) << n;
            EXPECT_EQ(r->bEnhanced, 0) << n;
        }
    }
}

TEST(MetafileFilter, TheRecordCarriesTheBitsAndTheFrame)
{
    const std::vector<uint8_t> wmf = WindowsBits();
    const std::vector<uint8_t> file = Placeable(2880, 1440, 1440, wmf);
    // The vector counts in whole DWORDs while the bits may end between two of them. The exact byte
    // length is therefore taken from cbSize below and not from the vector's size.
    const std::vector<DWORD> words = iepack::MetafileRecordOfFile(file.data(), file.size());
    ASSERT_FALSE(words.empty());
    const auto* r = reinterpret_cast<const tagMORMETAFILERECORD*>(words.data());
    EXPECT_EQ(r->head.dwKind, OBJREC_METAFILE);
    EXPECT_EQ(r->head.cbSize, kMetafileRecordHead + wmf.size());
    EXPECT_EQ(r->head.nRefs, 0u);
    EXPECT_EQ(r->head.nRecordId, -1);
    EXPECT_EQ(r->bEnhanced, 0);
    EXPECT_EQ(r->cbBits, wmf.size());
    iepack::MetafileHeader h;
    ASSERT_TRUE(iepack::ReadMetafileHeader(file.data(), file.size(), &h));
    // The frame's corners run around the rectangle from the origin: pt[0] at (0, 0), pt[1] on the
    // right edge, pt[2] at right and bottom, pt[3] on the bottom edge. Later tests take width and
    // height from pt[2] alone.
    EXPECT_EQ(r->frame.pt[0].x, 0);
    EXPECT_EQ(r->frame.pt[0].y, 0);
    EXPECT_EQ(r->frame.pt[1].x, h.frame.right);
    EXPECT_EQ(r->frame.pt[2].x, h.frame.right);
    EXPECT_EQ(r->frame.pt[2].y, h.frame.bottom);
    EXPECT_EQ(r->frame.pt[3].y, h.frame.bottom);
    EXPECT_EQ(r->frame.nRefWidth, h.frame.right);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(words.data()) + kMetafileRecordHead, wmf.data(), wmf.size()),
              0);
}

TEST(MetafileFilter, TheDescriptionNamesWhatItReads)
{
    IMorFilterInfo* info = NewInfo();
    ASSERT_NE(info, nullptr);
    // Equality, not a bit test: the filter must announce reading of files and of data objects and
    // nothing else.
    EXPECT_EQ(info->GetCapabilities(), static_cast<DWORD>(KMF_FILTER_IMPORT | KMF_FILTER_READ_DATA));
    EXPECT_STREQ(info->GetExtensions(0), ".wmf;.emf");
    CLSID clsid{};
    ASSERT_EQ(info->GetClassId(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_ExportPack2);
    // With no array the call only reports how many formats there are. With an array it fills up to
    // the given capacity and returns the number written: 2 for a capacity of 3, 1 for a capacity
    // of 1. The enhanced format comes first, so a caller with room for one gets that.
    EXPECT_EQ(info->GetDataObjectFormats(nullptr, 0), 2u);
    tagMorFormatDescriptor formats[3]{};
    ASSERT_EQ(info->GetDataObjectFormats(formats, 3), 2u);
    EXPECT_EQ(formats[0].format.cfFormat, kEnhanced);
    EXPECT_EQ(formats[0].format.tymed, static_cast<DWORD>(TYMED_ENHMF));
    EXPECT_EQ(formats[1].format.cfFormat, kPicture);
    EXPECT_EQ(formats[1].format.tymed, static_cast<DWORD>(TYMED_MFPICT));
    EXPECT_EQ(info->GetDataObjectFormats(formats, 1), 1u);
    // TestFormat and TestSource answer 0 for yes and something else for no, the reverse of a
    // boolean.
    FORMATETC f{kEnhanced, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    EXPECT_EQ(info->TestFormat(&f), 0);
    f.cfFormat = kPicture;
    EXPECT_EQ(info->TestFormat(&f), 0);
    f.cfFormat = kDib;
    EXPECT_NE(info->TestFormat(&f), 0);

    // The content test on paths and on streams.
    const std::string emfPath = WriteTemp(EnhancedBits(), ".emf");
    const std::string wmfPath = WriteTemp(Placeable(100, 100, 96, WindowsBits()), ".wmf");
    const std::string bare = WriteTemp(WindowsBits(), ".wmf");
    // The source holds a plain pointer to the characters, so the string behind it must outlive the
    // call. The cast is there because the field isn't const.
    tagMorFilterSource source{KMF_SOURCE_PATH, const_cast<char*>(emfPath.c_str())};
    EXPECT_EQ(info->TestSource(&source), 0);
    source.data = const_cast<char*>(wmfPath.c_str());
    EXPECT_EQ(info->TestSource(&source), 0);
    source.data = const_cast<char*>(bare.c_str());
    EXPECT_NE(info->TestSource(&source), 0);
    source.data = const_cast<char*>("/nonexistent/x.emf");
    EXPECT_NE(info->TestSource(&source), 0);
    MemoryStream stream(EnhancedBits());
    tagMorFilterSource streamSource{KMF_SOURCE_STREAM, &stream};
    EXPECT_EQ(info->TestSource(&streamSource), 0);
    // 200 bytes are more than either kind of header needs, so the refusal has to come from the
    // content and not from a lack of data.
    MemoryStream text(std::vector<uint8_t>(200, 'x'));
    streamSource.data = &text;
    EXPECT_NE(info->TestSource(&streamSource), 0);
    EXPECT_NE(info->TestSource(nullptr), 0);
    info->Release();
    // A header longer than the start the test reads (a long description),
    // and a file cut short of its header's size, are metafiles too.
    const RECT frame{0, 0, 5000, 2500};
    // The description is two strings, each ended by a zero, with one more zero after the last. The
    // literal writes the first two zeros and the compiler adds the final one. The escape before
    // the letter A ends there, since A is no octal digit.
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame,
                                "Maker\0A picture whose description takes the header past the start read\0");
    Rectangle(dc, 10, 10, 100, 60);
    HENHMETAFILE described = CloseEnhMetaFile(dc);
    std::vector<uint8_t> long_(GetEnhMetaFileBits(described, 0, nullptr));
    GetEnhMetaFileBits(described, static_cast<UINT>(long_.size()), long_.data());
    DeleteEnhMetaFile(described);
    // Makes sure the sample is what the case needs, a header above 108 bytes. Two bytes of the
    // size field are enough for a header of this length.
    ASSERT_GT(long_[4] | long_[5] << 8, 108);
    const std::string longPath = WriteTemp(long_, ".emf");
    const std::vector<uint8_t> whole = EnhancedBits();
    // Drops 12 bytes from the end, so the file is shorter than the total its header states while
    // the header itself stays whole.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 12);
    const std::string cutPath = WriteTemp(cut, ".emf");
    info = NewInfo();
    ASSERT_NE(info, nullptr);
    // Each file is kept with its bytes, so that both ways in are tested on the same data: the
    // content test by path and the record builder from memory.
    const std::pair<std::string, const std::vector<uint8_t>*> files[] = {{longPath, &long_}, {cutPath, &cut}};
    for (const auto& [path, bytes] : files) {
        tagMorFilterSource file{KMF_SOURCE_PATH, const_cast<char*>(path.c_str())};
        EXPECT_EQ(info->TestSource(&file), 0) << path;
        EXPECT_FALSE(iepack::MetafileRecordOfFile(bytes->data(), bytes->size()).empty()) << path;
    }
    info->Release();
    for (const std::string& p : {emfPath, wmfPath, bare, longPath, cutPath}) std::remove(p.c_str());
}

TEST(MetafileFilter, AReadingSendsOneMetafileRecord)
{
    const std::vector<uint8_t> emf = EnhancedBits();
    const std::string path = WriteTemp(emf, ".emf");
    IMorFilter* filter = NewFilter();
    ASSERT_NE(filter, nullptr);
    tagMorFilterSource source{KMF_SOURCE_PATH, const_cast<char*>(path.c_str())};
    // Starts at an arbitrary value, so the check after BeginRead shows that the call has set the
    // state.
    DWORD state = 99;
    void* context = nullptr;
    // Opens the reading and hands out the context that the later calls take, up to Close. The
    // steps follow in this order: BeginRead, the description, the page information, Import, Close.
    ASSERT_EQ(filter->BeginRead(nullptr, nullptr, &source, nullptr, &state, &context), S_OK);
    EXPECT_EQ(state, IMPORT_STATE_CENTRE_IF_OFF);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(filter->ReadDescription(nullptr, &state, context), S_OK);
    // multi starts at 1 and pages at 0, the opposite of what is expected, so a call that left them
    // untouched would fail the checks.
    int pages = 0, multi = 1;
    EXPECT_EQ(filter->GetPageInfo(&pages, &multi, 0, &state, context), S_OK);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(multi, 0);
    RecordingTransfer transfer;
    int transferContext = 0;
    // The frame lands at the placement point.
    const RECT placement{5000, 7000, 5000, 7000};
    ASSERT_EQ(filter->Import(&transfer, &transferContext, &placement, nullptr, nullptr, &state, context), S_OK);
    EXPECT_EQ(filter->Import(&transfer, &transferContext, &placement, nullptr, nullptr, &state, context), E_UNEXPECTED)
        << "imported once";
    // The second Import has failed by now, so a count of exactly one also proves that it sent
    // nothing before returning its error.
    ASSERT_EQ(transfer.records.size(), 1u);
    // The two words at 36 and 40 are the x and y of the frame's first corner, which is (0, 0) in a
    // record built straight from a file. Here they carry the placement point.
    EXPECT_EQ(U32At(transfer.records[0].bytes, 36), 5000u);
    EXPECT_EQ(U32At(transfer.records[0].bytes, 40), 7000u);
    // The caller's context pointer must reach the receiver unchanged; the receiver has no other
    // way to tell whose records these are.
    EXPECT_EQ(transfer.contexts[0], &transferContext);
    const std::vector<uint8_t>& r = transfer.records[0].bytes;
    EXPECT_EQ(U32At(r, 4), OBJREC_METAFILE);
    EXPECT_EQ(U32At(r, 0), kMetafileRecordHead + emf.size());
    EXPECT_EQ(U32At(r, 68), 1u);
    EXPECT_EQ(std::memcmp(r.data() + kMetafileRecordHead, emf.data(), emf.size()), 0);
    EXPECT_EQ(filter->Close(&state, context), S_OK);

    // From a stream; a file that is not a metafile opens nothing.
    MemoryStream stream(emf);
    tagMorFilterSource streamSource{KMF_SOURCE_STREAM, &stream};
    // The same filter object opens a second reading after the first was closed. Closing without an
    // Import in between is allowed too.
    ASSERT_EQ(filter->BeginRead(nullptr, nullptr, &streamSource, nullptr, &state, &context), S_OK);
    EXPECT_EQ(filter->Close(&state, context), S_OK);
    MemoryStream text(std::vector<uint8_t>(200, 'x'));
    streamSource.data = &text;
    EXPECT_EQ(filter->BeginRead(nullptr, nullptr, &streamSource, nullptr, &state, &context), E_INVALIDARG);
    // context still held the pointer of the closed reading, so a null here shows that the failed
    // BeginRead cleared it.
    EXPECT_EQ(context, nullptr);
    // Writing is not this filter's.
    EXPECT_EQ(filter->BeginWrite(nullptr, nullptr, &source, 0, nullptr, &state, &context), E_NOTIMPL);
    filter->Release();
    std::remove(path.c_str());
}

// ---- data objects --------------------------------------------------------------------

// A Windows metafile whose window of 2000 by 1000 units it fills with a
// rectangle; drawn with nothing when empty.
HMETAFILE FilledWindowMetafile(bool empty = false)
{
    // The window gives the drawing units but no physical size. That leaves the picture block's
    // extents, or the reference device's pixel size, to decide how large the picture becomes. The
    // caller owns the handle.
    HDC dc = CreateMetaFileA(nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 2000, 1000, nullptr);
    if (!empty) Rectangle(dc, 0, 0, 2000, 1000);
    return CloseMetaFile(dc);
}

HGLOBAL BlockOf(const void* bytes, size_t size)
{
    // A movable block has to be locked to get an address and is unlocked again after the copy. Its
    // ownership passes on with the returned handle.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
}

// The media given back: the drawing layer's release, as the OLE layer
// installs it in a program, counted.
int g_mediaReleased = 0;
void ReleaseGraphics(DWORD tymed, void* handle)
{
    ++g_mediaReleased;
    if (tymed == TYMED_ENHMF) DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle));
    if (tymed != TYMED_MFPICT) return;
    // A block shorter than the structure is not read, since its metafile handle would lie partly
    // outside; the block itself is still freed. For a full block the metafile goes first, because
    // its handle is stored in the memory that is freed afterwards.
    if (GlobalSize(handle) >= sizeof(METAFILEPICT)) {
        const auto* p = static_cast<const METAFILEPICT*>(GlobalLock(handle));
        DeleteMetaFile(p->hMF);
        GlobalUnlock(handle);
    }
    GlobalFree(handle);
}

// Offers media made on request; counts what it handed out.
class MediaObject final : public IDataObject {
public:
    using Maker = std::function<STGMEDIUM()>;
    // Offers keep the order in which they were added, and GetData answers with the first that
    // matches the format. Which of two different formats is read is the filter's choice.
    void Offer(CLIPFORMAT format, Maker make) { offers.push_back({format, std::move(make)}); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown && iid != IID_IDataObject) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IDataObject*>(this);
        return S_OK;
    }
    // Counts references but frees nothing, as the object lives on a test's stack. It starts at 1
    // for the test itself; a return to 1 after a reading shows that the filter gave back what it
    // took.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        *medium = STGMEDIUM{};
        // Matches on the clipboard format alone and ignores the medium asked for. This lets a case
        // hand out a medium of the wrong kind, which the filter then has to notice for itself.
        for (const auto& [offered, make] : offers) {
            if (offered != format->cfFormat) continue;
            *medium = make();
            // An empty medium from the maker stands for an object that offers a format and then
            // can't deliver it. It isn't counted as given.
            if (medium->tymed == TYMED_NULL) return E_FAIL;
            ++given;
            // Counts separately the two kinds of media that go through ReleaseGraphics, so the
            // tests can compare this number with g_mediaReleased. A plain memory block raises only
            // given.
            if (medium->tymed == TYMED_ENHMF || medium->tymed == TYMED_MFPICT) ++givenGraphics;
            return S_OK;
        }
        return DV_E_FORMATETC;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override
    {
        // Looks at the list without calling a maker, so a query creates no medium that somebody
        // would have to release.
        for (const auto& offer : offers)
            if (offer.first == format->cfFormat) return S_OK;
        return S_FALSE;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_FAIL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_FAIL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_FAIL; }

    std::vector<std::pair<CLIPFORMAT, Maker>> offers;
    LONG refs = 1;
    int given = 0;
    int givenGraphics = 0;
};

STGMEDIUM EnhancedMedium(const std::vector<uint8_t>& bits)
{
    STGMEDIUM m{};
    m.tymed = TYMED_ENHMF;
    // Makes a new metafile from the bits on each call, so every medium has a handle of its own
    // that its receiver may delete.
    m.hEnhMetaFile = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    return m;
}

// For the anisotropic and isotropic modes x and y are hundredths of a millimetre. Releasing the
// medium deletes wmf along with the block, so a test that still needs its metafile passes a copy.
STGMEDIUM PictureMedium(LONG mm, LONG x, LONG y, HMETAFILE wmf)
{
    const METAFILEPICT pict{mm, x, y, wmf};
    STGMEDIUM m{};
    m.tymed = TYMED_MFPICT;
    m.hMetaFilePict = BlockOf(&pict, sizeof pict);
    return m;
}

class MetafileDataObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook is global, so TearDown takes it out again; otherwise later tests would release
        // media through this counter.
        KvSetGdiMediumRelease(&ReleaseGraphics);
        g_mediaReleased = 0;
        // A metafile opened only to ask for the reference device's measures. 320 mm over 1280
        // pixels, for example, make 250 micrometres per pixel. The context must be closed to get a
        // handle that can be deleted.
        HDC ref = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        umPerPixelX = GetDeviceCaps(ref, HORZSIZE) * 1000.0 / GetDeviceCaps(ref, HORZRES);
        umPerPixelY = GetDeviceCaps(ref, VERTSIZE) * 1000.0 / GetDeviceCaps(ref, VERTRES);
        DeleteEnhMetaFile(CloseEnhMetaFile(ref));
    }
    void TearDown() override { KvSetGdiMediumRelease(nullptr); }

    // The records one reading of data sends (none when it is refused).
    std::vector<std::vector<uint8_t>> Read(MediaObject& data, const FORMATETC* asked, HRESULT* begun)
    {
        IMorFilter* filter = NewFilter();
        EXPECT_NE(filter, nullptr);
        // The source stores an untyped pointer, so the object is converted to IUnknown first: the
        // filter can only read the pointer back as that type.
        tagMorFilterSource source{KMF_SOURCE_INTERFACE, static_cast<IUnknown*>(&data)};
        DWORD state = 0;
        void* context = nullptr;
        // BeginRead takes a pointer it could write through, so it gets a copy and the case's
        // constant request stays as it was.
        FORMATETC format = asked ? *asked : FORMATETC{};
        *begun = filter->BeginRead(nullptr, nullptr, &source, asked ? &format : nullptr, &state, &context);
        RecordingTransfer transfer;
        if (*begun == S_OK) {
            EXPECT_EQ(state, IMPORT_STATE_CENTRE_IF_OFF);
            // No placement is given here, so the frame stays at the origin; the callers check the
            // first corner for (0, 0).
            EXPECT_EQ(filter->Import(&transfer, nullptr, nullptr, nullptr, nullptr, &state, context), S_OK);
            filter->Close(&state, context);
        } else {
            EXPECT_EQ(context, nullptr);
        }
        // The filter is released before the records are returned, so a caller that looks at the
        // object's reference count afterwards sees the state with the filter's own reference gone.
        // The records are copies and don't depend on it.
        filter->Release();
        std::vector<std::vector<uint8_t>> records;
        for (const RecordingTransfer::Received& r : transfer.records) records.push_back(r.bytes);
        return records;
    }

    double umPerPixelX = 0, umPerPixelY = 0;
};

TEST_F(MetafileDataObject, EachMetafileOfADataObjectSendsOneRecordWithItsFrame)
{
    const std::vector<uint8_t> emf = EnhancedBits();
    iepack::MetafileHeader emfHeader;
    ASSERT_TRUE(iepack::ReadMetafileHeader(emf.data(), emf.size(), &emfHeader));
    const HMETAFILE filled = FilledWindowMetafile();
    const HMETAFILE empty = FilledWindowMetafile(true);
    const auto enhanced = [&emf] { return EnhancedMedium(emf); };
    // Returns a maker that copies the metafile when data is requested. Each medium then owns its
    // copy, and the original survives for the following cases and for the comparison of the bits.
    const auto picture = [filled](LONG mm, LONG x, LONG y) {
        return [=] { return PictureMedium(mm, x, y, CopyMetaFileA(filled, nullptr)); };
    };
    // Offered under the enhanced format but held in a plain memory block, which makes the filter
    // pass over it and try the picture.
    const auto notEnhanced = [] {
        STGMEDIUM m{};
        m.tymed = TYMED_HGLOBAL;
        m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 64);
        return m;
    };
    // Played in its own units, the rectangle is 2000 by 1000 pixels (its
    // bounds a few pixels more).
    const double drawnW = 2000 * umPerPixelX, drawnH = 1000 * umPerPixelY, drawnTolerance = 6 * umPerPixelX;
    const FORMATETC pictureAsked{kPicture, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    struct Case {
        const char* name;
        std::vector<std::pair<CLIPFORMAT, MediaObject::Maker>> offers;
        const FORMATETC* asked;
        bool enhanced;
        double width, height; // micrometres
        double tolerance;
    };
    // Extents are in hundredths of a millimetre, so 2540 becomes 25400 micrometres. The window is
    // 2000 by 1000 units, yet the extents decide: 2540 by 2540 gives a square frame, and the
    // isotropic case keeps its full 50800 by 12700. The extent 0x7FFFFFFF times 10 would no longer
    // fit in 32 bits, so the drawing's own size is expected there.
    const Case cases[] = {
        {"enhanced metafile: the header's frame",
         {{kEnhanced, enhanced}},
         nullptr,
         true,
         double(emfHeader.frame.right),
         double(emfHeader.frame.bottom),
         0},
        {"picture, 2540 x 1270 hundredths of a millimetre",
         {{kPicture, picture(MM_ANISOTROPIC, 2540, 1270)}},
         nullptr,
         false,
         25400,
         12700,
         2 * umPerPixelX},
        {"picture, anisotropic stretch",
         {{kPicture, picture(MM_ANISOTROPIC, 2540, 2540)}},
         nullptr,
         false,
         25400,
         25400,
         2 * umPerPixelX},
        {"picture, isotropic",
         {{kPicture, picture(MM_ISOTROPIC, 5080, 1270)}},
         nullptr,
         false,
         50800,
         12700,
         2 * umPerPixelX},
        {"picture, MM_TEXT: the drawing's own size",
         {{kPicture, picture(MM_TEXT, 2540, 1270)}},
         nullptr,
         false,
         drawnW,
         drawnH,
         drawnTolerance},
        {"picture, negative extents: the drawing's own size",
         {{kPicture, picture(MM_ANISOTROPIC, -2540, -1270)}},
         nullptr,
         false,
         drawnW,
         drawnH,
         drawnTolerance},
        {"picture, extents past the document's range: the drawing's own size",
         {{kPicture, picture(MM_ANISOTROPIC, 0x7FFFFFFF, 1270)}},
         nullptr,
         false,
         drawnW,
         drawnH,
         drawnTolerance},
        {"picture of an empty drawing: its box",
         {{kPicture, [empty] { return PictureMedium(MM_ANISOTROPIC, 1000, 500, CopyMetaFileA(empty, nullptr)); }}},
         nullptr,
         false,
         10000,
         5000,
         0},
        {"both offered: the enhanced metafile",
         {{kPicture, picture(MM_ANISOTROPIC, 2540, 1270)}, {kEnhanced, enhanced}},
         nullptr,
         true,
         double(emfHeader.frame.right),
         double(emfHeader.frame.bottom),
         0},
        {"both offered, the picture asked for",
         {{kEnhanced, enhanced}, {kPicture, picture(MM_ANISOTROPIC, 2540, 1270)}},
         &pictureAsked,
         false,
         25400,
         12700,
         2 * umPerPixelX},
        {"an enhanced metafile in another medium: the picture",
         {{kEnhanced, notEnhanced}, {kPicture, picture(MM_ANISOTROPIC, 2540, 1270)}},
         nullptr,
         false,
         25400,
         12700,
         2 * umPerPixelX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaObject data;
        data.offers = c.offers;
        // Reset for each case, because the count is compared with this data object's own number of
        // graphics media.
        g_mediaReleased = 0;
        HRESULT begun = E_FAIL;
        const std::vector<std::vector<uint8_t>> records = Read(data, c.asked, &begun);
        ASSERT_EQ(begun, S_OK);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(data.refs, 1) << "the data object is given back";
        EXPECT_EQ(g_mediaReleased, data.givenGraphics) << "every graphics medium given back";
        const std::vector<uint8_t>& r = records[0];
        // The record must be at least as long as its head before the cast reads fields from it;
        // ASSERT stops the test otherwise.
        ASSERT_GE(r.size(), kMetafileRecordHead);
        const auto* record = reinterpret_cast<const tagMORMETAFILERECORD*>(r.data());
        EXPECT_EQ(record->head.dwKind, OBJREC_METAFILE);
        EXPECT_EQ(record->head.cbSize, kMetafileRecordHead + record->cbBits);
        EXPECT_EQ(record->bEnhanced != 0, c.enhanced);
        if (c.enhanced) {
            // The sizes are compared with ASSERT first, so the memcmp below can't run past the end
            // of the record's bits.
            ASSERT_EQ(record->cbBits, emf.size());
            EXPECT_EQ(std::memcmp(r.data() + kMetafileRecordHead, emf.data(), emf.size()), 0);
        } else {
            // The empty drawing is recognised by its expected width of 10000, which is 1000
            // hundredths of a millimetre. A new case of that width drawn from the filled metafile
            // would be compared with the wrong bits.
            const HMETAFILE source = c.width == 10000 ? empty : filled;
            std::vector<uint8_t> bits(GetMetaFileBitsEx(source, 0, nullptr));
            GetMetaFileBitsEx(source, static_cast<UINT>(bits.size()), bits.data());
            ASSERT_EQ(record->cbBits, bits.size()) << "the bits, never a handle";
            EXPECT_EQ(std::memcmp(r.data() + kMetafileRecordHead, bits.data(), bits.size()), 0);
        }
        EXPECT_EQ(record->frame.pt[0].x, 0);
        EXPECT_EQ(record->frame.pt[0].y, 0);
        EXPECT_NEAR(record->frame.pt[2].x, c.width, c.tolerance);
        EXPECT_NEAR(record->frame.pt[2].y, c.height, c.tolerance);
        EXPECT_EQ(record->frame.nRefWidth, record->frame.pt[2].x);
    }
    // The makers copy from these two on request, so they can be deleted only after the last case
    // has run.
    DeleteMetaFile(filled);
    DeleteMetaFile(empty);
}

TEST_F(MetafileDataObject, DamagedMediaAreRefusedAndNothingIsSent)
{
    const std::vector<uint8_t> emf = EnhancedBits();
    const HMETAFILE filled = FilledWindowMetafile();
    const HMETAFILE empty = FilledWindowMetafile(true);
    const HENHMETAFILE enhanced = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    // An enhanced metafile with neither bounds nor frame nor reference device.
    std::vector<uint8_t> frameless = emf;
    // 32 bytes from offset 8 cover the bounds and the frame, 8 bytes from 72 the device's pixel
    // size. That removes both sources of a size which the header test uses.
    std::memset(frameless.data() + 8, 0, 32);
    std::memset(frameless.data() + 72, 0, 8);
    const auto shortBlock = [] {
        const METAFILEPICT pict{MM_ANISOTROPIC, 2540, 1270, nullptr};
        STGMEDIUM m{};
        m.tymed = TYMED_MFPICT;
        // Four bytes short of the structure, so the last part of the metafile handle is missing
        // and the filter must not read it.
        m.hMetaFilePict = BlockOf(&pict, sizeof pict - 4);
        return m;
    };
    struct Case {
        const char* name;
        CLIPFORMAT format;
        MediaObject::Maker make;
    };
    // Each entry offers a single format, so there is no second one to fall back on and the damage
    // has to end in a refusal. The empty drawing without extents fails for want of a size: neither
    // the block nor the drawn bounds give one.
    const Case cases[] = {
        {"picture block shorter than METAFILEPICT", kPicture, shortBlock},
        {"picture without a metafile", kPicture, [] { return PictureMedium(MM_ANISOTROPIC, 2540, 1270, nullptr); }},
        // The release deletes no metafile of the other kind; the test does.
        {"picture whose metafile is an enhanced one", kPicture,
         [enhanced] { return PictureMedium(MM_ANISOTROPIC, 2540, 1270, reinterpret_cast<HMETAFILE>(enhanced)); }},
        {"picture of an empty drawing without extents", kPicture,
         [empty] { return PictureMedium(MM_TEXT, 0, 0, CopyMetaFileA(empty, nullptr)); }},
        {"picture in another medium", kPicture,
         [] {
             STGMEDIUM m{};
             m.tymed = TYMED_HGLOBAL;
             m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 64);
             return m;
         }},
        {"enhanced metafile without a handle", kEnhanced,
         [] {
             STGMEDIUM m{};
             m.tymed = TYMED_ENHMF;
             return m;
         }},
        {"enhanced metafile whose handle is a Windows metafile", kEnhanced,
         [filled] {
             STGMEDIUM m{};
             m.tymed = TYMED_ENHMF;
             m.hEnhMetaFile = reinterpret_cast<HENHMETAFILE>(filled);
             return m;
         }},
        {"enhanced metafile without a frame", kEnhanced, [&frameless] { return EnhancedMedium(frameless); }},
        {"data not given", kEnhanced, [] { return STGMEDIUM{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaObject data;
        data.Offer(c.format, c.make);
        // Set to success beforehand, so the FAILED check shows that BeginRead itself returned an
        // error.
        HRESULT begun = S_OK;
        EXPECT_TRUE(Read(data, nullptr, &begun).empty());
        EXPECT_TRUE(FAILED(begun));
        EXPECT_EQ(data.refs, 1);
    }
    // The platform accepts the frameless bits and makes a metafile of them. The refusal above was
    // therefore caused by the missing frame and not by a null handle from EnhancedMedium.
    ASSERT_NE(SetEnhMetaFileBits(static_cast<UINT>(frameless.size()), frameless.data()), nullptr)
        << "the frameless case reached the filter";
    // A format the filter does not read is refused before the data is asked.
    MediaObject data;
    data.Offer(kEnhanced, [&emf] { return EnhancedMedium(emf); });
    // The object offers a good enhanced metafile while the caller asks for another format.
    // DV_E_FORMATETC and a count of 0 show that the filter goes by the request and doesn't turn to
    // what else is on offer.
    const FORMATETC dib{kDib, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    HRESULT begun = S_OK;
    EXPECT_TRUE(Read(data, &dib, &begun).empty());
    EXPECT_EQ(begun, DV_E_FORMATETC);
    EXPECT_EQ(data.given, 0);
    DeleteEnhMetaFile(enhanced);
    DeleteMetaFile(filled);
    DeleteMetaFile(empty);
}

TEST_F(MetafileDataObject, TheContentTestLooksForEitherFormat)
{
    IMorFilterInfo* info = NewInfo();
    ASSERT_NE(info, nullptr);
    const auto none = [] { return STGMEDIUM{}; };
    // Each format is offered alone, so the answer depends on that one: 0 for the two metafile
    // formats and 1 for the bitmap.
    for (const CLIPFORMAT format : {kEnhanced, kPicture, kDib}) {
        MediaObject data;
        data.Offer(format, none);
        tagMorFilterSource source{KMF_SOURCE_INTERFACE, static_cast<IUnknown*>(&data)};
        EXPECT_EQ(info->TestSource(&source), format == kDib ? 1 : 0) << format;
        EXPECT_EQ(data.refs, 1);
        EXPECT_EQ(data.given, 0) << "offered, not read";
    }
    info->Release();
}

} // namespace
