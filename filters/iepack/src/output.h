// Where the writers put their bytes: a sink that remembers its first failure.
#pragma once

#include <cstddef>
#include <string>

namespace iepack {

class Output {
public:
    virtual ~Output() = default;
    // False once a write has failed; later writes are dropped.
    virtual bool write(const void* data, size_t size) = 0;
    bool write(const std::string& s) { return write(s.data(), s.size()); }
};

// Bytes kept in memory (tests, fuzzing, benchmarks).
class StringOutput final : public Output {
public:
    bool write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
};

} // namespace iepack
