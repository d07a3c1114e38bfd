// CFontStyle: the style-table entry that names a font for text (face, size,
// character set, bold and italic, each optionally inherited from a parent
// font style; a glyph fill and an outline pen), and the font object, its
// second interface, which measures glyphs and metrics for the glyph cache.
//
// Measuring makes a GDI font of the resolved values at an em height of 432
// pixels on the calling thread's screen DC and converts every length to
// document units for the font's size (scale = size x 25400 / 31104).
#include "../styles/record_check.h"
#include "../styles/style_base.h"
#include "../styles/style_packs.h"
#include "font_internal.h"
#include "kerning_index.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/guids.h"
#include "kmf/internal/text/code_point_glyphs.h"
#include "kmf/interfaces/cache.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"
#include "win/codepage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace kmf::fonts {
namespace {

// Font sizes beyond this many points are taken as this (a record from
// outside cannot ask for a font whose measures overflow).
constexpr float kMaxFontSize = 16384.0f;
// Points to the size that a negative (pixel-like) size in a record stands for.
constexpr float kNegativeSizeFactor = 1.1298702f;

// The cache a caller names, or the library's stock cache.
class CacheRef {
public:
    // A cache from the caller is borrowed without a reference. Only the stock cache fetched here
    // is owned and released, and if there is none the object tests false.
    explicit CacheRef(IMorCache* cache) : m_cache(cache)
    {
        if (!m_cache) {
            m_cache = static_cast<IMorCache*>(KmfGetStockClassObject(CLSID_CGlyphCache, IID_IMorCache));
            m_owned = m_cache != nullptr;
        }
    }
    ~CacheRef()
    {
        if (m_owned) m_cache->Release();
    }
    CacheRef(const CacheRef&) = delete;
    CacheRef& operator=(const CacheRef&) = delete;
    IMorCache* operator->() const { return m_cache; }
    explicit operator bool() const { return m_cache != nullptr; }

private:
    IMorCache* m_cache;
    bool m_owned = false;
};

// The resolved font at the measuring height, selected into the screen DC
// for the scope.
class MeasuringFont {
public:
    explicit MeasuringFont(const LOGFONTA& resolved)
    {
        LOGFONTA lf = resolved;
        // A negative height asks GDI for the em height, not the cell height with its internal
        // leading. Scale counts on that.
        lf.lfHeight = -FONTSTYLE_MEASURE_HEIGHT;
        m_font = CreateFontIndirectA(&lf);
        // With no font or no DC m_old stays null, which is what ok() reports.
        if (!m_font || !m_dc.get()) return;
        m_old = SelectObject(m_dc.get(), m_font);
    }
    ~MeasuringFont()
    {
        // GDI does not delete a font while it is selected, so the old one goes back first. The DC
        // itself is released after this body, when the member m_dc is destroyed.
        if (m_old) SelectObject(m_dc.get(), m_old);
        if (m_font) DeleteObject(m_font);
    }
    MeasuringFont(const MeasuringFont&) = delete;
    MeasuringFont& operator=(const MeasuringFont&) = delete;
    bool ok() const { return m_old != nullptr; }
    HDC dc() const { return m_dc.get(); }

private:
    ScreenDC m_dc;
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
};

// Lengths of the measuring font in document units.
class Scale {
public:
    // The divisor is 432 x 72, the measuring height times the points in an inch. At size 12 the
    // factor is about 9.799, so the full em of 432 pixels becomes 4233 units, a sixth of 25400.
    explicit Scale(float size) : m_scale(static_cast<double>(size) * 25400.0 / 31104.0) {}
    int operator()(double v) const { return static_cast<int>(std::lround(v * m_scale)); }
    // Takes 16.16 fixed point: 1.5 pixels arrive as 98304 and give 15 units at size 12.
    int Fixed(LONG v) const { return static_cast<int>(std::lround(static_cast<double>(v) * m_scale / 65536.0)); }

private:
    double m_scale;
};

// Joins the halves as unsigned numbers, so a negative value is not shifted. A value of -1 with
// fract 0x8000 gives 0xFFFF8000, which is -0.5.
LONG FixedValue(FIXED f)
{
    return static_cast<LONG>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(f.value)) << 16) | f.fract);
}

