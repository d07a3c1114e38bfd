// A private folder for the files a fuzz target hands to a parser, on a
// memory-backed file system where there is one; removed at exit.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace kvfuzz {

class Scratch {
public:
    Scratch()
    {
        std::string path = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path += "/kv_fuzz_XXXXXX";
        if (mkdtemp(path.data())) folder_ = path;
    }
    ~Scratch()
    {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& folder() const { return folder_; }
    std::string path(std::string_view name) const { return folder_ + "/" + std::string(name); }
    // Writes the bytes as the file name of the folder; gives its path.
    std::string write(std::string_view name, std::string_view bytes) const
    {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }

private:
    std::string folder_;
};

// The input cut at its first n zero bytes into n + 1 parts (missing parts
// empty): one input can carry a script and the files it names.
inline void SplitAtZeros(std::string_view input, std::string_view* parts, int n)
{
    for (int i = 0; i < n; ++i) {
        const auto zero = input.find('\0');
        parts[i] = input.substr(0, zero);
        input = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
    }
    parts[n] = input;
}

} // namespace kvfuzz
