#include "fake_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "arrow_heads_internal.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/internal/gradient_ramp.h"

namespace kmf_fake_render {
namespace {

Log g_log;

LONG RoundAway(double v)
{
    return static_cast<LONG>(v >= 0 ? v + 0.5 : v - 0.5);
}

COLORREF PenColour(const tagPenStylePack* pen, IMorColorTransform* transform)
{
    DWORD rgb = pen->lpPenData->color.value;
    if (transform) transform->TransformColor(&pen->lpPenData->color, &rgb);
    return rgb;
}

void FakeParaLine(HDC dc, tagPenStylePack* pen, IMorColorTransform* transform, FPPOLY& lines, tagFMEGAPPLINE* outline,
                  IMorMapper* mapper)
{
    if (!pen || !pen->lpPenData) return;
    const float width = static_cast<float>(pen->lpPenData->nWidth);
    ShortenLinesForArrows(&lines, outline, pen, width);
    if (!dc && !transform) {
        // Bounds mode: the mapper's place holds a rectangle to widen.
        auto* rect = reinterpret_cast<tagRECT*>(mapper);
        if (!rect) return;
        const double half = width / 2.0;
        for (int i = 0; i < lines.nPolys; ++i)
            for (int j = 0; j < lines.lpCounts[i]; ++j) {
                const tagFPOINT& p = lines.lppPoints[i][j];
                rect->left = std::min<LONG>(rect->left, RoundAway(p.x - half));
                rect->top = std::min<LONG>(rect->top, RoundAway(p.y - half));
                rect->right = std::max<LONG>(rect->right, RoundAway(p.x + half));
                rect->bottom = std::max<LONG>(rect->bottom, RoundAway(p.y + half));
            }
        return;
    }
    Record r;
    r.name = "ParaLine";
    r.dc = dc;
    for (int i = 0; i < lines.nPolys; ++i) r.counts.push_back(lines.lpCounts[i]);
    g_log.calls.push_back(r);
    if (!dc) return;
    HPEN p = CreatePen(PS_SOLID, std::max(1, static_cast<int>(width)), PenColour(pen, transform));
    HGDIOBJ old = SelectObject(dc, p);
    for (int i = 0; i < lines.nPolys; ++i) {
        const int n = lines.lpCounts[i];
        if (n < 2) continue;
        std::vector<POINT> pts(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            pts[j] = POINT{RoundAway(lines.lppPoints[i][j].x), RoundAway(lines.lppPoints[i][j].y)};
        Polyline(dc, pts.data(), n);
    }
    SelectObject(dc, old);
    DeleteObject(p);
}

void Gradient(const char* name, HDC dc, MSPPOLY*, tagMORFILLSTYLEDATA* fill, tagRECT* rect, DWORD deviceWord,
              tagMEGAPPLINE* clipOutline)
{
    Record r;
    r.name = name;
    r.dc = dc;
    if (rect) r.rect = *rect;
    r.fillData = fill;
    if (fill) {
        r.steps = fill->gradient.nSteps;
        r.stopsOffset = fill->gradient.dwStops;
    }
    r.deviceWord = deviceWord;
    r.clipOutline = clipOutline != nullptr;
    g_log.calls.push_back(r);
    if (!dc || !rect || !fill || fill->gradient.nStops <= 0) return;
    tagFILLSTOP first;
    std::memcpy(&first, reinterpret_cast<const BYTE*>(fill) + fill->gradient.dwStops, sizeof first);
    HBRUSH b = CreateSolidBrush(first.color.crValue);
    FillRect(dc, rect, b);
    DeleteObject(b);
}

#define KMF_FAKE_GRADIENT(fn)                                                                                          \
    void Fake##fn(HDC dc, tagFMEGAPPLINE*, MSPPOLY* polys, tagMORFILLSTYLEDATA* fill, tagRECT* rect,                   \
                  IMorColorTransform*, DWORD deviceWord, tagMEGAPPLINE* clip)                                          \
    {                                                                                                                  \
        Gradient(#fn, dc, polys, fill, rect, deviceWord, clip);                                                        \
    }
KMF_FAKE_GRADIENT(LinearFill)
KMF_FAKE_GRADIENT(RadialFill)
KMF_FAKE_GRADIENT(ConicFill)
KMF_FAKE_GRADIENT(CrossFill)
KMF_FAKE_GRADIENT(SquareFill)
KMF_FAKE_GRADIENT(ContourFill)
#undef KMF_FAKE_GRADIENT

void FakeBmpFill(IMorMapper*, HDC dc, tagFMEGAPPLINE*, MSPPOLY*, tagFillStylePack* fill, tagRECT* rect,
                 IMorColorTransform*, int)
{
    Record r;
    r.name = "BmpFill";
    r.dc = dc;
    if (rect) r.rect = *rect;
    r.fillData = fill;
    g_log.calls.push_back(r);
}

HPEN FakeCreatePenFromPack(tagPenStylePack* pen, IMorColorTransform* transform, IMorMapper*)
{
    Record r;
    r.name = "CreatePenFromPack";
    g_log.calls.push_back(r);
    if (!pen || !pen->lpPenData) return nullptr;
    LOGBRUSH lb{BS_SOLID, PenColour(pen, transform), 0};
    static const DWORD kCaps[] = {PS_ENDCAP_FLAT, PS_ENDCAP_SQUARE, PS_ENDCAP_ROUND};
    static const DWORD kJoins[] = {PS_JOIN_MITER, PS_JOIN_ROUND, PS_JOIN_BEVEL};
    const int cap = std::clamp(pen->lpPenData->nCap, 0, 2), join = std::clamp(pen->lpPenData->nJoin, 0, 2);
    ++g_log.pensCreated;
    return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | kCaps[cap] | kJoins[join],
                        static_cast<DWORD>(std::max(1, pen->lpPenData->nWidth)), &lb, 0, nullptr);
}

int FakePSPassThrough(HDC, const char* text)
{
    g_log.postscript += text ? text : "";
    g_log.psPieces.emplace_back(text ? text : "");
    return 0;
}

void FakeSplit(tagFMEGAPPLINE* outline, tagFMEGAPPLINE* closed, tagFMEGAPPLINE* open)
{
    int nClosed = 0;
    if (outline)
        for (int i = 0; i < outline->nLines; ++i) nClosed += outline->lpLines[i].bClosed ? 1 : 0;
    if (outline && outline->nLines > 0) {
        int f = 0, b = outline->nLines - 1;
        for (;;) {
            while (f < outline->nLines && outline->lpLines[f].bClosed) ++f;
            while (b >= 0 && !outline->lpLines[b].bClosed) --b;
            if (f >= b) break;
            std::swap(outline->lpLines[f], outline->lpLines[b]);
        }
    }
    const int total = outline ? outline->nLines : 0;
    if (closed) *closed = nClosed > 0 ? tagFMEGAPPLINE{outline->lpLines, nClosed} : tagFMEGAPPLINE{nullptr, 0};
    if (open)
        *open = total - nClosed > 0 ? tagFMEGAPPLINE{outline->lpLines + nClosed, total - nClosed}
                                    : tagFMEGAPPLINE{nullptr, 0};
}

float FakeLength(const tagFPOINT* p, int n)
{
    if (!p || n < 2) return 0;
    double s = 0;
    for (int i = 1; i < n; ++i) s += std::hypot(double(p[i].x) - p[i - 1].x, double(p[i].y) - p[i - 1].y);
    return static_cast<float>(s);
}

HRESULT FakeMapLengths(IMorMapper*, LONG*, UINT)
{
    return S_OK;
} // identity mapping

const KMFRENDERSERVICES kTable = {
    sizeof(KMFRENDERSERVICES),
    FakeParaLine,
    FakeLinearFill,
    FakeRadialFill,
    FakeConicFill,
    FakeCrossFill,
    FakeSquareFill,
    FakeContourFill,
    FakeBmpFill,
    FakeCreatePenFromPack,
    FakePSPassThrough,
    FakeSplit,
    FakeLength,
    FakeMapLengths,
};

} // namespace

void Install()
{
    KmfSetRenderServices(&kTable);
}
void Uninstall()
{
    KmfSetRenderServices(nullptr);
}
Log& GetLog()
{
    return g_log;
}
void ResetLog()
{
    g_log = Log{};
}

std::vector<std::string> CallNames()
{
    std::vector<std::string> out;
    for (const Record& r : g_log.calls) out.push_back(r.name);
    return out;
}

} // namespace kmf_fake_render