// The native outline (polygon headers with line and quadratic records) as
// closed lines of cubic segments in document units, y up. False for data
// that does not hold together.
bool BuildOutline(const BYTE* data, DWORD size, const Scale& scale, std::vector<std::vector<POINT>>* points,
                  std::vector<std::vector<INT>>* types)
{
    auto point = [&](const POINTFX& p) { return POINT{scale.Fixed(FixedValue(p.x)), scale.Fixed(FixedValue(p.y))}; };
    const BYTE* p = data;
    const BYTE* const end = data + size;
    // Each turn reads one polygon. Left-over bytes too few for a header end the loop without an
    // error.
    while (end - p >= static_cast<ptrdiff_t>(sizeof(TTPOLYGONHEADER))) {
        TTPOLYGONHEADER head;
        std::memcpy(&head, p, sizeof head);
        // A length below the header size would stop p from advancing, and one beyond the data
        // would read past its end.
        if (head.cb < sizeof head || head.cb > static_cast<DWORD>(end - p)) return false;
        const BYTE* q = p + sizeof head;
        const BYTE* const polygonEnd = p + head.cb;
        // Moved on before the polygon is read, so that the continue below passes over it
        // completely.
        p = polygonEnd;
        if (head.dwType != TT_POLYGON_TYPE) continue;
        std::vector<POINT> pts;
        std::vector<INT> tps;
        pts.push_back(point(head.pfxStart));
        // The type at a point tells which segment leaves it. Every new end point gets MPT_LINE for
        // the time being; the next segment, or the closing step, overwrites it.
        tps.push_back(MPT_LINE);
        while (polygonEnd - q >= 4) {
            WORD type, count;
            std::memcpy(&type, q, 2);
            std::memcpy(&count, q + 2, 2);
            q += 4;
            // Checked before the points are touched, because count comes from the data and alone
            // decides how much is read.
            if (static_cast<size_t>(polygonEnd - q) < size_t(count) * sizeof(POINTFX)) return false;
            std::vector<POINT> record(count);
            for (WORD i = 0; i < count; ++i) {
                POINTFX fx;
                std::memcpy(&fx, q + i * sizeof(POINTFX), sizeof fx);
                record[i] = point(fx);
            }
            q += size_t(count) * sizeof(POINTFX);
            // A spline record of a single point has an end but no control point, so it is drawn as
            // a line.
            if (type == TT_PRIM_LINE || (type == TT_PRIM_QSPLINE && count == 1)) {
                for (const POINT& pt : record) {
                    tps.back() = MPT_LINE;
                    pts.push_back(pt);
                    tps.push_back(MPT_LINE);
                }
            } else if (type == TT_PRIM_QSPLINE) {
                // Control points with implied on-curve midpoints between
                // neighbours; the last point is on the curve.
                for (WORD i = 0; i + 1 < count; ++i) {
                    const POINT q0 = record[i];
                    const POINT next = record[i + 1];
                    // The curve ends at the record's last point or at the midpoint of two
                    // neighbouring controls: (10,20) and (30,20) meet at (20,20). A record of
                    // three points A, B, C thus gives two curves, one ending between A and B and
                    // one ending at C.
                    const POINT p2 = i + 2 == count ? next : POINT{(q0.x + next.x) / 2, (q0.y + next.y) / 2};
                    // Taken by value, since the push_back calls below may move the vector's
                    // storage.
                    const POINT p0 = pts.back();
                    tps.back() = MPT_BEZIER;
                    // Raises the quadratic curve to a cubic of the same shape: each cubic control
                    // lies two thirds of the way from an end to the quadratic control. From (0,0)
                    // over (30,60) to (60,0) the controls become (20,40) and (40,40).
                    pts.push_back(POINT{(p0.x + 2 * q0.x) / 3, (p0.y + 2 * q0.y) / 3});
                    tps.push_back(MPT_CONTROL1);
                    pts.push_back(POINT{(p2.x + 2 * q0.x) / 3, (p2.y + 2 * q0.y) / 3});
                    tps.push_back(MPT_CONTROL2);
                    pts.push_back(p2);
                    tps.push_back(MPT_LINE);
                }
            }
            // Other records are skipped.
        }
        // A figure that already returns to its start only has its last point marked as the end.
        // Otherwise the start is added again with a line to it, which also gives a polygon of one
        // point two points.
        if (pts.size() > 1 && pts.back().x == pts.front().x && pts.back().y == pts.front().y) {
            tps.back() = MPT_END;
        } else {
            tps.back() = MPT_LINE;
            pts.push_back(pts.front());
            tps.push_back(MPT_END);
        }
        points->push_back(std::move(pts));
        types->push_back(std::move(tps));
    }
    return true;
}

// points and types run in parallel, one inner vector per polygon. The result belongs to the caller
// and is freed with DestroyMegaPPLine. No polygons at all gives a valid object with nLines 0.
tagMEGAPPLINE* MakeMegaPPLine(const std::vector<std::vector<POINT>>& points, const std::vector<std::vector<INT>>& types)
{
    auto* mppl = new tagMEGAPPLINE{nullptr, 0};
    try {
        // Zeroed, and nLines set before any line is filled, so that when a later allocation
        // throws, DestroyMegaPPLine sees null pointers and not garbage in the lines not reached.
        mppl->lpLines = new tagMEGAPLINE[points.size()]{};
        mppl->nLines = static_cast<INT>(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            tagMEGAPLINE& line = mppl->lpLines[i];
            const size_t n = points[i].size();
            line.lpPoints = new POINT[n];
            line.lpTypes = new INT[n];
            line.nPoints = static_cast<INT>(n);
            line.bClosed = TRUE;
            for (size_t k = 0; k < n; ++k) {
                // Mirrored: y points down.
                line.lpPoints[k] = POINT{points[i][k].x, -points[i][k].y};
                line.lpTypes[k] = types[i][k];
            }
        }
    } catch (...) {
        DestroyMegaPPLine(mppl);
        throw;
    }
    return mppl;
}

