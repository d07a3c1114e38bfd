/*
 * Turns hand-built metafile bytes into an import run and turns what the import sends back into
 * values a test can check. A test builds a picture with EmfWriter, whose finish appends the end
 * record and patches the header totals. Import then wraps those bytes in a metafile record and
 * runs the import against a RecordingReceiver. The receiver's Execute numbers the style records,
 * reads out bitmap images while they exist and stores a byte copy of each record. The Sent
 * accessors decode those copies by fixed byte offsets, and a read past the end gives 0.
 */
#include "import_fixture.h"

#include "kbl32c.h"
#include "kmf/records/styles.h"

#include "kmf/exchange/metaimport_install.h"
#include "kmf/guids.h"
#include "kmf/records/objects.h"
#include "kmf/text/text_data.h"

#include <fstream>
#include <iterator>

namespace mfi_test {

// The header holds a count at 12 and, at 16 and 20, the offsets from the record's start of two
// parallel arrays: ids and slots. The cap of 64 keeps a garbled count from running the loop for
// long.
std::vector<std::pair<LONG, DWORD>> Sent::refs() const
{
    std::vector<std::pair<LONG, DWORD>> out;
    const DWORD n = u32(12), ids = u32(16), slots = u32(20);
    for (DWORD i = 0; i < n && i < 64; ++i) out.emplace_back(i32(ids + 4 * i), u32(slots + 4 * i));
    return out;
}

// `at` is where the line pack begins. Offsets inside the pack count from there, not from the
// record's start, so each read adds `at` again. The pack has its line table's offset at 8 and its
// line count at 12; each table entry takes 16 bytes: points offset, types offset, point count,
// closed flag.
std::vector<Sent::Line> Sent::lines(size_t at) const
{
    std::vector<Line> out;
    const int count = i32(at + 12);
    for (int i = 0; i < count && i < 100000; ++i) {
        const size_t line = at + u32(at + 8) + 16 * static_cast<size_t>(i);
        Line l;
        const DWORD pts = u32(line), types = u32(line + 4);
        const int n = i32(line + 8);
        l.closed = i32(line + 12) != 0;
        for (int k = 0; k < n && k < 1000000; ++k) {
            l.points.push_back(POINT{i32(at + pts + 8 * k), i32(at + pts + 8 * k + 4)});
            l.types.push_back(i32(at + types + 4 * k));
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::u16string Sent::text() const
{
    std::u16string out;
    // The text block follows a 32-byte head. A record too short to hold the block gives an empty
    // string, while a block that fails validation gives "<invalid>", so a test can tell the two
    // apart.
    if (bytes.size() < 32 + sizeof(tagMORTEXTDATA)) return out;
    std::vector<uint8_t> copy(bytes.begin() + 32, bytes.end());
    auto* block = reinterpret_cast<tagMORTEXTDATA*>(copy.data());
    if (!textDataValidate(block, copy.size())) return u"<invalid>";
    for (DWORD p = 0; p < block->nParagraphs; ++p) {
        const tagMORTEXTPARAGRAPH* para = textDataParagraph(block, p);
        for (DWORD r = 0; r < para->nRuns; ++r) {
            const tagMORTEXTRUN* run = textDataRun(block, p, r);
            const WCHAR* chars = textDataChars(block, run);
            if (chars) out.append(reinterpret_cast<const char16_t*>(chars), run->nChars);
        }
    }
    return out;
}

STDMETHODIMP RecordingReceiver::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Handing out the interface takes no reference: AddRef and Release return constants, and the
    // receiver's lifetime is that of the test's own variable.
    if (iid != IID_IUnknown && iid != IID_IMorCommandProcessor) return E_NOINTERFACE;
    *out = static_cast<IMorCommandProcessor*>(this);
    return S_OK;
}

namespace {

SentImage ImageOf(const tagMORTRANSPORTHEADER* record)
{
    SentImage out;
    LONG handle = 0;
    // The handle is copied out bytewise because its offset in the record is not tied to the
    // alignment of a LONG.
    std::memcpy(&handle, reinterpret_cast<const uint8_t*>(record) + kBitmapRecordHandle, 4);
    const short image = static_cast<short>(handle);
    out.width = KBLWidth(image);
    out.height = KBLHeight(image);
    out.bpp = KBLbpp(image);
    const BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    const BYTE* bits = KBLGetBits(image);
    // Without a header or bits the size and depth are still reported, but palette and pixels stay
    // empty, so at() must not be called on such an image.
    if (!info || !bits || out.width <= 0 || out.height <= 0) return out;
    const auto colour = [](const RGBQUAD& q) {
        return uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbBlue) << 16;
    };
    if (out.bpp <= 8)
        for (int i = 0; i < (1 << out.bpp); ++i) out.palette.push_back(colour(info->bmiColors[i]));
    const int scan = KBLGetScanBytes(image);
    for (int y = 0; y < out.height; ++y) {
        // Rows are stored bottom-up, so the top row is the last one in memory: with a height of 3,
        // y = 0 reads row 2.
        const BYTE* row = bits + static_cast<size_t>(out.height - 1 - y) * scan;
        for (int x = 0; x < out.width; ++x) {
            if (out.bpp == 24) {
                out.pixels.push_back(uint32_t(row[3 * x + 2]) | uint32_t(row[3 * x + 1]) << 8 |
                                     uint32_t(row[3 * x]) << 16);
            } else {
                // Pixels are packed from the high bits of each byte down. At 4 bits, x = 3 gives
                // bit 12, so byte 1 shifted by 8 - 4 - 4 = 0, the low half; x = 2 gives bit 8 and
                // a shift of 4, the high half.
                const int bit = x * out.bpp;
                const int index = (row[bit / 8] >> (8 - out.bpp - bit % 8)) & ((1 << out.bpp) - 1);
                out.pixels.push_back(out.palette[index]);
            }
        }
    }
    return out;
}

} // namespace

STDMETHODIMP RecordingReceiver::Execute(tagMORTRANSPORTHEADER* record, DWORD f, void* context)
{
    const DWORD kind = record->dwKind & TRANSPORT_KIND_MASK;
    // The id goes into the caller's own record, which is how the import learns it, and it is
    // written before the copy below so that Style can find the record by it. A refused kind keeps
    // the id it came with and uses up no number.
    if (kind >= STYLEREC_FILL && kind <= STYLEREC_TEXT && kind != refuseKind) record->nRecordId = nextId++;
    if (kind == STYLEREC_BITMAP) images.push_back(ImageOf(record));
    Sent s;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    s.bytes.assign(bytes, bytes + record->cbSize);
    records.push_back(std::move(s));
    flags.push_back(f);
    contexts.push_back(context);
    return S_OK;
}

std::vector<DWORD> RecordingReceiver::Kinds() const
{
    std::vector<DWORD> out;
    for (const Sent& s : records) out.push_back(s.kind());
    return out;
}

std::vector<Sent> RecordingReceiver::OfKind(DWORD kind) const
{
    std::vector<Sent> out;
    for (const Sent& s : records)
        if (s.kind() == kind) out.push_back(s);
    return out;
}

// The pointer leads into `records`, so it stops being valid when a later Execute makes that vector
// grow.
const Sent* RecordingReceiver::Style(LONG id) const
{
    for (const Sent& s : records)
        if (s.kind() >= STYLEREC_FILL && s.kind() <= STYLEREC_TEXT && s.id() == id) return &s;
    return nullptr;
}

// Writes the low 32 bits, lowest byte first. The wide parameter takes negative coordinates and
// unsigned values such as 0x80000007 alike; -1 becomes four FF bytes.
void Put32(std::vector<uint8_t>& out, int64_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, int v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// Writes the float's bit pattern, not its value turned into an integer: 1.0f goes out as 00 00 80
// 3F.
void PutFloat(std::vector<uint8_t>& out, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Put32(out, u);
}

// The fields must add up to the 108 bytes announced in the second word, because the first record
// starts right behind them. The two totals land at offsets 48 and 52, where finish overwrites the
// zeros.
EmfWriter::EmfWriter(RECT bounds, RECT frame, WORD handles)
{
    auto& b = m_bits;
    Put32(b, EMR_HEADER);
    Put32(b, 108);
    for (LONG v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) Put32(b, v);
    for (LONG v : {frame.left, frame.top, frame.right, frame.bottom}) Put32(b, v);
    Put32(b, ENHMETA_SIGNATURE);
    Put32(b, 0x10000);
    Put32(b, 0); // bytes, written at the end
    Put32(b, 0); // records
    Put16(b, handles);
    Put16(b, 0);
    for (int i = 0; i < 3; ++i) Put32(b, 0); // description, palette
    // The device is 1000 pixels over 250 millimetres each way, and the micrometre fields at the
    // end repeat that size as 250000.
    for (int v : {1000, 1000, 250, 250}) Put32(b, v);
    for (int i = 0; i < 3; ++i) Put32(b, 0);
    Put32(b, 250000);
    Put32(b, 250000);
}

EmfWriter& EmfWriter::add(DWORD type, std::initializer_list<int64_t> words)
{
    std::vector<uint8_t> body;
    for (int64_t w : words) Put32(body, w);
    return addBytes(type, body);
}

// The stored size counts the 8 bytes of type and size plus the padding, so the next record begins
// on a multiple of four: a body of 29 bytes becomes 32 and the size 40.
EmfWriter& EmfWriter::addBytes(DWORD type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> padded = body;
    while (padded.size() % 4) padded.push_back(0);
    Put32(m_bits, type);
    Put32(m_bits, 8 + static_cast<int64_t>(padded.size()));
    m_bits.insert(m_bits.end(), padded.begin(), padded.end());
    ++m_records;
    return *this;
}

std::vector<uint8_t> EmfWriter::finish()
{
    // The last word repeats the record's own size, 8 + 12 = 20. The record is added before the
    // totals are taken so that both include it. It stays in the writer's buffer, so finish is
    // meant to be called once.
    add(EMR_EOF, {0, 16, 20});
    std::vector<uint8_t> out = m_bits;
    const uint32_t bytes = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 48, &bytes, 4);
    std::memcpy(out.data() + 52, &m_records, 4);
    return out;
}

EmfWriter Picture()
{
    return EmfWriter(RECT{0, 0, 1000, 1000}, RECT{0, 0, 2000, 2000});
}

EmfWriter StyledPicture(bool pen)
{
    EmfWriter w = Picture();
    // The brush goes into slot 1 of the object table, and the select below refers to that slot.
    // The high bit in the pen's number marks a stock object instead of a slot.
    w.add(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x00FF00, 0});
    w.add(EMR_SELECTOBJECT, {1});
    if (pen) w.add(EMR_SELECTOBJECT, {static_cast<int64_t>(0x80000007u)});
    return w;
}

static void PutPoint(std::vector<uint8_t>& body, POINT p, bool small)
{
    if (small) {
        Put16(body, p.x);
        Put16(body, p.y);
    } else {
        Put32(body, p.x);
        Put32(body, p.y);
    }
}

std::vector<uint8_t> PolyBody(const std::vector<POINT>& pts, bool small)
{
    std::vector<uint8_t> body;
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    Put32(body, static_cast<int64_t>(pts.size()));
    for (POINT p : pts) PutPoint(body, p, small);
    return body;
}

// After 16 bytes of bounds come the number of lines at 16, the total of points at 20, one count
// per line, and then the points of the lines in one run.
std::vector<uint8_t> PolyPolyBody(const std::vector<std::vector<POINT>>& lines, bool small)
{
    std::vector<uint8_t> body;
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    size_t total = 0;
    for (const auto& l : lines) total += l.size();
    Put32(body, static_cast<int64_t>(lines.size()));
    Put32(body, static_cast<int64_t>(total));
    for (const auto& l : lines) Put32(body, static_cast<int64_t>(l.size()));
    for (const auto& l : lines)
        for (POINT p : l) PutPoint(body, p, small);
    return body;
}

std::vector<DWORD> MetafileRecord(const std::vector<uint8_t>& bits, bool enhanced, RECT frame)
{
    const DWORD size = kMetafileRecordHead + static_cast<DWORD>(bits.size());
    // A vector of DWORDs gives the record the alignment its struct needs. Its length is rounded up
    // to whole words, while cbSize keeps the exact byte size.
    std::vector<DWORD> words((size + 3) / 4, 0);
    auto* r = reinterpret_cast<tagMORMETAFILERECORD*>(words.data());
    r->head.cbSize = size;
    r->head.dwKind = OBJREC_METAFILE;
    r->head.nRecordId = -1;
    r->frame.nRefWidth = frame.right - frame.left;
    r->frame.nRefHeight = frame.bottom - frame.top;
    r->frame.pt[0] = POINT{frame.left, frame.top};
    r->frame.pt[1] = POINT{frame.right, frame.top};
    r->frame.pt[2] = POINT{frame.right, frame.bottom};
    r->frame.pt[3] = POINT{frame.left, frame.bottom};
    r->bEnhanced = enhanced ? 1 : 0;
    r->cbBits = static_cast<DWORD>(bits.size());
    if (!bits.empty())
        std::memcpy(reinterpret_cast<uint8_t*>(words.data()) + kMetafileRecordHead, bits.data(), bits.size());
    return words;
}

HRESULT Import(RecordingReceiver& receiver, const std::vector<uint8_t>& bits, RECT frame, bool enhanced)
{
    std::vector<DWORD> record = MetafileRecord(bits, enhanced, frame);
    // Just the address matters: it is passed along as the context, and the receiver notes what
    // context it is given.
    static int context = 0;
    return kmf::ImportMetafileRecord(&receiver, reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data()), 0x10,
                                     &context);
}

std::vector<uint8_t> BitsOf(HENHMETAFILE emf)
{
    // The first call, without a buffer, returns the size needed and the second fills it. The
    // handle is deleted here, so the caller must not use it again.
    std::vector<uint8_t> out(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(out.size()), out.data());
    DeleteEnhMetaFile(emf);
    return out;
}

// A file that cannot be opened gives an empty vector and no error, so a caller should check for
// that.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace mfi_test
