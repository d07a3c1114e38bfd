// The fields of metafile records that playback reads: points, regions, DIBs
// and fonts, each checked to lie within its record.
#include "coordinates.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "metafile_internal.h"
#include "metafile_play.h"

#include "win/codepage.h"

#include <algorithm>
#include <cstring>

namespace kvgdi::meta::play {

std::vector<POINT> points32(const Record& r, size_t off, size_t n)
{
    std::vector<POINT> v;
    const uint8_t* p = r.span(off, n, 8);
    if (!p || !n) return v;
    v.resize(n);
    std::memcpy(v.data(), p, n * 8);
    return v;
}

std::vector<POINT> points16(const Record& r, size_t off, size_t n)
{
    std::vector<POINT> v;
    if (!r.span(off, n, 4)) return v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.push_back(POINT{r.i16(off + 4 * i), r.i16(off + 4 * i + 2)});
    return v;
}

// Region data (header and rectangles, right and bottom excluded) at off.
bool regionData(const kvmeta::RegionBlock& block, QRegion& out)
{
    const Record& r = *block.record;
    const size_t off = block.at, len = block.size;
    if (!block.fits() || len < 32) return false;
    const uint32_t n = r.u32(off + 8);
    if (n > (len - 32) / 16) return false;
    out = QRegion();
    // Rectangles in band order: a builder would be faster, but records are small.
    std::vector<QRect> rects;
    rects.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = off + 32 + 16 * static_cast<size_t>(i);
        const int l = clampCoord(r.i32(at)), t = clampCoord(r.i32(at + 4));
        const int rr = clampCoord(r.i32(at + 8)), b = clampCoord(r.i32(at + 12));
        if (l < rr && t < b) rects.push_back(QRect(QPoint(l, t), QPoint(rr - 1, b - 1)));
    }
    out.setRects(rects.data(), static_cast<int>(rects.size()));
    return true;
}

HRGN newRegion(const QRegion& r)
{
    auto o = std::make_shared<Region>();
    o->rgn = r;
    addObject(o);
    return reinterpret_cast<HRGN>(o->handle);
}
bool dibAt(const Record& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, UINT usage, UINT lines,
           DibRef& out)
{
    const uint8_t* h = r.block(offBmi, cbBmi);
    if (!h || cbBmi < sizeof(BITMAPINFOHEADER) || !r.block(offBits, cbBits)) return false;
    out.header.assign(h, h + cbBmi);
    out.header.resize(std::max<size_t>(cbBmi, sizeof(BITMAPINFO) + 12), 0);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(out.header.data());
    DibLayout lay;
    if (!dibLayout(bmi, usage, lines, lay) || lay.headerBytes > cbBmi || lay.bitsBytes > cbBits) return false;
    out.bits = r.block(offBits, static_cast<uint32_t>(lay.bitsBytes));
    if (!out.bits) return false;
    out.bmi = bmi;
    return true;
}
// A packed DIB (header, table, bits) at off running to the record's end.
bool packedDibAt(const Record& r, size_t off, UINT usage, DibRef& out)
{
    if (!r.has(off, sizeof(BITMAPINFOHEADER))) return false;
    const auto len = static_cast<uint32_t>(r.size() - off);
    const uint32_t hsize = r.u32(off);
    if (hsize < sizeof(BITMAPINFOHEADER) || hsize > len) return false;
    // The header size with masks and table comes from the layout.
    std::vector<uint8_t> probe(r.data() + off, r.data() + off + std::min<size_t>(len, 1024 + 1024));
    probe.resize(std::max<size_t>(probe.size(), sizeof(BITMAPINFO) + 12), 0);
    DibLayout lay;
    if (!dibLayout(reinterpret_cast<const BITMAPINFO*>(probe.data()), usage, 0, lay) || lay.headerBytes > len)
        return false;
    return dibAt(r, static_cast<uint32_t>(off), static_cast<uint32_t>(lay.headerBytes),
                 static_cast<uint32_t>(off + lay.headerBytes), static_cast<uint32_t>(len - lay.headerBytes), usage, 0,
                 out);
}

// A monochrome pattern brush from a one-bit DIB: the DC's text and
// background colours paint it.
HBRUSH monoBrush(const DibRef& d)
{
    const BITMAPINFOHEADER& h = d.bmi->bmiHeader;
    const int w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (h.biBitCount != 1 || w <= 0 || ht <= 0 || static_cast<int64_t>(w) * ht > (1 << 24)) return nullptr;
    HBITMAP bm = CreateBitmap(w, ht, 1, 1, nullptr);
    if (!bm) return nullptr;
    SetDIBits(nullptr, bm, 0, static_cast<UINT>(ht), d.bits, d.bmi, DIB_RGB_COLORS);
    HBRUSH b = CreatePatternBrush(bm);
    DeleteObject(bm);
    return b;
}

LOGFONTA fontFromWide(const kvmeta::EmfFont& f)
{
    LOGFONTA lf = f.font;
    WCHAR face[LF_FACESIZE + 1] = {};
    for (size_t i = 0; i < LF_FACESIZE; ++i) face[i] = f.face[i];
    face[LF_FACESIZE - 1] = 0;
    // UTF-8, cut to whole characters within the 31 bytes.
    char buf[4 * LF_FACESIZE] = {};
    WideCharToMultiByte(CP_UTF8, 0, face, -1, buf, sizeof buf, nullptr, nullptr);
    size_t n = std::strlen(buf);
    if (n > LF_FACESIZE - 1) {
        n = LF_FACESIZE - 1;
        while (n > 0 && (static_cast<unsigned char>(buf[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(lf.lfFaceName, buf, n);
    return lf;
}

} // namespace kvgdi::meta::play
