// Face names that documents and imported files use and the system does not
// know (PostScript names, Win16 names with a character-set word), and the
// comparisons with which substitution finds the closest installed face.
#include "font_internal.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>
#include <vector>

namespace kmf::fonts {
namespace {

struct SuffixCharset {
    const char* suffix;
    BYTE charset;
};
// The text after the first '.' of a PostScript name, compared whole.
constexpr SuffixCharset kPostscriptCharsets[] = {{"WinEastEuropean", 238}, {"WinCyrillic", 204}};

struct StyleWord {
    const char* word;
    DWORD bits;
};
// Searched for in the text after the first '-'; every word found adds its
// bits (bold 1, italic 2).
constexpr StyleWord kStyleWords[] = {
    {"Thin", 0}, {"Light", 0}, {"Regular", 0}, {"Book", 0},   {"Medium", 1}, {"Demi", 1},
    {"Bold", 1}, {"Heavy", 1}, {"Black", 1},   {"Italic", 2}, {"Kursiv", 2}, {"Oblique", 2},
};

// Tried in order; the first that ends the face is removed.
constexpr const char* kVendorSuffixes[] = {"PSMT", "MT", "ITC", "BE", "PS", "TCE"};

// The number of single-byte insertions and deletions that turn a[0..m) into
// b[0..n): Myers' difference algorithm in linear space, dividing at the
// middle snake of each part after stripping what the part's ends share.
class EditDistance {
public:
    EditDistance(const unsigned char* a, int m, const unsigned char* b, int n)
        : m_a(a), m_b(b), m_store(static_cast<size_t>(m) + n + 3), m_back(static_cast<size_t>(m) + n + 3),
          m_offset(n + 1)
    {
        Compare(0, m, 0, n);
    }
    long Count() const { return m_count; }

private:
    int& F(int diagonal) { return m_store[static_cast<size_t>(diagonal + m_offset)]; }
    int& B(int diagonal) { return m_back[static_cast<size_t>(diagonal + m_offset)]; }

    void Compare(int xoff, int xlim, int yoff, int ylim)
    {
        for (;;) {
            while (xoff < xlim && yoff < ylim && m_a[xoff] == m_b[yoff]) ++xoff, ++yoff;
            while (xlim > xoff && ylim > yoff && m_a[xlim - 1] == m_b[ylim - 1]) --xlim, --ylim;
            if (xoff == xlim) {
                m_count += ylim - yoff;
                return;
            }
            if (yoff == ylim) {
                m_count += xlim - xoff;
                return;
            }
            int xmid = 0, ymid = 0;
            MiddleSnake(xoff, xlim, yoff, ylim, &xmid, &ymid);
            // The first half by recursion, the second by the loop.
            Compare(xoff, xmid, yoff, ymid);
            xoff = xmid;
            yoff = ymid;
        }
    }

    // A point of an optimal path through the middle of the edit graph of
    // a[xoff..xlim) and b[yoff..ylim), both non-empty and differing at both
    // ends. Diagonal k holds the points with x - y = k.
    void MiddleSnake(int xoff, int xlim, int yoff, int ylim, int* xmid, int* ymid)
    {
        const int dmin = xoff - ylim, dmax = xlim - yoff;
        const int fmid = xoff - yoff, bmid = xlim - ylim;
        int fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        const bool odd = ((fmid - bmid) & 1) != 0;
        F(fmid) = xoff;
        B(bmid) = xlim;
        for (;;) {
            // One more edit forwards.
            if (fmin > dmin)
                F(--fmin - 1) = -1;
            else
                ++fmin;
            if (fmax < dmax)
                F(++fmax + 1) = -1;
            else
                --fmax;
            for (int d = fmax; d >= fmin; d -= 2) {
                const int lo = F(d - 1), hi = F(d + 1);
                int x = lo >= hi ? lo + 1 : hi;
                int y = x - d;
                while (x < xlim && y < ylim && m_a[x] == m_b[y]) ++x, ++y;
                F(d) = x;
                if (odd && bmin <= d && d <= bmax && B(d) <= x) {
                    *xmid = x;
                    *ymid = y;
                    return;
                }
            }
            // One more edit backwards.
            if (bmin > dmin)
                B(--bmin - 1) = INT_MAX;
            else
                ++bmin;
            if (bmax < dmax)
                B(++bmax + 1) = INT_MAX;
            else
                --bmax;
            for (int d = bmax; d >= bmin; d -= 2) {
                const int lo = B(d - 1), hi = B(d + 1);
                int x = lo < hi ? lo : hi - 1;
                int y = x - d;
                while (x > xoff && y > yoff && m_a[x - 1] == m_b[y - 1]) --x, --y;
                B(d) = x;
                if (!odd && fmin <= d && d <= fmax && x <= F(d)) {
                    *xmid = x;
                    *ymid = y;
                    return;
                }
            }
        }
    }