// ---------------------------------------------------------------------------
// The colour-stop ramp.

CGradientRamp::CGradientRamp() = default;

CGradientRamp::CGradientRamp(const tagFILLSTOP* stops, int count)
{
    if (!stops || count <= 0) return;
    m_pStops = new Stop[static_cast<size_t>(count)];
    m_nStops = count;
    for (int i = 0; i < count; ++i) m_pStops[i] = Stop{stops[i].color.crValue, stops[i].fPosition};
}

CGradientRamp::CGradientRamp(const tagMORFILLSTYLEDATA* fill)
{
    if (!fill || fill->gradient.nStops <= 0) return;
    const auto* base = reinterpret_cast<const BYTE*>(fill);
    const int n = fill->gradient.nStops;
    m_pStops = new Stop[static_cast<size_t>(n)];
    m_nStops = n;
    for (int i = 0; i < n; ++i) {
        tagFILLSTOP s;
        std::memcpy(&s, base + fill->gradient.dwStops + sizeof(tagFILLSTOP) * static_cast<size_t>(i), sizeof s);
        m_pStops[i] = Stop{s.color.crValue, s.fPosition};
    }
}

CGradientRamp::~CGradientRamp()
{
    delete[] m_pStops;
}

void CGradientRamp::AddStop(float position, DWORD color)
{
    int at = 0;
    while (at < m_nStops && !(m_pStops[at].fPosition > position)) ++at;
    Stop* grown = new Stop[static_cast<size_t>(m_nStops) + 1];
    for (int i = 0; i < at; ++i) grown[i] = m_pStops[i];
    grown[at] = Stop{color, position};
    for (int i = at; i < m_nStops; ++i) grown[i + 1] = m_pStops[i];
    delete[] m_pStops;
    m_pStops = grown;
    ++m_nStops;
}