// The metrics and outline of a character of the font (a code point, beyond
// the basic plane too). A character outside the font's code page is taken by
// its Unicode value: the font's face draws it where it has the glyph, else the
// face the font mapping substitutes for it.
HRESULT GlyphOfCodePoint(const LOGFONTA& logFont, float size, char32_t ch, tagMEGAPPLINE** outline, ABC* abc)
{
    // Half of a surrogate pair has no glyph of its own.
    if ((ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF) return E_FAIL;
    UINT code = 0;
    const UINT codePage = KmfGetACPFromCharset(logFont.lfCharSet);
    // The order matters. The range test keeps a character beyond the basic plane from being cut to
    // 16 bits, and InCodePage keeps CharToGlyphCode from returning the code of the default
    // character as if it were this one's.
    const bool coded = ch <= 0xFFFF && InCodePage(WCHAR(ch), codePage) && CharToGlyphCode(WCHAR(ch), codePage, &code);
    // A symbol face's bytes are its only characters.
    if (!coded && codePage == 0) return E_FAIL;
    const MeasuringFont font(logFont);
    if (!font.ok()) return E_OUTOFMEMORY;
    HDC dc = font.dc();
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    const Scale scale(size);
    if (abc) {
        ABC raw{};
        int width = 0;
        if (coded) {
            // The plain advance width is fetched as well, only to check the sum of the three ABC
            // widths against it below.
            GetCharWidthA(dc, code, code, &width);
            if (!GetCharABCWidthsA(dc, code, code, &raw)) return E_FAIL;
        } else {
            if (!GetCharABCWidthsW(dc, UINT(ch), UINT(ch), &raw)) return E_FAIL;
            // Formed from the same three numbers, so the sum below agrees and the 16-bit
            // correction is left to the coded path.
            width = raw.abcA + static_cast<int>(raw.abcB) + raw.abcC;
        }
        LONG b = static_cast<LONG>(raw.abcB);
        // A negative middle width can arrive as an unsigned 16-bit number. When the sum disagrees
        // with the advance and abcB is above 0x7FFF, the low word is read as signed: 0xFFFE
        // becomes -2.
        if (raw.abcA + b + raw.abcC != width && raw.abcB > 0x7FFF)
            b = static_cast<SHORT>(static_cast<WORD>(raw.abcB & 0xFFFF));
        const int magnitude = scale(std::abs(static_cast<double>(b)));
        abc->abcA = scale(raw.abcA);
        // abcB is unsigned, so a negative width is stored as its two's complement and readers have
        // to cast it back.
        abc->abcB = static_cast<UINT>(b < 0 ? -magnitude : magnitude);
        abc->abcC = scale(raw.abcC);
    }
    // A caller that wants only the widths stops here, before any outline is fetched.
    if (!outline) return S_OK;
    // Spaces, control characters and the no-break space succeed without an outline, and *outline
    // keeps what the caller put there.
    if (coded ? (code <= 32 || code == 160) : (ch <= 32 || ch == 0xA0)) return S_OK;
    // One call for both ways of naming the glyph, so the size query and the fetch below cannot
    // differ in the character they ask for.
    auto glyphOutline = [&](GLYPHMETRICS* gm, DWORD size, void* data, const MAT2* m) {
        return coded ? GetGlyphOutlineA(dc, code, GGO_NATIVE, gm, size, data, m)
                     : GetGlyphOutlineW(dc, UINT(ch), GGO_NATIVE, gm, size, data, m);
    };
    // GetGlyphOutline needs a transformation even where none is wanted; this matrix leaves the
    // glyph as it is.
    MAT2 identity{};
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    GLYPHMETRICS gm{};
    // With no buffer the call returns the number of bytes needed. Zero means that the glyph has no
    // outline data, reported as S_FALSE and not as a failure.
    const DWORD bytes = glyphOutline(&gm, 0, nullptr, &identity);
    if (bytes == GDI_ERROR) return E_FAIL;
    if (bytes == 0) return S_FALSE;
    try {
        std::vector<BYTE> data(bytes);
        std::vector<std::vector<POINT>> points;
        std::vector<std::vector<INT>> types;
        if (glyphOutline(&gm, bytes, data.data(), &identity) == GDI_ERROR ||
            !BuildOutline(data.data(), bytes, scale, &points, &types)) {
            *outline = nullptr;
            return E_FAIL;
        }
        *outline = MakeMegaPPLine(points, types);
    } catch (const std::bad_alloc&) {
        *outline = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The style's own values, those it resolves to and the font of those: one
// block, the style's data, that a drawing thread reads while the document
// edits the style.
struct FontBlock {
    // Has to stay the first member: GetData hands out the address of the block as that of the
    // style's own values.
    tagMORFONTATTRS own{};
    tagMORFONTATTRS resolved{};
    LOGFONTA logFont{};
};

// The cache's client interface is the font's own; no query answers it.
class CFontStyle final
    : public CStyleClass<CFontStyle, KvIids<IMorFontStyle, IID_IMorFontStyle>, KvIids<IMorCacheClient>> {
public:
    // The other methods dereference Block() without a test, so a block has to be in place from the
    // start; this empty edit makes the first one.
    CFontStyle()
    {
        EditPublished<FontBlock>([](FontBlock&) {});
    }
    ~CFontStyle() override { delete Block(); }

    // ---- IMorStyle ----
    const CLSID& ClassId() const override { return CLSID_CFontStyle; }

    // When the last use goes, what the stock cache holds for the font is dropped, even though the
    // object itself may live on.
    STDMETHODIMP_(LONG) ReleaseUse() override
    {
        const LONG left = CStyleBase::ReleaseUse();
        if (left == 0) DropFromCache();
        return left;
    }

    // data must hold a whole tagMORFONTATTRS. The values are copied as they stand, and only the
    // face is forced to end in a zero.
    HRESULT TakeData(const void* data, IMorStyleTable*) override
    {
        return Own([&](tagMORFONTATTRS& own) {
            std::memcpy(&own, data, sizeof own);
            own.szFace[sizeof own.szFace - 1] = 0;
        });
    }
    bool ResolvesWhenMade() const override { return true; }

    // Goes through the getters, so a value inherited on both sides counts as equal whatever lies
    // unused in the two blocks: two inherited sizes both read 0.0. The base comparison comes
    // first, and any answer of its own other than S_OK is final.
    STDMETHODIMP Compare(IMorStyle* other) override
    {
        HRESULT hr = CStyleBase::Compare(other);
        if (hr != S_OK) return hr;
        Held<IMorFontStyle> theirs;
        if (FAILED(other->QueryInterface(IID_IMorFontStyle, theirs.out())) || !theirs.p) return S_FALSE;
        if (theirs.p->GetFlags() != GetFlags() || theirs.p->GetSize() != GetSize() ||
            theirs.p->GetCharSet() != GetCharSet())
            return S_FALSE;
        const char* mine = GetFaceName();
        const char* face = theirs.p->GetFaceName();
        // One inherited face against one of its own is a difference; after this test both pointers
        // are null or neither is.
        if ((mine == nullptr) != (face == nullptr)) return S_FALSE;
        if (mine && lstrcmpA(mine, face) != 0) return S_FALSE;
        return S_OK;
    }

    STDMETHODIMP GetCategory(GUID* category) override { return WriteCategory(category, STYLECAT_TEXTFORMAT); }

    // Works out the resolved values from the style's own ones and the parent's, derives the
    // LOGFONTA from them, and publishes both only if something changed. Setters change the own
    // values and then call this, so what is measured and cached follows from here.
    STDMETHODIMP Resolve() override
    {
        if (!NeedsResolve()) return S_OK;
        HRESULT hr = CStyleBase::Resolve();
        if (FAILED(hr)) return hr;
        // Stays -1 when no parent is set, and goes to fontAttrsResolve in that form.
        LONG parent = -1;
        GetRef(FONTSTYLE_SLOT_PARENT, &parent);
        // Zeroed, as is logFont below, because the comparison is by raw bytes and would otherwise
        // see stray differences in unused ones.
        tagMORFONTATTRS resolved{};
        hr = fontAttrsResolve(&Block()->own, &resolved, parent, m_table);
        if (FAILED(hr)) return hr;
        LOGFONTA logFont{};
        fontAttrsToLogFont(&resolved, &logFont);
        // The wanted set is checked against the face before the comparison, so a set that
        // validates to the same value as before causes no new block.
        logFont.lfCharSet = KmfValidateCharsetForFont(&logFont, logFont.lfCharSet);
        // A font resolved again to what it was is left as it is: a drawing
        // thread may be measuring or drawing with it, and its metrics stay
        // cached.
        if (std::memcmp(&resolved, &Block()->resolved, sizeof resolved) == 0 &&
            std::memcmp(&logFont, &Block()->logFont, sizeof logFont) == 0)
            return S_OK;
        // Both values go out in one edit, so a reader does not meet a new size with an old
        // LOGFONTA.
        hr = EditPublished<FontBlock>([&](FontBlock& block) {
            block.resolved = resolved;
            block.logFont = logFont;
        });
        if (FAILED(hr)) return hr;
        // Comes after the publishing: a glyph measured between an earlier drop and the edit would
        // still be of the old font and would stay in the cache.
        DropFromCache();
        return S_OK;
    }

    STDMETHODIMP_(BOOL) IsMergeable() override { return FALSE; }

    // Reads a font record from outside: check it, take its references and name, bring its values
    // into range, then resolve and look for a substitute face. Records of other kinds go to the
    // base class.
    STDMETHODIMP Apply(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record) return E_INVALIDARG;
        if (RecordKind(record) != STYLEREC_FONT) return CStyleBase::Apply(record);
        HRESULT hr = CheckOwnRecord(record);
        if (FAILED(hr)) return hr;
        const CRecordIdHold hold(m_table, record);
        // The references are taken before Resolve below, which reads the parent from its slot.
        hr = ApplyReferences(record);
        if (FAILED(hr)) return hr;
        hr = ApplyName(record);
        if (FAILED(hr)) return hr;
        hr = Own([&](tagMORFONTATTRS& own) {
            own = *RecordBody<tagMORFONTATTRS>(record);
            own.szFace[sizeof own.szFace - 1] = 0;
            float size = own.fSize;
            // NaN is handled first because it fails every comparison and would slip through the
            // limits below. The sign is turned before the limits apply: -10 becomes about 11.3,
            // -20000 becomes about 22597 and is then cut to 16384, and 0.4 is raised to 1.
            if (std::isnan(size)) size = 1.0f;
            if (size < 0.0f) size = -size * kNegativeSizeFactor;
            if (size < 1.0f) size = 1.0f;
            if (size > kMaxFontSize) size = kMaxFontSize;
            own.fSize = size;
            // Only the low byte is a character set. DEFAULT_CHARSET names no particular one, so
            // the user's default set takes its place.
            own.dwCharSet &= 0xFF;
            if (own.dwCharSet == DEFAULT_CHARSET) own.dwCharSet = KmfGetUserDefaultCharSet();
            own.dwFlags &= ~(FONTATTR_UNDERLINE | FONTATTR_STRIKEOUT);
        });
        if (FAILED(hr)) return hr;
        hr = Resolve();
        // Starts from the LOGFONTA that Resolve has just published, so it cannot come earlier. Its
        // answer is dropped, since finding nothing to substitute is normal, and the caller gets
        // the result of Resolve.
        CheckSubstitution(nullptr, nullptr);
        return hr;
    }

    // Kind 0 is accepted as the style's own kind. PackTail adds to the fixed part, so callers
    // should ask for the size instead of assuming 76.
    STDMETHODIMP GetPackSize(DWORD kind, UINT* size) override
    {
        if (!size || (kind != 0 && kind != STYLEREC_FONT)) return E_INVALIDARG;
        *size = kPackedSize + PackTail();
        return S_OK;
    }

    STDMETHODIMP Pack(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) override
    {
        const HRESULT hr = CheckPackBuffer(record, bufferSize, kind);
        if (FAILED(hr)) return hr;
        WritePackHeader(record, STYLEREC_FONT, 0, kPackedSize);
        // Packs the style's own values, not the resolved ones, so a font that inherits still
        // inherits after it has been read back.
        std::memcpy(reinterpret_cast<BYTE*>(record) + sizeof(tagMORSTYLEHEADER), &Block()->own,
                    sizeof(tagMORFONTATTRS));
        return S_OK;
    }

    STDMETHODIMP GetData(void** data) override
    {
        if (!data) return E_INVALIDARG;
        *data = PublishedData(); // the block begins with the style's own values
        return S_OK;
    }

    // ---- IMorFontStyle ----
    STDMETHODIMP_(const char*) GetFaceName() override
    {
        // Null tells the caller that the face comes from the parent; GetResolvedFaceName gives the
        // actual one. The pointer leads into the published block, so it should not be kept across
        // an edit.
        return Inherits() && !(Block()->own.dwFlags & FONTATTR_OWN_FACE) ? nullptr : Block()->own.szFace;
    }

    // The index is used only to look up a name, and the name is what is stored, so a later
    // renumbering in the font service does not change the style. The result is that of the lookup.
    STDMETHODIMP SetFaceByIndex(int index) override
    {
        Held<IMorFontService> service;
        service.p = static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
        if (!service.p) return E_UNEXPECTED;
        const char* name = nullptr;
        const HRESULT hr = service.p->GetFontName(index, &name);
        if (SUCCEEDED(hr) && name) {
            Own([&](tagMORFONTATTRS& own) { CopyText(own.szFace, sizeof own.szFace, name); });
            Resolve();
        }
        return hr;
    }

    STDMETHODIMP_(DWORD) GetFlags() override { return Block()->own.dwFlags; }
    // The pattern of the setters: change the own value, then resolve, so that the resolved values,
    // the LOGFONTA and the cache follow. If the edit fails, nothing is resolved.
    STDMETHODIMP SetFlags(DWORD flags) override
    {
        const HRESULT hr = Own([&](tagMORFONTATTRS& own) { own.dwFlags = flags; });
        return FAILED(hr) ? hr : Resolve();
    }

    STDMETHODIMP_(float) GetSize() override
    {
        // 0.0 stands for an inherited size. A size marked absolute counts as the style's own even
        // under a parent.
        return Inherits() && !(Block()->own.dwFlags & (FONTATTR_OWN_SIZE | FONTATTR_ABSOLUTE_SIZE))
                   ? 0.0f
                   : Block()->own.fSize;
    }
    STDMETHODIMP SetSize(float size) override
    {
        const HRESULT hr = Own([&](tagMORFONTATTRS& own) { own.fSize = size; });
        return FAILED(hr) ? hr : Resolve();
    }

    STDMETHODIMP_(BYTE) GetCharSet() override
    {
        // Unlike face and size, an inherited set has no empty value here and reads as the user's
        // default set.
        return Inherits() && !(Block()->own.dwFlags & FONTATTR_OWN_CHARSET)
                   ? KmfGetUserDefaultCharSet()
                   : static_cast<BYTE>(Block()->own.dwCharSet & 0xFF);
    }
    STDMETHODIMP SetCharSet(BYTE charset) override
    {
        const HRESULT hr = Own([&](tagMORFONTATTRS& own) { own.dwCharSet = charset; });
        return FAILED(hr) ? hr : Resolve();
    }

    // Looks for an enumerated font of the style's own face whose attributes are exactly those
    // wanted; bold alone is not met by a bold italic font.
    STDMETHODIMP HasStyle(int attributes) override
    {
        HDC dc = GetDC(nullptr);
        if (!dc) return E_OUTOFMEMORY;
        LOGFONTA face{};
        CopyText(face.lfFaceName, LF_FACESIZE, Block()->own.szFace);
        // Underline and strikeout are taken out of the request before the comparison.
        const int wanted = attributes & ~(FONTSTYLE_UNDERLINE | FONTSTYLE_STRIKEOUT);
        bool match = false;
        EnumFontsEx(dc, face, [&](const ENUMLOGFONTEXA& elf, const NEWTEXTMETRICEXA&, DWORD) {
            const LOGFONTA& lf = elf.elfLogFont;
            // Any weight above 400 counts as bold, so a medium face of 500 does too.
            const int has = (lf.lfWeight > FW_NORMAL ? FONTSTYLE_BOLD : 0) | (lf.lfItalic ? FONTSTYLE_ITALIC : 0) |
                            (lf.lfUnderline ? FONTSTYLE_UNDERLINE : 0) | (lf.lfStrikeOut ? FONTSTYLE_STRIKEOUT : 0);
            match = has == wanted;
            return !match;
        });
        ReleaseDC(nullptr, dc);
        return match ? S_OK : S_FALSE;
    }

    STDMETHODIMP SetParentStyle(LONG id) override
    {
        // A style without slots gets all three at once, since the fill and pen use the same set.
        if (GetRefCount() == 0) {
            const HRESULT hr = SetRefCount(3);
            if (FAILED(hr)) return hr;
        }
        return SetRef(FONTSTYLE_SLOT_PARENT, id);
    }

    STDMETHODIMP_(LONG) GetParentStyle() override
    {
        LONG id = -1;
        return SUCCEEDED(GetRef(FONTSTYLE_SLOT_PARENT, &id)) ? id : -1;
    }

    // Makes a solid fill style of the colour in the style table and puts it into the fill slot
    // through Publish. A null colour empties the slot.
    STDMETHODIMP SetFillColor(const tagCOLORDATALITE* colour) override
    {
        HRESULT hr = EnsureSlots();
        if (FAILED(hr)) return hr;
        if (!colour) return Settled(SetRef(FONTSTYLE_SLOT_FILL, -1));
        // Emptying the slot works without a table, but a new style has to be created in one.
        if (!m_table) return E_UNEXPECTED;
        // Aligned because the bytes are accessed as record structures below.
        alignas(8) BYTE record[kFillRecordSize];
        PackSolidFill(record, sizeof record, 0, STYLEREC_FILL, FALSE);
        reinterpret_cast<tagMORFILLSTYLEDATA*>(record + sizeof(tagMORSTYLEHEADER))->solid = RecordColour(*colour);
        LONG id = -1;
        IMorStyle* fill = nullptr;
        hr = m_table->CreateStyle(CLSID_CFillStyle, &id, &fill);
        if (FAILED(hr)) return hr;
        hr = fill->Apply(Header(record));
        // Publish goes on with the id alone, so the pointer is given back whether or not Apply
        // succeeded.
        fill->Release();
        return Publish(id, hr, FONTSTYLE_SLOT_FILL);
    }

    STDMETHODIMP SetFillStyle(LONG id) override
    {
        const HRESULT hr = EnsureSlots();
        if (FAILED(hr)) return hr;
        return SetRef(FONTSTYLE_SLOT_FILL, id);
    }

    // Gives the outline a colour. With a pen already in the slot a copy of it is changed, so that
    // its other settings survive; without one a plain solid pen is the start. Either way the
    // result is a new style that Publish puts into the slot, and the old pen is not edited.
    STDMETHODIMP SetPenColor(const tagCOLORDATALITE* colour) override
    {
        HRESULT hr = EnsureSlots();
        if (FAILED(hr)) return hr;
        if (!colour) return Settled(SetRef(FONTSTYLE_SLOT_PEN, -1));
        if (!m_table) return E_UNEXPECTED;
        LONG current = -1;
        GetRef(FONTSTYLE_SLOT_PEN, &current);
        LONG id = -1;
        // Released on every way out, the early returns included.
        Held<IMorStyle> pen;
        std::vector<DWORD> record;
        if (current == -1) {
            record.resize(kPenRecordSize / 4);
            PackPen(record.data(), kPenRecordSize, kSolidPatternWord, kSolidPatternWord, 0, 0, PENJOIN_BEVEL,
                    PENCAP_FLAT, 2, 0, 0.0f, 1.0f, -1, -1, 0);
            hr = m_table->CreateStyle(CLSID_CPenStyle, &id, &pen.p);
        } else {
            hr = m_table->CopyStyle(nullptr, current, TRUE, &id, &pen.p);
            UINT size = 0;
            if (SUCCEEDED(hr)) hr = pen.p->GetPackSize(0, &size);
            if (SUCCEEDED(hr)) {
                // Rounded up to whole words, so the buffer is never shorter than the record: 77
                // bytes take 20 words. The words also keep it aligned for the structure access
                // below.
                record.resize((size + 3) / 4);
                hr = pen.p->Pack(0, size, Header(record.data()));
            }
            // The copy may exist although packing it failed, so its id is given back here;
            // Publish, which cleans up later failures, is not reached.
            if (FAILED(hr) && id != -1) {
                m_table->ReleaseStyle(id);
                return hr;
            }
        }
        if (FAILED(hr)) return hr;
        auto* body =
            reinterpret_cast<tagMORPENRECORDDATA*>(reinterpret_cast<BYTE*>(record.data()) + sizeof(tagMORSTYLEHEADER));
        body->color = RecordColour(*colour);
        // A pattern of two zero words is replaced by the solid one that a new pen starts with.
        if (body->dwPattern[0] == 0 && body->dwPattern[1] == 0)
            body->dwPattern[0] = body->dwPattern[1] = kSolidPatternWord;
        hr = pen.p->Apply(Header(record.data()));
        return Publish(id, hr, FONTSTYLE_SLOT_PEN);
    }

    STDMETHODIMP SetPenStyle(LONG id) override
    {
        const HRESULT hr = EnsureSlots();
        if (FAILED(hr)) return hr;
        return SetRef(FONTSTYLE_SLOT_PEN, id);
    }

    STDMETHODIMP_(const char*) GetResolvedFaceName() override { return Block()->resolved.szFace; }
    STDMETHODIMP_(DWORD) GetResolvedFlags() override { return Block()->resolved.dwFlags; }
    STDMETHODIMP_(float) GetResolvedSize() override { return Block()->resolved.fSize; }
    STDMETHODIMP_(BYTE) GetResolvedCharSet() override { return static_cast<BYTE>(Block()->resolved.dwCharSet & 0xFF); }

    // Asks the cache, not GDI, and copies the three widths and four sides into the caller's
    // structures. Either pointer may be null.
    STDMETHODIMP GetGlyphMetrics(WCHAR ch, ABC* abc, RECT* box, IMorCache* cache) override
    {
        const CacheRef c(cache);
        if (!c) return E_UNEXPECTED;
        int widths[3] = {};
        int sides[4] = {};
        const HRESULT hr = c->GetGlyphInfo(ch, Client(), widths, sides);
        if (FAILED(hr)) return hr;
        // As in GlyphOfCodePoint, a negative middle width passes through the unsigned member as
        // its two's complement.
        if (abc) *abc = ABC{widths[0], static_cast<UINT>(widths[1]), widths[2]};
        if (box) *box = RECT{sides[0], sides[1], sides[2], sides[3]};
        return hr;
    }

    // The outline stays locked in the cache until ReleaseGlyphOutline gets the same handle. Both
    // calls must name the same cache; null means the stock cache in each.
    STDMETHODIMP GetGlyphOutline(WCHAR ch, tagMEGAPPLINE** outline, DWORD* handle, IMorCache* cache) override
    {
        const CacheRef c(cache);
        if (!c) return E_UNEXPECTED;
        return c->LockGlyph(ch, Client(), outline, handle);
    }

    STDMETHODIMP ReleaseGlyphOutline(tagMEGAPPLINE* outline, DWORD handle, IMorCache* cache) override
    {
        const CacheRef c(cache);
        if (!c) return E_UNEXPECTED;
        return c->UnlockGlyph(Client(), handle, outline);
    }

    // The amount is set to 0 first, so a caller that ignores the result reads no kerning on
    // failure.
    STDMETHODIMP GetKerning(WCHAR first, WCHAR second, int* amount, IMorCache* cache) override
    {
        if (amount) *amount = 0;
        const CacheRef c(cache);
        if (!c) return E_UNEXPECTED;
        tagKERNINGDATA* kerning = nullptr;
        void* handle = nullptr;
        HRESULT hr = c->LockMetrics(Client(), nullptr, &kerning, nullptr, &handle);
        // The lookup happens while the metrics are locked, because the kerning block belongs to
        // the cache and may go once it is unlocked.
        if (SUCCEEDED(hr)) hr = m_kerning.Find(kerning, first, second, amount);
        // Decided by the handle and not by hr, so a failed lookup still gives the lock back.
        if (handle) c->UnlockMetrics(Client(), handle);
        return hr;
    }

    // The metrics belong to the cache and hold until ReleaseTextMetrics is called with this handle
    // and the same cache. GetOutlineTextMetrics follows the same rule with its own release.
    STDMETHODIMP GetTextMetrics(TEXTMETRICA** metrics, void** handle, IMorCache* cache) override
    {
        const CacheRef c(cache);
        if (!c) return E_UNEXPECTED;
        return c->LockMetrics(Client(), metrics, nullptr, nullptr, handle);
    }
    STDMETHODIMP ReleaseTextMetrics(void* handle, IMorCache* cache) override
    {
        const CacheRef c(cache);
        if (!c) return E_UNEXPECTED;
        return c->UnlockMetrics(Client(), handle);
    }
    STDMETHODIMP GetOutlineTextMetrics(OUTLINETEXTMETRICA** metrics, void** handle, IMorCache* cache) override
    {
        const CacheRef c(cache);
        if (!c) return E_UNEXPECTED;
        return c->LockMetrics(Client(), nullptr, nullptr, metrics, handle);
    }
    STDMETHODIMP ReleaseOutlineTextMetrics(void* handle, IMorCache* cache) override
    {
        return ReleaseTextMetrics(handle, cache);
    }

    STDMETHODIMP_(const LOGFONTA*) GetLogFont() override { return &Block()->logFont; }

    STDMETHODIMP MakeGlyph(WCHAR ch, tagMEGAPPLINE** outline, ABC* abc) override
    {
        // The block is fetched once, so that the LOGFONTA and the size used for scaling come from
        // the same edit.
        const FontBlock* block = Block();
        return GlyphOfCodePoint(block->logFont, block->resolved.fSize, ch, outline, abc);
    }

    STDMETHODIMP FreeGlyphOutline(tagMEGAPPLINE* outline) override
    {
        if (outline) DestroyMegaPPLine(outline);
        return S_OK;
    }

    // Makes the kerning pairs and outline metrics of the font in document units, each only if its
    // pointer is given. Both blocks go back through FreeFontData. S_FALSE means that the font has
    // no kerning pairs; metrics asked for in the same call are still made.
    STDMETHODIMP MakeFontData(tagKERNINGDATA** kerning, OUTLINETEXTMETRICA** metrics) override
    {
        if (kerning) *kerning = nullptr;
        if (metrics) *metrics = nullptr;
        const FontBlock* block = Block();
        const MeasuringFont font(block->logFont);
        if (!font.ok()) return E_OUTOFMEMORY;
        HDC dc = font.dc();
        const Scale scale(block->resolved.fSize);
        HRESULT result = S_OK;
        if (kerning) {
            // The first call only counts the pairs, so that the arrays can be sized.
            const DWORD n = GetKerningPairsA(dc, 0, nullptr);
            if (n == 0 || n == GDI_ERROR) {
                result = S_FALSE;
            } else {
                auto* pairs = static_cast<KERNINGPAIR*>(std::malloc(sizeof(KERNINGPAIR) * n));
                auto* data = static_cast<tagKERNINGDATA*>(std::malloc(sizeof(tagKERNINGDATA)));
                auto* out = static_cast<tagKERNINGPAIR*>(std::malloc(sizeof(tagKERNINGPAIR) * n));
                // Checked together, since free accepts null and one branch can then clean up
                // whichever of the three succeeded.
                if (!pairs || !data || !out) {
                    std::free(pairs);
                    std::free(data);
                    std::free(out);
                    return E_OUTOFMEMORY;
                }
                DWORD got = GetKerningPairsA(dc, n, pairs);
                // A failed second call, or a count beyond the arrays, is taken as no pairs, and
                // the result is a block with count 0.
                if (got == GDI_ERROR || got > n) got = 0;
                const UINT codePage = KmfGetACPFromCharset(block->logFont.lfCharSet);
                for (DWORD i = 0; i < got; ++i) {
                    // GDI names the pairs by character codes of the font's set, while GetKerning
                    // searches by Unicode character. A code that does not convert becomes 0xFFFD.
                    out[i].first = ByteToChar(static_cast<BYTE>(pairs[i].wFirst & 0xFF), codePage);
                    out[i].second = ByteToChar(static_cast<BYTE>(pairs[i].wSecond & 0xFF), codePage);
                    out[i].amount = scale(pairs[i].iKernAmount);
                }
                std::free(pairs);
                data->count = static_cast<INT>(got);
                data->pairs = out;
                *kerning = data;
            }
        }
        if (metrics) {
            // The size reported includes the name strings behind the structure, so the block is
            // larger than OUTLINETEXTMETRICA. A font without outline metrics reports 0 and fails
            // here.
            const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
            if (size < sizeof(OUTLINETEXTMETRICA)) return E_FAIL;
            auto* otm = static_cast<OUTLINETEXTMETRICA*>(std::calloc(1, size));
            if (!otm) return E_OUTOFMEMORY;
            if (GetOutlineTextMetricsA(dc, size, otm) == 0) {
                std::free(otm);
                return E_FAIL;
            }
            TEXTMETRICA& tm = otm->otmTextMetrics;
            for (LONG* field : {&tm.tmHeight, &tm.tmAscent, &tm.tmDescent, &tm.tmInternalLeading, &tm.tmExternalLeading,
                                &tm.tmAveCharWidth, &tm.tmMaxCharWidth, &tm.tmWeight, &tm.tmOverhang,
                                &tm.tmDigitizedAspectX, &tm.tmDigitizedAspectY})
                *field = scale(*field);
            // At size 12 an ascent of 391 pixels becomes 3832 units. Fields not listed here or in
            // the loop above stay as GDI returned them.
            otm->otmAscent = scale(otm->otmAscent);
            otm->otmDescent = scale(otm->otmDescent);
            otm->otmLineGap = static_cast<UINT>(scale(otm->otmLineGap));
            otm->otmMacAscent = scale(otm->otmMacAscent);
            otm->otmMacDescent = scale(otm->otmMacDescent);
            otm->otmMacLineGap = static_cast<UINT>(scale(otm->otmMacLineGap));
            *metrics = otm;
            // Counts the blocks handed out. DropFromCache reads it, and the interlocked calls keep
            // it right when several threads measure.
            InterlockedIncrement(&m_liveMetrics);
        }
        return result;
    }

    // Takes back what MakeFontData made. Either pointer may be null, and only a metrics block
    // lowers the count.
    STDMETHODIMP FreeFontData(tagKERNINGDATA* kerning, OUTLINETEXTMETRICA* metrics) override
    {
        if (kerning) {
            // Comes before the frees, so that the index does not keep entries for a block whose
            // address may be given out again.
            m_kerning.Forget(kerning);
            std::free(kerning->pairs);
            std::free(kerning);
        }
        if (metrics) {
            std::free(metrics);
            InterlockedDecrement(&m_liveMetrics);
        }
        return S_OK;
    }

    // First turns an unknown Win16 name into a face and a set, then, if substitution is enabled,
    // replaces a face that KmfSubstituteFont wants changed. S_OK means a substitution was made; a
    // name that was only decoded gives S_FALSE. Each buffer may be null, otherwise it needs
    // LF_FACESIZE bytes, and it stays empty when nothing is substituted.
    STDMETHODIMP CheckSubstitution(char* oldFace, char* newFace) override
    {
        if (oldFace) oldFace[0] = 0;
        if (newFace) newFace[0] = 0;
        LOGFONTA copy = Block()->logFont;
        // Resolve corrects the set only in the LOGFONTA; this brings the resolved values in line
        // with it.
        EditPublished<FontBlock>([&](FontBlock& block) { block.resolved.dwCharSet = copy.lfCharSet; });
        LOGFONTA decoded = copy;
        // "Arial CYR" becomes "Arial" with set 204, but only if the font service does not list the
        // full name, since a face may really be called that. Decoding works on a second copy
        // because the lookup needs the undecoded name.
        if (KmfDecodeWin16FontName(&decoded) && !ServiceKnows(copy.lfFaceName)) {
            Own([&](tagMORFONTATTRS& own) {
                CopyText(own.szFace, sizeof own.szFace, decoded.lfFaceName);
                own.dwCharSet = decoded.lfCharSet;
            });
            Resolve();
            // Read again after Resolve, so that the substitution starts from the decoded face.
            copy = Block()->logFont;
        }
        if (!KmfIsFontSubstitutionEnabled()) return S_FALSE;
        // The old name reported is therefore the one after decoding, not the Win16 name.
        const LOGFONTA before = copy;
        if (!KmfSubstituteFont(&copy)) return S_FALSE;
        if (oldFace) CopyText(oldFace, LF_FACESIZE, before.lfFaceName);
        if (newFace) CopyText(newFace, LF_FACESIZE, copy.lfFaceName);
        Own([&](tagMORFONTATTRS& own) {
            CopyText(own.szFace, sizeof own.szFace, copy.lfFaceName);
            own.dwCharSet = copy.lfCharSet;
            // With these flags off, a font that has a parent reports face and set as inherited.
            own.dwFlags &= ~(FONTATTR_OWN_FACE | FONTATTR_OWN_CHARSET);
        });
        Resolve();
        return S_OK;
    }

private:
    // Header and body of the record a font style packs.
    static constexpr UINT kPackedSize = sizeof(tagMORSTYLEHEADER) + sizeof(tagMORFONTATTRS);
    // Stops the build if either structure changes size, since packed records rely on this layout.
    static_assert(kPackedSize == 76);

    bool Inherits() const { return (Block()->own.dwFlags & FONTATTR_HAS_PARENT) != 0; }
    const FontBlock* Block() const { return Published<FontBlock>(); }
    template <class F>
    HRESULT Own(F change)
    {
        // Changes the own values only; the resolved ones stay as they were until Resolve runs.
        return EditPublished<FontBlock>([&](FontBlock& block) { change(block.own); });
    }
    IMorCacheClient* Client() { return static_cast<IMorCacheClient*>(this); }

    static tagMORTRANSPORTHEADER* Header(void* record) { return static_cast<tagMORTRANSPORTHEADER*>(record); }
    static HRESULT Settled(HRESULT hr) { return FAILED(hr) ? hr : S_OK; }

    // Parent, fill and pen slots.
    HRESULT EnsureSlots() { return GetRefCount() < 3 ? SetRefCount(3) : S_OK; }

    // A colour as style records carry it: a palette by its id in the
    // table's document.
    tagRECORDCOLOR RecordColour(const tagCOLORDATALITE& colour) const
    {
        // The palette id stays 0 when the colour has no palette, the style has no table or the
        // table does not offer the palette interface.
        tagRECORDCOLOR out{static_cast<INT>(colour.type), colour.value, 0};
        if (colour.palette && m_table) {
            Held<IMorStylePalettes> palettes;
            if (SUCCEEDED(m_table->QueryInterface(IID_IMorStylePalettes, palettes.out())) && palettes.p)
                out.dwPalette = palettes.p->FindPaletteId(colour.palette);
        }
        return out;
    }

    // The new style id publishes and goes into the slot, which keeps its
    // only use; a failure takes the new style away again.
    HRESULT Publish(LONG id, HRESULT applied, UINT slot)
    {
        if (FAILED(applied)) {
            m_table->ReleaseStyle(id);
            return applied;
        }
        LONG published = -1;
        // From here on the returned id counts, not the one the style was created with; success
        // without an id is treated as a failure.
        HRESULT hr = m_table->EditStyle(id, &published, nullptr, FALSE);
        if (FAILED(hr) || published == -1) {
            m_table->ReleaseStyle(id);
            return FAILED(hr) ? hr : E_UNEXPECTED;
        }
        hr = SetRef(slot, published);
        // The slot takes its use first. Released in the other order, the style could lose its last
        // use before the slot held it. If SetRef failed, this gives the style up.
        m_table->ReleaseStyle(published);
        return Settled(hr);
    }

    // Whether the font service lists the face.
    static bool ServiceKnows(const char* face)
    {
        Held<IMorFontService> service;
        service.p = static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
        // Without a font service no face counts as known, so a Win16 name is decoded.
        if (!service.p) return false;
        int index = -1;
        return service.p->FindFont(face, &index) == S_OK;
    }

    // What the stock cache holds for this font; a font without metrics
    // handed out is in no cache slot.
    void DropFromCache()
    {
        // Exchanging 0 for 0 changes nothing and serves as an atomic read of the counter.
        if (InterlockedCompareExchange(&m_liveMetrics, 0, 0) <= 0) return;
        auto* cache = static_cast<IMorCache*>(KmfGetStockClassObject(CLSID_CGlyphCache, IID_IMorCache));
        if (!cache) return;
        cache->RemoveClient(Client());
        cache->Release();
    }

    LONG m_liveMetrics = 0; // metrics blocks made and not yet freed
    KerningIndex m_kerning;
};

} // namespace
} // namespace kmf::fonts

namespace kmf {

// Null when memory runs out, since the allocation does not throw.
IUnknown* NewFontStyle()
{
    return static_cast<CStyleBase*>(new (std::nothrow) fonts::CFontStyle);
}

// Takes a whole code point, where MakeGlyph is limited to one 16-bit character, and measures
// directly without the cache. An outline it returns belongs to the caller. A null font, or one
// without a LOGFONTA, gives E_INVALIDARG.
HRESULT MakeCodePointGlyph(IMorFontStyle* font, char32_t ch, tagMEGAPPLINE** outline, ABC* abc)
{
    const LOGFONTA* lf = font ? font->GetLogFont() : nullptr;
    if (!lf) return E_INVALIDARG;
    return fonts::GlyphOfCodePoint(*lf, font->GetResolvedSize(), ch, outline, abc);
}

} // namespace kmf
