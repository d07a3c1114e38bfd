// Replay driver for fuzz targets in the ordinary build: runs the target on
// every file of the folders (and on the files) named on the command line, the
// target's corpus (first, which must hold seeds) and its regressions, then on a fixed pseudo-random set of
// inputs: random bytes, and mutations of the files given, so every test run
// exercises the parser the same way and within a second or two.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// What a target may define besides its test function, found in the program's
// own symbols (targets export them): libFuzzer's optional initialiser, and,
// for a target whose every input costs much (files, a database), how many
// random inputs and mutations it replays; the rest replay 4000 of each.
using InitializeProc = int (*)(int*, char***);
InitializeProc initializer()
{
    return reinterpret_cast<InitializeProc>(dlsym(RTLD_DEFAULT, "LLVMFuzzerInitialize"));
}
int replayRuns()
{
    const auto* runs = static_cast<const int*>(dlsym(RTLD_DEFAULT, "KvFuzzReplayRuns"));
    return runs ? *runs : 4000;
}

std::uint64_t next(std::uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// Separators, digits and small values: the bytes that move a text or record
// parser to another branch.
const char kBias[] = "\0\1\2\x10 =[]{}-\n;0A";

std::uint8_t biased(std::uint64_t r)
{
    return (r & 3) == 0 ? static_cast<std::uint8_t>(r >> 8) : static_cast<std::uint8_t>(kBias[(r >> 8) % 16]);
}

// One to eight edits of a seed: byte changes, insertions, deletions,
// repeated ranges (nesting, long names, many entries), a piece of another
// seed, truncation.
std::string mutate(const std::vector<std::string>& seeds, std::uint64_t& s)
{
    std::string text = seeds[next(s) % seeds.size()];
    const int edits = 1 + static_cast<int>(next(s) % 8);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = text.empty() ? 0 : next(s) % (text.size() + 1);
        const std::size_t span = 1 + next(s) % 16;
        switch (next(s) % 7) {
        case 0:
            if (at < text.size()) text[at] = static_cast<char>(biased(next(s)));
            break;
        case 1:
            if (at < text.size()) text[at] = static_cast<char>(next(s));
            break;
        case 2: text.insert(at, 1, static_cast<char>(biased(next(s)))); break;
        case 3: text.erase(at, span); break;
        case 4: {
            const std::string piece = text.substr(at, span);
            const std::size_t times = 1 + next(s) % 64;
            for (std::size_t i = 0; i < times && text.size() < 8192; ++i) text.insert(at, piece);
            break;
        }
        case 5: {
            const std::string& other = seeds[next(s) % seeds.size()];
            if (!other.empty()) {
                const std::size_t from = next(s) % other.size();
                text.insert(at, other.substr(from, span * 4));
            }
            break;
        }
        default: text.resize(at); break;
        }
    }
    return text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void run(const std::string& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (const InitializeProc init = initializer()) init(&argc, &argv);
    // The first folder is the target's corpus: every target has seeds.
    if (argc > 1) {
        std::error_code ec;
        if (!fs::is_directory(argv[1], ec) || fs::directory_iterator(argv[1], ec) == fs::directory_iterator()) {
            std::fprintf(stderr, "%s: the seed corpus %s is missing or empty\n", argv[0], argv[1]);
            return 1;
        }
    }
    // Files of the folders in name order, then the files named.
    std::vector<std::string> seeds;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(arg, ec))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry);
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files) {
                seeds.push_back(readFile(f));
                run(seeds.back());
                ++replayed;
            }
        } else if (fs::exists(arg, ec)) {
            seeds.push_back(readFile(arg));
            run(seeds.back());
            ++replayed;
        }
    }

    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    std::vector<std::uint8_t> buf;
    const int kRuns = replayRuns();
    for (int r = 0; r < kRuns; ++r) {
        const std::size_t len = next(seed) % (r < kRuns / 2 ? 64 : 1024);
        buf.resize(len);
        // Biased towards small numbers and text so that counts, offsets and
        // separators are hit often.
        for (auto& b : buf) b = biased(next(seed));
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    int mutated = 0;
    std::uint64_t state = 0xD1B54A32D192ED03ull;
    for (; !seeds.empty() && mutated < kRuns; ++mutated) run(mutate(seeds, state));
    std::printf("%d files replayed, %d random inputs, %d mutations\n", replayed, kRuns, mutated);
    return 0;
}
