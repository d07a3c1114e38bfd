// Importing an enhanced metafile of 100,000 records (rectangles, ellipses,
// polylines, lines, brush changes and some text) into a receiver that
// numbers the styles, and emf2svg-conv converting the same file to SVG (a
// program: both rows measure wall time). Counters: records per second and
// objects sent. Peer rows are named <row>_Peer<Name> (see bench/README.md).
#include <benchmark/benchmark.h>

#include "kmf/exchange/metaimport_install.h"
#include "kmf/records/metafile_record.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"
#include "win/metafile.h"

#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Builds an enhanced metafile of 100,000 records in memory and times two readers of it: the
// library's import into a counting receiver, and an external converter run as a child process.
// Picture writes the body through Writer and makes the header last, since that holds the total
// size and record count. TheBits keeps one copy for both benchmarks; RecordOf wraps it for the
// import, while the peer writes it to a temporary file. The declaration here passes the
// environment on to the child.
extern char** environ;

namespace {

class CountingReceiver final : public IMorCommandProcessor {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The receiver is a local variable of the benchmark, so the reference counts are constants and
    // Release deletes nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD, void*) override
    {
        const DWORD kind = record->dwKind & TRANSPORT_KIND_MASK;
        // Flag bits are masked off the kind first. A style record gets the next number, from 1 up,
        // written back into the sender's own record; other kinds are only counted.
        if (kind >= STYLEREC_FILL && kind <= STYLEREC_TEXT) record->nRecordId = next++;
        ++sent;
        return S_OK;
    }
    STDMETHODIMP CreateContext(void**, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP FreeContext(void*) override { return E_NOTIMPL; }
    STDMETHODIMP SetContextOption(void*, int, LONG_PTR) override { return E_NOTIMPL; }
    LONG next = 1;
    size_t sent = 0;
};

class Writer {
public:
    // The size field counts the 8 bytes of type and size as well, so three words make a record of
    // 20 bytes.
    void add(DWORD type, std::initializer_list<int32_t> words)
    {
        put(type);
        put(8 + 4 * static_cast<DWORD>(words.size()));
        for (int32_t w : words) put(static_cast<DWORD>(w));
        ++records;
    }
    // Nothing is padded here, so the body must be a multiple of 4 bytes long, as metafile records
    // are. The bodies passed in are 96, 32 and 76 bytes.
    void addBytes(DWORD type, const std::vector<uint8_t>& body)
    {
        put(type);
        put(static_cast<DWORD>(8 + body.size()));
        bits.insert(bits.end(), body.begin(), body.end());
        ++records;
    }
    // Does not count a record, so only add and addBytes move the total that goes into the header.
    void put(DWORD v)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        bits.insert(bits.end(), b, b + 4);
    }
    std::vector<uint8_t> bits;
    DWORD records = 0;
};

// An enhanced metafile of exactly n records over 1000 by 1000 units.
std::vector<uint8_t> Picture(size_t n)
{
    Writer w;
    w.add(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x00FF00, 0});
    w.add(EMR_SELECTOBJECT, {1});
    w.add(EMR_SELECTOBJECT, {static_cast<int32_t>(0x80000007u)});
    std::vector<uint8_t> font(96, 0);
    // The first word is the handle, 2, which the select below uses. The face name goes to byte 32:
    // 4 bytes of handle and the 28 bytes that precede the name in a LOGFONTW.
    const int32_t head[] = {2, -20, 0, 0, 0, 400};
    std::memcpy(font.data(), head, sizeof head);
    const char16_t face[] = u"DejaVu Sans";
    std::memcpy(font.data() + 32, face, sizeof face);
    w.addBytes(EMR_EXTCREATEFONTINDIRECTW, font);
    w.add(EMR_SELECTOBJECT, {2});
    size_t i = 0;
    // Each pass adds one record, and two places are kept for the end record and the header. For
    // 100,000 the loop stops at 99,998. Five records are already written, so n has to be at least
    // 7 for the count to come out.
    while (w.records + 2 < n) {
        // Neither 37 nor 53 shares a factor with 900, so 900 different places come up before one
        // repeats. x and y are at most 899, so even the largest offsets, 80 across and 60 down,
        // stay inside the 1000 units.
        const int32_t x = static_cast<int32_t>(i * 37 % 900), y = static_cast<int32_t>(i * 53 % 900);
        switch (i % 7) {
        case 0: w.add(EMR_RECTANGLE, {x, y, x + 50, y + 30}); break;
        case 1: w.add(EMR_ELLIPSE, {x, y, x + 40, y + 40}); break;
        case 2: {
            // 16 bytes of bounds, left zero, then the 4-byte count and three points of two 16-bit
            // values each.
            std::vector<uint8_t> body(16 + 4 + 12, 0);
            const int32_t count = 3;
            std::memcpy(body.data() + 16, &count, 4);
            const int16_t pts[6] = {static_cast<int16_t>(x),      static_cast<int16_t>(y),
                                    static_cast<int16_t>(x + 30), static_cast<int16_t>(y + 60),
                                    static_cast<int16_t>(x + 60), static_cast<int16_t>(y)};
            std::memcpy(body.data() + 20, pts, sizeof pts);
            w.addBytes(EMR_POLYLINE16, body);
            break;
        }
        case 3: w.add(EMR_MOVETOEX, {x, y}); break;
        case 4: w.add(EMR_LINETO, {x + 80, y + 10}); break;
        case 5: w.add(EMR_SELECTOBJECT, {1}); break;
        default:
            // Of the passes that reach this case one in ten satisfies the test (6, 76, 146 and so
            // on), which makes one text in 70 passes; the others change the text colour.
            if (i % 70 == 6) {
                std::vector<uint8_t> body(68 + 8, 0);
                const float scale = 1;
                std::memcpy(body.data() + 16, "\1\0\0\0", 4);
                std::memcpy(body.data() + 20, &scale, 4);
                std::memcpy(body.data() + 24, &scale, 4);
                // The string offset counts from the start of the record, head included: the text
                // lies at byte 68 of the body, so 76 is stored. The 4 is in characters, which take
                // 8 bytes.
                const int32_t text[] = {x, y, 4, 76, 0, 0, 0, 0, 0, 0};
                std::memcpy(body.data() + 28, text, sizeof text);
                std::memcpy(body.data() + 68, u"Text", 8);
                w.addBytes(EMR_EXTTEXTOUTW, body);
            } else {
                w.add(EMR_SETTEXTCOLOR, {static_cast<int32_t>(i)});
            }
            break;
        }
        ++i;
    }
    // The last word of an end record repeats that record's size, 8 + 3 * 4 = 20.
    w.add(EMR_EOF, {0, 16, 20});
    // The header: bounds, frame (.01 mm), signature, version, bytes,
    // records, handles, then the reference device.
    std::vector<uint8_t> out;
    Writer h;
    h.put(EMR_HEADER);
    // The header is 27 words: type and size, 8 for bounds and frame, 5 up to the handles and 12
    // after them. The total size below has to include these 108 bytes.
    h.put(108);
    for (int32_t v : {0, 0, 1000, 1000, 0, 0, 10000, 10000}) h.put(static_cast<DWORD>(v));
    h.put(ENHMETA_SIGNATURE);
    h.put(0x10000);
    h.put(static_cast<DWORD>(108 + w.bits.size()));
    h.put(w.records + 1);
    h.put(4); // handles, reserved
    for (int32_t v : {0, 0, 0, 1000, 1000, 100, 100, 0, 0, 0, 100000, 100000}) h.put(static_cast<DWORD>(v));
    out = h.bits;
    out.insert(out.end(), w.bits.begin(), w.bits.end());
    return out;
}

