// The binary (ROP2) and ternary raster operations over pixel values.
#pragma once

#include "win/gdi.h"

#include <cstdint>

namespace kvgdi {

uint32_t applyRop2(int rop2, uint32_t pen, uint32_t dst);
uint32_t applyRop3(uint8_t code, uint32_t pat, uint32_t src, uint32_t dst);
inline uint8_t rop3Code(DWORD rop)
{
    return static_cast<uint8_t>((rop >> 16) & 0xFF);
}
inline bool rop3UsesSource(uint8_t c)
{
    return ((c >> 2) & 0x33) != (c & 0x33);
}
inline bool rop3UsesPattern(uint8_t c)
{
    return ((c >> 4) & 0x0F) != (c & 0x0F);
}

} // namespace kvgdi
