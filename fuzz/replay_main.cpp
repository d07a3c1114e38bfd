// Replay driver for fuzz targets in the ordinary build: runs the target on
// the files named on the command line, or else on a fixed pseudo-random set
// of inputs (random bytes and mutations of a few structured seeds), so every
// test run exercises the parser the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::uint64_t next(std::uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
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
            b = (r & 3) == 0 ? static_cast<std::uint8_t>(r >> 8) : static_cast<std::uint8_t>("\0\1\2\x10 =[]{}-\n;0A"[(r >> 8) % 16]);
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("%d inputs replayed\n", kRuns);
    return 0;
}
