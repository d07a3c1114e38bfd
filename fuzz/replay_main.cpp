// Replay driver for fuzz targets in the ordinary build: runs the target on
// the files named on the command line, or else on a fixed pseudo-random set
// of inputs (random bytes and mutations of a few structured seeds), so every
// test run exercises the parser the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Defined only by targets that have seeds.
std::vector<std::string> KvFuzzSeeds() __attribute__((weak));

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
        return 0;
    }
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    std::vector<std::uint8_t> buf;
    const int kRuns = 4000;
    for (int run = 0; run < kRuns; ++run) {
        const std::size_t len = next(seed) % (run < kRuns / 2 ? 64 : 1024);
        buf.resize(len);
        for (auto& b : buf) {
            const std::uint64_t r = next(seed);
            // Bias towards small numbers and text so that counts, offsets and
            // separators are hit often.
            b = biased(r);
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    int seeded = 0;
    if (KvFuzzSeeds) {
        const std::vector<std::string> seeds = KvFuzzSeeds();
        for (const std::string& text : seeds) {
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            ++seeded;
        }
        std::uint64_t state = 0xD1B54A32D192ED03ull;
        for (int run = 0; !seeds.empty() && run < kRuns; ++run, ++seeded) {
            const std::string text = mutate(seeds, state);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        }
    }
    std::printf("%d inputs replayed\n", kRuns + seeded);
    return 0;
}