constexpr size_t kRecords = 100000;

const std::vector<uint8_t>& TheBits()
{
    static const std::vector<uint8_t> bits = Picture(kRecords);
    return bits;
}

std::vector<DWORD> RecordOf(const std::vector<uint8_t>& bits)
{
    // Whole DWORDs keep the structure aligned, and the + 3 rounds up: 10 bytes take 3 words.
    // cbSize holds the exact length without the padding.
    std::vector<DWORD> words((kMetafileRecordHead + bits.size() + 3) / 4, 0);
    auto* r = reinterpret_cast<tagMORMETAFILERECORD*>(words.data());
    r->head.cbSize = static_cast<DWORD>(kMetafileRecordHead + bits.size());
    r->head.dwKind = OBJREC_METAFILE;
    r->head.nRecordId = -1;
    r->frame.pt[0] = POINT{0, 0};
    r->frame.pt[1] = POINT{100000, 0};
    r->frame.pt[2] = POINT{100000, 100000};
    r->frame.pt[3] = POINT{0, 100000};
    r->bEnhanced = 1;
    r->cbBits = static_cast<DWORD>(bits.size());
    std::memcpy(reinterpret_cast<uint8_t*>(words.data()) + kMetafileRecordHead, bits.data(), bits.size());
    return words;
}

void BM_ImportEmf100k(benchmark::State& state)
{
    std::vector<DWORD> record = RecordOf(TheBits());
    size_t sent = 0;
    for (auto _ : state) {
        // A new receiver each time, so that sent is the count of one import and not a running
        // total.
        CountingReceiver receiver;
        int context = 0;
        const HRESULT hr = kmf::ImportMetafileRecord(&receiver, reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data()),
                                                     0x10, &context);
        if (hr != S_OK) state.SkipWithError("the import failed");
        sent = receiver.sent;
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sent"] = static_cast<double>(sent);
}
BENCHMARK(BM_ImportEmf100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// emf2svg-conv on the same file, as a process (its start-up included).
void BM_ImportEmf100k_PeerEmf2SvgConv(benchmark::State& state)
{
    // The process id keeps two runs at the same time from writing to the same files.
    const std::string dir = "/tmp/kv_mfbench_" + std::to_string(getpid());
    std::string in = dir + ".emf", out = dir + ".svg";
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(TheBits().data(), 1, TheBits().size(), f);
    std::fclose(f);
    std::string program = "emf2svg-conv", i = "-i", o = "-o";
    char* argv[] = {program.data(), i.data(), in.data(), o.data(), out.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // The child's output is discarded, so the time does not depend on a terminal or a pipe.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = -1;
        // posix_spawnp searches PATH and returns an error number directly. Without a child there
        // is nothing to wait for, so the loop is left.
        if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv, environ) != 0) {
            state.SkipWithError("emf2svg-conv is not installed");
            break;
        }
        // Waiting belongs to the timed part: the spawn returns while the converter is still
        // running.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("emf2svg-conv failed");
    }
    posix_spawn_file_actions_destroy(&quiet);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
    std::remove(in.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportEmf100k_PeerEmf2SvgConv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
