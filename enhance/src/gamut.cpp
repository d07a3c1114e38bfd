// Expansion of the packed gamut data (generated at build time) into the
// per-luminance, per-hue table.
#include "internal.h"

namespace pixtune {

GamutCell GamutTable[256][256];

namespace {
bool g_gamutExpanded = false;
}

TQRESULT ExpandGamutTable()
{
    if (g_gamutExpanded) return TQ_OK;
    for (int y = 0; y < 256; ++y) {
        for (int h = 0; h < 256; ++h) {
            GamutCell cell{-1, -1};
            if (y >= kGamutFirstY && y < kGamutFirstY + kGamutRows) {
                const std::size_t k = std::size_t(y - kGamutFirstY) * 256 + h;
                const int limit = kPackedGamut[2 * k];
                const int reference = kPackedGamut[2 * k + 1];
                cell.limit = std::int16_t(limit ? limit : -1);
                cell.reference = std::int16_t(reference ? reference : -1);
            }
            GamutTable[y][h] = cell;
        }
    }
    g_gamutExpanded = true;
    return TQ_OK;
}

} // namespace pixtune
