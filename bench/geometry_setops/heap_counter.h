// Live and peak bytes of the process's heap (every malloc family call,
// counted by usable size), for the peak memory of one operation. Counting is
// off under the sanitizers, which bring their own allocator.
#pragma once

#include <cstddef>

namespace setops_bench {

bool HeapCounting();
std::size_t HeapLive();
// The peak since the last reset.
std::size_t HeapPeak();
void HeapResetPeak();

} // namespace setops_bench
