// Saving and loading a drawing of n rectangles as a native file. Both should
// grow linearly with n: the counters give the time per object and the file
// bytes per object. Beside them their peers over the same file: its bytes
// read with one fread, and the same bytes written atomically (written into
// a new file, synced, renamed over the target).
#include <benchmark/benchmark.h>

#include "iekmf40.h"
#include "kmf/document/record_stream.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "win/com.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

IMorDocument* NewDocument(ULONG pages)
{
    IMorDocument* doc = nullptr;
    KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                      reinterpret_cast<void**>(&doc));
    if (doc) doc->CreateModel(pages, TRUE, TRUE, nullptr, nullptr);
    return doc;
}

// A rectangle record of the object kinds' layout: header, frame, corner.
std::vector<DWORD> Rect(LONG x, LONG y)
{
    std::vector<DWORD> words(19, 0);
    words[0] = 76;
    words[1] = OBJREC_RECTANGLE;
    words[6] = static_cast<DWORD>(-1);
    const LONG frame[10] = {100, 50, x, y, x + 100, y, x + 100, y + 50, x, y + 50};
    std::memcpy(&words[7], frame, sizeof frame);
    words[17] = 1; // sharp corners
    return words;
}

IMorDocument* Drawing(int objects)
{
    IMorDocument* doc = NewDocument(1);
    IMorRecordSink* reader = nullptr;
    KmfCreateRecordReader(doc, RECORDREADER_WHOLE_DOCUMENT, &reader);
    for (int i = 0; i < objects; ++i) {
        std::vector<DWORD> r = Rect((i % 100) * 120, (i / 100) * 60);
        KmfReadRecord(reader, r.data(), 76);
    }
    KmfFinishRecordReader(reader);
    return doc;
}

// In a folder of its own, as a drawing's folder is: a save clears the
// temporaries earlier saves left beside its file, so that it lists the
// folder, and a shared /tmp with thousands of entries would time their
// listing rather than the file.
char g_folder[] = "/tmp/kmf_file_bench.XXXXXX";

std::string TempPath()
{
    static const bool made = [] {
        if (!::mkdtemp(g_folder)) return false;
        std::atexit([] { ::rmdir(g_folder); });
        return true;
    }();
    return std::string(made ? g_folder : "/tmp") + "/kmf_file_bench." + std::to_string(::getpid()) + ".kmf";
}

void BM_Save(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    IMorDocument* doc = Drawing(n);
    const std::string path = TempPath();
    for (auto _ : state)
        if (FAILED(KmfFileSave(doc, path.c_str()))) state.SkipWithError("save failed");
    FILE* f = std::fopen(path.c_str(), "rb");
    long bytes = 0;
    if (f) {
        std::fseek(f, 0, SEEK_END);
        bytes = std::ftell(f);
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["file_bytes_per_object"] = static_cast<double>(bytes) / n;
    doc->Release();
}

void BM_Load(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    IMorDocument* doc = Drawing(n);
    const std::string path = TempPath();
    KmfFileSave(doc, path.c_str());
    doc->Release();
    for (auto _ : state) {
        state.PauseTiming();
        IMorDocument* loaded = NewDocument(0);
        state.ResumeTiming();
        if (FAILED(KmfFileLoad(loaded, path.c_str()))) state.SkipWithError("load failed");
        state.PauseTiming();
        loaded->Release();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The bytes of the drawing's native file.
std::vector<char> FileOf(int objects)
{
    IMorDocument* doc = Drawing(objects);
    const std::string path = TempPath();
    KmfFileSave(doc, path.c_str());
    doc->Release();
    std::vector<char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
}

void BM_Load_PeerRead(benchmark::State& state)
{
    const std::vector<char> bytes = FileOf(static_cast<int>(state.range(0)));
    const std::string path = TempPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return state.SkipWithError("open failed");
        std::fseek(f, 0, SEEK_END);
        std::vector<char> read(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(read.data(), 1, read.size(), f) != bytes.size()) state.SkipWithError("read failed");
        std::fclose(f);
        benchmark::DoNotOptimize(read.data());
    }
    std::remove(path.c_str());
    state.counters["goal"] = 10.0;
}

void BM_Save_PeerWrite(benchmark::State& state)
{
    const std::vector<char> bytes = FileOf(static_cast<int>(state.range(0)));
    const std::string path = TempPath();
    const std::string temporary = path + ".new";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return state.SkipWithError("open failed");
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done != bytes.size() || ::fsync(fd) != 0) state.SkipWithError("write failed");
        ::close(fd);
        if (std::rename(temporary.c_str(), path.c_str()) != 0) state.SkipWithError("rename failed");
    }
    std::remove(path.c_str());
    state.counters["goal"] = 2.0;
}

} // namespace

BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_PeerWrite)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_PeerRead)->Arg(100000)->Unit(benchmark::kMillisecond);