    const unsigned char* m_a;
    const unsigned char* m_b;
    std::vector<int> m_store;
    std::vector<int> m_back;
    int m_offset;
    long m_count = 0;
};

bool EndsWith(const char* s, size_t length, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return length >= n && std::memcmp(s + length - n, suffix, n) == 0;
}

} // namespace
} // namespace kmf::fonts

const char* StrFindNoCase(const char* s, const char* t)
{
    if (!s || !t) return nullptr;
    if (!*t) return s;
    for (const char* start = s; *start; ++start) {
        const char* p = start;
        const char* q = t;
        while (*p && *q && std::tolower(static_cast<unsigned char>(*p)) == std::tolower(static_cast<unsigned char>(*q)))
            ++p, ++q;
        if (!*q) return start;
    }
    return nullptr;
}

double StringSimilarity(const char* a, const char* b)
{
    const size_t m = a ? std::strlen(a) : 0;
    const size_t n = b ? std::strlen(b) : 0;
    if (m == 0 && n == 0) return 1.0;
    if (m == 0 || n == 0) return 0.0;
    // Names are short; a text too long for the diagonal arrays is no name.
    if (m > INT_MAX / 4 || n > INT_MAX / 4) return 0.0;
    const kmf::fonts::EditDistance d(reinterpret_cast<const unsigned char*>(a), static_cast<int>(m),
                                     reinterpret_cast<const unsigned char*>(b), static_cast<int>(n));
    const double total = static_cast<double>(m + n);
    return (total - static_cast<double>(d.Count())) / total;
}

int KmfDecodePostsciptFontName(const char* name, LOGFONTA* out)
{
    if (!name || !out) return 0;
    using namespace kmf::fonts;
    std::memset(out, 0, sizeof *out);
    out->lfCharSet = KmfGetUserDefaultCharSet();
    if (const char* dot = std::strchr(name, '.'); dot && dot[1])
        for (const SuffixCharset& row : kPostscriptCharsets)
            if (strcasecmp(dot + 1, row.suffix) == 0) {
                out->lfCharSet = row.charset;
                break;
            }
    DWORD bits = 0;
    if (const char* dash = std::strchr(name, '-'); dash && dash[1])
        for (const StyleWord& row : kStyleWords)
            if (StrFindNoCase(dash + 1, row.word)) bits |= row.bits;
    out->lfWeight = (bits & 1) ? FW_BOLD : FW_NORMAL;
    out->lfItalic = (bits & 2) ? 1 : 0;
    out->lfUnderline = (bits & 4) ? 1 : 0;
    out->lfStrikeOut = (bits & 8) ? 1 : 0;

    CopyText(out->lfFaceName, LF_FACESIZE, name);
    if (char* dot = std::strchr(out->lfFaceName, '.')) *dot = 0;
    if (char* dash = std::strchr(out->lfFaceName, '-')) *dash = 0;
    const size_t length = std::strlen(out->lfFaceName);
    for (const char* suffix : kVendorSuffixes)
        if (EndsWith(out->lfFaceName, length, suffix)) {
            out->lfFaceName[length - std::strlen(suffix)] = 0;
            break;
        }
    return 1;
}

int KmfDecodeWin16FontName(LOGFONTA* lf)
{
    if (!lf) return 0;
    char* face = lf->lfFaceName;
    const size_t length = strnlen(face, LF_FACESIZE);
    if (length == LF_FACESIZE) return 0; // not a face name
    for (const kmf::fonts::CharsetNameRow& row : kmf::fonts::kCharsetNames) {
        if (!row.suffix) continue;
        const size_t n = std::strlen(row.suffix);
        if (length < n + 1 || face[length - n - 1] != ' ' || strcasecmp(face + length - n, row.suffix) != 0) continue;
        face[length - n - 1] = 0;
        lf->lfCharSet = row.charset;
        return 1;
    }
    return 0;
}
