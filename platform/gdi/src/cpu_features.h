// What the processor offers beyond the build's baseline, asked once.
#pragma once

namespace kvgdi {

inline bool hasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

} // namespace kvgdi
