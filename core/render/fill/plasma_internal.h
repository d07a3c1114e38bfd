// The plasma texture's random numbers: the runtime library's linear
// congruential sequence, kept per call so that textures made on two threads
// at once stay reproducible.
#pragma once

#include <cstdint>

namespace kmf::plasma {

class Random {
public:
    explicit Random(int seed) : m_state(static_cast<std::uint32_t>(seed)) {}
    // 0 .. 32767.
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state;
};

} // namespace kmf::plasma
