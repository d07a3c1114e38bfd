// The export-bitmap dialog's rules without windows: capabilities by format and depth,
// the record's normalisation, size and resolution linked, size texts.
#include "export_logic.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace filedlg {

// Works out which depths and compressions an export format allows, and keeps a record's extent,
// pixel size and resolution consistent. Normalising comes first in the data's path: it orders the
// extent and picks a depth the capability word permits, and the two link functions then derive
// size from resolution or the reverse over that extent. The byte count and the two text functions
// turn the resulting size into something to show. Nothing is stored between calls; the state is in
// the record passed in.
uint32_t ExportCapability(int formatCode)
{
    // The depths sit in ascending order from the low byte, the layout CapabilityByte shifts by. A
    // zero byte rules the depth out: format 80 has no 4-bit form, and format 90 has 24-bit only.
    auto word = [](uint32_t b1, uint32_t b4, uint32_t b8, uint32_t b24) { return b1 | b4 << 8 | b8 << 16 | b24 << 24; };
    switch (formatCode) {
    case 20: return word(0x84, 0x84, 0x84, 0x00);
    case 30: return word(0x0F, 0x07, 0x07, 0x57);
    case 40: return word(0x01, 0x01, 0x01, 0x01);
    case 50: return word(0x02, 0x02, 0x02, 0x00);
    // No depth is allowed at all, so normalising falls through its whole chain and ends at 24.
    case 60:
    case 70: return 0;
    case 80: return word(0x01, 0x00, 0x01, 0x01);
    case 90: return word(0x00, 0x00, 0x00, 0x10);
    case 100: return word(0x84, 0x84, 0x84, 0x84);
    case 110: return word(0x05, 0x05, 0x05, 0x05);
    default: return word(0x02, 0x02, 0x02, 0x02);
    }
}

int CapabilityByte(uint32_t word, int bpp)
{
    const int shift = bpp == 1 ? 0 : bpp == 4 ? 8 : bpp == 8 ? 16 : 24;
    return int((word >> shift) & 0xFF);
}

void NormaliseExportRecord(tagEXPORTBMP& rec)
{
    for (int* flag : {&rec.isSizeXY, &rec.isProportion, &rec.isSizeDPI, &rec.grayScale, &rec.isSeparateColor,
                      &rec.antialiasing, &rec.transparent, &rec.isbkgndcolor})
        *flag = *flag ? 1 : 0;
    // The link functions do nothing when width or height is not positive, so a reversed extent
    // must be swapped before they run.
    if (rec.right < rec.left) std::swap(rec.left, rec.right);
    if (rec.bottom < rec.top) std::swap(rec.top, rec.bottom);
    if (rec.posTab > 3) rec.posTab = 0;
    // The two flags are exact opposites from here on, with isSizeXY winning if both or neither
    // were set.
    rec.isSizeDPI = rec.isSizeXY ? 0 : 1;
    const uint32_t caps = ExportCapability(rec.format);
    if (CapabilityByte(caps, rec.bpp) == 0) {
        // Falls back to the deepest palette depth the format has, then to 24: format 20 with 24
        // bits becomes 8, format 90 with 8 bits becomes 24.
        rec.bpp = CapabilityByte(caps, 8) ? 8 : CapabilityByte(caps, 4) ? 4 : CapabilityByte(caps, 1) ? 1 : 24;
    } else if (rec.bpp != 1 && rec.bpp != 4 && rec.bpp != 8) {
        // The depth shares the 24-bit byte without being 24 itself, as 32 does, so it is brought
        // to the one value that byte stands for.
        rec.bpp = 24;
    }
}

void LinkByResolution(tagEXPORTBMP& rec)
{
    const int64_t w = int64_t(rec.right) - rec.left, h = int64_t(rec.bottom) - rec.top;
    if (w <= 0 || h <= 0 || rec.sizeDPI <= 0) return;
    // 2540 hundredths of a millimetre make an inch. A width of 21000 at 300 dpi gives 2480 pixels,
    // the fraction dropped; the product is taken in 64 bits and capped to fit an int.
    rec.sizeX = int(std::min<int64_t>(w * rec.sizeDPI / 2540, INT32_MAX));
    rec.sizeY = int(std::min<int64_t>(h * rec.sizeDPI / 2540, INT32_MAX));
}

void LinkBySize(tagEXPORTBMP& rec, bool widthLeads)
{
    const int64_t w = int64_t(rec.right) - rec.left, h = int64_t(rec.bottom) - rec.top;
    if (w <= 0 || h <= 0) return;
    if (widthLeads ? rec.sizeX <= 0 : rec.sizeY <= 0) return;
    if (rec.isProportion) {
        // Extent units per pixel along the leading side; both sizes are then divided out of it, so
        // the other side follows. For 2540 x 5080 with sizeX 100, s is 25.4, sizeY becomes 200 and
        // the resolution 100.
        const float s = widthLeads ? float(w) / float(rec.sizeX) : float(h) / float(rec.sizeY);
        if (!(s > 0)) return;
        rec.sizeX = int(std::min(double(w) / s + 0.5, double(INT32_MAX)));
        rec.sizeY = int(std::min(double(h) / s + 0.5, double(INT32_MAX)));
    }
    rec.sizeDPI = int(widthLeads ? int64_t(rec.sizeX) * 2540 / w : int64_t(rec.sizeY) * 2540 / h);
}

int64_t ExportByteCount(int sizeX, int sizeY, int bpp)
{
    if (sizeX <= 0 || sizeY <= 0 || bpp <= 0) return 0;
    // Bits are rounded up to whole 32-bit words per row: 10 pixels at 24 bits are 240 bits, hence
    // 8 words or 32 bytes.
    return (int64_t(sizeX) * bpp + 31) / 32 * 4 * sizeY;
}

std::string FormatFileSize(int64_t n, const std::string& bytesWord)
{
    int g = 0;
    // The unit is chosen by powers of 1000 but the value divided by powers of 1024, so 1000 bytes
    // already reads "1.0 kB" (0.98 rounded).
    for (int64_t q = n / 1000; q != 0; q /= 1000) ++g;
    char buf[64];
    switch (g) {
    case 1: std::snprintf(buf, sizeof buf, "%.1f kB", double(n) / 1024); break;
    case 2: std::snprintf(buf, sizeof buf, "%.2f MB", double(n) / (1 << 20)); break;
    case 3: std::snprintf(buf, sizeof buf, "%.3f GB", double(n) / (1 << 30)); break;
    case 4: std::snprintf(buf, sizeof buf, "%.3f TB", double(n) / double(1LL << 40)); break;
    default:
        if (g == 0) {
            std::snprintf(buf, sizeof buf, "%lld ", static_cast<long long>(n));
            return buf + bytesWord;
        }
        std::snprintf(buf, sizeof buf, "%.3f TB", double(n) / double(1LL << 40));
        break;
    }
    return buf;
}

std::string FormatByteCount(int64_t n, const std::string& bytesWord)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes in wherever a multiple of three digits remains: 12345 becomes "12 345".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
        grouped += digits[i];
    }
    return (n < 0 ? "-" : "") + grouped + " " + bytesWord;
}

} // namespace filedlg
