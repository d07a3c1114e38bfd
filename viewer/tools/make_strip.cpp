// make_strip OUTPUT PICTURE...: writes an image-strip file ("KDAT", version
// 200): the 476-byte header with the count and the offsets, then each
// picture file's bytes as they are.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The strip is built in memory and written in one go: main fills a zeroed header through put32,
// which stores the lowest byte first and needs its four bytes to exist already, then appends the
// pictures. The output is opened only after all pictures are read, so an unreadable one leaves an
// existing file untouched.
void put32(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

int main(int argc, char** argv)
{
    // The offsets start at byte 76, four bytes each: 76 + 4 * 100 = 476, so kMax pictures fill the
    // header exactly.
    constexpr size_t kHeader = 476, kMax = 100;
    if (argc < 3 || size_t(argc - 2) > kMax) {
        std::fprintf(stderr, "usage: make_strip OUTPUT PICTURE... (at most %zu)\n", kMax);
        return 2;
    }
    std::vector<unsigned char> out(kHeader, 0);
    std::memcpy(out.data(), "KDAT", 4);
    put32(out, 68, 200);
    put32(out, 72, uint32_t(argc - 2));
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "make_strip: cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Taken before the append, the size is this picture's start: 476 for the first.
        put32(out, 76 + 4 * size_t(i - 2), uint32_t(out.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return file.good() ? 0 : 1;
}