namespace {

COLORREF Through(IMorColorTransform* transform, DWORD rgb)
{
    if (!transform) return rgb;
    const tagCOLORDATALITE c{COLORTYPE_RGB, rgb, nullptr};
    DWORD out = rgb;
    transform->TransformColor(&c, &out);
    return out;
}

} // namespace

static COLORREF RampColor(const CGradientRamp::Stop* stops, int count, float position, int reverse);

COLORREF CGradientRamp::GetColorAt(float position, int reverse, IMorColorTransform* transform) const
{
    return Through(transform, RampColor(m_pStops, m_nStops, position, reverse));
}

static COLORREF RampColor(const CGradientRamp::Stop* stops, int count, float position, int reverse)
{
    if (count <= 0) return 0;
    const float t = reverse ? 1 - position : position;
    if (t <= stops[0].fPosition) return stops[0].dwColor;
    for (int i = 1; i < count; ++i) {
        if (t <= stops[i].fPosition) {
            const CGradientRamp::Stop& a = stops[i - 1];
            const CGradientRamp::Stop& b = stops[i];
            const float span = b.fPosition - a.fPosition;
            const float f = span > 0 ? (t - a.fPosition) / span : 1.0f;
            auto mix = [&](int shift) {
                const int ca = (a.dwColor >> shift) & 0xFF, cb = (b.dwColor >> shift) & 0xFF;
                return static_cast<DWORD>(std::lround(ca + (cb - ca) * f)) << shift;
            };
            return mix(0) | mix(8) | mix(16);
        }
    }
    return stops[count - 1].dwColor;
}
